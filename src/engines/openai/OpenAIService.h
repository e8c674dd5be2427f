#pragma once

#include "engines/cloud/CloudClient.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace qv {

enum class OpenAIServiceErrorCase {
    requestFailed,
    missingAPIKey,
    invalidResponse,
    imageEncodingFailed,
};

class OpenAIServiceError final : public cloud::ServiceError<OpenAIServiceError, OpenAIServiceErrorCase>
{
public:
    static OpenAIServiceError requestFailed(QString message) { return { Case::requestFailed, std::move(message) }; }
    static OpenAIServiceError missingAPIKey() { return { Case::missingAPIKey }; }
    static OpenAIServiceError invalidResponse() { return { Case::invalidResponse }; }
    static OpenAIServiceError imageEncodingFailed() { return { Case::imageEncodingFailed }; }

    QString errorDescription() const override;

private:
    OpenAIServiceError(Case errorCase, QString message = {})
        : ServiceError(errorCase, std::move(message))
    {
    }
};

// Client of OpenAI's Responses API (text) and Images API. Keeps nothing
// between calls; calls may overlap. Errors: OpenAIServiceError, TransportError,
// JsonReadError (an image reply that is not the expected JSON),
// RequestEncodingError, CancellationError.
class OpenAIService : public cloud::CloudClient
{
public:
    static constexpr const char *officialHost = "https://api.openai.com";
    static constexpr const char *baseURLVariable = "OPENAI_BASE_URL";
    static constexpr const char *defaultModel = "gpt-5";
    static constexpr const char *defaultImageModel = "gpt-image-1";

    // The official host, or OPENAI_BASE_URL when it is set (a URL that isn't accepted makes every request fail).
    OpenAIService();
    explicit OpenAIService(cloud::CloudEndpoint endpoint);

    // One 1024x1024 PNG for `prompt`.
    virtual QCoro::Task<GenerationResult> generateImage(
        QString prompt, QString model, QString apiKey, CancellationToken cancel = {});
    // Text for `prompt`; PDF texts are folded into the prompt, images travel inline.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel = {});
};

} // namespace qv
