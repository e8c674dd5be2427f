/*
 * Checks how a run ends: by cancel, start over, going back, a late or failed answer, or the view
 * model being destroyed; toasts and setters are covered too. Tests set up the fixture's fakes,
 * call start(), act on vm, then read both its state and changes, which records the names of
 * published properties. The usual pattern holds a fake (engine, key lookup or pause), acts while
 * it is held and then releases it. Because work finishes asynchronously, waitFor reaches a state
 * and settle lets leftovers run before a test claims that nothing more happened.
 */
#include "run/ViewModelFixture.h"

namespace qv::test {
namespace {

class RunControlTest : public ViewModelFixture
{
protected:
    // An OpenAI action over typed input, with a key, so a run reaches the held engine.
    AIAction startHeldOpenAIRun()
    {
        // The key must be stored before start(), since start-up derives the provider connections
        // from the keys it finds.
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
        start();
        const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::openAI);
        // Holding comes before run, so the request parks inside the fake instead of being answered
        // at once.
        openAI->text.hold();
        vm->setQuickInput(QStringLiteral("hello"));
        vm->run(action);
        // EXPECT is used because the fatal ASSERT macros only compile in functions returning void,
        // and this helper returns the action.
        EXPECT_TRUE(waitFor([&] { return openAI->text.heldCount() == 1; }));
        EXPECT_EQ(vm->homePhase(), HomePhase::processing);
        return action;
    }

    // Reaches the output phase through localFallback, so no key is needed. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    void finishOneRun()
    {
        vm->setQuickInput(QStringLiteral("hello"));
        vm->run(makeAction(QStringLiteral("Local"), AIProvider::localFallback));
        ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    }

    // The state with no run in progress. Passing std::nullopt demands that no note is showing,
    // rather than skipping the check.
    void expectIdleCanvas(const std::optional<QString> &note)
    {
        EXPECT_EQ(vm->homePhase(), HomePhase::input);
        EXPECT_EQ(vm->engineState(), EngineState::ready());
        EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("None"));
        EXPECT_EQ(vm->statusNote(), note);
        EXPECT_FALSE(vm->activeExecutionID());
    }
};

TEST_F(RunControlTest, CancelWhileTheEngineIsHeldResetsAtOnceAndAbortsTheRequest)
{
    startHeldOpenAIRun();
    changes->clear();

    vm->cancelRun();
    // Shown before the event loop turns once more.
    expectIdleCanvas(QStringLiteral("Canceled."));
    // The comparison is exact: four names, each published once and in this order. The execution ID
    // is cleared as well, but is not among the published names.
    EXPECT_EQ(changes->names,
        (QStringList { QStringLiteral("activeProviderLabel"), QStringLiteral("engineState"),
            QStringLiteral("homePhase"), QStringLiteral("statusNote") }));

    settle();
    EXPECT_EQ(openAI->text.aborted, QList<bool> { true });
    expectIdleCanvas(QStringLiteral("Canceled."));
    // Still four after settling, so the aborted request unwinding later publishes nothing of its
    // own.
    EXPECT_EQ(changes->names.size(), 4);
}

TEST_F(RunControlTest, AResultThatArrivesAfterCancelChangesNothing)
{
    // Makes the fake ignore the abort, so release() below delivers a real answer to a run that is
    // already canceled. With the normal abort the late-result path would not be reached.
    openAI->text.honourCancel(false);
    startHeldOpenAIRun();
    vm->cancelRun();
    changes->clear();

    openAI->text.release();
    settle();
    // One call that was not aborted proves the answer really arrived, which gives the checks below
    // their meaning.
    EXPECT_EQ(openAI->text.aborted, QList<bool> { false });
    expectIdleCanvas(QStringLiteral("Canceled."));
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
}

// The key is read off the main thread: whatever ends the run while the keyring
// has not answered yet, the late answer sends no request and records nothing.
TEST_F(RunControlTest, ARunEndedWhileItsKeyLookupIsPendingSendsNothingAndRecordsNoUsage)
{
    const struct
    {
        const char *name;
        // The lambdas capture nothing, so they convert to this plain function pointer and receive
        // the view model as an argument.
        void (*end)(AppViewModel &);
        std::optional<QString> note;
    } cases[] = {
        { "cancel", [](AppViewModel &vm) { vm.cancelRun(); }, QStringLiteral("Canceled.") },
        { "start over", [](AppViewModel &vm) { vm.startOver(); }, std::nullopt },
    };
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    start();
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::openAI);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        credentials->holdLookups();
        vm->setQuickInput(QStringLiteral("hello"));
        vm->run(action);
        // Exactly one lookup is waiting in the second pass too, because the first pass released
        // its own.
        ASSERT_TRUE(waitFor([&] { return credentials->heldLookups() == 1; }));
        EXPECT_EQ(vm->homePhase(), HomePhase::processing);

        c.end(*vm);
        // Cleared after the run is ended, so that only what the late key answer causes is counted.
        changes->clear();
        credentials->releaseLookups();
        settle();
        EXPECT_EQ(credentials->heldLookups(), 0);
        // The count is not reset between passes, so zero here means neither case has sent a
        // request so far.
        EXPECT_EQ(openAI->text.count(), 0);
        expectIdleCanvas(c.note);
        EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
        EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    }
}

// A second run started while the first one's lookup waits answers on its own.
TEST_F(RunControlTest, ANewRunWhileTheFormerKeyLookupIsPendingGetsTheResult)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    start();
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::openAI);
    credentials->holdLookups();
    vm->setQuickInput(QStringLiteral("first"));
    vm->run(action);
    ASSERT_TRUE(waitFor([&] { return credentials->heldLookups() == 1; }));
    vm->setQuickInput(QStringLiteral("second"));
    vm->run(action);
    // Two waiting lookups show that the second run asks for the key itself rather than waiting for
    // the first one's answer.
    ASSERT_TRUE(waitFor([&] { return credentials->heldLookups() == 2; }));

    credentials->releaseLookups();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    // Output may show before the first run has finished unwinding. Settling gives it the chance to
    // send a request, so the count of one below covers both runs.
    settle();
    ASSERT_EQ(openAI->text.count(), 1);
    EXPECT_TRUE(openAI->text.calls.last().prompt.contains(QStringLiteral("second")));
    EXPECT_TRUE(vm->engineState().asResult());
}

// Tries cancel in the input phase and again in the output phase; in both it must publish nothing,
// and a finished result must stay on show.
TEST_F(RunControlTest, CancelOutsideProcessingDoesNothing)
{
    start();
    vm->cancelRun();
    EXPECT_TRUE(changes->names.isEmpty());

    finishOneRun();
    changes->clear();
    vm->cancelRun();
    EXPECT_TRUE(changes->names.isEmpty());
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
}

// Here the engine itself reports the cancellation and cancelRun is not called, yet the canvas must
// end up the same as after a cancel.
TEST_F(RunControlTest, ARunThatFailsWithACancellationWhileCurrentReturnsToInput)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    start();
    openAI->text.fail(CancellationError());
    vm->setQuickInput(QStringLiteral("hello"));
    vm->run(makeAction(QStringLiteral("Summarize"), AIProvider::openAI));
    // The phase is input before the run as well, so the call count is part of the condition;
    // otherwise the wait could pass before the engine was reached.
    ASSERT_TRUE(waitFor([&] { return openAI->text.count() == 1 && vm->homePhase() == HomePhase::input; }));
    expectIdleCanvas(QStringLiteral("Canceled."));
}

TEST_F(RunControlTest, HandlingACancellationKeepsANoteThatIsShowingAndIgnoresStaleTokens)
{
    credentials->setKey(AIProvider::anthropic, QStringLiteral("sk-ant"));
    start();
    anthropic->text.hold();
    vm->setQuickInput(QStringLiteral("hello"));
    vm->run(makeAction(QStringLiteral("Draft"), AIProvider::anthropic));
    ASSERT_TRUE(waitFor([&] { return anthropic->text.heldCount() == 1; }));

    // A note that appears while the run is under way.
    ProviderSettings settings = vm->providerSettings();
    settings.defaultProvider = AIProvider::openAI;
    vm->setProviderSettings(settings);
    // Saving is what puts a note up while the run is still held; the ASSERT below makes sure there
    // is one to preserve.
    vm->saveEngineRoomSettings();
    const std::optional<QString> note = vm->statusNote();
    ASSERT_TRUE(note);

    // Copied out now, because handling the cancellation clears the active ID.
    const QUuid token = *vm->activeExecutionID();
    // A fresh ID matches no run, so it plays the part of a stale token and must leave the current
    // run processing.
    vm->handleCancellation(QUuid::createUuid());
    EXPECT_EQ(vm->homePhase(), HomePhase::processing);
    EXPECT_EQ(vm->activeExecutionID(), token);

    vm->handleCancellation(token);
    // The earlier note survives instead of being replaced by "Canceled.", which appears when no
    // note is showing.
    expectIdleCanvas(note);
}

TEST_F(RunControlTest, StartOverAfterAnErrorClearsTheRunButKeepsTheCanvas)
{
    start();
    vm->setQuickInput(QStringLiteral("draft this"));
    // No key: the run ends asking to connect OpenAI.
    vm->run(makeAction(QStringLiteral("Summarize"), AIProvider::openAI));
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    ASSERT_TRUE(vm->engineState().asError());
    ASSERT_EQ(vm->suggestedConnectionProvider(), AIProvider::openAI);
    ASSERT_TRUE(vm->activeAction() && vm->lastPreparedInput());

    // Filled in so that the check for an empty refine prompt below has something to see cleared.
    vm->setRefinePrompt(QStringLiteral("shorter"));
    vm->startOver();
    expectIdleCanvas(std::nullopt);
    EXPECT_FALSE(vm->suggestedConnectionProvider());
    EXPECT_FALSE(vm->activeAction());
    EXPECT_FALSE(vm->lastPreparedInput());
    EXPECT_FALSE(vm->latestRunDebugInfo());
    EXPECT_TRUE(vm->refinePrompt().isEmpty());
    EXPECT_EQ(vm->quickInput(), QStringLiteral("draft this"));
}

TEST_F(RunControlTest, StartOverDuringARunCancelsItAndNothingOfItShowsLater)
{
    startHeldOpenAIRun();
    vm->startOver();
    expectIdleCanvas(std::nullopt);
    // Start over has already published its own changes; from here on, only the aborted request
    // could add any.
    changes->clear();
    settle();
    EXPECT_EQ(openAI->text.aborted, QList<bool> { true });
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
}

TEST_F(RunControlTest, BackFromTheOutputKeepsTheLastRunForRetry)
{
    start();
    finishOneRun();
    ASSERT_TRUE(vm->latestRunDebugInfo());
    // Copies taken before going back. Unlike startOver, which clears both,
    // returnToInputIfShowingOutput must leave them equal to these.
    const std::optional<AIAction> action = vm->activeAction();
    const std::optional<PreparedRunInput> input = vm->lastPreparedInput();

    vm->returnToInputIfShowingOutput();
    expectIdleCanvas(std::nullopt);
    EXPECT_FALSE(vm->latestRunDebugInfo());
    EXPECT_EQ(vm->activeAction(), action);
    EXPECT_EQ(vm->lastPreparedInput(), input);
}

TEST_F(RunControlTest, BackWhileProcessingDoesNothing)
{
    startHeldOpenAIRun();
    changes->clear();
    vm->returnToInputIfShowingOutput();
    EXPECT_TRUE(changes->names.isEmpty());
    EXPECT_EQ(vm->homePhase(), HomePhase::processing);
}

TEST_F(RunControlTest, AToastClearsAfterItsPauseUnlessANewerOneReplacedIt)
{
    start();
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("First"));
    // The ID is copied before the second toast replaces the first.
    const QUuid first = vm->clipboardToast()->id;
    vm->showClipboardToast(QStringLiteral("Second"));
    const AppViewModel::ClipboardToast second = *vm->clipboardToast();
    EXPECT_NE(second.id, first);
    // Both pauses are outstanding: showing a newer toast does not cancel the older one's job, so
    // that job has to recognise that its toast is gone.
    ASSERT_EQ(pauses->pauses.size(), 2);
    EXPECT_EQ(pauses->pauses[0].duration, std::chrono::milliseconds(1350));

    // The first toast's job wakes and leaves the second alone.
    pauses->releaseNext();
    settle();
    EXPECT_EQ(vm->clipboardToast(), second);

    pauses->releaseNext();
    settle();
    EXPECT_FALSE(vm->clipboardToast());
}

TEST_F(RunControlTest, TheToastJobKeepsTheViewModelAliveForItsPause)
{
    start();
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("Response copied"));
    changes.reset();
    // A weak pointer watches the object without extending its life. With the fixture's own pointer
    // reset, the pending toast job is what still holds it.
    const std::weak_ptr<AppViewModel> weak = vm;
    vm.reset();
    EXPECT_FALSE(weak.expired());

    pauses->release();
    settle();
    EXPECT_TRUE(weak.expired());
}

// The opposite of the toast job: a posted run must not keep the view model alive. It expires at
// once, before the event loop turns, and the later turn finds nothing to start.
TEST_F(RunControlTest, ARunPostedAfterItsViewModelIsGoneNeverStarts)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    start();
    vm->setQuickInput(QStringLiteral("hello"));
    vm->run(makeAction(QStringLiteral("Summarize"), AIProvider::openAI));
    changes.reset();
    const std::weak_ptr<AppViewModel> weak = vm;
    vm.reset();
    EXPECT_TRUE(weak.expired());
    settle();
    EXPECT_EQ(openAI->text.count(), 0);
}

// Seven setter calls give two names. The repeated "a" and the repeated gemini are silent, as are
// the calls that pass the value already held.
TEST_F(RunControlTest, SettersPublishOnlyRealChanges)
{
    start();
    vm->setQuickInput(QStringLiteral("a"));
    vm->setQuickInput(QStringLiteral("a"));
    vm->setStudioPresented(false);
    vm->setRefinePrompt(QString());
    vm->setProviderSettings(vm->providerSettings());
    vm->setProviderConnectSheetProvider(AIProvider::gemini);
    vm->setProviderConnectSheetProvider(AIProvider::gemini);
    EXPECT_EQ(
        changes->names, (QStringList { QStringLiteral("quickInput"), QStringLiteral("providerConnectSheetProvider") }));
    // Two-way setters publish without saving.
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 1);
}

} // namespace
} // namespace qv::test
