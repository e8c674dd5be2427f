#pragma once

// The on-device engine: text runs on a local model, its status for the settings
// screens, and the image service. Its other half, the client of the local model
// runtime (an Ollama-compatible server on the loopback address), lives in
// src/platform/local-model/.

#include "engines/on-device/OnDeviceModelStatus.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "platform/local-model/LocalLanguageModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class OnDeviceModelServiceError final : public Error
{
public:
    enum class Kind {
        unavailable,
        emptyResponse,
    };

    static OnDeviceModelServiceError unavailable(QString reason);
    static OnDeviceModelServiceError emptyResponse();

    Kind kind() const { return m_kind; }
    // The reason text of `unavailable`; empty otherwise.
    QString reason() const { return m_reason; }
    QString errorDescription() const override;

private:
    OnDeviceModelServiceError(Kind kind, QString reason);

    Kind m_kind;
    QString m_reason;
};

// The use case for the engine settings' text: only the exact "contentTagging" selects content tagging.
LocalModelUseCase makeLanguageModel(const QString &useCase);

// Runs one prompt on the on-device model. Keeps nothing between calls.
class OnDeviceModelService
{
public:
    // Uses the local model runtime named by the environment.
    OnDeviceModelService();
    explicit OnDeviceModelService(std::shared_ptr<LocalLanguageModel> model);
    virtual ~OnDeviceModelService();

    OnDeviceModelService(const OnDeviceModelService &) = delete;
    OnDeviceModelService &operator=(const OnDeviceModelService &) = delete;

    // The default model's availability, asked now; the caller awaits the answer.
    virtual QCoro::Task<OnDeviceModelStatusSnapshot> statusSnapshot(CancellationToken token = {});

    // The model's answer, trimmed and never empty. Throws
    // OnDeviceModelServiceError, CancellationError, or the model's own error unchanged.
    virtual QCoro::Task<QString> generate(
        QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token);

private:
    std::shared_ptr<LocalLanguageModel> m_model;
};

} // namespace qv
