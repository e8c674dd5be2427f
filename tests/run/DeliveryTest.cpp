/*
 * Checks where a finished result goes: which text a destination receives, which note appears, when
 * a failed delivery is tried again and what reaches the caller. Some tests hand a payload straight
 * to deliverResult(), others let executeRoutedAction() or a canvas run generate it first, and fake
 * calendar, compose, clipboard and provider services record the calls. One view model is started
 * per test, so loops over cases reset the clipboard or the scripts that a case would otherwise
 * leave behind. Errors are carried as exception pointers, which keeps their dynamic type for later
 * checks.
 */
#include "engines/local-preview/LocalPreviewEngine.h"
#include "run/RunPipelineFixture.h"
#include "run/io/PDFExportService.h"

#include <QFileInfo>

namespace qv::test {
namespace {

using Routed = AppViewModel::RoutedExecutionResult;

class DeliveryTest : public RunPipelineFixture
{
protected:
    // The view model is already running when a test body begins. Keys that a test sets afterwards
    // are found because they are looked up when an action generates, not just at start-up.
    void SetUp() override { start(); }

    static ActionDestination system(SystemDestinationKind kind) { return ActionDestination::system(kind); }
    static ActionDestination output(OutputDestination destination) { return ActionDestination::output(destination); }

    // The error a delivery ends with, or nothing when it succeeded.
    std::exception_ptr deliverFailure(
        const ResultPayload &payload, const ActionDestination &destination, const QString &input)
    {
        // await() rethrows here what the delivery threw. Every type is caught, and the pointer
        // keeps the exception alive so that the caller can rethrow it and test its type.
        try {
            await(vm->deliverResult(payload, destination, input));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // An exception pointer can only be examined by rethrowing it. The pointer must not be null, so
    // callers check it first. For a type outside the Error family the marker text comes back,
    // which makes a message comparison fail instead of letting the exception escape the test.
    static QString describe(std::exception_ptr failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const Error &error) {
            return error.errorDescription();
        } catch (...) {
        }
        return QStringLiteral("<not an Error>");
    }
};

TEST_F(DeliveryTest, OutputDestinationsCopyAndWriteTheirNotes)
{
    struct Case
    {
        const char *label;
        OutputDestination destination;
        bool clipboardRefuses;
        // nullopt means that no note may be shown at all.
        std::optional<QString> expectedNote;
        bool expectedCopied;
    };
    const Case cases[] = {
        { "show", OutputDestination::showInApp, false, std::nullopt, false },
        { "copy", OutputDestination::copyToClipboard, false, QStringLiteral("Output copied to clipboard."), true },
        { "copy refused", OutputDestination::copyToClipboard, true, QStringLiteral("Could not copy this output."),
            false },
        { "share", OutputDestination::shareImmediately, false, QStringLiteral("Output is ready to share."), true },
        { "share refused", OutputDestination::shareImmediately, true,
            QStringLiteral("Could not prepare this output for sharing."), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        vm->startOver();
        // Without this the text copied by "copy" would still be there when "copy refused" expects
        // an empty clipboard.
        clipboard->clear();
        // Zeroed after clear(), so the Show in App check below counts only what the delivery
        // itself does.
        clipboard->changeCount = 0;
        clipboard->refuseWrites = c.clipboardRefuses;
        const ResultPayload payload = ResultPayload::text(QStringLiteral("the output"));
        const Routed routed = await(vm->deliverResult(payload, output(c.destination), QStringLiteral("in")));
        // The payload comes back unchanged, with no provider label or debug info, which only
        // system destinations supply. A refused clipboard write does not throw: it shows only in
        // the note and in the copied flag. Sharing counts as copied, since it puts the text on the
        // clipboard as well.
        EXPECT_EQ(routed, (Routed { payload, std::nullopt, std::nullopt, c.expectedCopied }));
        EXPECT_EQ(vm->statusNote(), c.expectedNote);
        EXPECT_EQ(clipboard->plainText, c.expectedCopied ? std::optional(QStringLiteral("the output")) : std::nullopt);
        if (c.destination == OutputDestination::showInApp) {
            EXPECT_EQ(clipboard->changeCount, 0) << "Show in App leaves the clipboard alone";
        }
        // The scripts are not reset between cases, so one stray call to either service fails this
        // check for every later case too.
        EXPECT_EQ(calendar->script.count() + compose->script.count(), 0);
    }
}

TEST_F(DeliveryTest, SystemDestinationsGetTheTrimmedTextOrTheInput)
{
    struct Case
    {
        const char *label;
        ResultPayload payload;
        QString expectedText;
    };
    // The payload's own text is trimmed and used if anything is left, and a PDF supplies its
    // preview text. Otherwise the trimmed input steps in: " \n " trims to nothing, so "  user
    // words \n" is sent as "user words". An image has no text and takes the same way.
    const Case cases[] = {
        { "text", ResultPayload::text(QStringLiteral("  Title: Lunch \n")), QStringLiteral("Title: Lunch") },
        { "blank text", ResultPayload::text(QStringLiteral(" \n ")), QStringLiteral("user words") },
        { "image", ResultPayload::imagePNG(QByteArray("png")), QStringLiteral("user words") },
        { "pdf", ResultPayload::pdfFile(QUrl::fromLocalFile(QStringLiteral("/x.pdf")), QStringLiteral(" preview ")),
            QStringLiteral("preview") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Routed routed = await(vm->deliverResult(
            c.payload, system(SystemDestinationKind::calendarCreateEvent), QStringLiteral("  user words \n")));
        // last() must not be called on an empty list, so a missing call has to end the test here.
        ASSERT_FALSE(calendar->script.calls.isEmpty());
        EXPECT_EQ(calendar->script.calls.last().operation, QStringLiteral("create"));
        EXPECT_EQ(calendar->script.calls.last().text, c.expectedText);
        EXPECT_EQ(routed.providerLabel, QStringLiteral("Calendar"));
        EXPECT_TRUE(routed.debugInfo.has_value());
        EXPECT_FALSE(routed.copiedByDestination);
        // Even for an image or a PDF the returned payload is text, because it reports on the
        // system action rather than passing on what was generated.
        ASSERT_TRUE(routed.payload.asText());
    }
}

// The offline engine only echoes the input with a header; the destination gets
// the user's words, not "[Local Preview Response]" as a title or a first line.
TEST_F(DeliveryTest, LocalPreviewEchoHandsSystemDestinationsTheUsersInput)
{
    const QString input = QStringLiteral("Dentist\nStart: 2026-03-20 15:00");
    // Both ways into delivery are covered, since a canvas run and a routed execution each have to
    // replace the echo with the input.
    for (const bool canvas : { true, false }) {
        for (const SystemDestinationKind kind :
            { SystemDestinationKind::calendarCreateEvent, SystemDestinationKind::calendarEditEvent }) {
            SCOPED_TRACE(testing::Message() << "canvas " << canvas << " kind " << int(kind));
            const AIAction action = runAction(AIProvider::localFallback, OutputFormat::text, system(kind));
            // The canvas run gets the input with whitespace around it, and the destination must
            // see it trimmed. The line break inside is part of the words and stays.
            if (canvas)
                runAndWait(action, given(QStringLiteral("  ") + input + QStringLiteral("\n")));
            else
                await(vm->executeRoutedAction(action, input));
            ASSERT_FALSE(calendar->script.calls.isEmpty());
            EXPECT_EQ(calendar->script.calls.last().text, input);
        }
        const AIAction message
            = runAction(AIProvider::localFallback, OutputFormat::text, system(SystemDestinationKind::messagesCompose));
        if (canvas)
            runAndWait(message, given(QStringLiteral("See you at six")));
        else
            await(vm->executeRoutedAction(message, QStringLiteral("See you at six")));
        ASSERT_FALSE(compose->script.calls.isEmpty());
        EXPECT_EQ(compose->script.calls.last().draft.body, QStringLiteral("See you at six"));
    }

    // A builder's template doesn't carry the destination's lines either: an email action keeps its recipients.
    AIAction meeting
        = runAction(AIProvider::localFallback, OutputFormat::text, system(SystemDestinationKind::calendarCreateEvent));
    meeting.name = QStringLiteral("Meeting Notes");
    runAndWait(meeting, given(input));
    EXPECT_EQ(calendar->script.calls.last().text, input);
    AIAction email
        = runAction(AIProvider::localFallback, OutputFormat::text, system(SystemDestinationKind::mailCompose));
    email.name = QStringLiteral("Compose Email");
    // Guards the premise: under this name the engine builds a template instead of echoing, so the
    // email check below covers a different path from the loop above.
    ASSERT_FALSE(LocalPreviewEngine::echoesInput(email));
    runAndWait(email, given(QStringLiteral("To: ana@example.com\nSubject: Lunch\nBody: Noon?")));
    ASSERT_FALSE(compose->script.calls.isEmpty());
    // The recipient comes from the "To:" line of the input and the subject from its "Subject:"
    // line, which shows that the input was parsed and not the template.
    EXPECT_EQ(compose->script.calls.last().draft.recipients, QStringList { QStringLiteral("ana@example.com") });
    EXPECT_EQ(compose->script.calls.last().draft.subject, QStringLiteral("Lunch"));
}

TEST_F(DeliveryTest, CalendarFailuresGetOneRetryWithTheUsersInput)
{
    using E = CalendarActionServiceError;
    struct Case
    {
        const char *label;
        SystemDestinationKind kind;
        QString generated;
        QString input;
        // Used up one per call in this order. A call that finds none left succeeds, so a single
        // entry means that the first try fails and a retry passes.
        QList<E> failures;
        // The text of each attempt in order, so its length is also the number of calls allowed.
        QStringList expectedTexts;
        std::optional<QString> expectedError;
    };
    // The same word spelled with one code point (U+00E9) and with "e" plus a combining accent
    // (U+0301). The strings differ under a plain comparison but are canonically equal, so a retry
    // would only repeat the first request.
    const QString nfc = QStringLiteral("Caf\u00e9 at noon");
    const QString nfd = QStringLiteral("Cafe\u0301 at noon");
    // A retry needs an error that other wording might cure (event not found, invalid input,
    // missing id or title) and an input that is neither blank nor the same text after trimming.
    // Denied access or a missing writable calendar stays the same whatever the text, so those end
    // at once. If the retry fails too, its error replaces the first: with "one", "two" and "three"
    // queued, "two" is reported and "three" is never reached.
    const Case cases[] = {
        { "retry succeeds", SystemDestinationKind::calendarEditEvent, QStringLiteral("EventID: 1"),
            QStringLiteral(" move lunch "), { E::eventNotFound() },
            { QStringLiteral("EventID: 1"), QStringLiteral("move lunch") }, std::nullopt },
        { "retry fails: its error wins", SystemDestinationKind::calendarEditEvent, QStringLiteral("EventID: 1"),
            QStringLiteral("move lunch"), { E::eventNotFound(), E::invalidInput(QStringLiteral("second")) },
            { QStringLiteral("EventID: 1"), QStringLiteral("move lunch") }, QStringLiteral("second") },
        { "never a second retry", SystemDestinationKind::calendarCreateEvent, QStringLiteral("a"), QStringLiteral("b"),
            { E::invalidInput(QStringLiteral("one")), E::invalidInput(QStringLiteral("two")),
                E::invalidInput(QStringLiteral("three")) },
            { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("two") },
        { "missing id or title retries", SystemDestinationKind::calendarDeleteEvent, QStringLiteral("x"),
            QStringLiteral("delete lunch"), { E::missingEventIdentifierOrTitle() },
            { QStringLiteral("x"), QStringLiteral("delete lunch") }, std::nullopt },
        { "same text: no retry", SystemDestinationKind::calendarEditEvent, QStringLiteral("move lunch"),
            QStringLiteral("  move lunch "), { E::eventNotFound() }, { QStringLiteral("move lunch") },
            E::eventNotFound().errorDescription() },
        { "canonically equal: no retry", SystemDestinationKind::calendarEditEvent, nfc, nfd, { E::eventNotFound() },
            { nfc }, E::eventNotFound().errorDescription() },
        { "blank input: no retry", SystemDestinationKind::calendarEditEvent, QStringLiteral("x"), QStringLiteral(" "),
            { E::eventNotFound() }, { QStringLiteral("x") }, E::eventNotFound().errorDescription() },
        { "access denied: no retry", SystemDestinationKind::calendarCreateEvent, QStringLiteral("x"),
            QStringLiteral("y"), { E::accessDenied() }, { QStringLiteral("x") }, E::accessDenied().errorDescription() },
        { "no writable calendar: no retry", SystemDestinationKind::calendarCreateEvent, QStringLiteral("x"),
            QStringLiteral("y"), { E::noWritableCalendar() }, { QStringLiteral("x") },
            E::noWritableCalendar().errorDescription() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh script: failures a case left unused don't leak into the next.
        calendar->script = FakeCalendarService().script;
        const qsizetype before = 0;
        for (const E &failure : c.failures)
            calendar->script.fail(failure);
        const std::exception_ptr failure = deliverFailure(ResultPayload::text(c.generated), system(c.kind), c.input);
        QStringList texts;
        for (qsizetype i = before; i < calendar->script.count(); ++i)
            texts.append(calendar->script.calls[i].text);
        EXPECT_EQ(texts, c.expectedTexts);
        // A successful delivery gives nullopt on both sides; describe() is only called when there
        // is a failure to rethrow.
        EXPECT_EQ(failure ? std::optional(describe(failure)) : std::nullopt, c.expectedError);
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                // Caught by reference, so the concrete error type is still there to be recognised.
                // This must hold for the retry's error as well as for the first one.
                EXPECT_TRUE(AppViewModel::isSystemActionError(error));
            }
        }
    }
}

// The retry is a second calendar write: a run stopped while the first try was
// under way must not make it.
TEST_F(DeliveryTest, StoppedRunMakesNoCalendarRetry)
{
    struct Case
    {
        const char *label;
        std::function<void(AppViewModel &)> stop;
    };
    const Case cases[] = {
        { "cancel", [](AppViewModel &viewModel) { viewModel.cancelRun(); } },
        { "start over", [](AppViewModel &viewModel) { viewModel.startOver(); } },
    };
    // The offline provider needs no key, so the run gets as far as the calendar without further
    // preparation.
    const AIAction action
        = runAction(AIProvider::localFallback, OutputFormat::text, system(SystemDestinationKind::calendarEditEvent));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        calendar->script = FakeCalendarService().script;
        // Queued before the call is held, so the first try still ends in this error once it is
        // released after the stop.
        calendar->script.fail(CalendarActionServiceError::eventNotFound());
        calendar->script.hold();
        vm->run(action, given(QStringLiteral("move lunch to noon")));
        // Stopping any earlier could end the run before it reached the calendar, and the case
        // would not be tested.
        ASSERT_TRUE(waitFor([&] { return calendar->script.heldCount() == 1; }));

        c.stop(*vm);
        // Holding is switched off before the release, so a second call would run through and be
        // counted instead of waiting unnoticed.
        calendar->script.hold(false);
        calendar->script.release();
        settle();
        EXPECT_EQ(calendar->script.count(), 1);
        EXPECT_EQ(vm->homePhase(), HomePhase::input);
        // The late error of the held call must not show up either: after a stop the engine state
        // stays ready.
        EXPECT_EQ(vm->engineState(), EngineState::ready());
    }
}

TEST_F(DeliveryTest, ComposeAndHiddenKindsAreNeverRetried)
{
    // Only one failure is queued, so a retry would succeed and be seen both as a missing error and
    // as a second call.
    compose->script.fail(CommunicationComposeError::busy());
    // The input differs from the payload's text, so the lack of a retry comes from the destination
    // and not from the two being equal.
    const std::exception_ptr busy = deliverFailure(ResultPayload::text(QStringLiteral("To: a@b.c\nHi")),
        system(SystemDestinationKind::mailCompose), QStringLiteral("other"));
    ASSERT_TRUE(busy);
    EXPECT_EQ(compose->script.count(), 1);
    EXPECT_EQ(describe(busy), QStringLiteral("Another compose sheet is already open."));

    const std::exception_ptr hidden = deliverFailure(ResultPayload::text(QStringLiteral("x")),
        system(SystemDestinationKind::messagesUnsendRecent), QStringLiteral("other"));
    ASSERT_TRUE(hidden);
    // The hidden kind is turned down before it reaches a service: the one compose call is still
    // the busy one, and the calendar was never called.
    EXPECT_EQ(compose->script.count(), 1);
    EXPECT_EQ(calendar->script.count(), 0);
    EXPECT_THROW(std::rethrow_exception(hidden), SystemActionOrchestratorError);

    // The payload has text of its own, so an empty input does no harm here.
    const Routed message = await(vm->deliverResult(ResultPayload::text(QStringLiteral("To: 555\nSee you")),
        system(SystemDestinationKind::messagesCompose), QString()));
    EXPECT_EQ(message.providerLabel, QStringLiteral("Messages"));
    EXPECT_FALSE(message.copiedByDestination);
    EXPECT_EQ(compose->script.calls.last().channel, QStringLiteral("message"));
}

TEST_F(DeliveryTest, TellsSystemActionErrorsApart)
{
    // Recognition goes by type, not by message. Calendar, compose and orchestrator errors count;
    // cancellation, provider errors and a missing connection do not, although a routed execution
    // can end with some of these too.
    EXPECT_TRUE(AppViewModel::isSystemActionError(CalendarActionServiceError::storeFailed(QStringLiteral("x"))));
    EXPECT_TRUE(AppViewModel::isSystemActionError(CommunicationComposeError::noPresenter()));
    EXPECT_TRUE(AppViewModel::isSystemActionError(SystemActionOrchestratorError::missingSystemMetadata()));
    EXPECT_FALSE(AppViewModel::isSystemActionError(CancellationError()));
    EXPECT_FALSE(AppViewModel::isSystemActionError(OpenAIServiceError::invalidResponse()));
    EXPECT_FALSE(AppViewModel::isSystemActionError(AppViewModel::ProviderConnectionRequiredError(AIProvider::openAI)));
    EXPECT_FALSE(AppViewModel::isSystemActionError(std::runtime_error("other")));
}

// Routed execution borrows the run token and gives it back on every way out.
TEST_F(DeliveryTest, RoutedExecutionBorrowsAndRestoresTheRunToken)
{
    // A canvas run stopped at its first pause holds the token.
    pauses->hold();
    vm->run(runAction(AIProvider::localFallback), given(QStringLiteral("canvas")));
    // Waits until the run is really parked at the pause; from then on its token is the active one
    // and stays so until the release.
    ASSERT_TRUE(waitFor([&] { return pauses->heldCount() == 1; }));
    const std::optional<QUuid> canvasToken = vm->activeExecutionID();
    ASSERT_TRUE(canvasToken);

    // OpenAI has no key here, yet nothing is thrown: blank input is answered with an empty text
    // before the connection is checked and before the provider is called.
    const Routed blank = await(vm->executeRoutedAction(runAction(AIProvider::openAI), QStringLiteral(" \n\t ")));
    EXPECT_EQ(blank, (Routed { ResultPayload::text(QString()), std::nullopt, std::nullopt, false }));
    EXPECT_EQ(openAI->text.count(), 0);
    EXPECT_EQ(vm->activeExecutionID(), canvasToken);

    // No key: generation fails, and the token still comes back.
    EXPECT_THROW(await(vm->executeRoutedAction(runAction(AIProvider::openAI), QStringLiteral("go"))),
        AppViewModel::ProviderConnectionRequiredError);
    EXPECT_EQ(vm->activeExecutionID(), canvasToken);

    // The canvas run goes on as if nothing happened.
    pauses->hold(false);
    // Later pauses no longer hold, so this one release lets the run go through to its output.
    pauses->release();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    EXPECT_TRUE(vm->engineState().asResult());
}

TEST_F(DeliveryTest, RoutedExecutionSkipsCanvasStepsPausesAndUsage)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
    recordSteps();
    // Both baselines are taken before the execution, so the comparisons below show only what it
    // added.
    const qsizetype pausesBefore = pauses->pauses.size();
    const DailyUsageLedger ledgerBefore = vm->dailyUsageLedger();
    AIAction action = runAction(AIProvider::openAI, OutputFormat::text, output(OutputDestination::copyToClipboard));

    const Routed routed = await(vm->executeRoutedAction(action, QStringLiteral("  hello  ")));
    EXPECT_EQ(routed.payload, ResultPayload::text(QStringLiteral("OK")));
    EXPECT_TRUE(routed.copiedByDestination);
    // The input is trimmed before it goes into the template: "  hello  " is sent as
    // "Summarize:\nhello".
    EXPECT_EQ(openAI->text.calls.last().prompt, QStringLiteral("Summarize:\nhello"));
    EXPECT_EQ(steps, QStringList { QStringLiteral("Generating with OpenAI") });
    // The state stays on the generating step after the execution has ended, because the result
    // goes to the caller and is not published as a canvas result.
    EXPECT_EQ(vm->engineState(), EngineState::processing(QStringLiteral("Generating with OpenAI")));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Output copied to clipboard."));
    EXPECT_EQ(pauses->pauses.size(), pausesBefore);
    EXPECT_EQ(vm->dailyUsageLedger(), ledgerBefore) << "the default answer reports usage; none is recorded";
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->quickInput(), QString());
    EXPECT_FALSE(vm->activeAction());
    // There was no canvas run to borrow from, so the token that is restored is none.
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(DeliveryTest, RoutedExecutionCoercesSystemActionsToTextAndRendersPDFs)
{
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
    gemini->text.answer(cloudTextResult(AIProvider::gemini, QStringLiteral(" Title: Standup "), QStringLiteral("g")));
    AIAction calendarJSON
        = runAction(AIProvider::gemini, OutputFormat::json, system(SystemDestinationKind::calendarCreateEvent));
    const Routed routed = await(vm->executeRoutedAction(calendarJSON, QStringLiteral("standup at 9")));
    // The action asks for JSON, but a system destination needs text, so the format is changed
    // before the provider is called and not only at delivery.
    EXPECT_EQ(gemini->text.calls.last().format, OutputFormat::text);
    EXPECT_EQ(calendar->script.calls.last().text, QStringLiteral("Title: Standup"));
    EXPECT_EQ(routed.providerLabel, QStringLiteral("Calendar"));

    AIAction pdf = runAction(AIProvider::onDevice, OutputFormat::pdf);
    // Blank after trimming, so the file name has to fall back to the default title checked below.
    pdf.name = QStringLiteral("  ");
    const Routed pdfRouted = await(vm->executeRoutedAction(pdf, QStringLiteral("notes")));
    const auto *file = pdfRouted.payload.asPDFFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->previewText, QStringLiteral("On-device answer."));
    // The URL must point to a file that was really written, not just to a planned path.
    EXPECT_TRUE(QFileInfo(file->url.toLocalFile()).isFile());
    // Only the beginning is compared, which leaves the rest of the file name open.
    EXPECT_TRUE(file->url.fileName().startsWith(QStringLiteral("Quenvara Result")))
        << file->url.fileName().toStdString();
}

} // namespace
} // namespace qv::test
