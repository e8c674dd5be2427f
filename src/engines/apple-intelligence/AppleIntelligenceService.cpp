/*
 * Wraps a local model as a single call from prompt to answer. generate asks for the availability
 * of the chosen use case, waits for the response and rejects a blank one; statusSnapshot reads
 * availability for display only. The model pointer is the only state. Errors carry a kind, and
 * their wording is picked when the description is asked for.
 */
#include "engines/apple-intelligence/AppleIntelligenceService.h"

#include "model/PlatformWording.h"
#include "platform/local-model/OllamaLanguageModel.h"

namespace qv {

AppleIntelligenceServiceError::AppleIntelligenceServiceError(Kind kind, QString reason)
    : m_kind(kind)
    , m_reason(std::move(reason))
{
}

AppleIntelligenceServiceError AppleIntelligenceServiceError::unavailable(QString reason)
{
    return AppleIntelligenceServiceError(Kind::unavailable, std::move(reason));
}

AppleIntelligenceServiceError AppleIntelligenceServiceError::emptyResponse()
{
    return AppleIntelligenceServiceError(Kind::emptyResponse, {});
}

QString AppleIntelligenceServiceError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unavailable:
        return wording::onDeviceUnavailableError(m_reason);
    case Kind::emptyResponse:
        return wording::onDeviceEmptyResponseError();
    }
    return {};
}

LocalModelUseCase makeLanguageModel(const QString &useCase)
{
    // The match is case-sensitive: "contenttagging" or an empty text gives general, not an error.
    return useCase == QLatin1String("contentTagging") ? LocalModelUseCase::contentTagging : LocalModelUseCase::general;
}

AppleIntelligenceService::AppleIntelligenceService()
    : AppleIntelligenceService(std::make_shared<OllamaLanguageModel>())
{
}

AppleIntelligenceService::AppleIntelligenceService(std::shared_ptr<LocalLanguageModel> model)
    : m_model(std::move(model))
{
}

AppleIntelligenceService::~AppleIntelligenceService() = default;

AppleIntelligenceStatusSnapshot AppleIntelligenceService::statusSnapshot()
{
    // The snapshot always describes the default (general) model.
    return makeStatusSnapshot(m_model->availability(LocalModelUseCase::general));
}

QCoro::Task<QString> AppleIntelligenceService::generate(
    QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token)
{
    // Keep the model alive for the whole call, whatever happens to the service.
    const auto model = m_model;
    // Asked for this call's use case, which can differ from the general one behind the status
    // snapshot.
    const auto availability = model->availability(makeLanguageModel(useCase));
    // Relies on unavailableReason being set whenever isAvailable is false.
    if (!availability.isAvailable())
        throw AppleIntelligenceServiceError::unavailable(unavailableReasonText(*availability.unavailableReason));

    std::optional<QString> sessionInstructions;
    if (instructions) {
        // Blank instructions count as none: a text of spaces leaves sessionInstructions without a
        // value, so the model is not handed an empty text.
        const QString trimmed = instructions->trimmed();
        if (!trimmed.isEmpty())
            sessionInstructions = trimmed;
    }

    const QString content
        = co_await model->respond(std::move(sessionInstructions), std::move(prompt), LocalGenerationOptions {}, token);
    const QString answer = content.trimmed();
    // A reply of only spaces or line breaks is an error too, which is why callers can count on a
    // non-empty answer.
    if (answer.isEmpty())
        throw AppleIntelligenceServiceError::emptyResponse();
    co_return answer;
}

} // namespace qv
