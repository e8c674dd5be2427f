/*
 * Turns a rendered prompt into a generation result: it settles which provider and model an action
 * uses, fetches the key, calls the service and falls back when the on-device model cannot answer.
 * generateText and generateImage carry a run's token through these steps and check it after the
 * key lookup and around the fallback, so that a cancelled or replaced run does not go on. A failed
 * on-device text run tries OpenAI if there is a key and otherwise the local engine; a failed image
 * run has no local engine to turn to and throws. Local and on-device answers are wrapped here,
 * with a debug record, in the type the cloud services also return.
 */
#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/local-preview/LocalPreviewEngine.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "model/PlatformWording.h"
#include "platform/BackgroundWork.h"
#include "platform/clock/Clock.h"
#include "run/AppViewModel.h"
#include "storage/CredentialStore.h"

#include <QStringList>
#include <exception>

namespace qv {

namespace {

// Output-token ceiling of OpenAI and Anthropic text runs.
constexpr qint64 kMaxOutputTokens = 2048;

// Labels for the result and its debug rows; they are not sent to a service as a model name.
constexpr auto kLocalModelID = "local-fallback";
constexpr auto kOnDeviceImageModelID = "on-device-image";

// The time is converted to UTC first, so the text ends in Z and does not depend on the machine's
// time zone.
QString timestampText(const Clock &clock) { return clock.now().toUTC().toString(Qt::ISODate); }

QString attachmentKindLabel(InputAttachmentKind kind)
{
    switch (kind) {
    case InputAttachmentKind::image:
        return QStringLiteral("Image");
    case InputAttachmentKind::pdf:
        return QStringLiteral("PDF");
    case InputAttachmentKind::svg:
        return QStringLiteral("SVG");
    }
    // Reached only by a value outside the enumeration; it keeps each path returning a text.
    return QStringLiteral("Image");
}

// generateText asks for the three cloud providers and the local engine; the on-device model has
// its own wording, so it would wrongly get the local text here.
QString stepText(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return QStringLiteral("Generating with OpenAI");
    case AIProvider::gemini:
        return QStringLiteral("Generating with Gemini");
    case AIProvider::anthropic:
        return QStringLiteral("Generating with Anthropic");
    default:
        return QStringLiteral("Generating with local preview engine");
    }
}

// The key of a lookup; throws when there is none usable.
QString requiredKey(AIProvider provider, const APIKeyLookup &lookup)
{
    // A key of blanks counts as missing. The trim is for this test only: the key is returned as it
    // was stored.
    const std::optional<QString> &key = lookup.key;
    if (!key || key->trimmed().isEmpty()) {
        // Stored but unreadable is not "not connected": the keyring says why.
        if (lookup.failure)
            throw *lookup.failure;
        // Carries the provider so that the message can name it.
        throw AppViewModel::ProviderConnectionRequiredError(provider);
    }
    return *key;
}

} // namespace

QString AppViewModel::ProviderConnectionRequiredError::errorDescription() const
{
    return title(m_provider) + QStringLiteral(" is not connected yet.");
}

QString AppViewModel::UnsupportedOutputProviderError::errorDescription() const
{
    return title(m_provider) + QStringLiteral(" does not support ") + title(m_outputFormat)
        + QStringLiteral(" output.");
}

// The action's own choice comes first, then the global default, then the on-device model, so the
// answer is a concrete provider and not useDefault.
AIProvider AppViewModel::resolvedProvider(const AIAction &action) const
{
    if (action.provider != AIProvider::useDefault)
        return action.provider;
    if (m_providerSettings.defaultProvider != AIProvider::useDefault)
        return m_providerSettings.defaultProvider;
    return AIProvider::onDevice;
}

// A blank override falls through to the provider's default model. An action on useDefault that
// still holds an override also gets the default model. Without an override, a provider that is not
// a cloud one has no model.
std::optional<QString> AppViewModel::resolvedModel(const AIAction &action, AIProvider provider) const
{
    // An override only counts on an action that names its own engine.
    if (action.provider != AIProvider::useDefault && action.modelOverrideID) {
        const QString trimmed = action.modelOverrideID->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (isCloudProvider(provider))
        return defaultModel(provider);
    return std::nullopt;
}

// Looks the key up directly and so may hold up the calling thread; runKey is the form that waits
// without blocking.
QString AppViewModel::requireAPIKey(AIProvider provider) const
{
    return requiredKey(provider, m_credentialStore->lookupAPIKey(provider));
}

QString AppViewModel::composePromptWithAttachments(const QString &prompt, const QList<InputAttachment> &attachments)
{
    QStringList blocks;
    int imageCount = 0;
    for (const InputAttachment &attachment : attachments) {
        if (attachment.extractedText && !attachment.extractedText->trimmed().isEmpty()) {
            blocks.append(QLatin1Char('[') + attachmentKindLabel(attachment.kind) + QLatin1Char(' ')
                + attachment.filename + QStringLiteral("]\n") + attachment.extractedText->trimmed());
        }
        // Whatever is not a PDF counts as an image, so an SVG with extracted text appears both as
        // a block and in the count. A PDF without text appears in neither.
        if (attachment.kind != InputAttachmentKind::pdf)
            ++imageCount;
    }
    QString composed = prompt;
    if (!blocks.isEmpty())
        composed += QStringLiteral("\n\nAttached documents:\n") + blocks.join(QStringLiteral("\n\n"));
    if (imageCount > 0)
        composed += QStringLiteral("\n\nAttached images: ") + QString::number(imageCount) + QLatin1Char('.');
    return composed;
}

namespace {

// A free function that is given the clock, so that makeLocalResult can run it on another thread
// without touching the view model. The debug record shows the rendered prompt, although the engine
// answers from the user's input.
GenerationResult localResult(
    const AIAction &action, const QString &prompt, const PreparedRunInput &input, const Clock &clock)
{
    // The engine reads the user's own input: the rendered template would make
    // it summarise (or parse) the instructions instead of the input.
    const QString text = LocalPreviewEngine::respond(
        action, AppViewModel::composePromptWithAttachments(input.userText, input.attachments));
    GenerationResult result;
    result.payload = ResultPayload::text(text);
    result.provider = AIProvider::localFallback;
    result.modelID = QString::fromLatin1(kLocalModelID);
    result.debugInfo = GenerationDebugInfo {
        QStringLiteral("Prompt:\n") + prompt,
        text,
        {
            { QStringLiteral("Provider"), QStringLiteral("Local Preview Engine") },
            { QStringLiteral("Endpoint"), QStringLiteral("local-fallback://text") },
            { QStringLiteral("Input attachments"), QString::number(input.attachments.size()) },
            { QStringLiteral("Timestamp"), timestampText(clock) },
            { QStringLiteral("Model"), QString::fromLatin1(kLocalModelID) },
        },
    };
    return result;
}

} // namespace

QCoro::Task<GenerationResult> AppViewModel::makeLocalResult(
    AIAction action, QString prompt, PreparedRunInput input) const
{
    // A pasted text of megabytes is copied several times over (the echo, the
    // debug record's prompt and response): tens of milliseconds of the window's time.
    constexpr qsizetype kAnsweredInBackground = 1 << 20;
    // The limit is 1,048,576 UTF-16 units for input and prompt together, about 2 MB: 600,000 plus
    // 400,000 is answered at once, 600,000 plus 500,000 in the background. Attachment text is not
    // counted.
    if (input.userText.size() + prompt.size() < kAnsweredInBackground)
        co_return localResult(action, prompt, input, *m_clock);
    // A named local: GCC 12 destroys a temporary in a co_await operand twice.
    auto work = [action, prompt, input, clock = m_clock] { return localResult(action, prompt, input, *clock); };
    // The job holds copies of the action, prompt and input and its own hold on the clock, and does
    // not capture this.
    co_return co_await runInBackground(std::move(work));
}

// The prompt recorded is the one without the attachment text that generateText adds for the model.
GenerationResult AppViewModel::makeOnDeviceTextResult(
    const QString &text, const QString &prompt, const PreparedRunInput &input) const
{
    const QString useCase = m_providerSettings.onDeviceUseCase;
    GenerationResult result;
    result.payload = ResultPayload::text(text);
    result.provider = AIProvider::onDevice;
    result.modelID = useCase;
    GenerationDebugInfo debug {
        QStringLiteral("Prompt:\n") + prompt,
        text,
        {
            { QStringLiteral("Provider"), title(AIProvider::onDevice) },
            { QStringLiteral("Endpoint"), QStringLiteral("on-device://generate") },
            { QStringLiteral("Input attachments"), QString::number(input.attachments.size()) },
            { QStringLiteral("Timestamp"), timestampText(*m_clock) },
        },
    };
    // A blank use case still goes into modelID, but gets no empty row in the debug record.
    if (!useCase.trimmed().isEmpty())
        debug.infoRows.append({ QStringLiteral("Model"), useCase });
    result.debugInfo = std::move(debug);
    return result;
}

// The debug record gives the size of the image in place of its bytes. There is no attachments row
// because image runs are not handed any.
GenerationResult AppViewModel::makeOnDeviceImageResult(const QByteArray &png, const QString &prompt) const
{
    GenerationResult result;
    result.payload = ResultPayload::imagePNG(png);
    result.provider = AIProvider::onDevice;
    result.modelID = QString::fromLatin1(kOnDeviceImageModelID);
    result.debugInfo = GenerationDebugInfo {
        QStringLiteral("Prompt:\n") + prompt,
        QStringLiteral("[Binary PNG image received: ") + QString::number(png.size()) + QStringLiteral(" bytes]"),
        {
            { QStringLiteral("Provider"), title(AIProvider::onDevice) },
            { QStringLiteral("Model"), QString::fromLatin1(kOnDeviceImageModelID) },
            { QStringLiteral("Endpoint"), QStringLiteral("on-device-image://generate") },
            { QStringLiteral("Timestamp"), timestampText(*m_clock) },
        },
    };
    return result;
}

// With required set, the task gives a key or throws, so callers may dereference the answer.
// Without it, a missing key and a keyring that could not be read both give no value, and the
// caller picks another way.
QCoro::Task<std::optional<QString>> AppViewModel::runKey(AIProvider provider, QUuid runToken, bool required)
{
    // The keyring can take its time (a busy bus, an unlock prompt): the window
    // keeps painting and a run cancelled meanwhile ignores the answer.
    const std::shared_ptr<CredentialStore> store = m_credentialStore;
    // The task gets a name before it is awaited, for the same compiler reason as the background
    // job in makeLocalResult.
    QCoro::Task<APIKeyLookup> lookup = store->lookupAPIKeyAsync(provider);
    const APIKeyLookup found = co_await std::move(lookup);
    // Comes before the key is judged, so a run cancelled during an unlock prompt does not end with
    // a "not connected" error.
    ensureCurrentExecution(runToken);
    if (required)
        co_return requiredKey(provider, found);
    if (!found.key || found.key->trimmed().isEmpty())
        co_return std::nullopt;
    co_return found.key;
}

// The arguments are taken by value because the coroutine suspends, and references to a caller's
// temporaries could dangle by the time it resumes.
QCoro::Task<GenerationResult> AppViewModel::generateText(AIAction action, AIProvider provider,
    std::optional<QString> model, QString prompt, PreparedRunInput input, QUuid runToken)
{
    const CancellationToken cancel = executionCancellation(runToken);
    switch (provider) {
    case AIProvider::onDevice: {
        // With the model switched off, the local engine answers straight away; OpenAI is tried
        // only after the model was asked and failed.
        if (!m_providerSettings.enableOnDevice) {
            setStatusNote(wording::onDeviceDisabledNote());
            co_return co_await makeLocalResult(action, prompt, input);
        }
        setEngineState(EngineState::processing(wording::generatingOnDevice()));
        // Only the on-device model gets the attachments as text. The OpenAI fallback below is
        // given the plain prompt and the attachments themselves.
        const QString composed = composePromptWithAttachments(prompt, input.attachments);
        const QString useCase = m_providerSettings.onDeviceUseCase;
        const std::optional<QString> instructions = action.systemPrompt;
        // C++ does not allow co_await inside a catch block, so the handlers only note the failure
        // and the fallback runs after them.
        bool failed = false;
        QString text;
        // Why the on-device model could not answer, for the fallback's note.
        QString reason;
        try {
            text = co_await m_onDeviceModelService->generate(composed, instructions, useCase, cancel);
        } catch (const OnDeviceModelServiceError &error) {
            failed = true;
            // An unavailable model brings its own reason; other kinds of error have only their
            // description. An exception of an unknown type leaves the reason empty.
            reason = error.kind() == OnDeviceModelServiceError::Kind::unavailable ? error.reason()
                                                                                  : error.errorDescription();
        } catch (const Error &error) {
            failed = true;
            reason = error.errorDescription();
        } catch (...) {
            // Whatever the on-device model's reason, the run falls back.
            failed = true;
        }
        if (!failed)
            co_return makeOnDeviceTextResult(text, prompt, input);

        // The catch-all above also swallows a cancellation, so this check is what keeps a
        // cancelled run from starting the fallback.
        ensureCurrentExecution(runToken);
        // Not required: having no OpenAI key is no error here, it only sends the run to the local
        // engine.
        const std::optional<QString> key = co_await runKey(AIProvider::openAI, runToken, false);
        if (!key) {
            setStatusNote(wording::onDeviceFallbackNote(QStringLiteral("Local preview engine"), reason));
            co_return co_await makeLocalResult(action, prompt, input);
        }
        setEngineState(EngineState::processing(wording::onDeviceTryingOpenAI()));
        // The model passed in was resolved for the on-device provider, so OpenAI's own default is
        // used instead.
        const QString fallbackModel = defaultModel(AIProvider::openAI);
        GenerationResult result = co_await m_openAIService->generate(
            prompt, fallbackModel, *key, input.attachments, kMaxOutputTokens, cancel);
        // A run cancelled meanwhile keeps its "Canceled." note.
        ensureCurrentExecution(runToken);
        setStatusNote(wording::onDeviceFallbackNote(QStringLiteral("OpenAI"), reason));
        co_return result;
    }
    case AIProvider::openAI:
    case AIProvider::gemini:
    case AIProvider::anthropic: {
        // Required, so a missing key throws inside runKey and the dereference below has a value.
        const std::optional<QString> stored = co_await runKey(provider, runToken, true);
        const QString key = *stored;
        // Set after the key has arrived, so the window does not claim to be generating while the
        // keyring is still waiting.
        setEngineState(EngineState::processing(stepText(provider)));
        // resolvedModel gives cloud providers a model; the default covers a call made without one.
        const QString chosenModel = model ? *model : defaultModel(provider);
        if (provider == AIProvider::openAI)
            co_return co_await m_openAIService->generate(
                prompt, chosenModel, key, input.attachments, kMaxOutputTokens, cancel);
        // Gemini is told the output format where the other two are given a token limit.
        if (provider == AIProvider::gemini)
            co_return co_await m_geminiService->generate(
                prompt, chosenModel, key, input.attachments, action.outputFormat, cancel);
        co_return co_await m_anthropicService->generate(
            prompt, chosenModel, key, input.attachments, kMaxOutputTokens, cancel);
    }
    case AIProvider::localFallback:
    case AIProvider::useDefault:
        break;
    }
    // Also reached with useDefault, which is treated as the local engine here.
    setEngineState(EngineState::processing(stepText(AIProvider::localFallback)));
    co_return co_await makeLocalResult(action, prompt, input);
}

// Follows the on-device and OpenAI paths of generateText, but nothing local can draw an image, so
// where a text run would use the local engine this one throws.
QCoro::Task<GenerationResult> AppViewModel::generateImage(
    AIAction action, AIProvider provider, std::optional<QString> model, QString prompt, QUuid runToken)
{
    const CancellationToken cancel = executionCancellation(runToken);
    switch (provider) {
    case AIProvider::gemini:
    case AIProvider::anthropic:
    case AIProvider::localFallback:
        // Thrown before a key is looked up, so an unsupported provider does not bring up an unlock
        // prompt.
        throw UnsupportedOutputProviderError(provider, action.outputFormat);
    case AIProvider::useDefault:
        // Reported under the local engine's name, since that is how text runs treat useDefault.
        throw UnsupportedOutputProviderError(AIProvider::localFallback, action.outputFormat);
    case AIProvider::onDevice: {
        if (!m_providerSettings.enableOnDevice)
            throw OnDeviceImageServiceError(wording::onDeviceDisabledImageError());
        setEngineState(EngineState::processing(wording::generatingImageOnDevice()));
        bool failed = false;
        QByteArray png;
        try {
            png = co_await m_onDeviceImageService->generateImage(prompt, cancel);
        } catch (...) {
            // The reason is not kept: unlike the text fallback, the note for images does not give
            // one.
            failed = true;
        }
        if (!failed)
            co_return makeOnDeviceImageResult(png, prompt);

        ensureCurrentExecution(runToken);
        const std::optional<QString> key = co_await runKey(AIProvider::openAI, runToken, false);
        // The key was the last way left to get an image, so the run ends with an error that speaks
        // of the on-device model, which is what the user chose.
        if (!key)
            throw OnDeviceImageServiceError(wording::onDeviceImageUnavailableError());
        setEngineState(EngineState::processing(wording::onDeviceImageTryingOpenAI()));
        const QString fallbackModel = defaultModel(AIProvider::openAI);
        GenerationResult result = co_await m_openAIService->generateImage(prompt, fallbackModel, *key, cancel);
        // Must come before the note below, which would otherwise replace the one a cancelled run
        // has left.
        ensureCurrentExecution(runToken);
        setStatusNote(wording::onDeviceImageFallbackNote(QStringLiteral("OpenAI")));
        co_return result;
    }
    case AIProvider::openAI:
        break;
    }
    // OpenAI chosen directly, not as a fallback: here a missing key is an error that names the
    // provider.
    const std::optional<QString> stored = co_await runKey(AIProvider::openAI, runToken, true);
    const QString key = *stored;
    setEngineState(EngineState::processing(QStringLiteral("Generating image with OpenAI")));
    // Arguments of an awaited call are kept in named locals: GCC 12 mishandles
    // temporaries made inside a co_await expression.
    const QString chosenModel = model ? *model : defaultModel(AIProvider::openAI);
    co_return co_await m_openAIService->generateImage(prompt, chosenModel, key, cancel);
}

} // namespace qv
