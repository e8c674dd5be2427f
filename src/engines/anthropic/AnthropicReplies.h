#pragma once

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudHttp.h"
#include "model/JsonRead.h"
#include "model/RunRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Request body and reply reading of the Anthropic client, free of I/O.
namespace qv::anthropic {

inline const QString messagesPath = QStringLiteral("/v1/messages");

cloud::HeaderList authHeaders(const QString &key);

using MessagesRequest = cloud::TextRequest;

Json messagesBody(const MessagesRequest &request);

struct MessagesContentItem
{
    std::optional<QString> type; // only "text" items count
    std::optional<QString> text; // the text
};

struct MessagesEnvelope
{
    std::optional<QString> id; // message id
    std::optional<QString> model; // read, not used
    std::optional<QString> stopReason; // stop_reason
    std::optional<QString> stopSequence; // stop_sequence
    std::optional<QList<MessagesContentItem>> content; // content[]
    std::optional<qint64> inputTokens; // usage.input_tokens
    std::optional<qint64> outputTokens; // usage.output_tokens
    std::optional<QString> errorMessage; // error.message
};

// Throws JsonReadError on any wrong type.
MessagesEnvelope readMessagesEnvelope(const Json &object);

// The result of a reply, or AnthropicServiceError.
GenerationResult messagesResult(
    const MessagesRequest &request, const QByteArray &requestBody, const cloud::HttpReply &reply, const QDateTime &now);

} // namespace qv::anthropic
