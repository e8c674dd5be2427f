/*
 * Checks the display order of actions and the migration that brings a stored list in line with the
 * built-in catalog. The display tests sort short lists with one fixed English collator and compare
 * names only. The migration tests follow a stored list through three steps: legacy names are
 * rewritten, missing built-ins are appended, then sort orders are normalized. That order matters,
 * because a renamed entry must count as present, and appended built-ins bring sort orders that
 * stop the renumbering.
 */
#include "model/ActionOrdering.h"

#include "ModelTestSupport.h"
#include "model/BuiltInCatalog.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each action gets a new random id, so two built from the same arguments still differ. With equal
// default sort orders and no pin, the name decides the order unless a test overrides them.
AIAction action(const char *name, qint64 sortOrder = 10, bool pinned = false,
    ActionDestination destination = ActionDestination::output(OutputDestination::showInApp))
{
    AIAction a;
    a.id = QUuid::createUuid();
    a.name = QString::fromUtf8(name);
    a.sortOrder = sortOrder;
    a.isPinned = pinned;
    a.destination = destination;
    return a;
}

QStringList namesOf(const QList<AIAction> &actions)
{
    QStringList names;
    for (const AIAction &a : actions)
        names << a.name;
    return names;
}

QStringList builtInNames() { return namesOf(builtInCatalog()); }

const QCollator &englishCollator()
{
    // Naming the locale keeps the expected orders independent of the machine's language setting.
    static const QCollator collator = displayOrderCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    return collator;
}

} // namespace

TEST(DisplayOrder, PinThenSortOrderThenNameIgnoringCaseOnly)
{
    struct Case
    {
        QList<AIAction> input;
        QStringList expected;
    };
    // Pinned actions lead even with a higher sort order (500 before 10). Joke and joke appear in
    // both input orders and keep them, so ties must stay in place. The two 64-bit extremes would
    // overflow if compared by subtraction. In item10 and item9 digits compare one by one, 1 before
    // 9. Accents count only when base letters tie, which puts "éa" between "ea" and "eb"; its
    // literal is split because the hex escape would otherwise swallow the letter a.
    const Case cases[] = {
        { { action("unpinned", 10), action("pinned", 500, true) }, { "pinned", "unpinned" } },
        { { action("banana"), action("Apple") }, { "Apple", "banana" } },
        { { action("Joke"), action("joke") }, { "Joke", "joke" } },
        { { action("joke"), action("Joke") }, { "joke", "Joke" } },
        { { action("zero", 0), action("negative", -5) }, { "negative", "zero" } },
        { { action("big", std::numeric_limits<qint64>::max()), action("small", std::numeric_limits<qint64>::min()) },
            { "small", "big" } },
        { { action("item10"), action("item9") }, { "item10", "item9" } },
        { { action("eb"),
              action("\xc3\xa9"
                     "a"),
              action("ea") },
            { "ea",
                "\xc3\xa9"
                "a",
                "eb" } },
        { { action("b", 20, true), action("a", 30, true), action("c", 5) }, { "b", "a", "c" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(u',').toStdString());
        QList<AIAction> sorted = c.input;
        sortActionsInDisplayOrder(sorted, englishCollator());
        EXPECT_EQ(namesOf(sorted), c.expected);
    }
    const AIAction upper = action("Joke");
    const AIAction lower = action("joke");
    EXPECT_FALSE(displayOrder(upper, lower, englishCollator()));
    EXPECT_FALSE(displayOrder(lower, upper, englishCollator()));
}

TEST(DisplayOrder, AccentedNamesCountAccents)
{
    // Only case is ignored: "é" and "e" are different names, so neither order is "equal".
    const AIAction plain = action("resume");
    const AIAction accented = action("r\xc3\xa9sum\xc3\xa9");
    // Exactly one direction must be true, which rules out a tie without fixing which name comes
    // first.
    EXPECT_NE(displayOrder(plain, accented, englishCollator()), displayOrder(accented, plain, englishCollator()));
}

TEST(CatalogMigration, RenamesOnlyExactLegacyNamesWithTheirDestination)
{
    const auto mail = ActionDestination::system(SystemDestinationKind::mailCompose);
    const auto show = ActionDestination::output(OutputDestination::showInApp);
    const auto copy = ActionDestination::output(OutputDestination::copyToClipboard);
    // Only entries 0 and 2 are renamed. Another destination, a leading space or lower case is
    // enough to leave a name alone.
    const QList<AIAction> input {
        action("Compose Email", 1, false, mail),
        action("Compose Email", 2, false, show),
        action("Email Reply Draft", 3, true, show),
        action("Email Reply Draft", 4, false, copy),
        action(" Email Reply Draft", 5, false, show),
        action("compose email", 6, false, mail),
    };
    const QList<AIAction> migrated = migrateLegacyActionNames(input);
    EXPECT_EQ(namesOf(migrated),
        (QStringList { "Compose Email (Mail App)", "Compose Email", "Draft Email Reply", "Email Reply Draft",
            " Email Reply Draft", "compose email" }));
    for (qsizetype i = 0; i < input.size(); ++i) {
        // Only the name is taken from the result, so a change to the id, sort order, pin or
        // destination fails the comparison.
        AIAction expected = input[i];
        expected.name = migrated[i].name;
        EXPECT_EQ(migrated[i], expected);
    }
}

TEST(CatalogMigration, AppendsMissingBuiltInsByLowerCasedName)
{
    const auto show = ActionDestination::output(OutputDestination::showInApp);
    // Only the joke matches a built-in, once lower-cased. The other two miss the rename by
    // destination and by a leading space, so their built-ins are added too: 3 stored plus 21
    // appended.
    QList<AIAction> stored { action("tell me a joke", 0), action("Compose Email", 0, false, show),
        action(" Email Reply Draft", 0, false, show) };
    const QList<AIAction> merged = mergeMissingBuiltInActions(stored);

    QStringList expected = namesOf(stored);
    for (const QString &name : builtInNames()) {
        if (name != QLatin1String("Tell Me a Joke"))
            expected << name;
    }
    EXPECT_EQ(namesOf(merged), expected);
    for (qsizetype i = 0; i < stored.size(); ++i)
        EXPECT_EQ(merged[i], stored[i]);
    // Appended built-ins keep their catalog fields.
    const QList<AIAction> catalog = builtInCatalog();
    for (qsizetype i = stored.size(); i < merged.size(); ++i) {
        const auto found
            = std::find_if(catalog.begin(), catalog.end(), [&](const AIAction &b) { return b.name == merged[i].name; });
        ASSERT_NE(found, catalog.end());
        // Catalog ids are new on each call, so the merged id is copied in before the other fields
        // are compared.
        AIAction withID = *found;
        withID.id = merged[i].id;
        EXPECT_EQ(merged[i], withID);
    }
}

TEST(CatalogMigration, RenamedLegacyNameCountsAsPresent)
{
    const QList<AIAction> merged = mergeMissingBuiltInActions(
        { action("Compose Email", 0, false, ActionDestination::system(SystemDestinationKind::mailCompose)),
            action("Email Reply Draft", 0, false, ActionDestination::output(OutputDestination::showInApp)) });
    // The two legacy entries stand for two of the 22 built-ins, so 20 are appended. Looking for
    // missing names before renaming would give 24, with both new names twice.
    EXPECT_EQ(merged.size(), 22);
    EXPECT_EQ(merged.count(merged[0]), 1);
    EXPECT_EQ(namesOf(merged).count(QStringLiteral("Compose Email (Mail App)")), 1);
    EXPECT_EQ(namesOf(merged).count(QStringLiteral("Draft Email Reply")), 1);
}

TEST(CatalogMigration, UserActionsWithoutSortOrdersAreNotRenumberedOnceBuiltInsAreAdded)
{
    const QList<AIAction> stored { action("Alpha", 0), action("Beta", 0), action("Gamma", 0) };
    const QList<AIAction> migrated = normalizedSortOrders(mergeMissingBuiltInActions(stored));
    ASSERT_EQ(migrated.size(), 25);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(migrated[i].sortOrder, 0);
    // Index 3 is the first built-in with 10, index 24 the last with 220. These non-zero values
    // keep the user's zeros from being renumbered.
    for (qsizetype i = 3; i < 25; ++i)
        EXPECT_EQ(migrated[i].sortOrder, (i - 2) * 10);

    QList<AIAction> shown = migrated;
    sortActionsInDisplayOrder(shown, englishCollator());
    EXPECT_EQ(namesOf(shown).mid(0, 7),
        (QStringList { "One-Sentence Summary", "Brainstorming Ideas", "Tell Me a Joke", "Extract Invoice Info", "Alpha",
            "Beta", "Gamma" }));
}

TEST(CatalogMigration, FullListWithoutSortOrdersIsRenumberedInStoredOrder)
{
    QList<AIAction> stored = builtInCatalog();
    std::reverse(stored.begin(), stored.end());
    for (AIAction &a : stored)
        a.sortOrder = 0;
    // All 22 names are present, so nothing is appended and all sort orders are still 0. The stored
    // positions are then numbered from 10 to 220.
    const QList<AIAction> migrated = normalizedSortOrders(mergeMissingBuiltInActions(stored));
    ASSERT_EQ(migrated.size(), 22);
    for (qsizetype i = 0; i < migrated.size(); ++i) {
        EXPECT_EQ(migrated[i].name, stored[i].name);
        EXPECT_EQ(migrated[i].sortOrder, (i + 1) * 10);
    }
}

TEST(CatalogMigration, NormalizingLeavesListsWithAnySortOrderOrNoActions)
{
    EXPECT_TRUE(normalizedSortOrders({}).isEmpty());
    // A negative value counts as a set sort order too, so the zeros beside it stay.
    const QList<AIAction> mixed { action("a", 0), action("b", -1), action("c", 0) };
    EXPECT_EQ(normalizedSortOrders(mixed), mixed);
}

TEST(CatalogMigration, UpToDateListMigratesToAnEqualList)
{
    QList<AIAction> stored = builtInCatalog();
    stored.prepend(action("Mine", 0, true));
    // The prepended action shifts the catalog by one: index 3 is catalog entry 2, and index 6 is
    // entry 5.
    stored[3].isPinned = true;
    ASSERT_EQ(stored[6].name, "Tell Me a Joke");
    stored[6].name = QStringLiteral("TELL ME A JOKE");
    EXPECT_EQ(normalizedSortOrders(mergeMissingBuiltInActions(stored)), stored);
}

TEST(CatalogMigration, DeletedOrRenamedBuiltInComesBackAtTheEnd)
{
    QList<AIAction> stored = builtInCatalog();
    const AIAction removed = stored.takeAt(4);
    stored[0].name = QStringLiteral("My Summary");
    const QList<AIAction> merged = mergeMissingBuiltInActions(stored);
    ASSERT_EQ(merged.size(), 23);
    // One built-in was removed and one renamed, leaving 21 stored entries in front. The two
    // missing names follow in catalog order.
    EXPECT_EQ(merged.mid(0, 21), stored);
    EXPECT_EQ(merged[21].name, "One-Sentence Summary");
    EXPECT_EQ(merged[22].name, removed.name);
    EXPECT_NE(merged[22].id, removed.id);
    // The sort order is still 50, from catalog index 4, so the action is last in the list but not
    // in display order.
    EXPECT_EQ(merged[22].sortOrder, removed.sortOrder);
}
