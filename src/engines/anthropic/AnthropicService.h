#pragma once

#include "engines/cloud/CloudHttp.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qv {

class AnthropicServiceError final : public Error
{
public:
    enum class Case {
        requestFailed,
        missingAPIKey,
        invalidResponse,
    };

    static AnthropicServiceError requestFailed(QString message) { return { Case::requestFailed, std::move(message) }; }
    static AnthropicServiceError missingAPIKey() { return { Case::missingAPIKey }; }
    static AnthropicServiceError invalidResponse() { return { Case::invalidResponse }; }

    Case errorCase() const { return m_case; }
    // The text of requestFailed; empty for the other cases.
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    AnthropicServiceError(Case errorCase, QString message = {})
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
};

// Client of Anthropic's Messages API. Keeps nothing between calls; calls may
// overlap. Errors: AnthropicServiceError, TransportError, RequestEncodingError,
// CancellationError.
class AnthropicService
{
public:
    static constexpr const char *officialHost = "https://api.anthropic.com";
    static constexpr const char *baseURLVariable = "ANTHROPIC_BASE_URL";
    static constexpr const char *defaultModel = "claude-opus-4-1-20250805";

    // The official host, or ANTHROPIC_BASE_URL when it names an acceptable one.
    AnthropicService();
    explicit AnthropicService(cloud::CloudEndpoint endpoint);
    virtual ~AnthropicService();
    AnthropicService(const AnthropicService &) = delete;
    AnthropicService &operator=(const AnthropicService &) = delete;

    // Text for `prompt`; PDF texts are folded into the prompt, images travel inline.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel = {});

    const cloud::CloudEndpoint &endpoint() const { return m_endpoint; }

private:
    cloud::CloudEndpoint m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qv
