#include "run/AppViewModel.h"
#include "run/io/PDFExportService.h"
#include "run/io/PlatformClipboard.h"
#include "run/io/PromptTemplate.h"
#include "system-actions/SystemActionOrchestrator.h"

#include <QLocale>

namespace qv {

namespace {

// The calendar kinds, whose failures over a generated text get one more try
// with the user's own words.
bool isCalendarKind(SystemDestinationKind kind)
{
    switch (kind) {
    case SystemDestinationKind::calendarCreateEvent:
    case SystemDestinationKind::calendarListUpcomingEvents:
    case SystemDestinationKind::calendarEditEvent:
    case SystemDestinationKind::calendarDeleteEvent:
        return true;
    default:
        return false;
    }
}

bool isRetryableCalendarFailure(const CalendarActionServiceError &error)
{
    switch (error.errorCase()) {
    case CalendarActionServiceError::Case::invalidInput:
    case CalendarActionServiceError::Case::eventNotFound:
    case CalendarActionServiceError::Case::missingEventIdentifierOrTitle:
        return true;
    default:
        return false;
    }
}

// Texts that differ only in how their characters are composed count as equal.
bool canonicallyEqual(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// What a system action is given of a payload: its text, a PDF's preview, nothing for an image.
QString textHandedOver(const ResultPayload &payload)
{
    if (const auto *text = payload.asText())
        return text->text.trimmed();
    if (const auto *pdf = payload.asPDFFile())
        return pdf->previewText.trimmed();
    return {};
}

AppViewModel::RoutedExecutionResult routedFromSystemAction(SystemActionExecutionResult result)
{
    return { std::move(result.payload), std::move(result.providerLabel), std::move(result.debugInfo), false };
}

} // namespace

QCoro::Task<AppViewModel::RoutedExecutionResult> AppViewModel::deliverResult(
    ResultPayload payload, ActionDestination destination, QString input)
{
    if (const std::optional<OutputDestination> output = destination.outputDestination()) {
        const bool copied = applyOutputDestination(*output, payload);
        co_return RoutedExecutionResult { std::move(payload), std::nullopt, std::nullopt, copied };
    }

    const SystemDestinationKind kind = *destination.systemKind();
    const QString trimmedInput = input.trimmed();
    QString handedOver = textHandedOver(payload);
    if (handedOver.isEmpty())
        handedOver = trimmedInput;
    // The run this delivery belongs to (none when called on its own).
    const std::optional<QUuid> deliveringFor = m_activeExecutionID;

    try {
        co_return routedFromSystemAction(co_await m_systemActionOrchestrator->execute(kind, handedOver));
    } catch (const CalendarActionServiceError &error) {
        const bool retry = isCalendarKind(kind) && isRetryableCalendarFailure(error) && !trimmedInput.isEmpty()
            && !canonicallyEqual(trimmedInput, handedOver);
        if (!retry)
            throw;
    }
    // A run cancelled or replaced while the first try was under way must not
    // write to the calendar again.
    if (m_activeExecutionID != deliveringFor)
        throw CancellationError();
    // Once only; the first error is dropped whatever the retry gives.
    co_return routedFromSystemAction(co_await m_systemActionOrchestrator->execute(kind, trimmedInput));
}

bool AppViewModel::applyOutputDestination(OutputDestination destination, const ResultPayload &payload)
{
    switch (destination) {
    case OutputDestination::showInApp:
        return false;
    case OutputDestination::copyToClipboard: {
        const bool copied = copyPayloadToPasteboard(payload);
        setStatusNote(
            copied ? QStringLiteral("Output copied to clipboard.") : QStringLiteral("Could not copy this output."));
        return copied;
    }
    case OutputDestination::shareImmediately: {
        // The result panel's Share control opens the sheet; here the output only goes on the clipboard.
        const bool copied = copyPayloadToPasteboard(payload);
        setStatusNote(copied ? QStringLiteral("Output is ready to share.")
                             : QStringLiteral("Could not prepare this output for sharing."));
        return copied;
    }
    }
    return false;
}

bool AppViewModel::copyPayloadToPasteboard(const ResultPayload &payload)
{
    return PlatformClipboard::copyPayload(*m_clipboard, payload);
}

bool AppViewModel::isSystemActionError(const std::exception &error)
{
    return dynamic_cast<const CalendarActionServiceError *>(&error) != nullptr
        || dynamic_cast<const CommunicationComposeError *>(&error) != nullptr
        || dynamic_cast<const SystemActionOrchestratorError *>(&error) != nullptr;
}

AIAction AppViewModel::workingCopyForRun(const AIAction &action)
{
    AIAction copy = action;
    // System actions take text; the stored action keeps its format.
    if (copy.destination.isSystem() && !isTextual(copy.outputFormat))
        copy.outputFormat = OutputFormat::text;
    return copy;
}

ResultPayload AppViewModel::payloadForDestination(
    const GenerationResult &result, const AIAction &action, const QString &input)
{
    // The offline engine never writes the lines a system destination reads (title and times, To/Subject/Body):
    // its echo header would become an event's title, its templates would swallow the typed recipients.
    if (action.destination.isSystem() && result.provider == AIProvider::localFallback && result.payload.asText())
        return ResultPayload::text(input);
    return result.payload;
}

QCoro::Task<ResultPayload> AppViewModel::renderPDFPayload(ResultPayload payload, QString actionName)
{
    QString source;
    if (const auto *text = payload.asText())
        source = text->text;
    else if (const auto *pdf = payload.asPDFFile())
        source = pdf->previewText;
    else
        throw PDFExportServiceError(PDFExportServiceErrorCase::contextUnavailable);
    const QString title = actionName.trimmed().isEmpty() ? QStringLiteral("Quenvara Result") : actionName;
    const QUrl url = co_await PDFExportService::exportPDFAsync(source, title);
    co_return ResultPayload::pdfFile(url, source);
}

QCoro::Task<AppViewModel::RoutedExecutionResult> AppViewModel::executeRoutedAction(AIAction action, QString input)
{
    const QString trimmedInput = input.trimmed();
    const PreparedRunInput prepared { trimmedInput, {} };
    if (!prepared.hasContent())
        co_return RoutedExecutionResult { ResultPayload::text(QString()), std::nullopt, std::nullopt, false };

    const AIAction copy = workingCopyForRun(action);
    // Bounded like the window's runs: a silent owner leaves the text empty.
    QString clipboardText;
    if (copy.systemPrompt.contains(QStringLiteral("{Clipboard}"))) {
        const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::text);
        if (contents)
            clipboardText = contents->text.value_or(QString());
    }
    const QString prompt
        = renderPromptTemplateWithClipboardText(copy.systemPrompt, trimmedInput, clipboardText, *m_clock);
    const AIProvider provider = resolvedProvider(copy);
    const std::optional<QString> model = resolvedModel(copy, provider);

    // Borrowed so the routing's token checks see this execution as current.
    const std::optional<QUuid> previousExecutionID = m_activeExecutionID;
    const QUuid runToken = QUuid::createUuid();
    m_activeExecutionID = runToken;

    std::exception_ptr failure;
    RoutedExecutionResult routed;
    try {
        GenerationResult result;
        if (copy.outputFormat == OutputFormat::image) {
            result = co_await generateImage(copy, provider, model, prompt, runToken);
        } else {
            result = co_await generateText(copy, provider, model, prompt, prepared, runToken);
            if (copy.outputFormat == OutputFormat::pdf && result.payload.asText())
                result.payload = co_await renderPDFPayload(result.payload, action.name);
        }
        ResultPayload delivered = payloadForDestination(result, action, trimmedInput);
        routed = co_await deliverResult(std::move(delivered), action.destination, trimmedInput);
    } catch (...) {
        failure = std::current_exception();
    }
    m_activeExecutionID = previousExecutionID;
    if (failure)
        std::rethrow_exception(failure);
    co_return routed;
}

} // namespace qv
