/*
 * Runs three loopback HTTP servers that answer in the reply shapes of the OpenAI, Anthropic and
 * Gemini APIs, and reads back what the app sent them. The constructor loads each server with the
 * default reply that textReply() builds, and exportEnvironment() then publishes the servers'
 * addresses through environment variables. The static readers work on a recorded request alone:
 * body() parses it, userParts() finds the content array, and promptText() and imageTypes() filter
 * that array by each API's own part markers.
 */
#include "acceptance/CloudFakes.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QUrlQuery>

namespace qv::acceptance {

namespace {

QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The content parts of the one user message, whatever the API calls them.
QJsonArray userParts(CloudApi api, const QJsonObject &body)
{
    // A missing key, a wrong type or an empty array anywhere along these chains turns into an
    // empty array, because Qt's JSON lookups return undefined values instead of failing. A
    // malformed request, or an Anthropic message whose content is a plain string, therefore reads
    // as having no parts.
    switch (api) {
    case CloudApi::openAI:
        return body.value(QLatin1String("input")).toArray().at(0).toObject().value(QLatin1String("content")).toArray();
    case CloudApi::anthropic:
        return body.value(QLatin1String("messages"))
            .toArray()
            .at(0)
            .toObject()
            .value(QLatin1String("content"))
            .toArray();
    case CloudApi::gemini:
        return body.value(QLatin1String("contents")).toArray().at(0).toObject().value(QLatin1String("parts")).toArray();
    }
    return {};
}

} // namespace

CloudFakes::CloudFakes()
    : m_closedPort(test::closedLoopbackPort())
{
    // The enum values 0 to 2 are the indexes into m_servers, and server() dereferences its slot
    // unchecked. A new CloudApi value needs an entry in this list and a larger array.
    for (CloudApi api : { CloudApi::openAI, CloudApi::anthropic, CloudApi::gemini }) {
        auto &server = m_servers[size_t(api)];
        server = std::make_unique<test::LoopbackServer>();
        server->setDefaultReply(textReply(api, QString::fromLatin1(kAnswer)));
    }
}

CloudFakes::~CloudFakes() = default;

void CloudFakes::exportEnvironment() const
{
    qputenv("OPENAI_BASE_URL", server(CloudApi::openAI).url().toString().toUtf8());
    qputenv("ANTHROPIC_BASE_URL", server(CloudApi::anthropic).url().toString().toUtf8());
    qputenv("GEMINI_BASE_URL", server(CloudApi::gemini).url().toString().toUtf8());
    // Ollama's variable takes host:port, not a URL. Nothing listens on this port, so a connection
    // is refused instead of reaching an Ollama that happens to run on the machine.
    qputenv("OLLAMA_HOST", QByteArray("127.0.0.1:") + QByteArray::number(m_closedPort));
}

// The reference is mutable although the method is const, since a const unique_ptr still gives a
// mutable object. Tests can script replies through a const CloudFakes.
test::LoopbackServer &CloudFakes::server(CloudApi api) const { return *m_servers[size_t(api)]; }

test::ScriptedReply CloudFakes::textReply(CloudApi api, const QString &text)
{
    switch (api) {
    case CloudApi::openAI: {
        // The total is computed from the same constants, 21 + 8 = 29, so the figures can't drift
        // apart.
        const QJsonObject reply {
            { "id", "resp_acceptance" },
            { "status", "completed" },
            { "output",
                QJsonArray { QJsonObject { { "type", "message" },
                    { "content", QJsonArray { QJsonObject { { "type", "output_text" }, { "text", text } } } } } } },
            { "usage",
                QJsonObject { { "input_tokens", kInputTokens }, { "output_tokens", kOutputTokens },
                    { "total_tokens", kInputTokens + kOutputTokens } } },
        };
        return test::ScriptedReply::withBody(200, json(reply)).header("x-request-id", "req_acceptance");
    }
    case CloudApi::anthropic: {
        // Anthropic's usage has no total field, so a total must come from adding the two counts.
        const QJsonObject reply {
            { "id", "msg_acceptance" },
            { "model", "claude-acceptance" },
            { "stop_reason", "end_turn" },
            { "content", QJsonArray { QJsonObject { { "type", "text" }, { "text", text } } } },
            { "usage", QJsonObject { { "input_tokens", kInputTokens }, { "output_tokens", kOutputTokens } } },
        };
        return test::ScriptedReply::withBody(200, json(reply)).header("request-id", "req_acceptance");
    }
    case CloudApi::gemini: {
        const QJsonObject reply {
            { "candidates",
                QJsonArray { QJsonObject {
                    { "content", QJsonObject { { "parts", QJsonArray { QJsonObject { { "text", text } } } } } },
                    { "finishReason", "STOP" } } } },
            { "usageMetadata",
                QJsonObject { { "promptTokenCount", kInputTokens }, { "candidatesTokenCount", kOutputTokens },
                    { "totalTokenCount", kInputTokens + kOutputTokens } } },
        };
        return test::ScriptedReply::withBody(200, json(reply));
    }
    }
    // Reached only when the value is none of the enumerators; the 500 makes such a call end in an
    // error and not in a plausible answer.
    return test::ScriptedReply::withBody(500, "{}");
}

test::ScriptedReply CloudFakes::imageReply(const QByteArray &png)
{
    const QJsonObject reply { { "created", 1 },
        { "data", QJsonArray { QJsonObject { { "b64_json", QString::fromLatin1(png.toBase64()) } } } } };
    return test::ScriptedReply::withBody(200, json(reply));
}

QJsonObject CloudFakes::body(const test::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString CloudFakes::promptText(CloudApi api, const test::RecordedRequest &request)
{
    QStringList texts;
    for (const QJsonValue &part : userParts(api, body(request))) {
        const QJsonObject object = part.toObject();
        const QString type = object.value(QLatin1String("type")).toString();
        // Gemini parts carry no type, so a text part is known by its "text" key. The other two
        // mark it with "input_text" or "text", and either marker is accepted for both. Parts are
        // joined with a newline, so a phrase split over two parts won't match as one string.
        if (api == CloudApi::gemini ? object.contains(QLatin1String("text"))
                                    : (type == QLatin1String("input_text") || type == QLatin1String("text")))
            texts.append(object.value(QLatin1String("text")).toString());
    }
    return texts.join(QLatin1Char('\n'));
}

QStringList CloudFakes::imageTypes(CloudApi api, const test::RecordedRequest &request)
{
    QStringList types;
    for (const QJsonValue &part : userParts(api, body(request))) {
        const QJsonObject object = part.toObject();
        switch (api) {
        case CloudApi::openAI:
            if (object.value(QLatin1String("type")).toString() == QLatin1String("input_image")) {
                // For "data:image/png;base64,…" the semicolon is at index 14, so 14 - 5 = 9
                // characters after "data:" give "image/png".
                const QString url = object.value(QLatin1String("image_url")).toString();
                // "data:<type>;base64,…"
                types.append(url.mid(5, url.indexOf(QLatin1Char(';')) - 5));
            }
            break;
        case CloudApi::anthropic:
            // An image part without a media type still adds an empty string, so the list length
            // stays the number of image parts.
            if (object.value(QLatin1String("type")).toString() == QLatin1String("image"))
                types.append(
                    object.value(QLatin1String("source")).toObject().value(QLatin1String("media_type")).toString());
            break;
        case CloudApi::gemini:
            if (object.contains(QLatin1String("inlineData")))
                types.append(
                    object.value(QLatin1String("inlineData")).toObject().value(QLatin1String("mimeType")).toString());
            break;
        }
    }
    return types;
}

QString CloudFakes::apiKey(CloudApi api, const test::RecordedRequest &request)
{
    switch (api) {
    case CloudApi::openAI: {
        const QByteArray value = request.header("Authorization").value_or(QByteArray());
        // "Bearer " is 7 characters long, so "Bearer abc" gives "abc". A missing header gives an
        // empty string.
        return QString::fromUtf8(value.startsWith("Bearer ") ? value.mid(7) : value);
    }
    case CloudApi::anthropic:
        return QString::fromUtf8(request.header("x-api-key").value_or(QByteArray()));
    case CloudApi::gemini:
        // Gemini accepts the key in a header or in the query; the header wins when both are
        // present.
        if (const auto header = request.header("x-goog-api-key"))
            return QString::fromUtf8(*header);
        // The target is only a path and query, so a dummy scheme and host make it a full URL to
        // parse: "/v1?key=abc" gives "abc".
        return QUrlQuery(QUrl::fromEncoded("http://x" + request.target).query()).queryItemValue(QStringLiteral("key"));
    }
    return {};
}

} // namespace qv::acceptance
