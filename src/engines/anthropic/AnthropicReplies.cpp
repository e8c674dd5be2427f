/*
 * Turns a MessagesRequest into the headers and JSON body of an Anthropic Messages call, and turns
 * the HTTP reply into a GenerationResult or a thrown AnthropicServiceError. The reply is first
 * read into a MessagesEnvelope of optional fields, which serves error and success bodies alike.
 * Text, token counts and debug rows are then taken from that envelope. Nothing here sends the
 * request or keeps state between calls.
 */
#include "engines/anthropic/AnthropicReplies.h"

#include "engines/anthropic/AnthropicService.h"
#include "engines/cloud/CloudConventions.h"

namespace qv::anthropic {

using namespace cloud;

namespace {

const QString kNotAvailable = QStringLiteral("n/a");
const QString kNone = QStringLiteral("none");

// Brings its own leading space and full stop, so it can be spliced into an error sentence and
// vanish when there is no ID: "abc" gives " request_id=abc.".
QString requestIDPart(const std::optional<QString> &requestID)
{
    return requestID ? QStringLiteral(" request_id=") + *requestID + u'.' : QString();
}

} // namespace

HeaderList authHeaders(const QString &key)
{
    return { { QByteArrayLiteral("x-api-key"), key.toUtf8() },
        { QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01") } };
}

Json messagesBody(const MessagesRequest &request)
{
    Json content = Json::array();
    // The prompt is composed from the whole attachment list, PDFs included, and this text block
    // always comes first, even when images follow.
    content.push_back({ { "type", "text" },
        { "text", json::fromQString(composePromptWithDocuments(request.prompt, request.attachments)) } });
    for (const InputAttachment &attachment : request.attachments) {
        // A PDF gets no block of its own; composePromptWithDocuments above is the one place that
        // receives it.
        if (attachment.kind == InputAttachmentKind::pdf)
            continue;
        Json source = { { "type", "base64" }, { "media_type", json::fromQString(wireMimeType(attachment)) } };
        source["data"] = base64(attachment.bytes).toStdString();
        Json block = { { "type", "image" } };
        // Moved at each level of nesting, so the base64 text of a large image is not copied again.
        block["source"] = std::move(source);
        content.push_back(std::move(block));
    }
    Json message = { { "role", "user" } };
    message["content"] = std::move(content);
    Json body = { { "model", json::fromQString(request.model) }, { "max_tokens", request.maxTokens } };
    body["messages"] = Json::array();
    body["messages"].push_back(std::move(message));
    return body;
}

// Fields stay optional because an error reply and a successful one carry different keys;
// messagesResult decides which absences matter.
MessagesEnvelope readMessagesEnvelope(const Json &object)
{
    MessagesEnvelope envelope;
    envelope.id = json::optionalString(object, "id");
    envelope.model = json::optionalString(object, "model");
    envelope.stopReason = json::optionalString(object, "stop_reason");
    envelope.stopSequence = json::optionalString(object, "stop_sequence");
    // Without a content array the field stays unset; messagesResult treats that like an empty
    // list.
    if (const Json *content = envelope::optionalArray(object, "content")) {
        QList<MessagesContentItem> items;
        for (const Json &element : *content) {
            json::requireObject(element);
            items.append({ json::optionalString(element, "type"), json::optionalString(element, "text") });
        }
        envelope.content = std::move(items);
    }
    if (const Json *usage = envelope::optionalObject(object, "usage")) {
        envelope.inputTokens = json::optionalInt64(*usage, "input_tokens");
        envelope.outputTokens = json::optionalInt64(*usage, "output_tokens");
    }
    if (const Json *error = envelope::optionalObject(object, "error"))
        envelope.errorMessage = json::optionalString(*error, "message");
    return envelope;
}

GenerationResult messagesResult(
    const MessagesRequest &request, const QByteArray &requestBody, const HttpReply &reply, const QDateTime &now)
{
    const std::optional<QString> requestID = reply.header(QByteArrayLiteral("request-id"));
    // Decoded before the status is checked, since a failed reply may carry its explanation in the
    // JSON. An unreadable body is not an error until the status has been looked at.
    const std::optional<MessagesEnvelope> envelope = envelope::decodeLeniently(reply.body, readMessagesEnvelope);

    if (!reply.isSuccess()) {
        if (envelope) {
            // A missing or blank message falls through to the general error below, which gives the
            // status, the request ID and a preview of the body.
            if (const QString message = envelope->errorMessage.value_or(QString()).trimmed(); !message.isEmpty())
                throw AnthropicServiceError::requestFailed(message);
        }
        throw AnthropicServiceError::requestFailed(QStringLiteral("Anthropic request failed with status ")
            + QString::number(reply.status) + u'.' + requestIDPart(requestID) + QStringLiteral(" Body: ")
            + responseBodyPreview(reply.body));
    }
    // Reached only with a successful status, so the body is at fault. With status 200 and request
    // ID "abc" the text starts "Anthropic returned unreadable JSON (status 200). request_id=abc.
    // Body: ".
    if (!envelope)
        throw AnthropicServiceError::requestFailed(QStringLiteral("Anthropic returned unreadable JSON (status ")
            + QString::number(reply.status) + QStringLiteral(").") + requestIDPart(requestID)
            + QStringLiteral(" Body: ") + responseBodyPreview(reply.body));

    QStringList texts;
    for (const MessagesContentItem &item : envelope->content.value_or(QList<MessagesContentItem>())) {
        // Blocks of another type, or lacking a type or text, are passed over rather than failing
        // the whole reply.
        if (!item.type || item.type->trimmed() != QLatin1String("text") || !item.text)
            continue;
        if (const QString text = item.text->trimmed(); !text.isEmpty())
            texts.append(text);
    }
    // Whitespace alone counts as no output. The stop reason goes into the error because it may
    // explain why a successful reply holds no text.
    if (texts.isEmpty())
        throw AnthropicServiceError::requestFailed(QStringLiteral("Anthropic returned no text output. response_id=")
            + trimmedOrPlaceholder(envelope->id, kNotAvailable) + QStringLiteral("; request_id=")
            + requestID.value_or(kNotAvailable) + QStringLiteral("; stop_reason=")
            + trimmedOrPlaceholder(envelope->stopReason, kNone) + QStringLiteral("; body=")
            + responseBodyPreview(reply.body));

    // The envelope holds just input and output counts, so the third value is left unset.
    const UsageCounts counts = usageCounts({ envelope->inputTokens, envelope->outputTokens, std::nullopt });
    GenerationDebugInfo debug;
    // Shows the body passed in by the caller rather than building it again from the request.
    debug.requestText = debugRequestText(messagesPath, request.prompt, prettyPrintedBody(requestBody));
    debug.responseText = prettyPrintedBody(reply.body);
    debug.infoRows
        = leadingDebugRows(QStringLiteral("Anthropic"), request.model, reply.status, messagesPath, requestID);
    debug.infoRows.append({ QStringLiteral("Response ID"), trimmedOrPlaceholder(envelope->id, kNotAvailable) });
    debug.infoRows.append({ QStringLiteral("Stop reason"), trimmedOrPlaceholder(envelope->stopReason, kNone) });
    debug.infoRows.append({ QStringLiteral("Stop sequence"), trimmedOrPlaceholder(envelope->stopSequence, kNone) });
    debug.infoRows.append(trailingTextDebugRows(counts, now, request.attachments.size()));

    // Blocks are joined in reply order, already trimmed and without blanks: "Hello ", " " and
    // "world" become "Hello" and "world" on two lines.
    return { ResultPayload::text(texts.join(u'\n')), counts.usage(), AIProvider::anthropic, request.model,
        std::move(debug) };
}

} // namespace qv::anthropic
