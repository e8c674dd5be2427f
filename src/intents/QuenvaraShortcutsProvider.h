#pragma once

#include "intents/RunQuenvaraActionIntent.h"

#include <QList>
#include <QString>

namespace qv {

// A ready-made way to run the intent. The desktop has no spoken phrases:
// the command-line command stands in for them.
struct AppShortcut
{
    // The intent it runs, both parameters unset.
    RunQuenvaraActionIntent intent;
    // "Run Action".
    QString shortTitle;
    // The command of `quenvara <command>` that runs the intent.
    QString command;
};

namespace QuenvaraShortcutsProvider {

// Exactly one shortcut: Run Action.
QList<AppShortcut> appShortcuts();

} // namespace QuenvaraShortcutsProvider

} // namespace qv
