#pragma once

#include "engines/cloud/CloudClient.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace qv {

enum class AnthropicServiceErrorCase {
    requestFailed,
    missingAPIKey,
    invalidResponse,
};

class AnthropicServiceError final : public cloud::ServiceError<AnthropicServiceError, AnthropicServiceErrorCase>
{
public:
    static AnthropicServiceError requestFailed(QString message) { return { Case::requestFailed, std::move(message) }; }
    static AnthropicServiceError missingAPIKey() { return { Case::missingAPIKey }; }
    static AnthropicServiceError invalidResponse() { return { Case::invalidResponse }; }

    QString errorDescription() const override;

private:
    AnthropicServiceError(Case errorCase, QString message = {})
        : ServiceError(errorCase, std::move(message))
    {
    }
};

// Client of Anthropic's Messages API. Keeps nothing between calls; calls may
// overlap. Errors: AnthropicServiceError, TransportError, RequestEncodingError,
// CancellationError.
class AnthropicService : public cloud::CloudClient
{
public:
    static constexpr const char *officialHost = "https://api.anthropic.com";
    static constexpr const char *baseURLVariable = "ANTHROPIC_BASE_URL";
    static constexpr const char *defaultModel = "claude-opus-4-1-20250805";

    // The official host, or ANTHROPIC_BASE_URL when it is set (a URL that isn't accepted makes every request fail).
    AnthropicService();
    explicit AnthropicService(cloud::CloudEndpoint endpoint);

    // Text for `prompt`; PDF texts are folded into the prompt, images travel inline.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel = {});
};

} // namespace qv
