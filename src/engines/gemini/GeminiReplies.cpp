/*
 * Builds what a Gemini request needs (auth header, path, JSON body) and turns a finished reply
 * into a GenerationResult or a thrown GeminiServiceError. On the way back, readEnvelope copies the
 * members it needs out of the JSON into an Envelope, and generateContentResult judges that copy
 * together with the HTTP status. Its checks run in a fixed order: status, readability, blocked
 * prompt, then text, so the most specific cause is the one reported. Nothing is kept between
 * calls.
 */
#include "engines/gemini/GeminiReplies.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/gemini/GeminiService.h"

#include <QUrl>

namespace qv::gemini {

using namespace cloud;

namespace {

// One answer of the reply. The finish reason matters only when the whole reply holds no text.
struct Candidate
{
    QList<std::optional<QString>> texts; // text of each part
    std::optional<QString> finishReason; // finishReason
};

// The defaults stand for absent members, so a body of {} reads as an envelope without candidates,
// not as an unreadable one.
struct Envelope
{
    QList<Candidate> candidates; // candidates[]
    std::optional<QString> blockReason; // promptFeedback.blockReason
    std::optional<QString> blockReasonMessage; // promptFeedback.blockReasonMessage
    bool hasUsage = false; // usageMetadata present
    ReportedUsage usage; // usageMetadata counts
    std::optional<QString> errorMessage; // error.message
};

// Absent or null members leave the defaults, but a wrong type anywhere throws JsonReadError, which
// decodeLeniently turns into no envelope at all. A reply whose "candidates" is an object instead
// of an array therefore loses its error message and usage too.
Envelope readEnvelope(const Json &object)
{
    Envelope envelope;
    if (const Json *candidates = envelope::optionalArray(object, "candidates")) {
        for (const Json &element : *candidates) {
            json::requireObject(element);
            Candidate candidate;
            if (const Json *content = envelope::optionalObject(element, "content")) {
                if (const Json *parts = envelope::optionalArray(*content, "parts")) {
                    for (const Json &part : *parts) {
                        json::requireObject(part);
                        // A part without text still takes a slot; generateContentResult skips it
                        // later.
                        candidate.texts.append(json::optionalString(part, "text"));
                    }
                }
            }
            candidate.finishReason = json::optionalString(element, "finishReason");
            envelope.candidates.append(std::move(candidate));
        }
    }
    if (const Json *feedback = envelope::optionalObject(object, "promptFeedback")) {
        envelope.blockReason = json::optionalString(*feedback, "blockReason");
        envelope.blockReasonMessage = json::optionalString(*feedback, "blockReasonMessage");
    }
    if (const Json *usage = envelope::optionalObject(object, "usageMetadata")) {
        envelope.hasUsage = true;
        envelope.usage = { json::optionalInt64(*usage, "promptTokenCount"),
            json::optionalInt64(*usage, "candidatesTokenCount"), json::optionalInt64(*usage, "totalTokenCount") };
    }
    if (const Json *error = envelope::optionalObject(object, "error")) {
        // The value is dropped: this read, like that of "status" below, only checks the type, so a
        // mistyped member makes the envelope unreadable.
        json::optionalInt64(*error, "code");
        envelope.errorMessage = json::optionalString(*error, "message");
        json::optionalString(*error, "status");
    }
    return envelope;
}

// Entries must be upper case, because the finish reason is upper-cased before it is compared.
constexpr const char *kSafetyReasons[] = { "SAFETY", "BLOCKLIST", "PROHIBITED_CONTENT", "SPII" };

} // namespace

// Expects a key that normalizedKey has already trimmed and checked for control characters; nothing
// is checked here.
HeaderList authHeaders(const QString &key) { return { { QByteArrayLiteral("x-goog-api-key"), key.toUtf8() } }; }

QString normalizedModel(const QString &model)
{
    // The cloud:: is required: the unqualified name would find this one-argument function and hide
    // the shared one.
    QString normalized = cloud::normalizedModel(model, QString::fromLatin1(GeminiService::defaultModel));
    if (normalized.startsWith(QLatin1String("models/")))
        normalized.remove(0, 7);
    return normalized;
}

// The model "a/b" gives "/v1beta/models/a%2Fb:generateContent". A "%" is encoded as well, so the
// model must come in unencoded.
QString generatePath(const QString &model)
{
    // Path characters minus "/", so a model id stays one segment.
    const QByteArray encoded = QUrl::toPercentEncoding(model, QByteArrayLiteral("!$&'()*+,;=:@"));
    return QStringLiteral("/v1beta/models/") + QString::fromLatin1(encoded) + QStringLiteral(":generateContent");
}

// The text part comes first, then the attachments in the order passed. The instruction for JSON is
// added to the prompt itself, besides the response type that generateContentBody sets.
Json makeParts(const QString &prompt, const QList<InputAttachment> &attachments, OutputFormat format)
{
    QString text = prompt;
    if (format == OutputFormat::json)
        text += QStringLiteral("\n\nReturn valid JSON only. Do not include markdown code fences, comments, or extra "
                               "explanatory text.");
    Json parts = Json::array();
    parts.push_back({ { "text", json::fromQString(text) } });
    for (const InputAttachment &attachment : attachments) {
        Json inlineData = { { "mimeType", json::fromQString(wireMimeType(attachment)) } };
        inlineData["data"] = base64(attachment.bytes).toStdString();
        Json part = Json::object();
        part["inlineData"] = std::move(inlineData);
        parts.push_back(std::move(part));
    }
    return parts;
}

// Sends a single "user" turn. generationConfig is left out entirely unless the format is json.
Json generateContentBody(const QString &prompt, const QList<InputAttachment> &attachments, OutputFormat format)
{
    Json content = { { "role", "user" } };
    content["parts"] = makeParts(prompt, attachments, format);
    Json body = Json::object();
    body["contents"] = Json::array();
    body["contents"].push_back(std::move(content));
    if (format == OutputFormat::json)
        body["generationConfig"] = { { "responseMimeType", "application/json" } };
    return body;
}

GenerationResult generateContentResult(const QString &model, const HttpReply &reply)
{
    // Decoded before the status is looked at, since a failed request carries its message in the
    // same envelope.
    const std::optional<Envelope> envelope = envelope::decodeLeniently(reply.body, readEnvelope);

    // Redirects land here as well, because postJson doesn't follow them.
    if (!reply.isSuccess()) {
        if (envelope) {
            // A blank message counts as none, so the error falls back to the status and a preview
            // of the body.
            if (const QString message = envelope->errorMessage.value_or(QString()).trimmed(); !message.isEmpty())
                throw GeminiServiceError::requestFailed(message);
        }
        throw GeminiServiceError::requestFailed(QStringLiteral("Gemini request failed with status ")
            + QString::number(reply.status) + QStringLiteral(". Body: ") + responseBodyPreview(reply.body));
    }
    if (!envelope)
        throw GeminiServiceError::requestFailed(QStringLiteral("Gemini returned unreadable JSON."));

    // Tested before the texts, or a refused prompt would be reported as missing output. The reason
    // SAFETY alone gives "(SAFETY)."; with a detail it gives "(SAFETY): " and the detail.
    if (const QString reason = envelope->blockReason.value_or(QString()).trimmed(); !reason.isEmpty()) {
        const QString detail = envelope->blockReasonMessage.value_or(QString()).trimmed();
        throw GeminiServiceError::blocked(QStringLiteral("Gemini blocked the request (") + reason
            + (detail.isEmpty() ? QStringLiteral(").") : QStringLiteral("): ") + detail));
    }

    // Texts of all candidates and parts end up in one list: " A ", "" and "B" become "A" and "B",
    // later joined by a line break.
    QStringList texts;
    for (const Candidate &candidate : envelope->candidates) {
        for (const std::optional<QString> &text : candidate.texts) {
            if (const QString trimmed = text.value_or(QString()).trimmed(); !trimmed.isEmpty())
                texts.append(trimmed);
        }
    }
    // Finish reasons are consulted only here, so text that arrived with any finish reason is
    // returned as a result.
    if (texts.isEmpty()) {
        QStringList reasons;
        // One safety reason among the candidates is enough for the blocked error. Otherwise the
        // reasons are listed as received, for example "STOP, MAX_TOKENS", or "none".
        bool safety = false;
        for (const Candidate &candidate : envelope->candidates) {
            const QString reason = candidate.finishReason.value_or(QString()).trimmed();
            if (reason.isEmpty())
                continue;
            reasons.append(reason);
            for (const char *safetyReason : kSafetyReasons)
                safety = safety || reason.toUpper() == QLatin1String(safetyReason);
        }
        if (safety)
            throw GeminiServiceError::blocked(QStringLiteral("Gemini blocked the response for safety reasons."));
        throw GeminiServiceError::requestFailed(QStringLiteral("Gemini returned no text output (finish_reason: ")
            + (reasons.isEmpty() ? QStringLiteral("none") : reasons.join(QStringLiteral(", "))) + QStringLiteral(")."));
    }

    // Without usageMetadata the counts stay zero and still pass through usage(), like reported
    // ones.
    const UsageCounts counts = envelope->hasUsage ? usageCounts(envelope->usage) : UsageCounts {};
    return { ResultPayload::text(texts.join(u'\n')), counts.usage(), AIProvider::gemini, model, std::nullopt };
}

} // namespace qv::gemini
