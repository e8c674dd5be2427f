/*
 * Starts view models over fake stores and checks what start-up reads, corrects and writes back.
 * Tests that need earlier state put it into the defaults or the credentials before start(), then
 * compare the view model's values with what the store loads and with the write counts kept per
 * key. Those counts also include writes made while preparing a test, so they are reset after the
 * preparation wherever the number matters. Where a test starts twice, it drops the view model in
 * between, and the second one knows only what the defaults and the keychain kept.
 */
#include "model/ActionOrdering.h"
#include "model/BuiltInCatalog.h"
#include "run/ViewModelFixture.h"

#include <QCollator>

namespace qv::test {
namespace {

using Keys = QStringList;

// writes() takes the StoreKeys constants as they are, while boolValue(), setData() and the list
// from writtenKeys() are used with QString, hence this conversion.
QString key(const char *name) { return QString::fromLatin1(name); }

class StartupTest : public ViewModelFixture
{
protected:
    // Reads through the store, so a check on it proves what was saved and not just what the view
    // model holds in memory.
    HomeLayoutState storedLayout() const { return store->loadHomeLayout(); }
    // Works out the expected start selection without asking the view model. The list is taken by
    // value because it is filtered and sorted here. The fixed US English collator keeps the order
    // independent of the machine's locale, and an empty list gives nullopt because first() must
    // not be called on one.
    std::optional<AIAction> firstInDisplayOrder(QList<AIAction> actions) const
    {
        actions.removeIf([](const AIAction &action) { return action.destination.isHidden(); });
        sortActionsInDisplayOrder(actions, displayOrderCollator(QLocale(QLocale::English, QLocale::UnitedStates)));
        if (actions.isEmpty())
            return std::nullopt;
        return actions.first();
    }
    // The destination kind makes the action hidden, while its name still counts as taken when
    // missing built-in actions are merged in.
    AIAction hiddenAction(const QString &name, qint64 sortOrder)
    {
        AIAction action = makeAction(name, AIProvider::localFallback, sortOrder);
        action.destination = ActionDestination::system(SystemDestinationKind::mailSearchMessages);
        return action;
    }
};

TEST_F(StartupTest, EmptyDefaultsSeedTheCatalogAndWriteOnlyWhatChanged)
{
    start();

    EXPECT_EQ(vm->actions().size(), builtInCatalog().size());
    EXPECT_EQ(store->loadActions(), vm->actions());
    // The catalog is written once, by the loader; start-up does not write it again.
    EXPECT_EQ(defaults->writes(StoreKeys::actions), 1);

    const std::optional<AIAction> first = firstInDisplayOrder(vm->actions());
    // Stops the test here if no action is visible, since the lines below dereference the optional.
    ASSERT_TRUE(first);
    EXPECT_EQ(vm->selectedActionID(), first->id);
    EXPECT_EQ(storedLayout().selectedActionID, first->id);

    EXPECT_TRUE(vm->homeAutomationOptions().autoRunOnPaste);
    EXPECT_EQ(store->loadHomeAutomationOptions(), vm->homeAutomationOptions());
    // This flag records that paste auto-run has been switched on once, so a later start leaves the
    // stored choice alone.
    EXPECT_TRUE(defaults->boolValue(key(StoreKeys::homeAutomationPasteMigration)));
    EXPECT_EQ(store->loadProviderSettings(), ProviderSettings::defaults());
    EXPECT_EQ(vm->providerConnections(), ProviderConnectionState::disconnected());
    EXPECT_EQ(vm->dailyUsageLedger(), DailyUsageLedger::emptyFor(clock->now(), clock->timeZone()));
    EXPECT_TRUE(vm->newRunExperienceEnabled());

    // Connections equal to the default, an empty ledger of today and the flag are not written.
    EXPECT_EQ(defaults->writtenKeys(),
        (Keys { key(StoreKeys::actions), key(StoreKeys::homeAutomationOptions), key(StoreKeys::homeLayout),
            key(StoreKeys::homeAutomationPasteMigration), key(StoreKeys::providerSettings) }));

    // Initial published values.
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->engineState(), EngineState::ready());
    EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("None"));
    EXPECT_EQ(vm->appScreen(), AppScreen::home);
    EXPECT_FALSE(vm->statusNote());
    EXPECT_FALSE(vm->isStudioPresented() || vm->isMoreSheetPresented() || vm->isActionLibraryPresented()
        || vm->isEngineRoomPresented() || vm->isUsagePresented() || vm->isInputModalPresented());
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_FALSE(vm->suggestedConnectionProvider());
    // The studio starts on the new-action draft, sort order 999 included.
    AIAction expectedDraft = AppViewModel::newActionDraft();
    // The id is taken over from the draft under test, so the comparison covers all the other
    // fields and leaves the id out.
    expectedDraft.id = vm->studioDraft().id;
    EXPECT_EQ(vm->studioDraft(), expectedDraft);
    EXPECT_EQ(vm->studioDraft().systemPrompt, QStringLiteral("You are a helpful assistant.\n\nInput:\n{User_Input}"));
    EXPECT_EQ(vm->studioDraft().sortOrder, 999);
}

TEST_F(StartupTest, TheOnDeviceStatusIsAskedOnceAtConstruction)
{
    // Has to be set before start(), because the status is read during construction and only that
    // one time.
    onDeviceModel->status = { false, QStringLiteral("Unavailable"), QStringLiteral("Device is not eligible") };
    start();
    EXPECT_EQ(onDeviceModel->statusReads, 1);
    EXPECT_EQ(vm->onDeviceStatus(), onDeviceModel->status);
}

TEST_F(StartupTest, AStoredVisibleSelectionStaysWithoutRewritingTheLayout)
{
    const AIAction a = makeAction(QStringLiteral("Alpha"), AIProvider::useDefault, 10);
    const AIAction b = makeAction(QStringLiteral("Beta"), AIProvider::useDefault, 20);
    // Merging the built-ins in beforehand makes the stored list complete. With just the two
    // actions, start-up would add the missing ones and the check for zero action writes would
    // fail.
    storeActions(mergeMissingBuiltInActions({ a, b }));
    HomeLayoutState layout;
    // Beta sorts after Alpha (20 against 10), so a start that simply took the first action could
    // not pass.
    layout.selectedActionID = b.id;
    storeHomeLayout(layout);
    // The two store calls above count as writes too; from here on only start-up's own are counted.
    defaults->resetWriteCounts();

    start();
    EXPECT_EQ(vm->selectedActionID(), b.id);
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 0);
    EXPECT_EQ(defaults->writes(StoreKeys::actions), 0);
}

// true: the stored selection names a hidden action; false: no action at all.
class StartupSelectionTest : public StartupTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(StartupSelectionTest, AHiddenOrMissingSelectionIsReplacedByTheFirstVisibleAction)
{
    // Would come first if hidden actions counted.
    AIAction hidden = hiddenAction(QStringLiteral("Hidden"), 1);
    hidden.isPinned = true;
    const AIAction later = makeAction(QStringLiteral("Zulu"), AIProvider::useDefault, 30);
    // Below the pinned built-ins' lowest sort order (10).
    AIAction pinned = makeAction(QStringLiteral("Pinned"), AIProvider::useDefault, 5);
    pinned.isPinned = true;
    // The expected action is last of the three, so picking by list position gives the wrong
    // answer. By display order Hidden drops out, and Pinned (pinned, 5) comes before Zulu (not
    // pinned, 30).
    storeActions(mergeMissingBuiltInActions({ hidden, later, pinned }));
    HomeLayoutState layout;
    // A fresh random id matches no stored action, which stands for a selection whose action is
    // gone.
    layout.selectedActionID = GetParam() ? hidden.id : QUuid::createUuid();
    storeHomeLayout(layout);

    start();
    // Pinned first, then the lowest sort order.
    EXPECT_EQ(vm->selectedActionID(), pinned.id);
    // The replacement must be saved as well, otherwise the stored layout would go on naming an
    // action that cannot be selected.
    EXPECT_EQ(storedLayout().selectedActionID, pinned.id);
}

// Bool() supplies false and true, so the test above runs once for each kind of unusable selection.
INSTANTIATE_TEST_SUITE_P(StoredSelection, StartupSelectionTest, ::testing::Bool());

TEST_F(StartupTest, WhenEveryActionIsHiddenTheSelectionBecomesNoneAndIsStored)
{
    QList<AIAction> hidden;
    // Merging into an empty list yields the built-ins. A hidden action under each of their names
    // leaves start-up nothing to add, so no visible action can slip in.
    for (const AIAction &action : mergeMissingBuiltInActions({}))
        hidden.append(hiddenAction(action.name, action.sortOrder));
    storeActions(hidden);
    HomeLayoutState layout;
    // The selected action does exist, so it is its being hidden, not a missing id, that has to
    // clear the selection.
    layout.selectedActionID = hidden.first().id;
    storeHomeLayout(layout);
    defaults->resetWriteCounts();

    start();
    EXPECT_FALSE(vm->selectedActionID());
    EXPECT_FALSE(storedLayout().selectedActionID);
    // The single write is the cleared selection; the write made by storeHomeLayout() was reset
    // before the start.
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 1);
    EXPECT_TRUE(vm->visibleActions().isEmpty());
    EXPECT_FALSE(vm->selectedAction());
}

TEST_F(StartupTest, ASystemDestinationWithANonTextualFormatIsLoadedAsText)
{
    AIAction calendar = makeAction(QStringLiteral("Event"), AIProvider::localFallback, 10);
    calendar.destination = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);
    // A calendar destination works on text, so this pairing must not reach the view model as it
    // was stored.
    calendar.outputFormat = OutputFormat::pdf;
    const QList<AIAction> stored = mergeMissingBuiltInActions({ calendar });
    storeActions(stored);
    defaults->resetWriteCounts();

    start();
    // first() is the calendar action, because the merge keeps the given action ahead of the
    // built-ins it adds.
    EXPECT_EQ(vm->actions().first().outputFormat, OutputFormat::text);
    EXPECT_EQ(vm->actions().size(), stored.size());
    // The reader already gives text, so the list start-up compares is unchanged.
    EXPECT_EQ(defaults->writes(StoreKeys::actions), 0);
}

TEST_F(StartupTest, ActionsStoredWithoutAnIdKeepTheIdTheyAreGivenAcrossStarts)
{
    const QList<AIAction> stored = mergeMissingBuiltInActions({ makeAction(QStringLiteral("Mine")) });
    Json list = toJson(stored);
    // The id is cut out of the JSON itself, since an action saved through storeActions() carries
    // the id that makeAction() gave it.
    list[0].erase("id");
    defaults->setData(key(StoreKeys::actions), QByteArray::fromStdString(list.dump()));
    defaults->resetWriteCounts();

    start();
    const QUuid given = vm->actions().first().id;
    // The id made up while loading has to be saved at once. Without this write the next start
    // would make up another one, and a selection stored by id would no longer match.
    EXPECT_EQ(defaults->writes(StoreKeys::actions), 1);
    // Dropping both lets the second start() build a new view model over the same defaults; the id
    // was copied out beforehand.
    vm.reset();
    changes.reset();

    start();
    EXPECT_EQ(vm->actions().first().id, given);
}

TEST_F(StartupTest, PasteAutoRunIsSwitchedOnOnceThenTheStoredChoiceRules)
{
    // The first field is autoRunOnPaste. The stored { false, true } becomes { true, true }: only
    // the paste option is switched on, and the other keeps its value.
    storeAutomationOptions({ false, true });
    start();
    EXPECT_EQ(vm->homeAutomationOptions(), (HomeAutomationOptions { true, true }));
    EXPECT_EQ(store->loadHomeAutomationOptions(), (HomeAutomationOptions { true, true }));
    EXPECT_TRUE(defaults->boolValue(key(StoreKeys::homeAutomationPasteMigration)));

    // The switch saves through the view model's store.
    vm->setHomeAutomationOptions({ false, true });
    vm->store().saveHomeAutomationOptions(vm->homeAutomationOptions());
    changes.reset();
    vm.reset();
    defaults->resetWriteCounts();

    start();
    EXPECT_FALSE(vm->homeAutomationOptions().autoRunOnPaste);
    // With the flag already set, the stored false is respected and there is nothing to save again.
    EXPECT_EQ(defaults->writes(StoreKeys::homeAutomationOptions), 0);
}

TEST_F(StartupTest, ALegacyOpenAIKeyMovesTrimmedIntoTheKeychain)
{
    ProviderSettings settings;
    settings.legacyOpenAIAPIKey = QStringLiteral("  sk-legacy-123 \n");
    storeProviderSettings(settings);

    start();
    EXPECT_EQ(credentials->apiKey(AIProvider::openAI), QStringLiteral("sk-legacy-123"));
    // Looks at the raw keychain item besides apiKey(), which proves that the stored bytes are
    // trimmed and not merely the value the accessor returns.
    EXPECT_EQ(credentials->keychain().item(
                  QString::fromLatin1(FakeCredentialStore::kService), *credentialAccount(AIProvider::openAI)),
        QByteArrayLiteral("sk-legacy-123"));
    // The connection is dated with the time of the move. The comparison relies on the fixture's
    // clock standing still between start() and here.
    EXPECT_EQ(vm->providerConnections().openAI, (ProviderConnectionInfo { true, clock->now() }));
    EXPECT_EQ(store->loadProviderConnections().openAI, (ProviderConnectionInfo { true, clock->now() }));
    EXPECT_FALSE(vm->providerSettings().legacyOpenAIAPIKey);
    EXPECT_FALSE(store->loadProviderSettings().legacyOpenAIAPIKey);
    // Searches the whole of the defaults, so a copy of the key left under some other entry is
    // found too.
    EXPECT_FALSE(defaults->everything().contains("sk-legacy-123"));
    EXPECT_FALSE(vm->statusNote());
}

TEST_F(StartupTest, ALegacyKeyTheKeychainRefusesShowsANoteAndIsStillRemovedFromTheSettings)
{
    ProviderSettings settings;
    settings.legacyOpenAIAPIKey = QStringLiteral("sk-legacy-refused");
    storeProviderSettings(settings);
    // Set before start(), because the move to the keychain, and so the refused save, happens
    // during start-up.
    credentials->failNextSave(CredentialStoreError::keychain(-25308));

    start();
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Could not migrate existing OpenAI key to the keyring."));
    EXPECT_EQ(vm->providerConnections(), ProviderConnectionState::disconnected());
    // The result equals the default connections, so there is no change to save.
    EXPECT_EQ(defaults->writes(StoreKeys::providerConnections), 0);
    EXPECT_FALSE(store->loadProviderSettings().legacyOpenAIAPIKey);
    EXPECT_FALSE(defaults->everything().contains("sk-legacy-refused"));
}

TEST_F(StartupTest, ConnectionsFollowTheKeychain)
{
    // Three days back tells a kept date from one stamped anew during start-up.
    const QDateTime earlier = clock->now().addDays(-3);
    ProviderConnectionState stored;
    stored.openAI = { true, earlier }; // key present: kept with its date
    stored.gemini = { false, std::nullopt }; // key present: connected, no date
    stored.anthropic = { true, earlier }; // no key: disconnected
    storeProviderConnections(stored);
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-open"));
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm-key"));
    defaults->resetWriteCounts();

    start();
    // The keychain decides whether a provider is connected and the stored state only supplies the
    // date. Gemini therefore becomes connected without one: no date is invented for a key that was
    // already there.
    ProviderConnectionState expected;
    expected.openAI = { true, earlier };
    expected.gemini = { true, std::nullopt };
    expected.anthropic = {};
    EXPECT_EQ(vm->providerConnections(), expected);
    EXPECT_EQ(store->loadProviderConnections(), expected);
    // Two providers changed, but the whole state is saved in one write.
    EXPECT_EQ(defaults->writes(StoreKeys::providerConnections), 1);
}

// A blank key is no key; a keyring that fails to answer says nothing about
// the stored key, so its saved connection stays.
TEST_F(StartupTest, ABlankKeyCountsAsNoKeyAndAnUnreadableOneKeepsItsConnection)
{
    ProviderConnectionState stored;
    stored.openAI = { true, std::nullopt };
    stored.gemini = { true, std::nullopt };
    storeProviderConnections(stored);
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-open"));
    credentials->setKey(AIProvider::gemini, QStringLiteral("   "));
    // The scripted failure meets the OpenAI read. Gemini's key is still read normally, found to be
    // blank and counted as missing.
    credentials->keychain().scriptStatus(MemoryKeychain::Operation::copyMatching, -25293);

    start();
    ProviderConnectionState expected = ProviderConnectionState::disconnected();
    expected.openAI = { true, std::nullopt };
    EXPECT_EQ(vm->providerConnections(), expected);
    // This failure keeps the connection but does not mark the key as locked.
    EXPECT_FALSE(vm->isProviderKeyLocked(AIProvider::openAI));
}

TEST_F(StartupTest, TheLedgerRollsOverToTodayOnlyWhenItIsOfAnotherDay)
{
    // The day is a fixed literal that must differ from the day of the fixture's clock, or the
    // ledger would be kept.
    DailyUsageLedger old { QStringLiteral("2026-03-13"), { { AIProvider::openAI, QStringLiteral("gpt-5"), 1, 2, 3 } } };
    storeLedger(old);
    defaults->resetWriteCounts();
    start();
    EXPECT_EQ(vm->dailyUsageLedger(), DailyUsageLedger::emptyFor(clock->now(), clock->timeZone()));
    // The loader already gives today's empty ledger, so nothing differs and nothing is written.
    EXPECT_EQ(defaults->writes(StoreKeys::dailyUsage), 0);

    vm.reset();
    changes.reset();
    // The day key is derived from the same clock and time zone that start-up uses, so the entry
    // counts as today's and survives the start unchanged.
    DailyUsageLedger today { DailyUsageLedger::dayKeyFor(clock->now(), clock->timeZone()),
        { { AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 4, 5, 9 } } };
    storeLedger(today);
    defaults->resetWriteCounts();
    start();
    EXPECT_EQ(vm->dailyUsageLedger(), today);
    EXPECT_EQ(defaults->writes(StoreKeys::dailyUsage), 0);
}

} // namespace
} // namespace qv::test
