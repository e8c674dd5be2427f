#pragma once

#include "model/Error.h"
#include "model/JsonRead.h"
#include "model/RunRecords.h"
#include "model/TokenUsage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the three cloud clients share: key and model normalisation, the texts
// shown in error messages and debug information, and the token-usage rule.
// Everything here is pure and callable from any thread.
namespace qv::cloud {

inline constexpr int kPreviewLimit = 400;

// The API key's trimmed text holds a line break or another control character:
// sent, it could inject header lines; reported, it must not read as "missing".
class APIKeyControlCharacterError final : public Error
{
public:
    QString errorDescription() const override;
};

// True when the trimmed key holds a control character (C0, DEL or C1).
bool keyHasControlCharacter(const QString &apiKey);
// The trimmed key, or nothing when it is blank; throws APIKeyControlCharacterError
// when the trimmed key holds a control character.
std::optional<QString> normalizedKey(const QString &apiKey);
// The trimmed model, or `fallback` when it is blank.
QString normalizedModel(const QString &model, const QString &fallback);

// The prompt followed by the texts of attached PDF documents.
QString composePromptWithDocuments(const QString &prompt, const QList<InputAttachment> &attachments);
// A JSON body indented for reading; other bodies as they are.
QString prettyPrintedBody(const std::optional<QByteArray> &body);
// One line of at most `limit` characters (plus "...") for error texts.
QString responseBodyPreview(const QByteArray &body, int limit = kPreviewLimit);
// The trimmed text, or `placeholder` when it is absent or blank.
QString trimmedOrPlaceholder(const std::optional<QString> &text, const QString &placeholder);

// Standard Base64 (RFC 4648, "=" fill, no line breaks).
QByteArray base64(const QByteArray &bytes);
// The media type sent for an attachment: SVGs travel as their PNG rendering.
QString wireMimeType(const InputAttachment &attachment);
// Summed size of the attachments' bytes: large requests are built off the main thread.
qint64 attachmentBytes(const QList<InputAttachment> &attachments);
// Bodies above this are encoded and decoded on a worker thread.
inline constexpr qint64 kOffThreadBytes = 256 * 1024;

// One text request of the OpenAI or Anthropic client after key and model were normalised.
struct TextRequest
{
    // The caller's prompt, without document texts.
    QString prompt;
    // The model sent.
    QString model;
    // As passed.
    QList<InputAttachment> attachments;
    // The output-token limit, as passed.
    qint64 maxTokens = 0;
};

// Counts as the service sent them (absent when the reply had none).
struct ReportedUsage
{
    std::optional<qint64> input; // input/prompt count
    std::optional<qint64> output; // output/candidates count
    std::optional<qint64> total; // the service's own total, when it sends one
};

// The counts after the usage rule, and the usage a result carries.
struct UsageCounts
{
    qint64 input = 0; // not negative
    qint64 output = 0; // not negative
    qint64 total = 0; // the service's total, else the sum; may be negative
    std::optional<TokenUsage> usage() const;
    qint64 totalForDisplay() const { return total < 0 ? 0 : total; }
};
UsageCounts usageCounts(const ReportedUsage &reported);

// "Timestamp" row text: UTC, whole seconds, "Z".
QString isoTimestamp(const QDateTime &moment);

// Rows common to every debug record, before the client's own rows.
QList<DebugInfoRow> leadingDebugRows(const QString &provider, const QString &model, int status, const QString &endpoint,
    const std::optional<QString> &requestID);
// "Input tokens", "Output tokens", "Total tokens".
QList<DebugInfoRow> tokenDebugRows(const UsageCounts &counts);
// The token rows, "Timestamp" and, when attachments were passed, "Attachments".
QList<DebugInfoRow> trailingTextDebugRows(const UsageCounts &counts, const QDateTime &now, qsizetype attachmentCount);
// "Endpoint: POST <path>\nPrompt:\n<prompt>\n\nRequest JSON:\n<pretty body>".
QString debugRequestText(const QString &path, const QString &prompt, const QString &prettyRequestBody);

// Every occurrence of `key` replaced by "[redacted]": a server that echoes
// the key back must not make it visible in an error or the debug tabs.
QString redactKey(QString text, const QString &key);
GenerationDebugInfo redactKey(GenerationDebugInfo info, const QString &key);

// The request body could not be written as JSON. Nothing was sent.
class RequestEncodingError final : public Error
{
public:
    QString errorDescription() const override;
};

// Compact JSON bytes of a request body; throws RequestEncodingError.
QByteArray encodeBody(const Json &body);

namespace envelope {
// Members of a reply envelope, read by the same rules as every stored record:
// absent or null gives nothing, a wrong type throws JsonReadError.
const Json *optionalObject(const Json &object, const char *key);
const Json *optionalArray(const Json &object, const char *key);
// The body parsed as a JSON object; throws JsonReadError otherwise.
Json parseObject(const QByteArray &body);
// Lenient decode: any read failure gives no envelope.
template <class Read>
auto decodeLeniently(const QByteArray &body, Read read) -> std::optional<decltype(read(std::declval<const Json &>()))>
{
    try {
        return read(parseObject(body));
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}
} // namespace envelope

} // namespace qv::cloud
