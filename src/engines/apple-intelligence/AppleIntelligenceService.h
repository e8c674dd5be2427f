#pragma once

#include "engines/apple-intelligence/AppleIntelligenceStatus.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "platform/local-model/LocalLanguageModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class AppleIntelligenceServiceError final : public Error
{
public:
    enum class Kind {
        unavailable,
        emptyResponse,
    };

    static AppleIntelligenceServiceError unavailable(QString reason);
    static AppleIntelligenceServiceError emptyResponse();

    Kind kind() const { return m_kind; }
    // The reason text of `unavailable`; empty otherwise.
    QString reason() const { return m_reason; }
    QString errorDescription() const override;

private:
    AppleIntelligenceServiceError(Kind kind, QString reason);

    Kind m_kind;
    QString m_reason;
};

// The use case for the engine settings' text: only the exact "contentTagging" selects content tagging.
LocalModelUseCase makeLanguageModel(const QString &useCase);

// Runs one prompt on the on-device model. Keeps nothing between calls.
class AppleIntelligenceService
{
public:
    // Uses the local model runtime named by the environment.
    AppleIntelligenceService();
    explicit AppleIntelligenceService(std::shared_ptr<LocalLanguageModel> model);
    virtual ~AppleIntelligenceService();

    AppleIntelligenceService(const AppleIntelligenceService &) = delete;
    AppleIntelligenceService &operator=(const AppleIntelligenceService &) = delete;

    // The default model's availability, asked now; the caller awaits the answer.
    virtual QCoro::Task<AppleIntelligenceStatusSnapshot> statusSnapshot(CancellationToken token = {});

    // The model's answer, trimmed and never empty. Throws
    // AppleIntelligenceServiceError, CancellationError, or the model's own error unchanged.
    virtual QCoro::Task<QString> generate(
        QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token);

private:
    std::shared_ptr<LocalLanguageModel> m_model;
};

} // namespace qv
