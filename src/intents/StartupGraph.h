#pragma once

#include "platform/secrets/SecretServiceKeychain.h"
#include "run/AppViewModel.h"

namespace qv {

// The objects the app builds at start-up, in its order: the store over the
// shared defaults, the five engines with their default hosts, the Secret
// Service credential store under the app's id. The rest is left to the view
// model's own defaults (its orchestrator, the system clipboard and clock).
// `unlock` says what a key lookup does when the keyring is locked (the window
// shows the desktop's prompt; the command line may not wait on it).
AppViewModel::Dependencies startupDependencies(SecretServiceKeychain::UnlockPolicy unlock = {});

// Reads the shared defaults and decodes their action list on a thread of its
// own, so that a window's start does both while the toolkit starts; the next
// startupDependencies() takes the store it made. Call once, early in main().
void prefetchStartupStore();
// Stops the prefetch and drops what it made, for a launch that hands over to
// a running window instead.
void discardStartupStore();

} // namespace qv
