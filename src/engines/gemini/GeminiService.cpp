/*
 * Runs one Gemini request: it checks the key, settles the model and path, then hands CloudClient's
 * exchange one lambda that builds the body and one that reads the reply. The JSON work itself is
 * left to the gemini helpers.
 */
#include "engines/gemini/GeminiService.h"

#include "engines/gemini/GeminiReplies.h"

namespace qv {

using namespace cloud;

// Only blocked and requestFailed show the message they were made with; requestTooLarge builds its
// text from the two sizes.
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

// generatePath already starts with "/v1beta", so a base URL ending in it must lose it or the
// segment would appear twice.
GeminiService::GeminiService()
    : GeminiService(
        endpointFromEnvironment(baseURLVariable, QUrl(QString::fromLatin1(officialHost)), QStringLiteral("/v1beta")))
{
}

GeminiService::GeminiService(CloudEndpoint endpoint)
    : CloudClient(std::move(endpoint))
{
}

QCoro::Task<GenerationResult> GeminiService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel)
{
    const std::optional<QString> key = normalizedKey(apiKey);
    if (!key)
        throw GeminiServiceError::missingAPIKey();
    const QString modelSent = gemini::normalizedModel(model);
    const QString path = gemini::generatePath(modelSent);
    const QUrl base = endpoint().baseURL;
    // The lambdas capture this coroutine's locals and by-value parameters by reference; awaiting
    // exchange here keeps them alive until it finishes.
    co_return co_await exchange<GeminiServiceError>(
        *key, gemini::authHeaders(*key), path, attachmentBytes(attachments) > kOffThreadBytes,
        [&] {
            QByteArray body = encodeBody(gemini::generateContentBody(prompt, attachments, format));
            // The limit applies to the encoded body, not the files: Base64 turns 15 MiB of
            // attachments into 20 MiB, which already leaves no room for the prompt.
            if (body.size() > maxRequestBytes)
                throw GeminiServiceError::requestTooLarge(body.size(), maxRequestBytes);
            if (!joinURL(base, path).isValid())
                throw GeminiServiceError::invalidResponse();
            return body;
        },
        [&](const QByteArray &, const HttpReply &reply, const QDateTime &) {
            return gemini::generateContentResult(modelSent, reply);
        },
        cancel);
}

} // namespace qv
