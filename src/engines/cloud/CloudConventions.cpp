/*
 * Holds the conventions the cloud clients share around one request. On the way out, key and model
 * are normalized, PDF texts are folded into the prompt and the JSON is encoded. On the way back,
 * the body is parsed, its members are checked for type, token counts are settled and debug texts
 * and rows are put together. The functions keep no state between calls. redactKey has to run on
 * finished debug texts, since it only finds a key that is already in them.
 */
#include "engines/cloud/CloudConventions.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <utility>
#include <vector>

namespace qv::cloud {

namespace {

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Naming QString forces the decoding here. decode returns a lazy object, so with auto the
    // error check below would run too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Far deeper than any real reply. Past it a body is shown as it stands: writing
// it indented recurses once per level (a small reply of nested brackets would
// overflow the stack) and its indentation grows with the square of the depth.
constexpr int kMaxPrettyDepth = 512;

// Walks the tree with its own stack, so the check itself does not recurse. The root has depth 0
// and only arrays and objects count, empty ones too: with limit 2, [[1]] passes and [[[]]] is too
// deep.
bool nestsDeeperThan(const Json &root, int limit)
{
    std::vector<std::pair<const Json *, int>> pending { { &root, 0 } };
    while (!pending.empty()) {
        // A copy, since pop_back destroys the entry.
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        if (depth >= limit)
            return true;
        for (const Json &child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

} // namespace

QString APIKeyControlCharacterError::errorDescription() const
{
    return QStringLiteral("The API key contains a line break or another control character.");
}

bool keyHasControlCharacter(const QString &apiKey)
{
    // Trimmed first, so a line break pasted after the key is ignored while one inside it is found.
    for (const QChar c : apiKey.trimmed()) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            return true;
    }
    return false;
}

// Besides a key there are two outcomes: no value for a blank text, so that the caller can throw
// its own missing-key error, and an exception for a control character.
std::optional<QString> normalizedKey(const QString &apiKey)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    if (keyHasControlCharacter(key))
        throw APIKeyControlCharacterError();
    return key;
}

QString normalizedModel(const QString &model, const QString &fallback)
{
    const QString trimmed = model.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// PDFs without text are left out, and with no block left the prompt comes back unchanged. Prompt
// "Sum" and a.pdf holding "x" give "Sum", a blank line, then "Attached documents:", "[PDF a.pdf]"
// and "x" on lines of their own.
QString composePromptWithDocuments(const QString &prompt, const QList<InputAttachment> &attachments)
{
    QStringList blocks;
    for (const InputAttachment &attachment : attachments) {
        if (attachment.kind != InputAttachmentKind::pdf)
            continue;
        const QString text = attachment.extractedText.value_or(QString()).trimmed();
        if (!text.isEmpty())
            blocks.append(QStringLiteral("[PDF ") + attachment.filename + QStringLiteral("]\n") + text);
    }
    if (blocks.isEmpty())
        return prompt;
    return prompt + QStringLiteral("\n\nAttached documents:\n") + blocks.join(QStringLiteral("\n\n"));
}

// Tries indented JSON, then the text as received, then a placeholder. A lone number or string
// skips the first step. A body that is present but zero bytes long gives an empty text, not
// "<empty body>".
QString prettyPrintedBody(const std::optional<QByteArray> &body)
{
    if (!body)
        return QStringLiteral("<empty body>");
    if (const std::optional<Json> value = json::parse(*body);
        value && (value->is_object() || value->is_array()) && !nestsDeeperThan(*value, kMaxPrettyDepth)) {
        // dump throws on strings that are not valid UTF-8; swallowing that lets the body go on to
        // the plain decoding below.
        try {
            const std::string pretty = value->dump(2);
            if (std::optional<QString> text = decodeUtf8(QByteArray::fromStdString(pretty)))
                return *text;
        } catch (const Json::exception &) {
        }
    }
    if (std::optional<QString> text = decodeUtf8(*body))
        return *text;
    return QStringLiteral("<non-utf8 body>");
}

QString responseBodyPreview(const QByteArray &body, int limit)
{
    std::optional<QString> decoded = decodeUtf8(body);
    if (!decoded)
        return QStringLiteral("<non-utf8 response body>");
    QString text = decoded->replace(u'\n', u' ').replace(u'\r', u' ').trimmed();
    // Only bodies longer than the limit in code units can exceed it in characters.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        // Counting graphemes keeps the cut from splitting a character. With limit 3, "abcd" stops
        // at position 3 and gives "abc...", so the dots come on top of the limit.
        if (++count == limit) {
            const qsizetype end = finder.position();
            if (end >= text.size())
                return text;
            return text.left(end) + QStringLiteral("...");
        }
    }
    // Reached when the text has more code units than the limit but fewer graphemes.
    return text;
}

QString trimmedOrPlaceholder(const std::optional<QString> &text, const QString &placeholder)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? placeholder : trimmed;
}

QByteArray base64(const QByteArray &bytes) { return bytes.toBase64(); }

QString wireMimeType(const InputAttachment &attachment)
{
    // Changes only the label; the bytes are not converted here.
    return attachment.kind == InputAttachmentKind::svg ? QStringLiteral("image/png") : attachment.mimeType;
}

// Adds raw sizes, before base64 makes them about a third larger. AnthropicService compares the sum
// with kOffThreadBytes to decide on a worker thread.
qint64 attachmentBytes(const QList<InputAttachment> &attachments)
{
    qint64 total = 0;
    for (const InputAttachment &attachment : attachments)
        total += attachment.bytes.size();
    return total;
}

std::optional<TokenUsage> UsageCounts::usage() const
{
    // A total of zero or below gives no usage, even if input or output is positive.
    if (total < 1)
        return std::nullopt;
    return TokenUsage { input, output, total };
}

// Missing or negative input and output become 0, but a reported total is kept as it is, even when
// it differs from the sum. Input -5 and output 7 without a total give 0, 7 and 7.
UsageCounts usageCounts(const ReportedUsage &reported)
{
    UsageCounts counts;
    counts.input = reported.input && *reported.input >= 0 ? *reported.input : 0;
    counts.output = reported.output && *reported.output >= 0 ? *reported.output : 0;
    counts.total = reported.total ? *reported.total : saturatingAdd(counts.input, counts.output);
    return counts;
}

// Whole seconds in UTC, ending in Z.
QString isoTimestamp(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODate); }

QList<DebugInfoRow> leadingDebugRows(const QString &provider, const QString &model, int status, const QString &endpoint,
    const std::optional<QString> &requestID)
{
    return {
        { QStringLiteral("Provider"), provider },
        { QStringLiteral("Model"), model },
        { QStringLiteral("HTTP status"), QString::number(status) },
        { QStringLiteral("Endpoint"), endpoint },
        { QStringLiteral("Request ID"), requestID.value_or(QStringLiteral("n/a")) },
    };
}

QList<DebugInfoRow> tokenDebugRows(const UsageCounts &counts)
{
    return {
        { QStringLiteral("Input tokens"), QString::number(counts.input) },
        { QStringLiteral("Output tokens"), QString::number(counts.output) },
        { QStringLiteral("Total tokens"), QString::number(counts.totalForDisplay()) },
    };
}

QList<DebugInfoRow> trailingTextDebugRows(const UsageCounts &counts, const QDateTime &now, qsizetype attachmentCount)
{
    QList<DebugInfoRow> rows = tokenDebugRows(counts);
    rows.append({ QStringLiteral("Timestamp"), isoTimestamp(now) });
    if (attachmentCount > 0)
        rows.append({ QStringLiteral("Attachments"), QString::number(attachmentCount) });
    return rows;
}

QString debugRequestText(const QString &path, const QString &prompt, const QString &prettyRequestBody)
{
    return QStringLiteral("Endpoint: POST ") + path + QStringLiteral("\nPrompt:\n") + prompt
        + QStringLiteral("\n\nRequest JSON:\n") + prettyRequestBody;
}

QString redactKey(QString text, const QString &key)
{
    // Replacing an empty text would insert the marker around every character.
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("[redacted]"));
    return text;
}

GenerationDebugInfo redactKey(GenerationDebugInfo info, const QString &key)
{
    info.requestText = redactKey(std::move(info.requestText), key);
    info.responseText = redactKey(std::move(info.responseText), key);
    for (DebugInfoRow &row : info.infoRows)
        row.value = redactKey(std::move(row.value), key);
    return info;
}

QString RequestEncodingError::errorDescription() const
{
    return QStringLiteral("The request could not be encoded as JSON.");
}

QByteArray encodeBody(const Json &body)
{
    std::optional<QByteArray> bytes = json::dump(body);
    // Thrown while the body is being built, so exchange never gets to sending.
    if (!bytes)
        throw RequestEncodingError();
    return std::move(*bytes);
}

namespace envelope {

// An absent member is nullptr, not an error; a member of another type throws, with the key in the
// message. The pointer is no copy, so object has to outlive its use.
const Json *optionalObject(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    if (value && !value->is_object())
        throw JsonReadError(QStringLiteral("\"%1\" is not an object.").arg(QString::fromUtf8(key)));
    return value;
}

const Json *optionalArray(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    if (value && !value->is_array())
        throw JsonReadError(QStringLiteral("\"%1\" is not an array.").arg(QString::fromUtf8(key)));
    return value;
}

// Text that is not JSON throws, and the top level is checked before the value is moved out, so
// callers can look up members directly.
Json parseObject(const QByteArray &body)
{
    std::optional<Json> value = json::parse(body);
    if (!value)
        throw JsonReadError(QStringLiteral("The response body is not valid JSON."));
    json::requireObject(*value);
    return std::move(*value);
}

} // namespace envelope

} // namespace qv::cloud
