/*
 * Folds both the search text and the action texts to one form, finds which actions match, and
 * splits the matches into the library's sections. The query is folded once; each action's name,
 * prompt and skills are folded again on every call. Sorting comes first, so the sections filled
 * from the sorted matches keep display order, while the recent section keeps the order of the
 * recent list. No state is held between calls.
 */
#include "ui/studio/ActionLibrarySections.h"

#include "model/ActionOrdering.h"
#include "model/PlatformWording.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <optional>

namespace qv::ui {

namespace {

// Lower-cased first, since lower-casing can decompose; then composed again.
QString foldForSearch(const QString &text) { return text.toLower().normalized(QString::NormalizationForm_C); }

// Between two ASCII characters there is always a boundary, except inside "\r\n";
// only other positions need the finder, which analyses the whole text when made.
bool isPlainBoundary(const QString &text, qsizetype position)
{
    // Both ends of the text are boundaries; answering here also keeps the two reads below in
    // range.
    if (position <= 0 || position >= text.size())
        return true;
    const char16_t before = text.at(position - 1).unicode();
    const char16_t after = text.at(position).unicode();
    return before < 0x80 && after < 0x80 && !(before == u'\r' && after == u'\n');
}

// The finder is made at the first position that needs it and then reused, so one finder must serve
// one text only.
bool isGraphemeBoundary(std::optional<QTextBoundaryFinder> &finder, const QString &text, qsizetype position)
{
    if (isPlainBoundary(text, position))
        return true;
    if (!finder)
        finder.emplace(QTextBoundaryFinder::Grapheme, text);
    finder->setPosition(position);
    return finder->isAtBoundary();
}

} // namespace

// Blanks are trimmed from the query alone, so a search of nothing but spaces becomes empty and
// matches every action.
QString normalizedLibraryQuery(const QString &query) { return foldForSearch(query.trimmed()); }

QString foldForLibrarySearch(const QString &text) { return foldForSearch(text); }

// Tries each occurrence until one starts and ends on a grapheme boundary. With "x" followed by a
// combining accent, the needle "x" is found at 0, but position 1 lies inside the character, so
// that hit is refused and the search goes on.
bool libraryTextContains(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    qsizetype from = text.indexOf(needle);
    if (from < 0)
        return false;
    std::optional<QTextBoundaryFinder> finder;
    while (from >= 0) {
        if (isGraphemeBoundary(finder, text, from) && isGraphemeBoundary(finder, text, from + needle.size()))
            return true;
        // Moves on by one position, not by the needle's length, so overlapping occurrences are
        // tried too.
        from = text.indexOf(needle, from + 1);
    }
    return false;
}

// The query must already be folded, as it is compared as given. Because the skills are joined, a
// query can match across two of them: "draft" and "email" are found by "t e".
bool actionMatchesLibraryQuery(const AIAction &action, const QString &normalizedQuery)
{
    if (normalizedQuery.isEmpty())
        return true;
    return libraryTextContains(foldForSearch(action.name), normalizedQuery)
        || libraryTextContains(foldForSearch(action.systemPrompt), normalizedQuery)
        || libraryTextContains(foldForSearch(action.skills.join(QLatin1Char(' '))), normalizedQuery);
}

// With A pinned, B and C unpinned, all matching, and recent actions C, A, C, the result is pinned
// A, recent C, remaining B.
ActionLibrarySections actionLibrarySections(const QList<AIAction> &visibleActions, const QList<AIAction> &recentActions,
    const QString &query, const QCollator &collator)
{
    ActionLibrarySections sections;
    QList<AIAction> sorted = visibleActions;
    sortActionsInDisplayOrder(sorted, collator);
    const QString needle = normalizedLibraryQuery(query);
    for (const AIAction &action : sorted) {
        if (actionMatchesLibraryQuery(action, needle))
            sections.matches.append(action);
    }

    // Looking recent ids up here drops those that are pinned, hidden or do not match the query.
    QSet<QUuid> unpinnedMatches;
    for (const AIAction &action : sections.matches) {
        if (action.isPinned)
            sections.pinned.append(action);
        else
            unpinnedMatches.insert(action.id);
    }
    // The listed copy is the sorted one, so every section shows the same record.
    QSet<QUuid> inRecent;
    for (const AIAction &recent : recentActions) {
        if (!unpinnedMatches.contains(recent.id) || inRecent.contains(recent.id))
            continue;
        inRecent.insert(recent.id);
        for (const AIAction &match : sections.matches) {
            if (match.id == recent.id) {
                sections.recent.append(match);
                break;
            }
        }
    }
    // Runs after the recent pass, since it needs the finished set of ids listed there.
    for (const AIAction &action : sections.matches) {
        if (!action.isPinned && !inRecent.contains(action.id))
            sections.remaining.append(action);
    }
    return sections;
}

QString providerShortLabel(AIProvider provider)
{
    switch (provider) {
    case AIProvider::useDefault:
        return QStringLiteral("Default");
    case AIProvider::onDevice:
        return wording::onDeviceShortLabel();
    case AIProvider::openAI:
        return QStringLiteral("OpenAI");
    case AIProvider::gemini:
        return QStringLiteral("Gemini");
    case AIProvider::anthropic:
        return QStringLiteral("Anthropic");
    case AIProvider::localFallback:
        return QStringLiteral("Local");
    }
    // Reached only by a value outside the cases above, which gets an empty label.
    return {};
}

} // namespace qv::ui
