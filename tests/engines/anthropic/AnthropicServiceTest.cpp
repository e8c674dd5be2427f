#include "engines/anthropic/AnthropicService.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudTestSupport.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::attachment;
using qv::test::errorOf;
using qv::test::LoopbackServer;
using qv::test::rowKeys;
using qv::test::rowValue;
using qv::test::ScriptedReply;
using qv::test::textOf;

namespace {

const QString kKey = QStringLiteral("sk-ant-test-77d2");

class AnthropicServiceTest : public testing::Test
{
protected:
    QCoro::Task<GenerationResult> generate(QString model = QStringLiteral("m"), QList<InputAttachment> attachments = {})
    {
        return service.generate(QStringLiteral("Hi"), std::move(model),
            QStringLiteral(" ") + kKey + QStringLiteral(" "), std::move(attachments), 2048);
    }

    LoopbackServer server;
    AnthropicService service { cloud::CloudEndpoint { server.url() } };
};

} // namespace

TEST_F(AnthropicServiceTest, RequestCarriesPromptDocumentsAndImages)
{
    const QByteArray replyBody = R"({"id":" msg_1 ","model":"claude-x","stop_reason":"end_turn","stop_sequence":null,
        "content":[{"type":"thinking","text":"hidden"},{"type":" text ","text":" First "},{"type":"text","text":"  "},
                   {"type":"text","text":"Second"},{"text":"no type"}],
        "usage":{"input_tokens":12}})";
    server.enqueue(ScriptedReply::withBody(200, replyBody).header("request-id", "req_a1"));
    const QList<InputAttachment> attachments = {
        attachment(InputAttachmentKind::image, "a.png", "image/png", "PNG1"),
        attachment(InputAttachmentKind::pdf, "doc.pdf", "application/pdf", "%PDF", "Text of doc"),
        attachment(InputAttachmentKind::svg, "c.svg", "image/svg+xml", "PNG2"),
    };
    const GenerationResult result = qv::test::await(generate(QStringLiteral("  "), attachments));

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    const Json expected = {
        { "model", "claude-opus-4-1-20250805" },
        { "max_tokens", 2048 },
        { "messages",
            { { { "role", "user" },
                { "content",
                    { { { "type", "text" }, { "text", "Hi\n\nAttached documents:\n[PDF doc.pdf]\nText of doc" } },
                        { { "type", "image" },
                            { "source",
                                { { "type", "base64" }, { "media_type", "image/png" }, { "data", "UE5HMQ==" } } } },
                        { { "type", "image" },
                            { "source",
                                { { "type", "base64" }, { "media_type", "image/png" },
                                    { "data", "UE5HMg==" } } } } } } } } },
    };
    EXPECT_EQ(Json::parse(request.body.toStdString()), expected);

    EXPECT_EQ(textOf(result), QStringLiteral("First\nSecond"));
    EXPECT_EQ(result.provider, AIProvider::anthropic);
    EXPECT_EQ(result.modelID, QStringLiteral("claude-opus-4-1-20250805"));
    EXPECT_EQ(result.usage, (TokenUsage { 12, 0, 12 }));
    EXPECT_EQ(rowKeys(result),
        (QStringList { "Provider", "Model", "HTTP status", "Endpoint", "Request ID", "Response ID", "Stop reason",
            "Stop sequence", "Input tokens", "Output tokens", "Total tokens", "Timestamp", "Attachments" }));
    EXPECT_EQ(rowValue(result, "Provider"), "Anthropic");
    EXPECT_EQ(rowValue(result, "Model"), "claude-opus-4-1-20250805");
    EXPECT_EQ(rowValue(result, "Request ID"), "req_a1");
    EXPECT_EQ(rowValue(result, "Response ID"), "msg_1");
    EXPECT_EQ(rowValue(result, "Stop reason"), "end_turn");
    EXPECT_EQ(rowValue(result, "Stop sequence"), "none");
    EXPECT_EQ(rowValue(result, "Total tokens"), "12");
    EXPECT_EQ(rowValue(result, "Attachments"), "3");
    EXPECT_EQ(result.debugInfo->requestText,
        "Endpoint: POST /v1/messages\nPrompt:\nHi\n\nRequest JSON:\n" + cloud::prettyPrintedBody(request.body));
    EXPECT_EQ(result.debugInfo->responseText, cloud::prettyPrintedBody(replyBody));
    qv::test::expectKeyHidden(result, kKey);
}

TEST_F(AnthropicServiceTest, BlankKeyFailsBeforeAnythingIsSent)
{
    const auto error = errorOf<AnthropicServiceError>(service.generate("Hi", "", "\u2003\n", {}, 24));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), AnthropicServiceError::Case::missingAPIKey);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Missing Anthropic API key."));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AnthropicServiceTest, NoUsageGivesNoUsageAndZeroRows)
{
    server.enqueue(ScriptedReply::withBody(200, R"({"content":[{"type":"text","text":"OK"}]})"));
    const GenerationResult result = qv::test::await(generate());
    EXPECT_EQ(result.usage, std::nullopt);
    EXPECT_EQ(rowValue(result, "Input tokens"), "0");
    EXPECT_EQ(rowValue(result, "Output tokens"), "0");
    EXPECT_EQ(rowValue(result, "Total tokens"), "0");
    EXPECT_EQ(rowValue(result, "Request ID"), "n/a");
    EXPECT_EQ(rowValue(result, "Response ID"), "n/a");
    EXPECT_FALSE(rowKeys(result).contains("Attachments"));
}

TEST_F(AnthropicServiceTest, FailuresCarryTheExactTexts)
{
    const QByteArray html = "<html>\n" + QByteArray(450, 'y') + "</html>";
    const QString htmlPreview = QStringLiteral("<html> ") + QString(393, u'y') + QStringLiteral("...");
    struct Case
    {
        ScriptedReply reply;
        QString message;
    };
    const QList<Case> cases = {
        { ScriptedReply::withBody(200, html, "text/html").header("request-id", "req_h"),
            "Anthropic returned unreadable JSON (status 200). request_id=req_h. Body: " + htmlPreview },
        { ScriptedReply::withBody(200, html, "text/html"),
            "Anthropic returned unreadable JSON (status 200). Body: " + htmlPreview },
        { ScriptedReply::withBody(200, R"({"id":"msg_2","content":[]})"),
            R"(Anthropic returned no text output. response_id=msg_2; request_id=n/a; stop_reason=none; body={"id":"msg_2","content":[]})" },
        { ScriptedReply::withBody(200, R"({"content":[{"type":"tool_use","text":"x"}],"stop_reason":"tool_use"})")
                .header("request-id", "r7"),
            R"(Anthropic returned no text output. response_id=n/a; request_id=r7; stop_reason=tool_use; body={"content":[{"type":"tool_use","text":"x"}],"stop_reason":"tool_use"})" },
        { ScriptedReply::withBody(529, R"({"type":"error","error":{"type":"overloaded_error"}})")
                .header("request-id", "r9"),
            R"(Anthropic request failed with status 529. request_id=r9. Body: {"type":"error","error":{"type":"overloaded_error"}})" },
        { ScriptedReply::withBody(500, ""), "Anthropic request failed with status 500. Body: " },
        { ScriptedReply::withBody(400, R"({"error":{"message":"  max_tokens too large  "}})"), "max_tokens too large" },
        { ScriptedReply::withBody(301, "").header("Location", "http://127.0.0.1:1/"),
            "Anthropic request failed with status 301. Body: " },
        { ScriptedReply::withBody(401, ("{\"error\":{\"message\":\"invalid x-api-key " + kKey + "\"}}").toUtf8()),
            "invalid x-api-key [redacted]" },
    };
    for (const Case &c : cases) {
        server.enqueue(c.reply);
        const auto error = errorOf<AnthropicServiceError>(generate());
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->errorCase(), AnthropicServiceError::Case::requestFailed);
        EXPECT_EQ(error->errorDescription(), c.message);
        EXPECT_FALSE(error->errorDescription().contains(kKey));
    }
}

TEST_F(AnthropicServiceTest, ASilentServerTimesOutAsATransportError)
{
    AnthropicService impatient { cloud::CloudEndpoint { server.url(), std::chrono::milliseconds(150) } };
    ScriptedReply stuck;
    stuck.hang = true;
    server.enqueue(stuck);
    const auto error = errorOf<cloud::TransportError>(impatient.generate("Hi", "", kKey, {}, 24));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimeout());
}
