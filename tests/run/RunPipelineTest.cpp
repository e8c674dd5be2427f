/*
 * Drives whole runs through the view model with fake engines, clipboard and destinations, then
 * checks what each run leaves behind: state, notes, labels, usage and the calls the fakes saw.
 * Most tests prepare the fakes, start a run with runAndWait(), which returns once the run's token
 * is gone, and then compare. Replaced and cancelled runs need an answer that arrives too late, so
 * those tests build the view model around an OpenAI client that holds its calls on timers until
 * release(). Releasing just arms the timers, so settle() must follow before the late answer can
 * have an effect.
 */
#include "run/RunPipelineFixture.h"
#include "run/io/PlatformClipboard.h"
#include "support/Images.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QTimer>

namespace qv::test {
namespace {

// An OpenAI client that keeps every call open until the test releases it and
// then answers, whether or not its cancel fired: a late answer of a run that
// was replaced or cancelled.
class LateOpenAIService final : public OpenAIService
{
public:
    // The base class wants an endpoint, but both overrides answer from answerLate() and don't use
    // it.
    LateOpenAIService()
        : OpenAIService(cloud::CloudEndpoint { QUrl(QStringLiteral("http://127.0.0.1:9")) })
    {
    }
    // The prompt, model and attachment arguments are dropped: a held call differs from another
    // just by its cancel token.
    QCoro::Task<GenerationResult> generate(
        QString, QString, QString, QList<InputAttachment>, qint64, CancellationToken cancel) override
    {
        return answerLate(cancel);
    }
    QCoro::Task<GenerationResult> generateImage(QString, QString, QString, CancellationToken cancel) override
    {
        return answerLate(cancel);
    }
    // Takes the whole list out first, so a second release(), such as the one in TearDown(), finds
    // no gate to restart. The calls don't answer in here: a timer started at 0 fires from the
    // event loop. Dropping the list's pointers doesn't destroy a timer still awaited, because the
    // coroutine holds its own.
    void release()
    {
        for (const std::shared_ptr<QTimer> &gate : std::exchange(m_gates, {}))
            gate->start(0);
    }

    // Calls begun, not calls answered, so a test can wait for 1 to know that a request is open.
    // release() leaves it and the aborted flag as they are; a test that loops over this client
    // resets what it reads.
    int calls = 0;
    bool aborted = false;
    // What a released call answers: this error when set, else this result.
    std::optional<QString> lateError;
    // Carries usage on purpose: if a late answer were recorded, its 10 tokens would show up in the
    // ledger that the tests expect to be empty.
    GenerationResult lateResult = cloudTextResult(
        AIProvider::openAI, QStringLiteral("late answer"), QStringLiteral("gpt-5"), TokenUsage { 5, 5, 10 });

private:
    // The token is taken by value so the coroutine frame keeps its own copy while the call waits.
    // The call is counted and its gate listed before the first suspension, so once calls is 1,
    // release() can reach that call.
    QCoro::Task<GenerationResult> answerLate(CancellationToken cancel)
    {
        ++calls;
        // Shared between the list, through which release() restarts it, and this frame, which
        // still needs it after release() has emptied the list.
        auto gate = std::make_shared<QTimer>();
        gate->setSingleShot(true);
        // Armed far ahead so the await waits; release() restarts it at 0. Awaiting the
        // timer itself, not its private timeout signal, keeps a null tag argument out of the slot.
        gate->start(std::chrono::hours(1));
        m_gates.append(gate);
        // Registered before the await so a cancel during the wait is noted. The callback just sets
        // the flag and leaves the gate alone, which is why a cancelled call still goes on to
        // answer.
        CancellationRegistration registration(cancel, [this] { aborted = true; });
        co_await *gate;
        // Read after the await, so the value at the time of release decides between error and
        // result, not the value when the call began.
        if (lateError)
            throw OpenAIServiceError::requestFailed(*lateError);
        co_return lateResult;
    }

    QList<std::shared_ptr<QTimer>> m_gates;
};

// Adds a record of the toasts shown and a late-answering client, which takes part in a test only
// after startWithLateOpenAI().
class RunPipelineTest : public RunPipelineFixture
{
protected:
    void SetUp() override
    {
        start();
        // Tied to the view model that start() just made: toasts of one created later in the test
        // are not recorded. The check inside skips a change that leaves no toast, so clearing one
        // adds nothing to the list.
        QObject::connect(vm.get(), &AppViewModel::clipboardToastChanged, vm.get(), [this] {
            if (vm->clipboardToast())
                toasts.append(vm->clipboardToast()->message);
        });
    }

    // The view model again, with the late-answering OpenAI client.
    void startWithLateOpenAI()
    {
        AppViewModel::Dependencies deps = dependencies();
        deps.openAIService = lateOpenAI;
        // The recorder was built on a reference to the old view model, so it goes before that
        // model is replaced, and a new one is attached afterwards.
        changes.reset();
        vm = AppViewModel::create(std::move(deps));
        changes = std::make_unique<ChangeRecorder>(*vm);
    }

    // Ends calls a test left open while the fixture's members still exist; without the release
    // their gates would stay armed for an hour. settle() then runs the event loop so the
    // coroutines can finish.
    void TearDown() override
    {
        lateOpenAI->release();
        settle();
    }

    // Changes one field of the current options and writes them all back, so the other switches
    // keep their values.
    void setAutoCopy(bool on)
    {
        HomeAutomationOptions options = vm->homeAutomationOptions();
        options.autoCopyResult = on;
        vm->setHomeAutomationOptions(options);
    }

    // One client for the whole test, even when the view model is created again in a loop, so its
    // counters and late error carry over from round to round.
    std::shared_ptr<LateOpenAIService> lateOpenAI = std::make_shared<LateOpenAIService>();
    QStringList toasts;
};

TEST_F(RunPipelineTest, StepsPausesAndTheFinalState)
{
    // Must come before the run, since steps shown earlier are not caught.
    recordSteps();
    const AIAction action = runAction(AIProvider::localFallback, OutputFormat::text,
        ActionDestination::system(SystemDestinationKind::calendarCreateEvent));
    runAndWait(action, given(QStringLiteral("Lunch with Sam")));

    EXPECT_EQ(steps,
        (QStringList { QStringLiteral("Preparing payload"), QStringLiteral("Selecting provider"),
            QStringLiteral("Generating with local preview engine"), QStringLiteral("Routing to Calendar") }));
    // Four steps but three pauses, each requested at 90 ms from the pause fake.
    ASSERT_EQ(pauses->pauses.size(), 3);
    for (const auto &pause : pauses->pauses)
        EXPECT_EQ(pause.duration, std::chrono::milliseconds(90));
    ASSERT_EQ(calendar->script.count(), 1);
    EXPECT_EQ(vm->engineState(),
        EngineState::result(ResultPayload::text(QStringLiteral("Done: create")), QStringLiteral("Calendar")));
    // On success the label moves from the engine to the destination. When the destination fails,
    // the engine's label stays, as FailureMapping expects.
    EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("Calendar"));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    EXPECT_FALSE(vm->latestRunDebugInfo()->requestText.startsWith(QStringLiteral("Prompt:")))
        << "the system action's details replace the engine's";
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_EQ(vm->activeAction(), action);
    EXPECT_EQ(vm->lastPreparedInput(), (PreparedRunInput { QStringLiteral("Lunch with Sam"), {} }));
    EXPECT_TRUE(vm->homeHintState().hasSeenRunClipboardHint);
    EXPECT_EQ(vm->recentActionIDs().value(0), action.id);
}

// A system destination works on text, so the image format gives way: the text model is called once
// and the image model not at all.
TEST_F(RunPipelineTest, SystemDestinationsRunImageActionsAsText)
{
    recordSteps();
    runAndWait(runAction(AIProvider::onDevice, OutputFormat::image,
                   ActionDestination::system(SystemDestinationKind::mailCompose)),
        given(QStringLiteral("Tell Sam")));
    EXPECT_EQ(onDeviceModel->text.count(), 1);
    EXPECT_EQ(onDeviceImage->image.count(), 0);
    EXPECT_TRUE(steps.contains(QStringLiteral("Routing to Mail")));
    EXPECT_EQ(compose->script.count(), 1);
    EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("Mail"));
}

TEST_F(RunPipelineTest, PDFActionsRenderTheTextAndUsageIsRecorded)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
    AIAction action = runAction(AIProvider::openAI, OutputFormat::pdf);
    // A name of nothing but whitespace can't title the file, so the file name has to start with
    // the default title.
    action.name = QStringLiteral(" \n");
    runAndWait(action, given(QStringLiteral("notes")));
    const auto *result = vm->engineState().asResult();
    ASSERT_TRUE(result);
    const auto *file = result->payload.asPDFFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->previewText, QStringLiteral("OK"));
    EXPECT_TRUE(file->url.fileName().startsWith(QStringLiteral("Quenvara Result")));
    ASSERT_EQ(vm->dailyUsageLedger().entries.size(), 1);
    const ProviderUsageEntry &entry = vm->dailyUsageLedger().entries.first();
    EXPECT_EQ(entry.provider, AIProvider::openAI);
    EXPECT_EQ(entry.modelID, QStringLiteral("gpt-5"));
    EXPECT_EQ(entry.totalTokens, 12);
    EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("OpenAI"));
}

// Smart input trims the canvas and writes the trimmed text back: "  word  " becomes "word" both in
// the prompt and in the field. The clipboard counter staying at 0 shows that the run wrote nothing
// there.
TEST_F(RunPipelineTest, CanvasTextIsTrimmedAndShown)
{
    vm->setQuickInput(QStringLiteral("  word  "));
    runAndWait(runAction(AIProvider::onDevice), AppViewModel::InputStrategy::smart());
    ASSERT_EQ(onDeviceModel->text.count(), 1);
    EXPECT_EQ(onDeviceModel->text.calls[0].prompt, QStringLiteral("Summarize:\nword"));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("word"));
    EXPECT_EQ(clipboard->changeCount, 0);
}

TEST_F(RunPipelineTest, AnEmptyCanvasReadsTheClipboard)
{
    // Whitespace alone counts as an empty canvas, which is what sends smart input to the
    // clipboard.
    vm->setQuickInput(QStringLiteral(" \n\t"));
    clipboard->plainText = QStringLiteral(" word ");
    clipboard->formats.insert(QStringLiteral("image/png"), pngBytes());
    // Neither path exists, so neither file becomes an attachment; the one attachment expected
    // below is the PNG data.
    clipboard->uriList = { QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png")),
        QUrl::fromLocalFile(QStringLiteral("/nonexistent/b.txt")) };
    runAndWait(runAction(AIProvider::onDevice), AppViewModel::InputStrategy::smart());

    EXPECT_EQ(vm->quickInput(), QStringLiteral("word"));
    ASSERT_EQ(vm->quickAttachments().size(), 1);
    EXPECT_EQ(vm->quickAttachments()[0].kind, InputAttachmentKind::image);
    ASSERT_TRUE(vm->inputAttachmentNotice());
    // One line break means a notice of two lines, for two files that could not be attached.
    EXPECT_EQ(vm->inputAttachmentNotice()->count(QLatin1Char('\n')), 1) << vm->inputAttachmentNotice()->toStdString();
    ASSERT_EQ(onDeviceModel->text.count(), 1);
    // The trimmed text fills the placeholder, and the image count follows after a blank line.
    EXPECT_EQ(onDeviceModel->text.calls[0].prompt, QStringLiteral("Summarize:\nword\n\nAttached images: 1."));
}

TEST_F(RunPipelineTest, NothingToRun)
{
    struct Case
    {
        const char *label;
        AppViewModel::InputStrategy strategy;
    };
    const Case cases[] = {
        { "empty canvas, empty clipboard", AppViewModel::InputStrategy::smart() },
        { "clipboard only, blank text", AppViewModel::InputStrategy::clipboardOnly() },
        { "explicit blank", given(QStringLiteral("  \n")) },
    };
    // Blank but not empty, so the first two cases show that whitespace on the clipboard is no
    // input either.
    clipboard->plainText = QStringLiteral("   ");
    // Taken before the loop, because a refused run must not select its action.
    const std::optional<QUuid> selected = vm->selectedActionID();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        runAndWait(runAction(AIProvider::onDevice), c.strategy);
        EXPECT_EQ(vm->statusNote(), QStringLiteral("Nothing to run yet. Type input, paste, or drop PNG/PDF/SVG."));
        EXPECT_TRUE(vm->engineState().isReady());
        EXPECT_EQ(vm->homePhase(), HomePhase::input);
        EXPECT_EQ(vm->selectedActionID(), selected);
        EXPECT_EQ(vm->quickInput(), QString());
        // The count runs on across the cases, so 0 each time means that no case so far reached the
        // engine.
        EXPECT_EQ(onDeviceModel->text.count(), 0);
    }
}

// Explicit input with some content keeps its outer whitespace, unlike canvas or clipboard text
// under the smart strategy. Blank explicit input is still refused, as NothingToRun checks.
TEST_F(RunPipelineTest, ExplicitInputRunsAsGiven)
{
    runAndWait(runAction(AIProvider::localFallback), given(QStringLiteral("  refine this \n")));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("  refine this \n"));
    EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("  refine this \n"));
}

TEST_F(RunPipelineTest, RunSelectedActionWithoutASelection)
{
    for (const AIAction &action : vm->visibleActions())
        vm->deleteAction(action);
    ASSERT_FALSE(vm->selectedAction());
    // Forgets the signals caused by the deletions, so the list compared below holds those of
    // runSelectedAction() alone.
    changes->clear();
    vm->runSelectedAction();
    settle();
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Create or select an action first."));
    EXPECT_EQ(changes->names, QStringList { QStringLiteral("statusNote") });
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(RunPipelineTest, TwoQuickRunsShowOnlyTheSecond)
{
    for (const bool lateFailure : { false, true }) {
        SCOPED_TRACE(lateFailure ? "late error" : "late result");
        startWithLateOpenAI();
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
        // The client is shared by both rounds. With calls still at 1 from the first round, the
        // wait below would pass before the new request is open, and an old aborted flag would
        // prove nothing.
        lateOpenAI->aborted = false;
        lateOpenAI->calls = 0;
        lateOpenAI->lateError = lateFailure ? std::optional(QStringLiteral("late failure")) : std::nullopt;

        vm->run(runAction(AIProvider::openAI), given(QStringLiteral("first")));
        // Makes sure the second run replaces one whose request is already open, not one still
        // preparing.
        ASSERT_TRUE(waitFor([&] { return lateOpenAI->calls == 1; }));
        // Recording starts once the first run is waiting in its request, so the first step seen
        // should be the second run's "Preparing payload".
        recordSteps();
        runAndWait(runAction(AIProvider::localFallback), given(QStringLiteral("second")));
        EXPECT_TRUE(lateOpenAI->aborted) << "the first run's request is aborted";
        EXPECT_EQ(steps.first(), QStringLiteral("Preparing payload"));
        EXPECT_EQ(steps.last(), QStringLiteral("Generating with local preview engine"));

        const EngineState shown = vm->engineState();
        const auto debugInfo = vm->latestRunDebugInfo();
        ASSERT_TRUE(shown.asResult());
        // From here on, a recorded change can come only from the late answer. The state and debug
        // info were copied above to show that their contents stay the same too.
        changes->clear();
        lateOpenAI->release();
        settle();
        EXPECT_EQ(changes->names, QStringList()) << "the late answer changes nothing";
        EXPECT_EQ(vm->engineState(), shown);
        EXPECT_EQ(vm->latestRunDebugInfo(), debugInfo);
        // In the "late result" round the released answer carries 10 tokens, and the local engine
        // that won adds no entry, so an empty ledger means the replaced run's usage was dropped.
        EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
        EXPECT_EQ(vm->quickInput(), QStringLiteral("second"));
        vm->startOver();
        settle();
    }
}

// A cancel that lands while the OpenAI fallback is under way keeps "Canceled.".
TEST_F(RunPipelineTest, CancelDuringTheOpenAIFallbackKeepsCanceled)
{
    for (const OutputFormat format : { OutputFormat::text, OutputFormat::image }) {
        SCOPED_TRACE(storedName(format).toStdString());
        startWithLateOpenAI();
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
        // Needed for the second round: a count left at 1 would let the wait below pass at once,
        // and the cancel would land before the fallback.
        lateOpenAI->calls = 0;
        // Text goes to OpenAI only after the on-device model has failed, so the failure is
        // scripted. An on-device image action reaches OpenAI without one.
        if (format == OutputFormat::text)
            onDeviceModel->text.fail(
                OnDeviceModelServiceError::unavailable(QStringLiteral("The local model runtime has no model yet")));
        vm->run(runAction(AIProvider::onDevice, format), given(QStringLiteral("go")));
        ASSERT_TRUE(waitFor([&] { return lateOpenAI->calls == 1; }));

        // The note is checked right after the cancel and again after the late answer, which must
        // neither overwrite it nor bring back a result.
        vm->cancelRun();
        EXPECT_EQ(vm->statusNote(), QStringLiteral("Canceled."));
        lateOpenAI->release();
        settle();
        EXPECT_EQ(vm->statusNote(), QStringLiteral("Canceled."));
        EXPECT_TRUE(vm->engineState().isReady());
        EXPECT_EQ(vm->homePhase(), HomePhase::input);
        EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    }
}

TEST_F(RunPipelineTest, AutomaticCopy)
{
    struct Case
    {
        const char *label;
        OutputDestination destination;
        bool autoCopy;
        // Scripts an on-device failure, so the answer is the OpenAI fake's "OK" and a fallback
        // note stands before the copy note.
        bool onDeviceFallsBackToOpenAI;
        bool clipboardRefuses;
        std::optional<QString> expectedNote;
        bool expectedToast;
        // Counted in copies, not in clipboard changes. A refused copy is still an attempt, so that
        // case expects 1 although it gets no note and no toast.
        int expectedClipboardWrites;
    };
    const Case cases[] = {
        { "show, no note", OutputDestination::showInApp, true, false, false,
            QStringLiteral("Output copied to clipboard automatically."), true, 1 },
        { "show after a fallback note", OutputDestination::showInApp, true, true, false,
            QStringLiteral("On-device model unavailable. OpenAI was used instead. The local model runtime has no "
                           "model yet. Output copied to clipboard automatically."),
            true, 1 },
        { "copy destination copied already", OutputDestination::copyToClipboard, true, false, false,
            QStringLiteral("Output copied to clipboard."), false, 1 },
        { "clipboard refuses", OutputDestination::showInApp, true, false, true, std::nullopt, false, 1 },
        { "switched off", OutputDestination::showInApp, false, false, false, std::nullopt, false, 0 },
    };
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
    // How many clipboard changes one copy makes.
    FakeClipboard reference;
    // Measured on a separate clipboard so the expectations don't depend on how a copy is carried
    // out: if one copy made 2 changes, a case with 1 write would expect 2.
    PlatformClipboard::copyPayload(reference, ResultPayload::text(QStringLiteral("x")));
    const int changesPerCopy = reference.changeCount;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        setAutoCopy(c.autoCopy);
        clipboard->clear();
        // Reset after clear(), so that a change counted by the clearing itself is not taken for a
        // copy.
        clipboard->changeCount = 0;
        clipboard->refuseWrites = c.clipboardRefuses;
        toasts.clear();
        if (c.onDeviceFallsBackToOpenAI)
            onDeviceModel->text.fail(
                OnDeviceModelServiceError::unavailable(QStringLiteral("The local model runtime has no model yet")));
        runAndWait(runAction(AIProvider::onDevice, OutputFormat::text, ActionDestination::output(c.destination)),
            given(QStringLiteral("go")));
        // The copy note is appended to a fallback note, not put in its place. With a copy
        // destination the text is already on the clipboard, so there is one write, a shorter note
        // and no toast.
        EXPECT_EQ(vm->statusNote(), c.expectedNote);
        EXPECT_EQ(toasts, c.expectedToast ? QStringList { QStringLiteral("Response copied") } : QStringList());
        EXPECT_EQ(clipboard->changeCount, c.expectedClipboardWrites * changesPerCopy);
        // Skipped for a refusing clipboard, where there is no copied text to compare.
        if (!c.clipboardRefuses && c.expectedClipboardWrites > 0) {
            EXPECT_EQ(clipboard->plainText,
                c.onDeviceFallsBackToOpenAI ? QStringLiteral("OK") : QStringLiteral("On-device answer."));
        }
        // Holds for the refused copy too: failing to copy doesn't turn the finished run into an
        // error.
        EXPECT_TRUE(vm->engineState().asResult());
    }
}

TEST_F(RunPipelineTest, FailureMapping)
{
    using CalendarError = CalendarActionServiceError;
    struct Case
    {
        const char *label;
        AIAction action;
        // Runs after the OpenAI key has been deleted, so a case that needs the key stores it here.
        std::function<void()> arrange;
        EngineState expectedState;
        std::optional<QString> expectedNote;
        // Set when connecting a provider would help: Gemini for its missing key, OpenAI for an
        // on-device image. Other failures expect none.
        std::optional<AIProvider> expectedSuggestion;
        // The engine the action asked for, with useDefault resolved to the on-device model. It
        // stays "On-Device Model" even when OpenAI wrote the text as a fallback.
        QString expectedLabel;
    };
    const auto calendarDestination = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);
    const Case cases[] = {
        { "cloud engine without key", runAction(AIProvider::gemini), [] {},
            EngineState::error(
                QStringLiteral("Gemini is not connected."), QStringLiteral("Add your API key to continue.")),
            QStringLiteral("Connect Gemini to run this action."), AIProvider::gemini, QStringLiteral("Gemini") },
        { "system action fails", runAction(AIProvider::localFallback, OutputFormat::text, calendarDestination),
            [this] { calendar->script.fail(CalendarError::accessDenied()); },
            EngineState::error(QStringLiteral("Destination failed: Create Calendar Event."),
                CalendarError::accessDenied().errorDescription()),
            std::nullopt, std::nullopt, QStringLiteral("Local Preview Engine") },
        // The engine has been paid for: the error's details give the text back.
        { "compose fails after a cloud answer",
            runAction(
                AIProvider::openAI, OutputFormat::text, ActionDestination::system(SystemDestinationKind::mailCompose)),
            [this] {
                credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
                // OpenAI has answered "OK" by the time composing fails, so the details are the
                // error text, a blank line, "Generated text:" and OK. After the local engine, the
                // failed calendar case expects the error text alone.
                compose->script.fail(CommunicationComposeError::unavailable(
                    QStringLiteral("Mail compose service is unavailable: no app is set to open mailto: links.")));
            },
            EngineState::error(QStringLiteral("Destination failed: Compose Email."),
                QStringLiteral("Mail compose service is unavailable: no app is set to open mailto: links.\n\n"
                               "Generated text:\nOK")),
            std::nullopt, std::nullopt, QStringLiteral("OpenAI") },
        { "engine fails", runAction(AIProvider::gemini),
            [this] {
                credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
                gemini->text.fail(GeminiServiceError::requestFailed(QStringLiteral("boom")));
            },
            EngineState::error(QStringLiteral("Request failed for provider Gemini."), QStringLiteral("boom")),
            std::nullopt, std::nullopt, QStringLiteral("Gemini") },
        { "a foreign error shows its own text", runAction(AIProvider::anthropic),
            [this] {
                credentials->setKey(AIProvider::anthropic, QStringLiteral("an"));
                // Not one of the service error types, so its what() text has to end up as the
                // details.
                anthropic->text.fail(std::runtime_error("plain failure"));
            },
            EngineState::error(
                QStringLiteral("Request failed for provider Anthropic."), QStringLiteral("plain failure")),
            std::nullopt, std::nullopt, QStringLiteral("Anthropic") },
        { "on-device image without OpenAI", runAction(AIProvider::useDefault, OutputFormat::image), [] {},
            EngineState::error(QStringLiteral("Request failed for provider On-Device Model."),
                QStringLiteral("On-device image generation is unavailable. Connect OpenAI to generate images.")),
            std::nullopt, AIProvider::openAI, QStringLiteral("On-Device Model") },
        { "fallback note stays beside a destination error",
            runAction(AIProvider::onDevice, OutputFormat::text, calendarDestination),
            [this] {
                credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
                onDeviceModel->text.fail(
                    OnDeviceModelServiceError::unavailable(QStringLiteral("The local model runtime has no model yet")));
                // Two failures in one run: the first leaves the fallback note, the second sets the
                // error state, and neither hides the other.
                calendar->script.fail(CalendarError::accessDenied());
            },
            EngineState::error(QStringLiteral("Destination failed: Create Calendar Event."),
                CalendarError::accessDenied().errorDescription() + QStringLiteral("\n\nGenerated text:\nOK")),
            QStringLiteral("On-device model unavailable. OpenAI was used instead. The local model runtime has no "
                           "model yet."),
            std::nullopt, QStringLiteral("On-Device Model") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        vm->startOver();
        // Earlier cases may have stored this key, and the on-device image case needs it gone.
        // Gemini's key is not removed, so the case without it has to stay ahead of the one that
        // stores it.
        credentials->deleteAPIKey(AIProvider::openAI);
        c.arrange();
        runAndWait(c.action, given(QStringLiteral("go")));
        EXPECT_EQ(vm->engineState(), c.expectedState);
        EXPECT_EQ(vm->statusNote(), c.expectedNote);
        EXPECT_EQ(vm->suggestedConnectionProvider(), c.expectedSuggestion);
        EXPECT_EQ(vm->homePhase(), HomePhase::output);
        EXPECT_EQ(vm->activeProviderLabel(), c.expectedLabel);
        // A failed run leaves no debug info, even where an engine answered before the destination
        // failed.
        EXPECT_FALSE(vm->latestRunDebugInfo());
        EXPECT_FALSE(vm->activeExecutionID());
    }
}

TEST_F(RunPipelineTest, FailedOnDeviceImageSuggestsNothingWhenOpenAIIsConnected)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
    start(); // the keychain sync marks OpenAI connected
    // Without the connection, the same kind of failure suggests OpenAI, as in FailureMapping, so
    // the test means something only if this holds.
    ASSERT_TRUE(vm->providerConnections().openAI.isConnected);
    // The request goes to OpenAI, but the error still names the on-device model, the provider the
    // action was set to.
    openAI->image.fail(OpenAIServiceError::requestFailed(QStringLiteral("nope")));
    runAndWait(runAction(AIProvider::onDevice, OutputFormat::image), given(QStringLiteral("a cat")));
    EXPECT_EQ(vm->engineState(),
        EngineState::error(QStringLiteral("Request failed for provider On-Device Model."), QStringLiteral("nope")));
    EXPECT_EQ(vm->suggestedConnectionProvider(), std::nullopt);
}

} // namespace
} // namespace qv::test
