#pragma once

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudHttp.h"
#include "model/JsonRead.h"
#include "model/RunRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Request bodies and reply reading of the OpenAI client, free of I/O so that
// they run on any thread and can be checked on their own.
namespace qv::openai {

inline const QString responsesPath = QStringLiteral("/v1/responses");
inline const QString imagesPath = QStringLiteral("/v1/images/generations");

cloud::HeaderList authHeaders(const QString &key);

using TextRequest = cloud::TextRequest;

Json responsesBody(const TextRequest &request);

struct ResponsesContentItem
{
    std::optional<QString> type; // content type, never decisive
    std::optional<QString> text; // answer text
    std::optional<QString> refusal; // refusal text
};

struct ResponsesOutputItem
{
    std::optional<QString> type; // output type
    std::optional<QList<ResponsesContentItem>> content; // its content items
};

struct ResponsesEnvelope
{
    std::optional<QString> id; // response id
    std::optional<QString> status; // response status
    std::optional<QString> incompleteReason; // incomplete_details.reason
    std::optional<QString> outputText; // output_text
    std::optional<QList<ResponsesOutputItem>> output; // output[]
    std::optional<qint64> inputTokens; // usage.input_tokens
    std::optional<qint64> outputTokens; // usage.output_tokens
    std::optional<qint64> totalTokens; // usage.total_tokens
    std::optional<QString> errorMessage; // error.message
};

// Throws JsonReadError on any wrong type.
ResponsesEnvelope readResponsesEnvelope(const Json &object);
QString extractOutputText(const ResponsesEnvelope &envelope);
QString responseDiagnostics(
    const std::optional<ResponsesEnvelope> &envelope, const QByteArray &body, const std::optional<QString> &requestID);

// The result of a text reply, or OpenAIServiceError.
GenerationResult textResult(
    const TextRequest &request, const QByteArray &requestBody, const cloud::HttpReply &reply, const QDateTime &now);

// One image request after the model and prompt rules.
struct ImageRequest
{
    // The prompt sent.
    QString prompt;
    // The image model sent.
    QString model;
};

ImageRequest makeImageRequest(const QString &prompt, const QString &model);
Json imagesBody(const ImageRequest &request);
// The image of a reply; OpenAIServiceError, or JsonReadError for a body that
// is not the expected JSON (whatever the status).
GenerationResult imageResult(
    const ImageRequest &request, const QByteArray &requestBody, const cloud::HttpReply &reply, const QDateTime &now);

} // namespace qv::openai
