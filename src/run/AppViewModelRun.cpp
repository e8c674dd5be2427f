/*
 * Takes an action from the request to a result on the canvas. A run gets a fresh token, stored as
 * the active execution ID, and a job that gathers the input, renders the prompt, asks a provider,
 * delivers the result and sets the engine state. Other code can change the view model while the
 * job waits, so the token is compared with the active ID after waits, and a run that has been
 * replaced stops there. Success, failure and missing input end in finishExecution, which clears
 * the token; cancellation goes to handleCancellation instead.
 */
#include "platform/clipboard/Clipboard.h"
#include "run/AppViewModel.h"
#include "run/PauseScheduler.h"
#include "run/io/AttachmentLoader.h"
#include "run/io/PlatformClipboard.h"
#include "run/io/PromptTemplate.h"
#include "storage/LocalStore.h"

#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <chrono>
#include <tuple>

namespace qv {

namespace {

constexpr auto kAutoCopyNote = "Output copied to clipboard automatically.";

// The error's own description for the product's errors, the library's text for the rest.
QString describeFailure(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->errorDescription();
    return QString::fromLocal8Bit(error.what());
}

// The text of a generated payload, as a system destination is handed it.
std::optional<QString> generatedText(const ResultPayload &payload)
{
    if (const auto *text = payload.asText())
        return text->text.trimmed();
    if (const auto *pdf = payload.asPDFFile())
        return pdf->previewText.trimmed();
    // Any other payload, such as an image, has no words to save, so a failure message then quotes
    // nothing.
    return std::nullopt;
}

} // namespace

void AppViewModel::runSelectedAction()
{
    const std::optional<AIAction> action = selectedAction();
    if (!action) {
        setStatusNote(QStringLiteral("Create or select an action first."));
        return;
    }
    run(*action, InputStrategy::smart());
}

void AppViewModel::run(const AIAction &action, InputStrategy strategy)
{
    // The old job is told to stop; its handle is replaced below.
    cancelExecutionJob();
    const QUuid runToken = QUuid::createUuid();
    // Set before the job starts, because the job compares its token with this one. The same
    // assignment makes the checks of an older job fail, even if that job wakes up later.
    m_activeExecutionID = runToken;
    // The job outlives this call, so the lambda holds copies. executeRun takes its arguments by
    // value too, which keeps them in its own frame across its waits.
    startExecutionJob(runToken, [action, strategy = std::move(strategy), runToken](AppViewModel &viewModel) {
        return viewModel.executeRun(action, strategy, runToken);
    });
}

void AppViewModel::run(const AIAction &action, const std::optional<QString> &input,
    const std::optional<QList<InputAttachment>> &attachments)
{
    // Only when both are absent is the input looked for. An empty string still counts as given: it
    // becomes an explicit input and never falls back to the canvas or the clipboard.
    if (!input && !attachments) {
        run(action, InputStrategy::smart());
        return;
    }
    run(action,
        InputStrategy::explicitInput(
            PreparedRunInput { input.value_or(QString()), attachments.value_or(QList<InputAttachment>()) }));
}

QCoro::Task<void> AppViewModel::executeRun(AIAction action, InputStrategy strategy, QUuid runToken)
{
    // prepareRunInput answers nullopt for several reasons, and these two flags tell the clipboard
    // ones apart. They are cleared first so that the reason of an earlier run can't pick this
    // run's note.
    m_clipboardInputUnanswered = false;
    m_clipboardInputTooLarge = false;
    const std::optional<PreparedRunInput> input = co_await prepareRunInput(std::move(strategy));
    if (!input || !input->hasContent()) {
        // A newer run may have started during the wait; its note, state and phase must not be
        // overwritten.
        if (m_activeExecutionID != runToken)
            co_return;
        if (m_clipboardInputTooLarge)
            setStatusNote(PlatformClipboard::tooLargeNote());
        else if (m_clipboardInputUnanswered)
            setStatusNote(QStringLiteral("Clipboard is empty."));
        else
            setStatusNote(QStringLiteral("Nothing to run yet. Type input, paste, or drop PNG/PDF/SVG."));
        // Having nothing to run is not an error: the engine goes back to ready and the user to the
        // input.
        setEngineState(EngineState::ready());
        setHomePhase(HomePhase::input);
        finishExecution(runToken);
        co_return;
    }
    if (m_activeExecutionID != runToken)
        co_return;

    // The canvas shows what runs, whatever its source.
    setQuickInput(input->userText);
    setQuickAttachments(input->attachments);
    m_holdRunStateWrites = true;
    selectAction(action);
    setHomePhase(HomePhase::processing);
    if (!m_homeHintState.hasSeenRunClipboardHint) {
        HomeHintState hints = m_homeHintState;
        hints.hasSeenRunClipboardHint = true;
        setHomeHintState(hints);
        m_runSelectionUnsaved = true;
    }
    co_await performRun(std::move(action), *input, runToken);
}

QCoro::Task<std::optional<PreparedRunInput>> AppViewModel::prepareRunInput(InputStrategy strategy)
{
    // A given input is final. If it has no content the run gets none, rather than whatever the
    // clipboard holds.
    if (const auto *given = std::get_if<InputStrategy::Explicit>(&strategy.value)) {
        if (given->input.hasContent())
            co_return given->input;
        co_return std::nullopt;
    }
    // Smart prefers the canvas. Typed text "  hi " runs as "hi", and an attachment is enough
    // without text; only blank text with no attachment goes on to the clipboard. A strategy that
    // is neither explicit nor smart goes there directly.
    if (std::holds_alternative<InputStrategy::Smart>(strategy.value)) {
        const QString trimmed = m_quickInput.trimmed();
        if (!trimmed.isEmpty() || !m_quickAttachments.isEmpty())
            co_return PreparedRunInput { trimmed, m_quickAttachments };
    }
    // The view model may be destroyed while the clipboard is read. The pointer is then null, and
    // the flags below must not be written.
    QPointer<AppViewModel> self(this);
    const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::everything);
    if (!self)
        co_return std::nullopt;
    if (!contents) {
        m_clipboardInputUnanswered = true;
        co_return std::nullopt;
    }
    if (contents->tooLarge) {
        m_clipboardInputTooLarge = true;
        co_return std::nullopt;
    }
    co_return co_await readClipboardInput(PlatformClipboard::payloadOf(*contents));
}

// Waits on the event loop for at most a second, so a clipboard owner that is slow to answer can't
// hold up a run for longer. A timeout, a cancelled read and a read without a result all come back
// as nullopt.
QCoro::Task<std::optional<ClipboardContents>> AppViewModel::readClipboard(ClipboardRead what)
{
    using Read = std::optional<ClipboardContents>;
    QFuture<Read> read = m_clipboard->readContents(what);
    // Given up on (the limit, or this task destroyed): the reader drops it.
    const auto giveUp = qScopeGuard([read]() mutable {
        if (!read.isFinished())
            read.cancel();
    });
    if (!read.isFinished()) {
        QFutureWatcher<Read> watcher;
        // The watcher reports through the event loop, so a read that ends between this line and
        // the wait is still noticed.
        watcher.setFuture(read);
        const std::chrono::milliseconds limit(1000);
        // Empty after the limit; an empty tuple when the signal came, since it carries no
        // arguments.
        const std::optional<std::tuple<>> finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, limit);
        if (!finished)
            co_return std::nullopt;
    }
    // Must come before result(), which needs a result to be there: a cancelled read can finish
    // with none.
    if (read.isCanceled() || read.resultCount() == 0)
        co_return std::nullopt;
    co_return read.result();
}

QCoro::Task<std::optional<PreparedRunInput>> AppViewModel::readClipboardInput(PlatformClipboard::Payload payload)
{
    if (!payload.hasContent())
        co_return std::nullopt;
    const AttachmentLoadResult loaded = co_await makeAttachments(payload);
    // Shown even when no input comes of it. A clipboard with only "a.txt" on it gives a notice
    // about the file type and then nullopt.
    if (!loaded.notices.isEmpty())
        setInputAttachmentNotice(loaded.notices.join(QLatin1Char('\n')));
    PreparedRunInput input { payload.text.trimmed(), loaded.attachments };
    // Checked again because the payload's content may not survive: files can fail to load, and
    // text of spaces trims to nothing.
    if (!input.hasContent())
        co_return std::nullopt;
    co_return input;
}

// The token is taken by reference, so the caller has to await this at once and keep the token in
// its own frame, as performRun does.
QCoro::Task<void> AppViewModel::pauseAfterStep(const QUuid &runToken)
{
    // A cancelled job wakes at once; the token check that follows ends it.
    const CancellationToken cancel = executionCancellation(runToken);
    co_await m_pauseScheduler->pause(stepPause, cancel);
}

// The automation option: a result the destination didn't copy goes on the clipboard, said in the note.
void AppViewModel::autoCopyResult(const RoutedExecutionResult &routed)
{
    // The order matters: the last operand does the copying, so it is reached only with the option
    // on and no copy made by the destination. If it fails, no note or toast claims a copy.
    if (!m_homeAutomationOptions.autoCopyResult || routed.copiedByDestination
        || !copyPayloadToPasteboard(routed.payload))
        return;
    const QString autoCopyNote = QString::fromLatin1(kAutoCopyNote);
    // A note already there is kept: "Saved." becomes "Saved. Output copied to clipboard
    // automatically."
    if (!m_statusNote || m_statusNote->trimmed().isEmpty())
        setStatusNote(autoCopyNote);
    else
        setStatusNote(*m_statusNote + QLatin1Char(' ') + autoCopyNote);
    showClipboardToast(QStringLiteral("Response copied"));
}

QCoro::Task<void> AppViewModel::performRun(AIAction action, PreparedRunInput input, QUuid runToken)
{
    if (m_activeExecutionID != runToken)
        co_return;
    setStatusNote(std::nullopt);
    setRefinePrompt(QString());
    setLatestRunDebugInfo(std::nullopt);
    m_activeAction = action;
    m_lastPreparedInput = input;
    setEngineState(EngineState::processing(QStringLiteral("Preparing payload")));
    setHomePhase(HomePhase::processing);
    co_await pauseAfterStep(runToken);

    std::exception_ptr failure;
    // Declared outside the try so that the text is still there for handleRunFailure after delivery
    // throws.
    std::optional<QString> generated;
    try {
        // Inside the try, so that a run ended by this check goes through handleRunFailure like
        // other failures.
        ensureCurrentExecution(runToken);
        const AIAction copy = workingCopyForRun(action);
        // The text only matters where the template asks for it; an owner that
        // doesn't answer leaves it empty rather than stall the window.
        QString clipboardText;
        if (copy.systemPrompt.contains(QStringLiteral("{Clipboard}"))) {
            const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::text);
            ensureCurrentExecution(runToken);
            if (contents)
                clipboardText = contents->text.value_or(QString());
        }
        const QString prompt
            = renderPromptTemplateWithClipboardText(copy.systemPrompt, input.userText, clipboardText, *m_clock);
        setEngineState(EngineState::processing(QStringLiteral("Selecting provider")));
        co_await pauseAfterStep(runToken);

        ensureCurrentExecution(runToken);
        const AIProvider provider = resolvedProvider(copy);
        const std::optional<QString> model = resolvedModel(copy, provider);
        setActiveProviderLabel(title(provider));
        GenerationResult result;
        if (copy.outputFormat == OutputFormat::image) {
            // The input is not passed on here: an image request is given the prompt, not the
            // attachments.
            result = co_await generateImage(copy, provider, model, prompt, runToken);
        } else {
            result = co_await generateText(copy, provider, model, prompt, input, runToken);
            // A PDF starts as generated text and is rendered afterwards, so the provider's work is
            // already done if rendering fails.
            if (copy.outputFormat == OutputFormat::pdf)
                result.payload = co_await renderPDFPayload(result.payload, action.name);
        }

        ensureCurrentExecution(runToken);
        setSuggestedConnectionProvider(std::nullopt);
        // Recorded before the delivery, so the usage counts even if the destination fails or the
        // run is cancelled there.
        recordUsage(result);
        // Lands before the delivery, which may wait on the user.
        writeRunState();

        if (const std::optional<SystemDestinationKind> kind = action.destination.systemKind()) {
            setEngineState(EngineState::processing(QStringLiteral("Routing to ") + serviceName(*kind)));
            co_await pauseAfterStep(runToken);
            ensureCurrentExecution(runToken);
        }
        ResultPayload delivered = payloadForDestination(result, action, input.userText);
        // Paid for already: a destination that fails must not lose it. The
        // offline engine hands over the user's own lines, which nothing loses.
        if (action.destination.isSystem() && result.provider != AIProvider::localFallback)
            generated = generatedText(delivered);
        // The payload is moved away here, which is why the text to save is taken above.
        const RoutedExecutionResult routed
            = co_await deliverResult(std::move(delivered), action.destination, input.userText);

        // A run replaced during delivery may already have reached its destination; this only keeps
        // its result off the canvas.
        ensureCurrentExecution(runToken);
        // The engine that really answered, after any fallback.
        setActiveProviderLabel(routed.providerLabel.value_or(title(result.provider)));
        setLatestRunDebugInfo(routed.debugInfo ? routed.debugInfo : result.debugInfo);
        autoCopyResult(routed);
        // Uses the label set above, so it has to follow that line to name the engine that
        // answered.
        setEngineState(EngineState::result(routed.payload, m_activeProviderLabel));
        setHomePhase(HomePhase::output);
        finishExecution(runToken);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    handleRunFailure(action, runToken, failure, generated);
}

// The error is rethrown twice. The first pass picks out cancellation before the token is compared,
// so handleCancellation hears of it even from a replaced run; the second turns the remaining
// errors into messages.
void AppViewModel::handleRunFailure(
    const AIAction &action, const QUuid &runToken, std::exception_ptr failure, const std::optional<QString> &generated)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        handleCancellation(runToken);
        return;
    } catch (...) {
    }
    // A stale run's late error changes nothing.
    if (m_activeExecutionID != runToken)
        return;

    try {
        std::rethrow_exception(failure);
    } catch (const ProviderConnectionRequiredError &error) {
        const QString providerTitle = title(error.provider());
        setSuggestedConnectionProvider(error.provider());
        setEngineState(EngineState::error(
            providerTitle + QStringLiteral(" is not connected."), QStringLiteral("Add your API key to continue.")));
        setStatusNote(QStringLiteral("Connect ") + providerTitle + QStringLiteral(" to run this action."));
    } catch (const std::exception &error) {
        const std::optional<SystemDestinationKind> kind = action.destination.systemKind();
        // Both parts are needed: an action with a system destination can also fail at the
        // provider, and that is reported as a failed request.
        if (kind && isSystemActionError(error)) {
            QString details = describeFailure(error);
            // With "Hello" generated, the details end in "Generated text:" and "Hello" below it,
            // so the user can still copy it.
            if (generated && !generated->isEmpty())
                details += QStringLiteral("\n\nGenerated text:\n") + *generated;
            setEngineState(EngineState::error(
                QStringLiteral("Destination failed: ") + displayName(*kind) + QLatin1Char('.'), details));
        } else {
            // Named after the stored action, not the run's working copy.
            const AIProvider provider = resolvedProvider(action);
            if (action.outputFormat == OutputFormat::image && provider == AIProvider::onDevice
                && !m_providerConnections.openAI.isConnected)
                setSuggestedConnectionProvider(AIProvider::openAI);
            setEngineState(
                EngineState::error(QStringLiteral("Request failed for provider ") + title(provider) + QLatin1Char('.'),
                    describeFailure(error)));
        }
    } catch (...) {
        // What was thrown is no std::exception and has no text to show, so the message names just
        // the provider.
        const AIProvider provider = resolvedProvider(action);
        setEngineState(
            EngineState::error(QStringLiteral("Request failed for provider ") + title(provider) + QLatin1Char('.')));
    }
    setHomePhase(HomePhase::output);
    finishExecution(runToken);
}

void AppViewModel::finishExecution(const QUuid &runToken)
{
    // Without this check a replaced run that ends late would drop the handle and the token of the
    // run that took over.
    if (m_activeExecutionID != runToken)
        return;
    writeRunState();
    // The ending job itself: forgotten, not cancelled.
    m_executionTask.reset();
    m_activeExecutionID.reset();
}

} // namespace qv
