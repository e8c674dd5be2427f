#pragma once

// What the action library lists for a search: one pure function of the
// visible actions, the recent actions and the search text.

#include "model/AIAction.h"

#include <QCollator>
#include <QList>
#include <QString>

namespace qv::ui {

struct ActionLibrarySections
{
    // Every match, in display order.
    QList<AIAction> matches;
    // Pinned matches, in display order.
    QList<AIAction> pinned;
    // Unpinned matches that were used recently, most recent first.
    QList<AIAction> recent;
    // Every other match, in display order.
    QList<AIAction> remaining;

    bool operator==(const ActionLibrarySections &) const = default;
};

// The search text as it is compared: trimmed, lower-cased, composed (NFC).
QString normalizedLibraryQuery(const QString &query);

// Any text as the search compares it (lower-cased, composed), without trimming.
QString foldForLibrarySearch(const QString &text);

// Whether `text` holds `needle` (both as normalizedLibraryQuery gives them) on
// whole characters, so "e" does not match the base letter of a decomposed "é".
bool libraryTextContains(const QString &text, const QString &needle);

// Name, then prompt, then the skills joined by one space; an empty query matches all.
bool actionMatchesLibraryQuery(const AIAction &action, const QString &normalizedQuery);

// `visibleActions` in any order (hidden kinds already left out), `recentActions`
// most recent first; each match lands in exactly one of pinned, recent, remaining.
ActionLibrarySections actionLibrarySections(const QList<AIAction> &visibleActions, const QList<AIAction> &recentActions,
    const QString &query, const QCollator &collator);

// The short engine label under an action's name, by the action's own provider.
QString providerShortLabel(AIProvider provider);

} // namespace qv::ui
