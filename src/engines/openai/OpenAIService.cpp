#include "engines/openai/OpenAIService.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/openai/OpenAIReplies.h"

#include <QNetworkAccessManager>

namespace qv {

using namespace cloud;

namespace {

template <class Interpret> GenerationResult redacted(const QString &key, Interpret interpret)
{
    try {
        GenerationResult result = interpret();
        if (result.debugInfo)
            result.debugInfo = redactKey(std::move(*result.debugInfo), key);
        return result;
    } catch (const OpenAIServiceError &error) {
        if (error.errorCase() == OpenAIServiceError::Case::requestFailed)
            throw OpenAIServiceError::requestFailed(redactKey(error.message(), key));
        throw;
    }
}

} // namespace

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
        CloudEndpoint { baseURLFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost)), true) })
{
}

OpenAIService::OpenAIService(CloudEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

OpenAIService::~OpenAIService() = default;

QCoro::Task<GenerationResult> OpenAIService::generateImage(
    QString prompt, QString model, QString apiKey, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw OpenAIServiceError::missingAPIKey();
    const openai::ImageRequest request = openai::makeImageRequest(prompt, model);
    const QByteArray body = encodeBody(openai::imagesBody(request));

    HttpReply reply = co_await postJson(*m_network, joinURL(m_endpoint.baseURL, openai::imagesPath),
        openai::authHeaders(*key), body, m_endpoint.timeout, cancel);
    // The reply carries the image as Base64 inside JSON: megabytes to parse and decode.
    co_return co_await runOffThreadIf(reply.body.size() > kOffThreadBytes, [&] {
        return redacted(
            *key, [&] { return openai::imageResult(request, body, reply, QDateTime::currentDateTimeUtc()); });
    });
}

QCoro::Task<GenerationResult> OpenAIService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw OpenAIServiceError::missingAPIKey();
    const openai::TextRequest request { prompt, normalizedModel(model, QString::fromLatin1(defaultModel)), attachments,
        maxOutputTokens };

    const bool heavy = attachmentBytes(attachments) > kOffThreadBytes;
    const QByteArray body = co_await runOffThreadIf(heavy, [&] { return encodeBody(openai::responsesBody(request)); });
    cancel.throwIfCancelled();

    HttpReply reply = co_await postJson(*m_network, joinURL(m_endpoint.baseURL, openai::responsesPath),
        openai::authHeaders(*key), body, m_endpoint.timeout, cancel);
    // The debug text pretty-prints the whole request, attachments included.
    co_return co_await runOffThreadIf(heavy || reply.body.size() > kOffThreadBytes, [&] {
        return redacted(
            *key, [&] { return openai::textResult(request, body, reply, QDateTime::currentDateTimeUtc()); });
    });
}

} // namespace qv
