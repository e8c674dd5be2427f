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

class OpenAIServiceError final : public Error
{
public:
    enum class Case {
        requestFailed,
        missingAPIKey,
        invalidResponse,
        imageEncodingFailed,
    };

    static OpenAIServiceError requestFailed(QString message) { return { Case::requestFailed, std::move(message) }; }
    static OpenAIServiceError missingAPIKey() { return { Case::missingAPIKey }; }
    static OpenAIServiceError invalidResponse() { return { Case::invalidResponse }; }
    static OpenAIServiceError imageEncodingFailed() { return { Case::imageEncodingFailed }; }

    Case errorCase() const { return m_case; }
    // The text of requestFailed; empty for the other cases.
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    OpenAIServiceError(Case errorCase, QString message = {})
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
};

// Client of OpenAI's Responses API (text) and Images API. Keeps nothing
// between calls; calls may overlap. Errors: OpenAIServiceError, TransportError,
// JsonReadError (an image reply that is not the expected JSON),
// RequestEncodingError, CancellationError.
class OpenAIService
{
public:
    static constexpr const char *officialHost = "https://api.openai.com";
    static constexpr const char *baseURLVariable = "OPENAI_BASE_URL";
    static constexpr const char *defaultModel = "gpt-5";
    static constexpr const char *defaultImageModel = "gpt-image-1";

    // The official host, or OPENAI_BASE_URL when it names an acceptable one.
    OpenAIService();
    explicit OpenAIService(cloud::CloudEndpoint endpoint);
    virtual ~OpenAIService();
    OpenAIService(const OpenAIService &) = delete;
    OpenAIService &operator=(const OpenAIService &) = delete;

    // One 1024x1024 PNG for `prompt`.
    virtual QCoro::Task<GenerationResult> generateImage(
        QString prompt, QString model, QString apiKey, CancellationToken cancel = {});
    // Text for `prompt`; PDF texts are folded into the prompt, images travel inline.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel = {});

    const cloud::CloudEndpoint &endpoint() const { return m_endpoint; }

private:
    cloud::CloudEndpoint m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qv
