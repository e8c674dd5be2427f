#include "engines/gemini/GeminiService.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/gemini/GeminiReplies.h"

#include <QNetworkAccessManager>

namespace qv {

using namespace cloud;

namespace {

GenerationResult redacted(const QString &key, const QString &model, const HttpReply &reply)
{
    try {
        return gemini::generateContentResult(model, reply);
    } catch (const GeminiServiceError &error) {
        switch (error.errorCase()) {
        case GeminiServiceError::Case::requestFailed:
            throw GeminiServiceError::requestFailed(redactKey(error.message(), key));
        case GeminiServiceError::Case::blocked:
            throw GeminiServiceError::blocked(redactKey(error.message(), key));
        default:
            throw;
        }
    }
}

} // namespace

QString GeminiServiceError::errorDescription() const
{
    switch (m_case) {
    case Case::requestTooLarge:
        return QStringLiteral("Input is too large for Gemini inline upload (") + QString::number(m_currentBytes)
            + QStringLiteral(" bytes > ") + QString::number(m_maxBytes)
            + QStringLiteral(" bytes). Remove attachments or use smaller files.");
    case Case::blocked:
    case Case::requestFailed:
        return m_message;
    case Case::missingAPIKey:
        return QStringLiteral("Missing Gemini API key.");
    case Case::invalidResponse:
        return QStringLiteral("Gemini returned an invalid response.");
    }
    return m_message;
}

GeminiService::GeminiService()
    : GeminiService(CloudEndpoint { baseURLFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost))) })
{
}

GeminiService::GeminiService(CloudEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

GeminiService::~GeminiService() = default;

QCoro::Task<GenerationResult> GeminiService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw GeminiServiceError::missingAPIKey();
    const QString modelSent = gemini::normalizedModel(model);

    const bool heavy = attachmentBytes(attachments) > kOffThreadBytes;
    const QByteArray body = co_await runOffThreadIf(
        heavy, [&] { return encodeBody(gemini::generateContentBody(prompt, attachments, format)); });
    cancel.throwIfCancelled();
    if (body.size() > maxRequestBytes)
        throw GeminiServiceError::requestTooLarge(body.size(), maxRequestBytes);

    const QUrl url = joinURL(m_endpoint.baseURL, gemini::generatePath(modelSent));
    if (!url.isValid())
        throw GeminiServiceError::invalidResponse();

    HttpReply reply = co_await postJson(*m_network, url, gemini::authHeaders(*key), body, m_endpoint.timeout, cancel);
    co_return co_await runOffThreadIf(
        reply.body.size() > kOffThreadBytes, [&] { return redacted(*key, modelSent, reply); });
}

} // namespace qv
