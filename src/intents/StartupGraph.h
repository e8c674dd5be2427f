#pragma once

#include "run/AppViewModel.h"

namespace qv {

// The objects the app builds at start-up, in its order: the store over the
// shared defaults, the five engines with their default hosts, the Secret
// Service credential store under the app's id. The rest is left to the view
// model's own defaults (its orchestrator, the system clipboard and clock).
AppViewModel::Dependencies startupDependencies();

} // namespace qv
