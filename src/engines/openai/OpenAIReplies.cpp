/*
 * Turns prompts into JSON bodies for OpenAI's text and image endpoints, and HTTP replies into a
 * GenerationResult or a thrown error. On the text path, textResult decodes the reply into a
 * ResponsesEnvelope, extractOutputText picks the answer from it, and responseDiagnostics describes
 * the reply when no answer can be given. On the image path, makeImageRequest must settle model and
 * prompt before imagesBody writes them as they stand, and imageResult decodes the picture. No
 * state is kept between calls: the sent body and the time come in as arguments.
 */
#include "engines/openai/OpenAIReplies.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/openai/OpenAIService.h"

namespace qv::openai {

using namespace cloud;

namespace {

const QString kNotAvailable = QStringLiteral("n/a");
const QString kNone = QStringLiteral("none");

// An absent array gives nullopt, an empty one an empty list, so callers can tell the two apart.
// Elements must be objects, which is checked before read sees them.
template <class Item, class Read> std::optional<QList<Item>> readArray(const Json &object, const char *key, Read read)
{
    const Json *array = envelope::optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QList<Item> items;
    for (const Json &element : *array) {
        json::requireObject(element);
        items.append(read(element));
    }
    return items;
}

ResponsesContentItem readContentItem(const Json &object)
{
    return { json::optionalString(object, "type"), json::optionalString(object, "text"),
        json::optionalString(object, "refusal") };
}

ResponsesOutputItem readOutputItem(const Json &object)
{
    return { json::optionalString(object, "type"),
        readArray<ResponsesContentItem>(object, "content", readContentItem) };
}

// Keeps order and duplicates: " a ", nothing, "  " and "b" give "a" and "b".
QStringList trimmedNonBlank(const QList<std::optional<QString>> &texts)
{
    QStringList kept;
    for (const std::optional<QString> &text : texts) {
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

// Flattens the content of the output items into one list in reply order; an output item without
// content adds nothing.
QList<ResponsesContentItem> allContentItems(const ResponsesEnvelope &envelope)
{
    QList<ResponsesContentItem> items;
    for (const ResponsesOutputItem &output : envelope.output.value_or(QList<ResponsesOutputItem>()))
        items.append(output.content.value_or(QList<ResponsesContentItem>()));
    return items;
}

} // namespace

HeaderList authHeaders(const QString &key)
{
    return { { QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toUtf8() } };
}

// Builds one user message whose content starts with the text part, followed by one part for each
// attachment that is not a PDF, in the given order.
Json responsesBody(const TextRequest &request)
{
    Json content = Json::array();
    content.push_back({ { "type", "input_text" },
        { "text", json::fromQString(composePromptWithDocuments(request.prompt, request.attachments)) } });
    for (const InputAttachment &attachment : request.attachments) {
        // A PDF gets no part of its own, since its text already travels in the prompt composed
        // above.
        if (attachment.kind == InputAttachmentKind::pdf)
            continue;
        // Images go inline as a data URL: a PNG becomes "data:image/png;base64," followed by its
        // encoded bytes, so no separate upload is needed.
        std::string url = "data:" + wireMimeType(attachment).toStdString() + ";base64,";
        url += base64(attachment.bytes).toStdString();
        content.push_back({ { "type", "input_image" }, { "image_url", std::move(url) } });
    }
    Json item = { { "role", "user" } };
    item["content"] = std::move(content);
    Json body = { { "model", json::fromQString(request.model) } };
    body["input"] = Json::array();
    body["input"].push_back(std::move(item));
    body["max_output_tokens"] = request.maxTokens;
    return body;
}

ResponsesEnvelope readResponsesEnvelope(const Json &object)
{
    ResponsesEnvelope envelope;
    envelope.id = json::optionalString(object, "id");
    envelope.status = json::optionalString(object, "status");
    if (const Json *details = envelope::optionalObject(object, "incomplete_details"))
        envelope.incompleteReason = json::optionalString(*details, "reason");
    envelope.outputText = json::optionalString(object, "output_text");
    envelope.output = readArray<ResponsesOutputItem>(object, "output", readOutputItem);
    if (const Json *usage = envelope::optionalObject(object, "usage")) {
        envelope.inputTokens = json::optionalInt64(*usage, "input_tokens");
        envelope.outputTokens = json::optionalInt64(*usage, "output_tokens");
        envelope.totalTokens = json::optionalInt64(*usage, "total_tokens");
    }
    if (const Json *error = envelope::optionalObject(object, "error")) {
        envelope.errorMessage = json::optionalString(*error, "message");
        // The values of type and code are dropped; reading them only makes a wrong type there fail
        // the whole envelope, as it does for the fields that are kept.
        json::optionalString(*error, "type");
        json::optionalString(*error, "code");
    }
    return envelope;
}

// Tries three sources in turn: output_text, then the text of the content items, then their
// refusals. Texts "A" and "B" give "A", a line break and "B", and any refusal beside them is
// ignored. A refusal thus becomes the answer only when there is no other text. An empty result
// means that all three were absent or blank, which textResult reports as an error.
QString extractOutputText(const ResponsesEnvelope &envelope)
{
    if (const QString direct = envelope.outputText.value_or(QString()).trimmed(); !direct.isEmpty())
        return direct;
    QList<std::optional<QString>> texts;
    QList<std::optional<QString>> refusals;
    for (const ResponsesContentItem &item : allContentItems(envelope)) {
        texts.append(item.text);
        refusals.append(item.refusal);
    }
    if (const QStringList kept = trimmedNonBlank(texts); !kept.isEmpty())
        return kept.join(u'\n');
    return trimmedNonBlank(refusals).join(u'\n');
}

QString responseDiagnostics(
    const std::optional<ResponsesEnvelope> &envelope, const QByteArray &body, const std::optional<QString> &requestID)
{
    const QString preview = responseBodyPreview(body);
    const QString request = requestID.value_or(kNotAvailable);
    // Without an envelope there are no ids or types to list, so only the request id and the body
    // preview are given.
    if (!envelope)
        return QStringLiteral("request_id=") + request + QStringLiteral(". Body: ") + preview;

    QList<std::optional<QString>> outputTypes;
    for (const ResponsesOutputItem &output : envelope->output.value_or(QList<ResponsesOutputItem>()))
        outputTypes.append(output.type);
    QList<std::optional<QString>> contentTypes;
    for (const ResponsesContentItem &item : allContentItems(*envelope))
        contentTypes.append(item.type);

    // Absent types are skipped rather than shown as placeholders, so two outputs of which one has
    // the type "message" give output_types=[message].
    return QStringLiteral("response_id=") + trimmedOrPlaceholder(envelope->id, kNotAvailable)
        + QStringLiteral("; request_id=") + request + QStringLiteral("; status=")
        + trimmedOrPlaceholder(envelope->status, kNotAvailable) + QStringLiteral("; incomplete_reason=")
        + trimmedOrPlaceholder(envelope->incompleteReason, kNone) + QStringLiteral("; output_types=[")
        + trimmedNonBlank(outputTypes).join(u',') + QStringLiteral("]; content_types=[")
        + trimmedNonBlank(contentTypes).join(u',') + QStringLiteral("]; body=") + preview;
}

GenerationResult textResult(
    const TextRequest &request, const QByteArray &requestBody, const HttpReply &reply, const QDateTime &now)
{
    const std::optional<QString> requestID = reply.header(QByteArrayLiteral("x-request-id"));
    // Decoded before the status is looked at, because a failed reply may carry OpenAI's own error
    // message. An unreadable body leaves this empty instead of throwing, so that the errors below
    // can still name the status.
    const std::optional<ResponsesEnvelope> envelope = envelope::decodeLeniently(reply.body, readResponsesEnvelope);

    if (!reply.isSuccess()) {
        if (envelope) {
            // OpenAI's message is passed on alone when it isn't blank; otherwise the status and
            // the diagnostics stand in for it.
            if (const QString message = envelope->errorMessage.value_or(QString()).trimmed(); !message.isEmpty())
                throw OpenAIServiceError::requestFailed(message);
        }
        throw OpenAIServiceError::requestFailed(QStringLiteral("OpenAI request failed with status ")
            + QString::number(reply.status) + QStringLiteral(". ")
            + responseDiagnostics(envelope, reply.body, requestID));
    }
    if (!envelope) {
        QString message = QStringLiteral("OpenAI returned unreadable JSON (status ") + QString::number(reply.status)
            + QStringLiteral(").");
        if (requestID)
            message += QStringLiteral(" request_id=") + *requestID + u'.';
        throw OpenAIServiceError::requestFailed(message + QStringLiteral(" Body: ") + responseBodyPreview(reply.body));
    }
    const QString answer = extractOutputText(*envelope);
    // A successful status doesn't guarantee an answer: the reply may have been cut short before
    // any text, which is why the diagnostics include status and incomplete_reason.
    if (answer.isEmpty())
        throw OpenAIServiceError::requestFailed(
            QStringLiteral("OpenAI returned no text output. ") + responseDiagnostics(envelope, reply.body, requestID));

    const UsageCounts counts = usageCounts({ envelope->inputTokens, envelope->outputTokens, envelope->totalTokens });
    GenerationDebugInfo debug;
    debug.requestText = debugRequestText(responsesPath, request.prompt, prettyPrintedBody(requestBody));
    debug.responseText = prettyPrintedBody(reply.body);
    debug.infoRows = leadingDebugRows(QStringLiteral("OpenAI"), request.model, reply.status, responsesPath, requestID);
    debug.infoRows.append({ QStringLiteral("Response ID"), trimmedOrPlaceholder(envelope->id, kNotAvailable) });
    debug.infoRows.append({ QStringLiteral("Response status"), trimmedOrPlaceholder(envelope->status, kNotAvailable) });
    debug.infoRows.append(
        { QStringLiteral("Incomplete reason"), trimmedOrPlaceholder(envelope->incompleteReason, kNone) });
    debug.infoRows.append(trailingTextDebugRows(counts, now, request.attachments.size()));

    return { ResultPayload::text(answer), counts.usage(), AIProvider::openAI, request.model, std::move(debug) };
}

// The model must start with "gpt-image" after trimming, in lower case: " gpt-image-1 " is sent as
// "gpt-image-1", while "gpt-5" or an empty name falls back to the default image model. A blank
// prompt is replaced, but any other prompt keeps its outer spaces.
ImageRequest makeImageRequest(const QString &prompt, const QString &model)
{
    const QString trimmedModel = model.trimmed();
    ImageRequest request;
    request.model = trimmedModel.startsWith(QLatin1String("gpt-image"))
        ? trimmedModel
        : QString::fromLatin1(OpenAIService::defaultImageModel);
    request.prompt = prompt.trimmed().isEmpty() ? QStringLiteral("Create an image.") : prompt;
    return request;
}

Json imagesBody(const ImageRequest &request)
{
    return { { "model", json::fromQString(request.model) }, { "prompt", json::fromQString(request.prompt) },
        { "size", "1024x1024" } };
}

GenerationResult imageResult(
    const ImageRequest &request, const QByteArray &requestBody, const HttpReply &reply, const QDateTime &now)
{
    // Parsed strictly and before the status check, unlike in textResult: a body that isn't a JSON
    // object ends here with JsonReadError, even on a failed request.
    const Json object = envelope::parseObject(reply.body);
    std::optional<QString> b64;
    // Tells "no element yet" from "first element without b64_json". Only the first element
    // supplies the image, so an empty object followed by one with b64_json still leaves b64 unset;
    // later elements are merely checked for their types.
    bool hasFirst = false;
    if (const Json *data = envelope::optionalArray(object, "data")) {
        for (const Json &element : *data) {
            json::requireObject(element);
            const std::optional<QString> text = json::optionalString(element, "b64_json");
            if (!hasFirst)
                b64 = text;
            hasFirst = true;
        }
    }
    std::optional<QString> errorMessage;
    if (const Json *error = envelope::optionalObject(object, "error"))
        errorMessage = json::optionalString(*error, "message");

    if (!reply.isSuccess()) {
        if (const QString message = errorMessage.value_or(QString()).trimmed(); !message.isEmpty())
            throw OpenAIServiceError::requestFailed(message);
        throw OpenAIServiceError::requestFailed(
            QStringLiteral("OpenAI image request failed with status ") + QString::number(reply.status) + u'.');
    }
    if (!b64)
        throw OpenAIServiceError::imageEncodingFailed();
    // With this option a stray character makes the decoding fail; by default Qt would skip it and
    // return bytes that differ from the image sent.
    const auto decoded = QByteArray::fromBase64Encoding(b64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A Latin-1 round trip would let non-ASCII text pass as other bytes.
    bool ascii = true;
    for (const QChar c : *b64)
        ascii = ascii && c.unicode() < 0x80;
    // An empty image is no image.
    if (!ascii || !decoded || decoded.decoded.isEmpty())
        throw OpenAIServiceError::imageEncodingFailed();

    const std::optional<QString> requestID = reply.header(QByteArrayLiteral("x-request-id"));
    GenerationDebugInfo debug;
    debug.requestText = debugRequestText(imagesPath, request.prompt, prettyPrintedBody(requestBody));
    debug.responseText = prettyPrintedBody(reply.body);
    debug.infoRows = leadingDebugRows(QStringLiteral("OpenAI"), request.model, reply.status, imagesPath, requestID);
    debug.infoRows.append({ QStringLiteral("Image bytes"), QString::number(decoded.decoded.size()) });
    debug.infoRows.append({ QStringLiteral("Timestamp"), isoTimestamp(now) });
    // Image results carry no usage, hence the nullopt where textResult passes its counts.
    return { ResultPayload::imagePNG(decoded.decoded), std::nullopt, AIProvider::openAI, request.model,
        std::move(debug) };
}

} // namespace qv::openai
