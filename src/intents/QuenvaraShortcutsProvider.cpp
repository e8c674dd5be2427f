/*
 * Builds the shortcut list; command-line parsing takes its first entry, so it must stay non-empty.
 */
#include "intents/QuenvaraShortcutsProvider.h"

namespace qv::QuenvaraShortcutsProvider {

QList<AppShortcut> appShortcuts()
{
    return { AppShortcut { RunQuenvaraActionIntent {}, QStringLiteral("Run Action"), QStringLiteral("run-action") } };
}

} // namespace qv::QuenvaraShortcutsProvider
