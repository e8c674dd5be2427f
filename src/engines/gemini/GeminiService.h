#pragma once

#include "engines/cloud/CloudClient.h"
#include "model/ActionEnums.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace qv {

enum class GeminiServiceErrorCase {
    requestTooLarge,
    blocked,
    requestFailed,
    missingAPIKey,
    invalidResponse,
};

class GeminiServiceError final : public cloud::ServiceError<GeminiServiceError, GeminiServiceErrorCase>
{
public:
    static GeminiServiceError requestTooLarge(qint64 currentBytes, qint64 maxBytes)
    {
        GeminiServiceError error(Case::requestTooLarge);
        error.m_currentBytes = currentBytes;
        error.m_maxBytes = maxBytes;
        return error;
    }
    static GeminiServiceError blocked(QString message) { return { Case::blocked, std::move(message) }; }
    static GeminiServiceError requestFailed(QString message) { return { Case::requestFailed, std::move(message) }; }
    static GeminiServiceError missingAPIKey() { return { Case::missingAPIKey }; }
    static GeminiServiceError invalidResponse() { return { Case::invalidResponse }; }

    // The sizes of requestTooLarge; 0 for the other cases.
    qint64 currentBytes() const { return m_currentBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    QString errorDescription() const override;

private:
    GeminiServiceError(Case errorCase, QString message = {})
        : ServiceError(errorCase, std::move(message))
    {
    }
    qint64 m_currentBytes = 0;
    qint64 m_maxBytes = 0;
};

// Client of Google's Gemini generateContent API. Keeps nothing between calls;
// calls may overlap. Every attachment travels inline. Errors: GeminiServiceError,
// TransportError, RequestEncodingError, CancellationError.
class GeminiService : public cloud::CloudClient
{
public:
    static constexpr const char *officialHost = "https://generativelanguage.googleapis.com";
    static constexpr const char *baseURLVariable = "GEMINI_BASE_URL";
    static constexpr const char *defaultModel = "gemini-2.5-flash";
    static constexpr qint64 maxRequestBytes = 20 * 1024 * 1024;

    // The official host, or GEMINI_BASE_URL when it is set (a URL that isn't accepted makes every request fail).
    GeminiService();
    explicit GeminiService(cloud::CloudEndpoint endpoint);

    // Text for `prompt`; the format json asks for a JSON-only answer.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel = {});
};

} // namespace qv
