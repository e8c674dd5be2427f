/*
 * Checks which actions QuenvaraActionQuery offers, in what order, and how it turns ids back into
 * entities. Most tests store a small set of actions in an IntentWorld, build the query over that
 * world's loader and compare the entities that come back. One test uses the query's own default
 * loader instead, and so works on the settings file under the test's HOME.
 */
#include "intents/QuenvaraActionQuery.h"

#include "intents/IntentTestSupport.h"
#include "platform/settings/SqliteDefaults.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Keeps the order of the entities, so comparing the result checks sequence as well as content.
QStringList titles(const QList<QuenvaraActionEntity> &entities)
{
    QStringList names;
    for (const QuenvaraActionEntity &entity : entities)
        names.append(entity.title);
    return names;
}

TEST(QuenvaraActionQueryTest, EmptyStoreSeedsAndOffersTheCatalogsVisibleActions)
{
    IntentWorld world;
    const QuenvaraActionQuery query(world.actionLoader());

    EXPECT_EQ(titles(query.suggestedEntities()), visibleCatalogNamesInDisplayOrder());
    // Seeded and saved at once: the stored list is the catalog now.
    EXPECT_EQ(world.store->loadActions().size(), builtInCatalog().size());
    // Compares whole entities rather than titles.
    EXPECT_EQ(query.results(), query.suggestedEntities());
    EXPECT_FALSE(query.defaultResult().has_value());
}

TEST(QuenvaraActionQueryTest, OfferedListDropsHiddenKindsAndFollowsDisplayOrder)
{
    IntentWorld world;
    // A high sort order of 90 would put this last; being pinned has to outweigh it.
    AIAction pinned = intentAction(QStringLiteral("zeta pinned"), AIProvider::localFallback);
    pinned.sortOrder = 90;
    pinned.isPinned = true;
    // The {} arguments value-initialise the destination and format; they do not select the
    // defaults declared by intentAction().
    const AIAction lowOrder = intentAction(QStringLiteral("Omega"), AIProvider::localFallback, {}, {}, 5);
    const AIAction beta = intentAction(QStringLiteral("Beta"), AIProvider::localFallback, {}, {}, 20);
    // Ties with "Beta" at 20, so the name decides. A plain character comparison would put "Beta"
    // first, as capitals sort before small letters.
    const AIAction alpha = intentAction(QStringLiteral("alpha"), AIProvider::localFallback, {}, {}, 20);
    const AIAction calendar = intentAction(QStringLiteral("Event"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::calendarCreateEvent), {}, 30);
    // With sort order 1 this would lead the unpinned actions if it were not filtered out.
    const AIAction hidden = intentAction(QStringLiteral("Unsend"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::messagesUnsendRecent), {}, 1);
    // Stored out of order on purpose: the expected sequence is pinned (90), then 5, then the two
    // at 20 by name, then 30.
    world.storeActions({ beta, hidden, calendar, alpha, lowOrder, pinned });

    EXPECT_EQ(titles(QuenvaraActionQuery(world.actionLoader()).suggestedEntities()),
        (QStringList { QStringLiteral("zeta pinned"), QStringLiteral("Omega"), QStringLiteral("alpha"),
            QStringLiteral("Beta"), QStringLiteral("Event") }));
}

TEST(QuenvaraActionQueryTest, EntitiesKeepTheRequestsOrderAndSkipUnknownOrHiddenIds)
{
    IntentWorld world;
    const AIAction a = intentAction(QStringLiteral("A"), AIProvider::localFallback);
    const AIAction b = intentAction(QStringLiteral("B"), AIProvider::localFallback);
    const AIAction hidden = intentAction(QStringLiteral("H"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::mailSearchMessages));
    world.storeActions({ a, b, hidden });
    const QuenvaraActionQuery query(world.actionLoader());

    // Five ids go in and three entities come out: the unknown and the hidden id are dropped
    // without leaving a gap, and the repeated b.id is answered twice.
    const QList<QuenvaraActionEntity> found = query.entities({ b.id, QUuid::createUuid(), hidden.id, a.id, b.id });
    EXPECT_EQ(found,
        (QList<QuenvaraActionEntity> {
            { b.id, QStringLiteral("B") }, { a.id, QStringLiteral("A") }, { b.id, QStringLiteral("B") } }));
}

TEST(QuenvaraActionQueryTest, SharedIdentifierStillAnswersWithOneOfTheActions)
{
    IntentWorld world;
    AIAction first = intentAction(QStringLiteral("First"), AIProvider::localFallback, {}, {}, 10);
    AIAction second = intentAction(QStringLiteral("Second"), AIProvider::localFallback, {}, {}, 20);
    // Duplicate ids in the store must neither break the lookup nor yield two entities for one
    // requested id.
    second.id = first.id;
    world.storeActions({ first, second });

    const QList<QuenvaraActionEntity> found = QuenvaraActionQuery(world.actionLoader()).entities({ first.id });
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, first.id);
    // Which of the two wins is left open, so the test does not tie the lookup to either choice.
    EXPECT_TRUE(found.first().title == QStringLiteral("First") || found.first().title == QStringLiteral("Second"));
}

TEST(QuenvaraActionQueryTest, DefaultLoaderReadsTheSharedSettingsFile)
{
    // The per-test HOME holds no settings: the first load seeds the shared file.
    const QuenvaraActionQuery query;
    // Comparing counts keeps this test independent of the order the default loader sorts in.
    EXPECT_EQ(titles(query.suggestedEntities()).size(), visibleCatalogNamesInDisplayOrder().size());

    // A second store opened on the shared settings shows that the seed was written out, not just
    // held by the query.
    LocalStore reread { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
    EXPECT_TRUE(reread.defaults().contains(QString::fromLatin1(StoreKeys::actions)));
}

TEST(QuenvaraActionEntityTest, TypeNameAndDisplayedTitle)
{
    const QuenvaraActionEntity entity { QUuid::createUuid(), QStringLiteral("Summary") };
    EXPECT_EQ(QuenvaraActionEntity::typeDisplayRepresentation(), QStringLiteral("Quenvara Action"));
    EXPECT_EQ(entity.displayRepresentation(), QStringLiteral("Summary"));
    // The same id with another title is a different entity, so a renamed action does not compare
    // equal to its earlier entity.
    EXPECT_NE(entity, (QuenvaraActionEntity { entity.id, QStringLiteral("Other") }));
}

} // namespace
} // namespace qv::test
