#include "ui/studio/ActionLibrarySections.h"

#include "model/ActionOrdering.h"
#include "run/ViewModelFixture.h"
#include "ui/studio/ActionLibraryModel.h"

#include <gtest/gtest.h>

// Readable failures for lists of names.
static void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qv::ui {
namespace {

using test::makeAction;

QStringList names(const QList<AIAction> &actions)
{
    QStringList out;
    for (const AIAction &action : actions)
        out << action.name;
    return out;
}

class ActionLibrarySectionsTest : public ::testing::Test
{
protected:
    ActionLibrarySectionsTest()
    {
        translate = makeAction(QStringLiteral("Translate Text"), AIProvider::useDefault, 30);
        translate.systemPrompt = QStringLiteral("Render the input in French.");
        translate.skills = { QStringLiteral("language"), QStringLiteral("travel help") };
        summary = makeAction(QStringLiteral("Summarize"), AIProvider::openAI, 10);
        summary.systemPrompt = QStringLiteral("Write a short summary.");
        summary.skills = { QStringLiteral("reading"), QStringLiteral("notes") };
        cafe = makeAction(QStringLiteral("Caf\u00e9 Menu"), AIProvider::gemini, 20);
        cafe.systemPrompt = QStringLiteral("Plan a menu.");
        all = { translate, summary, cafe };
    }

    ActionLibrarySections sections(const QString &query, const QList<AIAction> &recent = {}) const
    {
        return actionLibrarySections(all, recent, query, collator);
    }

    QCollator collator = displayOrderCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    AIAction translate;
    AIAction summary;
    AIAction cafe;
    QList<AIAction> all;
};

TEST_F(ActionLibrarySectionsTest, SearchRuleTable)
{
    const struct
    {
        QString query;
        QStringList expected;
    } cases[] = {
        { QString(), { "Summarize", "Caf\u00e9 Menu", "Translate Text" } },
        { QStringLiteral("   \n\t "), { "Summarize", "Caf\u00e9 Menu", "Translate Text" } },
        { QStringLiteral("summ"), { "Summarize" } },
        { QStringLiteral("SUMM"), { "Summarize" } },
        { QStringLiteral("  Summ \n"), { "Summarize" } },
        // Only the prompt holds "french".
        { QStringLiteral("French"), { "Translate Text" } },
        // Only a skill holds it.
        { QStringLiteral("travel"), { "Translate Text" } },
        // Two tags joined by one space.
        { QStringLiteral("reading notes"), { "Summarize" } },
        { QStringLiteral("notes reading"), {} },
        // Inner spaces are part of the search.
        { QStringLiteral("translatetext"), {} },
        { QStringLiteral("e"), { "Summarize", "Caf\u00e9 Menu", "Translate Text" } },
        // Precomposed and decomposed spellings are the same text.
        { QStringLiteral("cafe\u0301"), { "Caf\u00e9 Menu" } },
        { QStringLiteral("CAF\u00c9"), { "Caf\u00e9 Menu" } },
        // A plain "caf" + "e" is not "café".
        { QStringLiteral("cafe "), {} },
        { QStringLiteral("xyz"), {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(sections(c.query).matches), c.expected) << c.query.toStdString();
}

TEST_F(ActionLibrarySectionsTest, DecomposedNamesMatchPrecomposedSearchOnWholeCharacters)
{
    cafe.name = QStringLiteral("Cafe\u0301 Menu");
    cafe.systemPrompt = QStringLiteral("Plan.");
    all = { cafe };
    EXPECT_EQ(names(sections(QStringLiteral("caf\u00e9")).matches), QStringList { "Cafe\u0301 Menu" });
    // The base letter of a decomposed "é" is not an "e" of its own.
    EXPECT_TRUE(sections(QStringLiteral("cafe")).matches.isEmpty());
    EXPECT_FALSE(libraryTextContains(QStringLiteral("q\u0301"), QStringLiteral("q")));
    EXPECT_TRUE(libraryTextContains(QStringLiteral("q\u0301x"), QStringLiteral("q\u0301")));
}

// Plain text is decided without the grapheme finder; every case next to a
// character that can join its neighbour must still be decided by it.
TEST(LibraryTextContainsTest, MatchesOnlyWholeCharacters)
{
    const struct
    {
        QString text;
        QString needle;
        bool expected;
    } cases[] = {
        { QStringLiteral("plain notes"), QStringLiteral("notes"), true },
        { QStringLiteral("notes"), QStringLiteral("notes"), true },
        { QStringLiteral("no tes"), QStringLiteral("notes"), false },
        // "\r\n" is one character: half of it is not found.
        { QStringLiteral("a\r\nb"), QStringLiteral("a\r"), false },
        { QStringLiteral("a\r\nb"), QStringLiteral("\nb"), false },
        { QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb"), true },
        { QStringLiteral("a\n\rb"), QStringLiteral("a\n"), true },
        // A later occurrence on whole characters still counts.
        { QStringLiteral("e\u0301 e"), QStringLiteral("e"), true },
        { QStringLiteral("xe\u0301"), QStringLiteral("xe"), false },
        // Emoji modifiers and joiners belong to the character before them.
        { QStringLiteral("ok \U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44D"), false },
        { QStringLiteral("ok \U0001F44D!"), QStringLiteral("\U0001F44D"), true },
        { QStringLiteral("a\u200Db"), QStringLiteral("a"), false },
        // Flags pair their regional indicators from the start of the run.
        { QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1F7\U0001F1E9"), false },
        { QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1E9\U0001F1EA"), true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(libraryTextContains(c.text, c.needle), c.expected)
            << c.text.toStdString() << " / " << c.needle.toStdString();
}

TEST_F(ActionLibrarySectionsTest, EveryMatchLandsInExactlyOneSection)
{
    summary.isPinned = true;
    all = { translate, summary, cafe };
    // Summary is pinned and recent; the café is recent; translate is neither.
    const ActionLibrarySections s = sections(QString(), { summary, cafe });
    EXPECT_EQ(names(s.pinned), QStringList { "Summarize" });
    EXPECT_EQ(names(s.recent), QStringList { "Caf\u00e9 Menu" });
    EXPECT_EQ(names(s.remaining), QStringList { "Translate Text" });
}

TEST_F(ActionLibrarySectionsTest, RecentKeepsItsOwnOrderAndSkipsWhatTheSearchHides)
{
    const ActionLibrarySections s = sections(QString(), { translate, cafe, translate });
    EXPECT_EQ(names(s.recent), (QStringList { "Translate Text", "Caf\u00e9 Menu" }));
    EXPECT_EQ(names(s.remaining), QStringList { "Summarize" });

    const ActionLibrarySections searched = sections(QStringLiteral("summ"), { translate, cafe });
    EXPECT_TRUE(searched.recent.isEmpty());
    EXPECT_EQ(names(searched.remaining), QStringList { "Summarize" });
}

TEST_F(ActionLibrarySectionsTest, AllActionsMayBeEmptyWhenEverythingIsPinnedOrRecent)
{
    summary.isPinned = true;
    translate.isPinned = true;
    all = { translate, summary, cafe };
    const ActionLibrarySections s = sections(QString(), { cafe });
    EXPECT_EQ(s.matches.size(), 3);
    EXPECT_EQ(names(s.pinned), (QStringList { "Summarize", "Translate Text" }));
    EXPECT_TRUE(s.remaining.isEmpty());
}

TEST(ActionLibraryProviderLabel, ShortLabels)
{
    EXPECT_EQ(providerShortLabel(AIProvider::useDefault), "Default");
    EXPECT_EQ(providerShortLabel(AIProvider::onDevice), "On-Device");
    EXPECT_EQ(providerShortLabel(AIProvider::openAI), "OpenAI");
    EXPECT_EQ(providerShortLabel(AIProvider::gemini), "Gemini");
    EXPECT_EQ(providerShortLabel(AIProvider::anthropic), "Anthropic");
    EXPECT_EQ(providerShortLabel(AIProvider::localFallback), "Local");
}

// The list model keeps its folded texts between searches and changes; whatever
// it has seen before, its sections are the ones the pure rules give.
TEST(ActionLibraryModelTest, SectionsFollowTheRulesAcrossSearchesAndChanges)
{
    QList<AIAction> actions;
    const QStringList words { QStringLiteral("Summarize"), QStringLiteral("Translate"), QStringLiteral("Caf\u00e9"),
        QStringLiteral("Reply"), QStringLiteral("Plan") };
    for (int i = 0; i < 40; ++i) {
        AIAction action = makeAction(words[i % words.size()] + QStringLiteral(" %1").arg(i), AIProvider::openAI, i % 7);
        action.isPinned = i % 9 == 0;
        action.skills = { i % 2 ? QStringLiteral("kitchen") : QStringLiteral("reading") };
        action.systemPrompt = QStringLiteral("Prompt number %1 about cafe\u0301s").arg(i);
        actions.append(action);
    }
    // Recents: a pinned one, one twice, and one no longer listed.
    const QList<QUuid> recent { actions[9].id, actions[4].id, actions[7].id, actions[4].id, QUuid::createUuid() };
    QList<AIAction> recentActions;
    for (const QUuid &id : recent) {
        for (const AIAction &action : actions) {
            if (action.id == id)
                recentActions.append(action);
        }
    }
    const QCollator collator = displayOrderCollator(QLocale(QLocale::English));

    ActionLibraryModel model;
    const auto shown = [&model](const QString &section) {
        QStringList out;
        for (const QModelIndex &index : model.rows(section))
            out << index.data().toString();
        return out;
    };
    const auto expectRules = [&](const QList<AIAction> &listed, const QList<AIAction> &recents, const QString &query) {
        const ActionLibrarySections want = actionLibrarySections(listed, recents, query, collator);
        EXPECT_EQ(shown(QStringLiteral("pinned")), names(want.pinned)) << query.toStdString();
        EXPECT_EQ(shown(QStringLiteral("recent")), names(want.recent)) << query.toStdString();
        EXPECT_EQ(shown(QStringLiteral("all")), names(want.remaining)) << query.toStdString();
        EXPECT_EQ(model.hasMatches(), !want.matches.isEmpty()) << query.toStdString();
        EXPECT_EQ(model.isSectionShown(QStringLiteral("pinned")), !want.pinned.isEmpty()) << query.toStdString();
        EXPECT_EQ(model.isSectionShown(QStringLiteral("recent")), !want.recent.isEmpty()) << query.toStdString();
        EXPECT_EQ(model.isSectionShown(QStringLiteral("all")), !want.matches.isEmpty()) << query.toStdString();
    };

    model.setActions(actions, recent, collator);
    // Narrowing, widening and clearing, as typing and backspacing do.
    for (const QString &query : { QString(), QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("sum"),
             QStringLiteral("su"), QStringLiteral(" KITCHEN "), QStringLiteral("caf"), QStringLiteral("caf\u00e9"),
             QStringLiteral("e"), QStringLiteral("zzz"), QString() }) {
        model.setQuery(query);
        expectRules(actions, recentActions, query);
    }

    // A change of the list while a search is on: renamed, unpinned and removed actions.
    QList<AIAction> changed = actions;
    changed[1].name = QStringLiteral("Renamed Summary");
    changed[0].isPinned = false;
    changed.removeAt(5);
    model.setQuery(QStringLiteral("sum"));
    model.setActions(changed, recent, collator);
    expectRules(changed, recentActions, QStringLiteral("sum"));
    model.setQuery(QString());
    expectRules(changed, recentActions, QString());
}

} // namespace
} // namespace qv::ui
