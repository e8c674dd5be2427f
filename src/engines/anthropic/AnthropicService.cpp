#include "engines/anthropic/AnthropicService.h"

#include "engines/anthropic/AnthropicReplies.h"
#include "engines/cloud/CloudConventions.h"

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
    } catch (const AnthropicServiceError &error) {
        if (error.errorCase() == AnthropicServiceError::Case::requestFailed)
            throw AnthropicServiceError::requestFailed(redactKey(error.message(), key));
        throw;
    }
}

} // namespace

QString AnthropicServiceError::errorDescription() const
{
    switch (m_case) {
    case Case::requestFailed:
        return m_message;
    case Case::missingAPIKey:
        return QStringLiteral("Missing Anthropic API key.");
    case Case::invalidResponse:
        return QStringLiteral("Anthropic returned an invalid response.");
    }
    return m_message;
}

AnthropicService::AnthropicService()
    : AnthropicService(
        CloudEndpoint { baseURLFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost))) })
{
}

AnthropicService::AnthropicService(CloudEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

AnthropicService::~AnthropicService() = default;

QCoro::Task<GenerationResult> AnthropicService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw AnthropicServiceError::missingAPIKey();
    const anthropic::MessagesRequest request { prompt, normalizedModel(model, QString::fromLatin1(defaultModel)),
        attachments, maxTokens };

    const bool heavy = attachmentBytes(attachments) > kOffThreadBytes;
    const QByteArray body
        = co_await runOffThreadIf(heavy, [&] { return encodeBody(anthropic::messagesBody(request)); });
    cancel.throwIfCancelled();

    HttpReply reply = co_await postJson(*m_network, joinURL(m_endpoint.baseURL, anthropic::messagesPath),
        anthropic::authHeaders(*key), body, m_endpoint.timeout, cancel);
    co_return co_await runOffThreadIf(heavy || reply.body.size() > kOffThreadBytes, [&] {
        return redacted(
            *key, [&] { return anthropic::messagesResult(request, body, reply, QDateTime::currentDateTimeUtc()); });
    });
}

} // namespace qv
