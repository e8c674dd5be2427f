#pragma once

#include "engines/cloud/CloudHttp.h"
#include "model/ActionEnums.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qv {

class GeminiServiceError final : public Error
{
public:
    enum class Case {
        requestTooLarge,
        blocked,
        requestFailed,
        missingAPIKey,
        invalidResponse,
    };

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

    Case errorCase() const { return m_case; }
    // The text of blocked and requestFailed; empty for the other cases.
    QString message() const { return m_message; }
    // The sizes of requestTooLarge; 0 for the other cases.
    qint64 currentBytes() const { return m_currentBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    QString errorDescription() const override;

private:
    GeminiServiceError(Case errorCase, QString message = {})
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
    qint64 m_currentBytes = 0;
    qint64 m_maxBytes = 0;
};

// Client of Google's Gemini generateContent API. Keeps nothing between calls;
// calls may overlap. Every attachment travels inline. Errors: GeminiServiceError,
// TransportError, RequestEncodingError, CancellationError.
class GeminiService
{
public:
    static constexpr const char *officialHost = "https://generativelanguage.googleapis.com";
    static constexpr const char *baseURLVariable = "GEMINI_BASE_URL";
    static constexpr const char *defaultModel = "gemini-2.5-flash";
    static constexpr qint64 maxRequestBytes = 20 * 1024 * 1024;

    // The official host, or GEMINI_BASE_URL when it names an acceptable one.
    GeminiService();
    explicit GeminiService(cloud::CloudEndpoint endpoint);
    virtual ~GeminiService();
    GeminiService(const GeminiService &) = delete;
    GeminiService &operator=(const GeminiService &) = delete;

    // Text for `prompt`; the format json asks for a JSON-only answer.
    virtual QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel = {});

    const cloud::CloudEndpoint &endpoint() const { return m_endpoint; }

private:
    cloud::CloudEndpoint m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qv
