/*
 * Checks how LocalStore keeps the app's records as encoded values under fixed keys, and what it
 * gives back when a value is missing, outdated or unreadable. The fixture tests use in-memory
 * defaults, whose write count reveals whether a load also wrote. Tests often put raw bytes under a
 * key, standing for another writer or for damage, and then load through the store. Loading the
 * actions may itself write, because it seeds the built-in catalog, so the order of loads and
 * counts matters. The shared-file tests open one SQLite file through several stores or processes,
 * each test in a folder of its own.
 */
#include "storage/LocalStore.h"

#include "model/BuiltInCatalog.h"
#include "platform/settings/MemoryDefaults.h"
#include "platform/settings/SqliteDefaults.h"
#include "support/FakeClock.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

// A pinned clock. (tests/support/FakeClock.h needs a newer Qt than 6.4.)
using PinnedClock = qv::test::FakeClock;

QString key(const char *name) { return QString::fromLatin1(name); }

// Names identify the catalog's content where ids cannot be compared, as with a list seeded
// separately.
QList<QString> namesOf(const QList<AIAction> &actions)
{
    QList<QString> names;
    for (const AIAction &action : actions)
        names.append(action.name);
    return names;
}

// Ids tell whether two loads gave the same stored list; a catalog seeded afresh could have the
// same names under other ids.
QList<QUuid> idsOf(const QList<AIAction> &actions)
{
    QList<QUuid> ids;
    for (const AIAction &action : actions)
        ids.append(action.id);
    return ids;
}

// Each call makes a new random id, so two actions with the same name still compare as different.
AIAction userAction(const QString &name, qint64 sortOrder)
{
    AIAction action;
    action.id = QUuid::createUuid();
    action.name = name;
    action.icon = QStringLiteral("bolt.fill");
    action.colorHex = QStringLiteral("2563EB");
    action.systemPrompt = QStringLiteral("{User_Input}");
    action.sortOrder = sortOrder;
    return action;
}

// The store is declared last because its initialiser uses the defaults and the clock. Tests keep
// both pointers to change the stored values or the time underneath it.
class LocalStoreTest : public testing::Test
{
protected:
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<PinnedClock> clock = std::make_shared<PinnedClock>();
    LocalStore store { defaults, clock };

    // Decodes the stored bytes without the store, since loadActions() would seed a missing list
    // and hide that nothing had been saved. A missing value and an undecodable one both give
    // nothing.
    std::optional<QList<AIAction>> storedActions() const
    {
        const auto bytes = defaults->data(key(StoreKeys::actions));
        if (!bytes)
            return std::nullopt;
        const auto decoded = decodeActions(*bytes);
        return decoded ? std::optional(decoded->actions) : std::nullopt;
    }
};

TEST_F(LocalStoreTest, EmptyDefaultsSeedTheCatalogOnceAndKeepIt)
{
    const QList<AIAction> first = store.loadActions();
    ASSERT_EQ(first.size(), 22);
    EXPECT_EQ(namesOf(first), namesOf(builtInCatalog()));
    // The list handed out must be the one saved, ids included, or later references by id would not
    // match after a restart.
    EXPECT_EQ(storedActions(), first);
    EXPECT_FALSE(defaults->contains(key(StoreKeys::unreadableActionsBackup)));

    // Counted after the seeding, so any write by the second load would show.
    const int writes = defaults->writeCount();
    const QList<AIAction> second = store.loadActions();
    EXPECT_EQ(idsOf(second), idsOf(first));
    EXPECT_EQ(defaults->writeCount(), writes);
}

TEST_F(LocalStoreTest, StoredListsComeBackAsStoredWithoutOrderingOrMigration)
{
    // Unordered, all sort orders zero, no built-in names: all of that is start-up's business.
    const QList<AIAction> actions = { userAction(QStringLiteral("Zeta"), 0), userAction(QStringLiteral("Alpha"), 0) };
    // "Zeta" precedes "Alpha" with equal sort orders, so sorting by name would swap them and the
    // comparison below would fail.
    store.saveActions(actions);
    const int writes = defaults->writeCount();
    EXPECT_EQ(store.loadActions(), actions);
    EXPECT_EQ(defaults->writeCount(), writes);
}

TEST_F(LocalStoreTest, AnActionWithoutAnIdIsReportedSoTheListCanBeSaved)
{
    // The object has a name but no id, so reading it has to make one.
    defaults->setData(key(StoreKeys::actions), R"([{"name": "Mine"}])");
    const AIActionListReadResult read = store.loadActionList();
    ASSERT_EQ(read.actions.size(), 1);
    EXPECT_EQ(read.actions[0].name, QStringLiteral("Mine"));
    EXPECT_TRUE(read.madeNewIDs);
    EXPECT_FALSE(store.loadActionList().actions.isEmpty());
    // Saving fixes the id that was made: the next read finds it in the stored bytes, reports no
    // new ids, and returns the same actions.
    store.saveActions(read.actions);
    EXPECT_FALSE(store.loadActionList().madeNewIDs);
    EXPECT_EQ(store.loadActions(), read.actions);
}

TEST_F(LocalStoreTest, MissingEmptyOrUnreadableListsBecomeTheSavedCatalog)
{
    QList<AIAction> stored = { userAction(QStringLiteral("Mine"), 10) };
    // Encodes a valid action and then changes only its provider to an unknown name, so nothing
    // else can be the reason it does not read.
    Json unknownProvider = toJson(stored);
    unknownProvider[0]["provider"] = "mistral";
    const QByteArray newerVersion = QByteArray::fromStdString(unknownProvider.dump());

    // An empty list reads well but is still replaced by the catalog, with nothing to back up. In
    // the unknown-provider case the single element is lost, so no list is left to keep. A value
    // stored as a string is not accepted as a list even when its text is valid JSON, yet its text
    // is backed up.
    const struct
    {
        const char *name;
        // Puts the raw value under the actions key, bypassing LocalStore. The lambdas capture
        // nothing, so a plain function pointer is enough.
        void (*store)(UserDefaults &, const QByteArray &);
        QByteArray bytes;
        // What must survive under the backup key; nothing for readable or non-text values.
        std::optional<QByteArray> backup;
    } cases[] = {
        { "empty list", [](UserDefaults &d, const QByteArray &b) { d.setData(key(StoreKeys::actions), b); }, "[]",
            std::nullopt },
        { "one action with an unknown provider",
            [](UserDefaults &d, const QByteArray &b) { d.setData(key(StoreKeys::actions), b); }, newerVersion,
            newerVersion },
        { "broken JSON", [](UserDefaults &d, const QByteArray &b) { d.setData(key(StoreKeys::actions), b); },
            "[{\"name\": ", QByteArray("[{\"name\": ") },
        { "a string, not data",
            [](UserDefaults &d, const QByteArray &b) { d.setString(key(StoreKeys::actions), QString::fromUtf8(b)); },
            "[{\"name\": \"Mine\"}]", QByteArray("[{\"name\": \"Mine\"}]") },
        { "a Boolean", [](UserDefaults &d, const QByteArray &) { d.setBool(key(StoreKeys::actions), true); }, {},
            std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared, or a backup left by the previous case could pass for this one's.
        defaults->remove(key(StoreKeys::actions));
        defaults->remove(key(StoreKeys::unreadableActionsBackup));
        c.store(*defaults, c.bytes);

        const QList<AIAction> loaded = store.loadActions();
        EXPECT_EQ(namesOf(loaded), namesOf(builtInCatalog()));
        // The catalog is saved as well as returned, so the next load finds a readable list.
        EXPECT_EQ(storedActions(), loaded);
        EXPECT_EQ(defaults->data(key(StoreKeys::unreadableActionsBackup)), c.backup);
    }
}

TEST_F(LocalStoreTest, TheBackupOfAnUnreadableListOutlivesLaterSaves)
{
    defaults->setData(key(StoreKeys::actions), "[{\"provider\": 7}]");
    // This load moves the unreadable bytes to the backup key and stores the catalog in their
    // place. The save that follows replaces the catalog but must leave the backup alone.
    store.loadActions();
    store.saveActions({ userAction(QStringLiteral("New"), 10) });
    EXPECT_EQ(store.loadActions().size(), 1);
    EXPECT_EQ(defaults->data(key(StoreKeys::unreadableActionsBackup)), QByteArray("[{\"provider\": 7}]"));
}

TEST_F(LocalStoreTest, LedgerOfAnotherDayLoadsEmptyForTodayAndStaysStored)
{
    clock->setNow(QDateTime(QDate(2026, 3, 14), QTime(23, 30), QTimeZone::utc()));
    // The ledger's day follows the clock's time zone, not UTC. Berlin is one hour ahead in
    // mid-March, so 23:30 on the 14th is 00:30 on the 15th there.
    clock->setTimeZone(QTimeZone("Europe/Berlin"));
    // 23:30 UTC is already the 15th in Berlin.
    DailyUsageLedger today { QStringLiteral("2026-03-15"),
        { { AIProvider::openAI, QStringLiteral("gpt-5"), 1, 2, 3 } } };
    store.saveDailyUsageLedger(today);
    EXPECT_EQ(store.loadDailyUsageLedger(), today);

    // Yesterday's ledger has entries, so returning it unchanged or merely relabelling its day
    // would be noticed.
    const QByteArray yesterday = *encode(DailyUsageLedger {
        QStringLiteral("2026-03-14"), { { AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 4, 5, 9 } } });
    defaults->setData(key(StoreKeys::dailyUsage), yesterday);
    const int writes = defaults->writeCount();
    // The old ledger is set aside only in the result. A load that also wrote would erase the
    // stored day, which the next two checks rule out.
    EXPECT_EQ(store.loadDailyUsageLedger(), (DailyUsageLedger { QStringLiteral("2026-03-15"), {} }));
    EXPECT_EQ(defaults->data(key(StoreKeys::dailyUsage)), yesterday);
    EXPECT_EQ(defaults->writeCount(), writes);

    // The first value is valid JSON without the ledger's fields, the second is not JSON at all;
    // both give an empty ledger for today.
    for (const QByteArray &unreadable : { QByteArray("{}"), QByteArray("nope") }) {
        defaults->setData(key(StoreKeys::dailyUsage), unreadable);
        EXPECT_EQ(store.loadDailyUsageLedger(), (DailyUsageLedger { QStringLiteral("2026-03-15"), {} }));
    }
}

TEST_F(LocalStoreTest, MissingOrUnreadableRecordsLoadTheirDefaults)
{
    // Stored values that must never be read as records.
    const struct
    {
        const char *name;
        void (*put)(UserDefaults &, const QString &);
    } unusable[] = {
        { "missing", [](UserDefaults &, const QString &) {} },
        { "not JSON", [](UserDefaults &d, const QString &k) { d.setData(k, "{not json"); } },
        { "wrong type", [](UserDefaults &d, const QString &k) { d.setData(k, "[]"); } },
        { "a string, not data", [](UserDefaults &d, const QString &k) { d.setString(k, QStringLiteral("{}")); } },
    };
    for (const auto &c : unusable) {
        SCOPED_TRACE(c.name);
        // Puts the same unusable value under six keys before loading, so each record is tested on
        // its own default.
        for (const char *k :
            { StoreKeys::providerSettings, StoreKeys::providerConnections, StoreKeys::homeAutomationOptions,
                StoreKeys::homeLayout, StoreKeys::latestShareResult, StoreKeys::pendingShareHandoff }) {
            defaults->remove(key(k));
            c.put(*defaults, key(k));
        }
        EXPECT_EQ(store.loadProviderSettings(), ProviderSettings::defaults());
        EXPECT_EQ(store.loadProviderConnections(), ProviderConnectionState::disconnected());
        // These defaults are spelled out: running on paste is on, copying the result is off.
        const HomeAutomationOptions options = store.loadHomeAutomationOptions();
        EXPECT_TRUE(options.autoRunOnPaste);
        EXPECT_FALSE(options.autoCopyResult);
        EXPECT_EQ(store.loadHomeLayout(), HomeLayoutState::defaults());
        // The share records have no default to fall back on, so an unusable value reads as none.
        EXPECT_FALSE(store.loadLatestShareResult());
        EXPECT_FALSE(store.loadPendingShareHandoff());
    }
}

TEST_F(LocalStoreTest, SavedRecordsLoadBackUnderTheirKeys)
{
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::anthropic;
    // The spaces around the model name must come back too: the store keeps the text as given and
    // does not trim it.
    settings.defaultOpenAIModelID = QStringLiteral(" gpt-custom ");
    settings.enableOnDevice = false;
    store.saveProviderSettings(settings);
    EXPECT_EQ(store.loadProviderSettings(), settings);
    // Reads the key directly, since a save and a load that used the same wrong key would still
    // agree.
    EXPECT_TRUE(decodeProviderSettings(*defaults->data(key(StoreKeys::providerSettings))));

    // Both values are the opposite of the defaults, so a load that fell back to them could not
    // pass.
    const HomeAutomationOptions options { false, true };
    store.saveHomeAutomationOptions(options);
    EXPECT_EQ(store.loadHomeAutomationOptions(), options);

    // Written by the view model and the share extension, read here.
    ProviderConnectionState connections;
    connections.gemini.isConnected = true;
    connections.gemini.lastVerifiedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
    defaults->setData(key(StoreKeys::providerConnections), *encode(connections));
    EXPECT_EQ(store.loadProviderConnections(), connections);

    const ShareHandoffRequest request { QUuid::createUuid(), QStringLiteral("shared text"), QStringLiteral("Safari"),
        QDateTime(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc()) };
    defaults->setData(key(StoreKeys::pendingShareHandoff), *encode(request));
    EXPECT_EQ(store.loadPendingShareHandoff(), request);

    // The first field is left empty to check that an absent value survives encoding and decoding.
    const ShareResult result { std::nullopt, QStringLiteral("Summarize"), QStringLiteral("Done."),
        QDateTime(QDate(2026, 3, 14), QTime(9, 1), QTimeZone::utc()) };
    defaults->setData(key(StoreKeys::latestShareResult), *encode(result));
    EXPECT_EQ(store.loadLatestShareResult(), result);
}

TEST_F(LocalStoreTest, EachLayoutSaverReplacesOneFieldOfTheStoredLayout)
{
    // The stored section is not the default one, so a saver that started from a fresh layout
    // instead of the stored one would be noticed.
    const HomeLayoutState stored { QUuid::createUuid(), HomeHintState { true, false, true },
        EngineRoomSection::advanced, { QUuid::createUuid(), QUuid::createUuid() } };
    const HomeHintState hints { false, true, false };
    // The saver must store the recents at whatever length it is given; cutting the list is not its
    // job.
    QList<QUuid> manyRecents;
    for (int i = 0; i < 40; ++i)
        manyRecents.append(QUuid::createUuid());

    // Each case pairs a saver with the one change it should make. The change is applied to a copy
    // of the stored layout, so any other field that moved makes the comparison fail.
    const struct
    {
        const char *name;
        std::function<void(LocalStore &)> save;
        std::function<void(HomeLayoutState &)> expectedChange;
    } savers[] = {
        { "hints", [&](LocalStore &s) { s.saveHomeHintState(hints); },
            [&](HomeLayoutState &l) { l.hintState = hints; } },
        { "selection cleared", [](LocalStore &s) { s.saveSelectedActionID(std::nullopt); },
            [](HomeLayoutState &l) { l.selectedActionID.reset(); } },
        { "recents, untrimmed", [&](LocalStore &s) { s.saveRecentActionIDs(manyRecents); },
            [&](HomeLayoutState &l) { l.recentActionIDs = manyRecents; } },
        { "section", [](LocalStore &s) { s.saveLastEngineRoomSection(EngineRoomSection::defaultEngine); },
            [](HomeLayoutState &l) { l.lastEngineRoomSection = EngineRoomSection::defaultEngine; } },
    };
    for (const auto &c : savers) {
        SCOPED_TRACE(c.name);
        // Restores the full layout for each case; otherwise the changes of earlier savers would
        // add up.
        defaults->setData(key(StoreKeys::homeLayout), *encode(stored));
        c.save(store);
        HomeLayoutState expected = stored;
        c.expectedChange(expected);
        EXPECT_EQ(store.loadHomeLayout(), expected);
    }

    // A cleared selection is left out of the stored JSON.
    defaults->setData(key(StoreKeys::homeLayout), *encode(stored));
    store.saveSelectedActionID(std::nullopt);
    // Parses the raw bytes because a decoded layout cannot tell a missing field from a null one.
    const Json written = Json::parse(defaults->data(key(StoreKeys::homeLayout))->toStdString());
    EXPECT_FALSE(written.contains("selectedActionID"));
    EXPECT_TRUE(written.contains("recentActionIDs"));
}

TEST_F(LocalStoreTest, ALayoutSaverOverAnUnreadableLayoutStartsFromTheDefault)
{
    const QList<QUuid> recents = { QUuid::createUuid() };
    // One unknown section name makes the whole layout unreadable, so its other fields cannot be
    // carried over.
    defaults->setData(key(StoreKeys::homeLayout), "{\"lastEngineRoomSection\": \"nowhere\"}");
    store.saveRecentActionIDs(recents);
    // The expected layout is the default with just the recents replaced.
    HomeLayoutState expected = HomeLayoutState::defaults();
    expected.recentActionIDs = recents;
    EXPECT_EQ(store.loadHomeLayout(), expected);
    EXPECT_EQ(expected.lastEngineRoomSection, EngineRoomSection::connections);

    const QUuid selected = QUuid::createUuid();
    // By now a readable layout is stored, so this saver builds on it and the recents from the
    // first save must survive.
    store.saveSelectedActionID(selected);
    expected.selectedActionID = selected;
    EXPECT_EQ(store.loadHomeLayout(), expected);
}

TEST_F(LocalStoreTest, NewRunExperienceIsOnUnlessAFalseValueIsStored)
{
    const QString flag = key(StoreKeys::newRunExperienceEnabled);
    // With nothing stored the feature is on. This has to be checked before the cases below store a
    // value.
    EXPECT_TRUE(store.loadNewRunExperienceEnabled());
    // Strings are read as Booleans, so "YES" is on and "0" is off. Data is not, so even the bytes
    // "true" count as off: a value is there, but not a true one.
    const struct
    {
        const char *name;
        void (*put)(UserDefaults &, const QString &);
        bool enabled;
    } cases[] = {
        { "false", [](UserDefaults &d, const QString &k) { d.setBool(k, false); }, false },
        { "true", [](UserDefaults &d, const QString &k) { d.setBool(k, true); }, true },
        { "string YES", [](UserDefaults &d, const QString &k) { d.setString(k, QStringLiteral("YES")); }, true },
        { "string 0", [](UserDefaults &d, const QString &k) { d.setString(k, QStringLiteral("0")); }, false },
        { "data", [](UserDefaults &d, const QString &k) { d.setData(k, "true"); }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.put(*defaults, flag);
        EXPECT_EQ(store.loadNewRunExperienceEnabled(), c.enabled);
    }
}

// The share extension writes its records from another process while the app runs.
TEST(LocalStoreSharedFileTest, LoadsSeeWhatAnotherProcessWroteAndSavesKeepIt)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/suite/defaults.dat");
    auto appDefaults = std::make_shared<SqliteDefaults>(path);
    LocalStore app(appDefaults, std::make_shared<PinnedClock>());
    // This first load seeds the catalog into the file, which gives the test real action ids to
    // refer to.
    const QList<AIAction> actions = app.loadActions();
    // Looks the record up before it exists, so an app that remembered the earlier answer would
    // miss the write below.
    EXPECT_FALSE(app.loadPendingShareHandoff());

    // A second connection to the same file takes the part of the other process.
    SqliteDefaults shareExtension(path);
    const ShareHandoffRequest request { actions[0].id, QStringLiteral("shared"), std::nullopt,
        QDateTime(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc()) };
    shareExtension.setData(key(StoreKeys::pendingShareHandoff), *encode(request));

    EXPECT_EQ(app.loadPendingShareHandoff(), request);
    // The save must change only the layout. Writing back an older picture of the file would lose
    // the request stored meanwhile.
    app.saveSelectedActionID(actions[1].id);

    // Opens the file afresh, so these checks see what was really stored and nothing held by the
    // first store.
    LocalStore later(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
    EXPECT_EQ(later.loadPendingShareHandoff(), request);
    EXPECT_EQ(later.loadHomeLayout().selectedActionID, actions[1].id);
    EXPECT_EQ(idsOf(later.loadActions()), idsOf(actions));
}

// The window decodes its list while the toolkit starts; what it decoded counts only while the file
// still holds that list. A stopped decode leaves nothing behind and the load reads the file itself.
TEST(LocalStoreSharedFileTest, AListDecodedAheadIsTakenOnlyWhileTheFileHoldsIt)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ahead/defaults.dat");
    QList<AIAction> mine;
    // Big enough to be read in parts, which is where the stop is checked.
    for (int i = 0; i < 2000; ++i)
        mine.append(userAction(QStringLiteral("Mine %1").arg(i), i));
    const QList<AIAction> theirs = { userAction(QStringLiteral("Theirs"), 0) };
    {
        LocalStore seeding(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
        seeding.saveActions(mine);
    }
    // Already set before the decode begins, so the decode gives up at its first check of the flag.
    const std::atomic_bool stopped { true };
    struct Case
    {
        const char *name;
        // Null means that the decode cannot be stopped.
        const std::atomic_bool *stop;
        bool anotherProcessWrites;
        QList<AIAction> expected;
    };
    const Case cases[] = {
        { "unchanged", nullptr, false, mine },
        { "replaced by another process meanwhile", nullptr, true, theirs },
        { "stopped", &stopped, false, mine },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the long list back for each case, as the second case replaces it. The temporary
        // store is gone at the end of the statement, before the window opens the file.
        LocalStore(std::make_shared<SqliteDefaults>(path)).saveActions(mine);
        LocalStore window(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
        // Has to run before the load, and before the other write in the second case, so that what
        // it decoded is out of date there.
        window.decodeActionsAhead(c.stop);
        if (c.anotherProcessWrites)
            LocalStore(std::make_shared<SqliteDefaults>(path)).saveActions(theirs);
        // After the other write, returning the list decoded ahead would give 2000 old actions
        // instead of the single new one. A stopped decode must not show in the result either.
        EXPECT_EQ(window.loadActionList().actions, c.expected);
        // Taken once: a later load reads the file again.
        EXPECT_EQ(window.loadActions(), c.expected);
    }
}

// Several processes starting at once on a fresh home (eight command-line runs,
// say) must end up with one catalog: whoever seeds first, the others use its
// list rather than storing their own ids over it.
TEST(LocalStoreSharedFileTest, ProcessesStartingTogetherOnAFreshHomeAgreeOnOneCatalog)
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/seeding");
    const QString path = folder + QStringLiteral("/defaults.dat");
    constexpr int kProcesses = 8;
    // Who seeds first depends on timing, so the race is run four times.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Removes the file of the previous round; with a catalog already stored there would be no
        // race.
        QDir(folder).removeRecursively();
        QProcess seeders[kProcesses];
        for (QProcess &seeder : seeders) {
            // Error text goes to the test's own output, which leaves standard output holding just
            // what is compared below.
            seeder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            seeder.start(QString::fromUtf8(QV_CATALOG_SEEDER), { path });
            ASSERT_TRUE(seeder.waitForStarted()) << seeder.errorString().toStdString();
        }
        // All of them wait for their go; release them together.
        for (QProcess &seeder : seeders)
            seeder.write("go\n");
        // No event loop runs here, so waiting is what makes sure the buffered line reaches each
        // process. Without it a seeder could wait for its go until the timeout.
        for (QProcess &seeder : seeders)
            ASSERT_TRUE(seeder.waitForBytesWritten());
        QList<QByteArray> outputs;
        for (QProcess &seeder : seeders) {
            // Allows a minute for each process, so one that hangs fails the test instead of
            // blocking it.
            ASSERT_TRUE(seeder.waitForFinished(60000));
            ASSERT_EQ(seeder.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(seeder.exitCode(), 0);
            outputs.append(seeder.readAllStandardOutput());
        }
        // Opened only after all the seeders have finished, so it reads the list that was left in
        // the end.
        LocalStore stored(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
        // Builds the text a seeder should have printed: one id per line, without braces, in list
        // order.
        QByteArray storedIDs;
        for (const QUuid &id : idsOf(stored.loadActions()))
            storedIDs += id.toString(QUuid::WithoutBraces).toLatin1() + '\n';
        // Makes sure there is a full catalog to compare with, since empty outputs would match an
        // empty list.
        EXPECT_EQ(storedIDs.count('\n'), 22);
        for (const QByteArray &output : outputs)
            EXPECT_EQ(output, storedIDs);
    }
}

// One element of the stored list that doesn't read costs that element only:
// the others stay, in order, the built-ins are not seeded over them, and the
// bytes that don't read are kept in a file beside the settings.
TEST(LocalStoreSharedFileTest, AnUnreadableActionCostsOnlyItself)
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/damage");
    const QString path = folder + QStringLiteral("/defaults.db");
    // The number in each name is also its position in the list, which lets the check below remove
    // the damaged action by index.
    QList<AIAction> mine;
    for (int i = 0; i < 10000; ++i)
        mine.append(userAction(QStringLiteral("Mine %1").arg(i), 10 * i));
    const QByteArray whole = *encode(mine);
    // Ten bytes long, including the closing quote of the name; the offsets used by the damage
    // functions count from its start.
    const QByteArray marker = "Mine 4321\"";
    // In the first case at + 2 is the "n" of "Mine", and a raw control byte there is invalid
    // inside a JSON string. In the second, the 11 bytes from at - 1 are the quoted name with both
    // quotes, replaced by the number 4321. The third turns the opening bracket into a brace, so no
    // elements can be picked out.
    const struct
    {
        const char *name;
        // Changes the bytes of the action named "Mine 4321".
        std::function<void(QByteArray &, qsizetype at)> damage;
        // The number of actions expected after loading: 10000 less the damaged one, or the 22 of
        // the catalog when the list as a whole cannot be read.
        qsizetype kept;
    } cases[] = {
        { "one byte of its name set to 0x01", [](QByteArray &b, qsizetype at) { b[at + 2] = char(0x01); }, 9999 },
        { "its name not text", [](QByteArray &b, qsizetype at) { b.replace(at - 1, 11, "4321"); }, 9999 },
        { "the list not a list", [](QByteArray &b, qsizetype) { b[0] = '{'; }, 22 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an empty folder, because the test expects exactly one kept file.
        QDir(folder).removeRecursively();
        QByteArray bytes = whole;
        const qsizetype at = bytes.indexOf(marker);
        // The marker must be found with a byte before it, as one damage function reaches back to
        // at - 1.
        ASSERT_GT(at, 0);
        c.damage(bytes, at);
        SqliteDefaults(path).setData(key(StoreKeys::actions), bytes);

        LocalStore store(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
        // Set before the load, since that is when the unreadable bytes are written to a file here.
        store.setUnreadableActionsFolder(folder);
        const QList<AIAction> loaded = store.loadActions();
        ASSERT_EQ(loaded.size(), c.kept);
        // Taking the note also clears it, so a second call has nothing to report.
        const std::optional<LocalStore::UnreadableActions> note = store.takeUnreadableActions();
        ASSERT_TRUE(note);
        EXPECT_FALSE(store.takeUnreadableActions()) << "told once";
        const QStringList files = QDir(folder).entryList({ QStringLiteral("actions-unreadable-*.json") }, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(note->keptAs, folder + u'/' + files.first());
        QFile kept(note->keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray keptBytes = kept.readAll();
        // With the whole list unreadable, the kept file must hold all of its bytes, and the
        // per-element checks below do not apply.
        if (c.kept == 22) {
            EXPECT_EQ(namesOf(loaded), namesOf(builtInCatalog()));
            EXPECT_EQ(keptBytes, bytes);
            continue;
        }
        EXPECT_EQ(note->count, 1);
        EXPECT_TRUE(keptBytes.contains("4321"));
        // The full list has 10000 actions, so a file this small cannot be a copy of it.
        EXPECT_LT(keptBytes.size(), 2000) << "only the element that doesn't read";
        QList<AIAction> expected = mine;
        // Removing index 4321 and comparing the names shows that the others kept their order.
        expected.removeAt(4321);
        EXPECT_EQ(namesOf(loaded), namesOf(expected));
        // Stored as read, so the next start reads it whole and says nothing.
        LocalStore next(std::make_shared<SqliteDefaults>(path), std::make_shared<PinnedClock>());
        // Given the same folder, so the silence that follows comes from a clean list and not from
        // a missing place to keep bytes.
        next.setUnreadableActionsFolder(folder);
        EXPECT_EQ(next.loadActions().size(), 9999);
        EXPECT_FALSE(next.takeUnreadableActions());
    }
}

// Calls the other loads on empty defaults first, where a load that stored its default would be
// caught.
TEST(LocalStoreSideEffectTest, OnlyLoadingActionsWrites)
{
    auto defaults = std::make_shared<MemoryDefaults>();
    LocalStore store(defaults, std::make_shared<PinnedClock>());
    store.loadProviderSettings();
    store.loadProviderConnections();
    store.loadDailyUsageLedger();
    store.loadHomeAutomationOptions();
    store.loadHomeLayout();
    store.loadNewRunExperienceEnabled();
    store.loadLatestShareResult();
    store.loadPendingShareHandoff();
    EXPECT_EQ(defaults->writeCount(), 0);
    // No key may appear either: handing out a default must not store it.
    EXPECT_TRUE(defaults->keys().isEmpty());
    store.loadActions();
    // Seeding an empty store writes the actions alone; there was nothing unreadable, so no backup
    // key appears.
    EXPECT_EQ(defaults->keys(), QList<QString> { key(StoreKeys::actions) });
}

} // namespace
} // namespace qv
