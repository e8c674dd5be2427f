#include "ui/studio/ActionLibrarySections.h"

#include "model/ActionOrdering.h"
#include "run/ViewModelFixture.h"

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
    EXPECT_EQ(providerShortLabel(AIProvider::appleIntelligence), "On-Device");
    EXPECT_EQ(providerShortLabel(AIProvider::openAI), "OpenAI");
    EXPECT_EQ(providerShortLabel(AIProvider::gemini), "Gemini");
    EXPECT_EQ(providerShortLabel(AIProvider::anthropic), "Anthropic");
    EXPECT_EQ(providerShortLabel(AIProvider::localFallback), "Local");
}

} // namespace
} // namespace qv::ui
