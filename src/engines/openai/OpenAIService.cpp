/*
 * Runs text and image requests against OpenAI as coroutines. Both calls follow the same path:
 * normalize the key, settle the request, then hand exchange one callback that encodes the body and
 * another that turns the reply into a result. The bodies and the reading of replies come from the
 * openai namespace, while exchange is shared with the base client.
 */
#include "engines/openai/OpenAIService.h"

#include "engines/openai/OpenAIReplies.h"

namespace qv {

using namespace cloud;

QString OpenAIServiceError::errorDescription() const
{
    switch (m_case) {
    case Case::requestFailed:
        return m_message;
    case Case::missingAPIKey:
        return QStringLiteral("Missing OpenAI API key.");
    case Case::invalidResponse:
        return QStringLiteral("OpenAI returned an invalid response.");
    case Case::imageEncodingFailed:
        return QStringLiteral("OpenAI returned an invalid image payload.");
    }
    return m_message;
}

OpenAIService::OpenAIService()
    : OpenAIService(
        endpointFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost)), QStringLiteral("/v1")))
{
}

OpenAIService::OpenAIService(CloudEndpoint endpoint)
    : CloudClient(std::move(endpoint))
{
}

QCoro::Task<GenerationResult> OpenAIService::generateImage(
    QString prompt, QString model, QString apiKey, CancellationToken cancel)
{
    // Checked before exchange is called, so a missing key fails without any request. The exception
    // surfaces when the task is awaited.
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw OpenAIServiceError::missingAPIKey();
    const openai::ImageRequest request = openai::makeImageRequest(prompt, model);
    // The callbacks capture request by reference, which holds because this coroutine awaits
    // exchange and so keeps its locals alive until the end.
    co_return co_await exchange<OpenAIServiceError>(
        *key, openai::authHeaders(*key), openai::imagesPath, false,
        [&] { return encodeBody(openai::imagesBody(request)); },
        [&](const QByteArray &body, const HttpReply &reply, const QDateTime &now) {
            return openai::imageResult(request, body, reply, now);
        },
        cancel);
}

QCoro::Task<GenerationResult> OpenAIService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw OpenAIServiceError::missingAPIKey();
    // The parameters are taken by value, so the prompt and attachments outlive the caller's own
    // copies while the task is suspended.
    const openai::TextRequest request { prompt, normalizedModel(model, QString::fromLatin1(defaultModel)), attachments,
        maxOutputTokens };
    co_return co_await exchange<OpenAIServiceError>(
        *key, openai::authHeaders(*key), openai::responsesPath, attachmentBytes(attachments) > kOffThreadBytes,
        [&] { return encodeBody(openai::responsesBody(request)); },
        [&](const QByteArray &body, const HttpReply &reply, const QDateTime &now) {
            return openai::textResult(request, body, reply, now);
        },
        cancel);
}

} // namespace qv
