/*
 * Sends one text request to the Messages API and words this client's errors. generate settles the
 * key and the model, then hands the inherited exchange two callables: one builds the JSON body,
 * the other turns the reply into a result. Sending, threading and redacting the key stay in the
 * base class.
 */
#include "engines/anthropic/AnthropicService.h"

#include "engines/anthropic/AnthropicReplies.h"

namespace qv {

using namespace cloud;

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
        endpointFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost)), QStringLiteral("/v1")))
{
}

AnthropicService::AnthropicService(CloudEndpoint endpoint)
    : CloudClient(std::move(endpoint))
{
}

QCoro::Task<GenerationResult> AnthropicService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    // Settled before anything is sent: a blank key gives no value here, while a control character
    // inside it makes normalizedKey throw its own error.
    if (!key)
        throw AnthropicServiceError::missingAPIKey();
    const anthropic::MessagesRequest request { prompt, normalizedModel(model, QString::fromLatin1(defaultModel)),
        attachments, maxTokens };
    // The callables hold request by reference. Awaiting here keeps this coroutine's frame, and
    // request in it, alive until exchange is done.
    co_return co_await exchange<AnthropicServiceError>(
        *key, anthropic::authHeaders(*key), anthropic::messagesPath, attachmentBytes(attachments) > kOffThreadBytes,
        [&] { return encodeBody(anthropic::messagesBody(request)); },
        [&](const QByteArray &body, const HttpReply &reply, const QDateTime &now) {
            return anthropic::messagesResult(request, body, reply, now);
        },
        cancel);
}

} // namespace qv
