/*
 * Runs a prompt on a shared local model and reports that model's availability. A generation first
 * asks whether the model for its use case is available, and only then sends the prompt. An
 * unavailable model and a blank answer become this service's own errors, while exceptions of the
 * model pass through to the awaiting caller.
 */
#include "engines/on-device/OnDeviceModelService.h"

#include "model/PlatformWording.h"
#include "platform/local-model/OllamaLanguageModel.h"

namespace qv {

OnDeviceModelServiceError::OnDeviceModelServiceError(Kind kind, QString reason)
    : m_kind(kind)
    , m_reason(std::move(reason))
{
}

OnDeviceModelServiceError OnDeviceModelServiceError::unavailable(QString reason)
{
    return OnDeviceModelServiceError(Kind::unavailable, std::move(reason));
}

OnDeviceModelServiceError OnDeviceModelServiceError::emptyResponse()
{
    return OnDeviceModelServiceError(Kind::emptyResponse, {});
}

QString OnDeviceModelServiceError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unavailable:
        return wording::onDeviceUnavailableError(m_reason);
    case Kind::emptyResponse:
        return wording::onDeviceEmptyResponseError();
    }
    // Reached only if m_kind holds no named value; without a default label, compilers can warn
    // when a new Kind lacks a case.
    return {};
}

LocalModelUseCase makeLanguageModel(const QString &useCase)
{
    // The match is case-sensitive: "contenttagging" or an unknown name gives general, not an
    // error.
    return useCase == QLatin1String("contentTagging") ? LocalModelUseCase::contentTagging : LocalModelUseCase::general;
}

OnDeviceModelService::OnDeviceModelService()
    : OnDeviceModelService(std::make_shared<OllamaLanguageModel>())
{
}

OnDeviceModelService::OnDeviceModelService(std::shared_ptr<LocalLanguageModel> model)
    : m_model(std::move(model))
{
}

OnDeviceModelService::~OnDeviceModelService() = default;

QCoro::Task<OnDeviceModelStatusSnapshot> OnDeviceModelService::statusSnapshot(CancellationToken token)
{
    // This local copy keeps the model alive across the suspension even if the service is destroyed
    // meanwhile.
    const auto model = m_model;
    // The snapshot always describes the default (general) model.
    const LocalModelAvailability availability = co_await model->availability(LocalModelUseCase::general, token);
    co_return makeStatusSnapshot(availability);
}

QCoro::Task<QString> OnDeviceModelService::generate(
    QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token)
{
    // Keep the model alive for the whole call, whatever happens to the service.
    const auto model = m_model;
    // Awaited, never waited for: the window keeps answering while the runtime
    // is slow to say whether it is there, and a cancel ends the wait with nothing sent.
    const LocalModelUseCase modelUseCase = makeLanguageModel(useCase);
    const LocalModelAvailability availability = co_await model->availability(modelUseCase, token);
    // The reason is dereferenced without a check, so it relies on every unavailable result
    // carrying one.
    if (!availability.isAvailable())
        throw OnDeviceModelServiceError::unavailable(unavailableReasonText(*availability.unavailableReason));

    std::optional<QString> sessionInstructions;
    if (instructions) {
        const QString trimmed = instructions->trimmed();
        // Blank instructions count as none: "  " leaves sessionInstructions unset, and the model
        // gets no empty instruction text.
        if (!trimmed.isEmpty())
            sessionInstructions = trimmed;
    }

    const QString content
        = co_await model->respond(std::move(sessionInstructions), std::move(prompt), LocalGenerationOptions {}, token);
    const QString answer = content.trimmed();
    // The test runs on the trimmed text, so an answer of only spaces or newlines also throws.
    if (answer.isEmpty())
        throw OnDeviceModelServiceError::emptyResponse();
    co_return answer;
}

} // namespace qv
