/*
 * Checks the state the view model keeps between starts: the daily usage ledger, the hint flags,
 * the engine room section, the run experience flag and the automation options. A test changes a
 * value through vm, then compares the getter with what store loads back or with the writes that
 * defaults counted. Where writes are counted, resetWriteCounts() has to follow start(), or writes
 * made during the start would be counted too. The tests of a restart destroy vm and start again,
 * so the new view model can know a value only from what was stored.
 */
#include "run/ViewModelFixture.h"

namespace qv::test {
namespace {

class StateTest : public ViewModelFixture
{
protected:
    // Overwrites the model that cloudTextResult() was given, so std::nullopt reaches recordUsage()
    // as no model at all, not as an empty name.
    static GenerationResult usageResult(
        AIProvider provider, std::optional<QString> model, std::optional<TokenUsage> usage)
    {
        GenerationResult result = cloudTextResult(provider, QStringLiteral("out"), QString(), usage);
        result.modelID = std::move(model);
        return result;
    }
};

TEST_F(StateTest, UsageIsRecordedUnderTheTrimmedModelAndSaved)
{
    start();
    defaults->resetWriteCounts();
    // Both results land in one entry because the padded name is trimmed first: 10 + 1 = 11, 5 + 1
    // = 6 and 15 + 2 = 17.
    vm->recordUsage(usageResult(AIProvider::openAI, QStringLiteral(" gpt-5 "), TokenUsage { 10, 5, 15 }));
    vm->recordUsage(usageResult(AIProvider::openAI, QStringLiteral("gpt-5"), TokenUsage { 1, 1, 2 }));
    const QList<ProviderUsageEntry> expected { { AIProvider::openAI, QStringLiteral("gpt-5"), 11, 6, 17 } };
    EXPECT_EQ(vm->dailyUsageLedger().entries, expected);
    EXPECT_EQ(store->loadDailyUsageLedger(), vm->dailyUsageLedger());
    EXPECT_EQ(defaults->writes(StoreKeys::dailyUsage), 2);
}

TEST_F(StateTest, ResultsWithoutUsageOrModelRecordNothing)
{
    start();
    defaults->resetWriteCounts();
    changes->clear();
    // Each result lacks one thing: the usage, the model, or a model name that is more than white
    // space.
    vm->recordUsage(usageResult(AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), std::nullopt));
    vm->recordUsage(usageResult(AIProvider::gemini, std::nullopt, TokenUsage { 1, 2, 3 }));
    vm->recordUsage(usageResult(AIProvider::gemini, QStringLiteral(" \n"), TokenUsage { 1, 2, 3 }));
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    EXPECT_EQ(defaults->totalWrites(), 0);
    EXPECT_TRUE(changes->names.isEmpty());
}

TEST_F(StateTest, RecordingOnANewDayStartsThatDaysLedger)
{
    start();
    vm->recordUsage(usageResult(AIProvider::openAI, QStringLiteral("gpt-5"), TokenUsage { 1, 1, 2 }));
    clock->advance(24 * 3600);
    // Listing does not roll the day over.
    EXPECT_EQ(vm->sortedUsageEntries().size(), 1);
    // The first record of the new day drops the old entry, so one entry is left and not two.
    vm->recordUsage(usageResult(AIProvider::anthropic, QStringLiteral("claude"), TokenUsage { 3, 3, 6 }));
    EXPECT_EQ(vm->dailyUsageLedger().dayKey, DailyUsageLedger::dayKeyFor(clock->now(), clock->timeZone()));
    EXPECT_EQ(vm->dailyUsageLedger().entries.size(), 1);
}

TEST_F(StateTest, UsageEntriesAreListedByTotalThenIdWithoutChangingTheLedger)
{
    start();
    // The totals are 5, 9 and 5, so gemini::b comes first; the tie at 5 is settled by id, which
    // puts anthropic::a ahead of openAI::gpt-5 although it was recorded later.
    vm->recordUsage(usageResult(AIProvider::openAI, QStringLiteral("gpt-5"), TokenUsage { 1, 1, 5 }));
    vm->recordUsage(usageResult(AIProvider::gemini, QStringLiteral("b"), TokenUsage { 1, 1, 9 }));
    vm->recordUsage(usageResult(AIProvider::anthropic, QStringLiteral("a"), TokenUsage { 1, 1, 5 }));
    const DailyUsageLedger before = vm->dailyUsageLedger();
    QStringList ids;
    for (const ProviderUsageEntry &entry : vm->sortedUsageEntries())
        ids.append(entry.id());
    EXPECT_EQ(ids,
        (QStringList { QStringLiteral("gemini::b"), QStringLiteral("anthropic::a"), QStringLiteral("openAI::gpt-5") }));
    EXPECT_EQ(vm->dailyUsageLedger(), before);
}

TEST_F(StateTest, ResettingTheLedgerAlwaysWritesTodaysEmptyLedger)
{
    start();
    defaults->resetWriteCounts();
    // Nothing has been recorded yet, but the reset writes all the same.
    vm->resetUsageLedger();
    EXPECT_EQ(defaults->writes(StoreKeys::dailyUsage), 1);
    vm->recordUsage(usageResult(AIProvider::openAI, QStringLiteral("gpt-5"), TokenUsage { 1, 1, 2 }));
    vm->resetUsageLedger();
    EXPECT_EQ(vm->dailyUsageLedger(), DailyUsageLedger::emptyFor(clock->now(), clock->timeZone()));
    EXPECT_EQ(store->loadDailyUsageLedger(), vm->dailyUsageLedger());
}

TEST_F(StateTest, SheetsMarkTheirHintSeenOnce)
{
    start();
    defaults->resetWriteCounts();

    vm->presentMoreSheet();
    EXPECT_TRUE(vm->isMoreSheetPresented());
    EXPECT_TRUE(store->loadHomeLayout().hintState.hasSeenMoreMenuHint);
    vm->setMoreSheetPresented(false);
    // The hint is already marked, so opening the sheet again shows it without a second write.
    vm->presentMoreSheet();
    EXPECT_TRUE(vm->isMoreSheetPresented());
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 1);

    vm->presentActionLibrary();
    EXPECT_TRUE(vm->isActionLibraryPresented());
    EXPECT_TRUE(store->loadHomeLayout().hintState.hasSeenChangeActionHint);
    // The other hint saved earlier is kept.
    EXPECT_TRUE(store->loadHomeLayout().hintState.hasSeenMoreMenuHint);
    vm->presentActionLibrary();
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 2);
}

TEST_F(StateTest, TheEngineRoomSectionIsStoredOnlyWhenItChanges)
{
    start();
    defaults->resetWriteCounts();
    // This is the section in effect when none is stored, so selecting it changes nothing.
    vm->selectEngineRoomSection(EngineRoomSection::connections);
    EXPECT_EQ(defaults->totalWrites(), 0);
    vm->selectEngineRoomSection(EngineRoomSection::advanced);
    EXPECT_EQ(vm->engineRoomSection(), EngineRoomSection::advanced);
    EXPECT_EQ(store->loadHomeLayout().lastEngineRoomSection, EngineRoomSection::advanced);

    changes.reset();
    vm.reset();
    start();
    EXPECT_EQ(vm->engineRoomSection(), EngineRoomSection::advanced);
}

TEST_F(StateTest, TheNewRunExperienceFlagIsAPlainBooleanThatSurvivesAStart)
{
    start();
    defaults->resetWriteCounts();
    // With nothing stored the flag already counts as true, so this writes nothing.
    vm->setNewRunExperienceEnabled(true);
    EXPECT_EQ(defaults->totalWrites(), 0);
    vm->setNewRunExperienceEnabled(false);
    EXPECT_FALSE(vm->newRunExperienceEnabled());
    EXPECT_TRUE(defaults->contains(QString::fromLatin1(StoreKeys::newRunExperienceEnabled)));
    // The key exists but yields no data bytes, since the flag is stored as a boolean.
    EXPECT_FALSE(defaults->data(QString::fromLatin1(StoreKeys::newRunExperienceEnabled)));

    changes.reset();
    vm.reset();
    start();
    EXPECT_FALSE(vm->newRunExperienceEnabled());
}

TEST_F(StateTest, AnAutomationSwitchFlipsOnlyItsOptionAndSavesItOnce)
{
    storeAutomationOptions({ true, false });
    start();
    defaults->resetWriteCounts();
    // The pair is autoRunOnPaste, then autoCopyResult: { true, false } becomes { true, true },
    // then { false, true }.
    vm->toggleHomeAutomationOption(HomeAutomationOption::autoCopyResult);
    EXPECT_EQ(vm->homeAutomationOptions(), (HomeAutomationOptions { true, true }));
    vm->toggleHomeAutomationOption(HomeAutomationOption::autoRunOnPaste);
    EXPECT_EQ(vm->homeAutomationOptions(), (HomeAutomationOptions { false, true }));
    EXPECT_EQ(store->loadHomeAutomationOptions(), vm->homeAutomationOptions());
    EXPECT_EQ(defaults->writes(StoreKeys::homeAutomationOptions), 2);
    EXPECT_EQ(defaults->totalWrites(), 2);
}

} // namespace
} // namespace qv::test
