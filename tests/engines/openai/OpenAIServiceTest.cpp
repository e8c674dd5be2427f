/*
 * Runs OpenAIService against a loopback HTTP server that plays back queued replies, then checks
 * both ends: the request the server recorded and the result or error the caller gets. A reply is
 * queued before the call that needs it, and replies are used in the order they were queued. Text
 * and image generation are covered, with successful replies, failures, blank arguments,
 * cancellation and the hiding of the key. One test leaves HTTP out and calls the functions that
 * read a reply directly.
 */
#include "engines/openai/OpenAIService.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudTestSupport.h"
#include "engines/openai/OpenAIReplies.h"
#include "support/LoopbackServer.h"

#include <QRegularExpression>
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

// The tests search error texts for this whole string, so it must not occur in them by chance.
const QString kKey = QStringLiteral("sk-test-4f1c9e");

// Parsing lets tests compare requests as values, whatever the spacing or member order. A body that
// isn't JSON throws and fails the test.
Json bodyJson(const qv::test::RecordedRequest &request) { return Json::parse(request.body.toStdString()); }

// GoogleTest builds a new fixture for each test, so request counts start at zero and no queued
// reply is left over from another test.
class OpenAIServiceTest : public testing::Test
{
protected:
    // The key is padded with blanks and a line break on purpose. Tests that go through this helper
    // thus also depend on the service trimming it; the Authorization check below expects the bare
    // key.
    QCoro::Task<GenerationResult> generate(QString prompt = QStringLiteral("Hi"), QString model = QStringLiteral("m"),
        QList<InputAttachment> attachments = {})
    {
        return service.generate(std::move(prompt), std::move(model), QStringLiteral("  ") + kKey + QStringLiteral("\n"),
            std::move(attachments), 2048);
    }
    void expectNoKeyIn(const QString &text) { EXPECT_FALSE(text.contains(kKey)) << text.toStdString(); }

    // Must stay above service: members are initialised in the order of declaration, and service
    // takes its endpoint from the server's URL.
    LoopbackServer server;
    OpenAIService service { cloud::CloudEndpoint { server.url() } };
};

} // namespace

TEST_F(OpenAIServiceTest, TextRequestCarriesPromptDocumentsAndImages)
{
    // The id and the text have blanks around them that must be gone in the result. The reasoning
    // item has no content and must be passed over without an error.
    const QByteArray replyBody = R"({
        "id": " resp_1 ", "status": "completed",
        "output": [
            {"type": "reasoning", "summary": []},
            {"type": "message", "content": [{"type": "output_text", "text": " Hello there "}]}
        ],
        "usage": {"input_tokens": 11, "output_tokens": 7, "total_tokens": 18}
    })";
    server.enqueue(ScriptedReply::withBody(200, replyBody).header("x-request-id", "req_abc"));

    // One of each kind that is sent differently. The PDF contributes its extracted text and not
    // its bytes. The SVG travels as PNG: its data already starts with the PNG signature, and the
    // request must say image/png in spite of the attachment's own type.
    const QList<InputAttachment> attachments = {
        attachment(InputAttachmentKind::pdf, "a.pdf", "application/pdf", "%PDF", "  Hello  "),
        attachment(InputAttachmentKind::image, "b.jpg", "image/jpeg", "\xff\xd8jpg"),
        attachment(InputAttachmentKind::svg, "c.svg", "image/svg+xml", "\x89PNG"),
    };
    const GenerationResult result
        = qv::test::await(generate(QStringLiteral("Sum up"), QStringLiteral(" gpt-x "), attachments));

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/responses");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_FALSE(request.hasHeader("x-api-key"));
    // In nlohmann's initialiser lists, a list of pairs that start with a string becomes an object
    // and other lists become arrays, hence the extra braces around the single input message. The
    // document is merged into the prompt's text part, and the images follow in the order they were
    // attached. The five JPEG bytes ff d8 6a 70 67 encode to /9hqcGc=.
    const Json expected = {
        { "model", "gpt-x" },
        { "input",
            { { { "role", "user" },
                { "content",
                    { { { "type", "input_text" }, { "text", "Sum up\n\nAttached documents:\n[PDF a.pdf]\nHello" } },
                        { { "type", "input_image" }, { "image_url", "data:image/jpeg;base64,/9hqcGc=" } },
                        { { "type", "input_image" }, { "image_url", "data:image/png;base64,iVBORw==" } } } } } } },
        { "max_output_tokens", 2048 },
    };
    EXPECT_EQ(bodyJson(request), expected);

    EXPECT_EQ(textOf(result), QStringLiteral("Hello there"));
    EXPECT_EQ(result.provider, AIProvider::openAI);
    EXPECT_EQ(result.modelID, QStringLiteral("gpt-x"));
    EXPECT_EQ(result.usage, (TokenUsage { 11, 7, 18 }));
    ASSERT_TRUE(result.debugInfo);
    // The list is compared as a whole, so the order of the rows counts as well as their presence.
    // The row for attachments comes last.
    EXPECT_EQ(rowKeys(result),
        (QStringList { "Provider", "Model", "HTTP status", "Endpoint", "Request ID", "Response ID", "Response status",
            "Incomplete reason", "Input tokens", "Output tokens", "Total tokens", "Timestamp", "Attachments" }));
    EXPECT_EQ(rowValue(result, "Provider"), "OpenAI");
    EXPECT_EQ(rowValue(result, "Model"), "gpt-x");
    EXPECT_EQ(rowValue(result, "HTTP status"), "200");
    EXPECT_EQ(rowValue(result, "Endpoint"), "/v1/responses");
    EXPECT_EQ(rowValue(result, "Request ID"), "req_abc");
    EXPECT_EQ(rowValue(result, "Response ID"), "resp_1");
    EXPECT_EQ(rowValue(result, "Response status"), "completed");
    // The reply has no incomplete_details, and the row is still there, with "none" as its value.
    EXPECT_EQ(rowValue(result, "Incomplete reason"), "none");
    EXPECT_EQ(rowValue(result, "Total tokens"), "18");
    // The time itself can't be known here, so only its shape is checked: whole seconds, with the Z
    // of UTC.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(rowValue(result, "Timestamp"))
                    .hasMatch());
    EXPECT_EQ(rowValue(result, "Attachments"), "3");
    // The expected text goes through the same pretty printer as the service, so a change in its
    // layout alone does not break this test.
    EXPECT_EQ(result.debugInfo->requestText,
        "Endpoint: POST /v1/responses\nPrompt:\nSum up\n\nRequest JSON:\n" + cloud::prettyPrintedBody(request.body));
    EXPECT_EQ(result.debugInfo->responseText, cloud::prettyPrintedBody(replyBody));
    qv::test::expectKeyHidden(result, kKey);
}

TEST_F(OpenAIServiceTest, BlankOrMultiLineKeyFailsBeforeAnythingIsSent)
{
    // Nothing but white space counts as no key at all, since trimming leaves it empty.
    const QString blank = QStringLiteral(" \n\t ");
    const auto error = errorOf<OpenAIServiceError>(service.generate("Hi", "", blank, {}, 64));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OpenAIServiceError::Case::missingAPIKey);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Missing OpenAI API key."));
    const auto imageError = errorOf<OpenAIServiceError>(service.generateImage("Hi", "", blank));
    ASSERT_TRUE(imageError);
    EXPECT_EQ(imageError->errorCase(), OpenAIServiceError::Case::missingAPIKey);
    // A line break inside is named as such, not as a missing key.
    const QString multiLine = QStringLiteral("sk-1\r\nX-Evil: 1");
    // Trimming can't remove this break, as it is in the middle. In a header it would end the
    // Authorization line and turn the rest into a header of its own.
    EXPECT_TRUE(errorOf<cloud::APIKeyControlCharacterError>(service.generate("Hi", "", multiLine, {}, 64)));
    EXPECT_TRUE(errorOf<cloud::APIKeyControlCharacterError>(service.generateImage("Hi", "", multiLine)));
    // No reply was queued either: the four calls must fail on the key alone, before any connection
    // is used.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OpenAIServiceTest, BlankModelBecomesTheDefaultAndNoAttachmentsRowWithoutAttachments)
{
    server.enqueue(ScriptedReply::withBody(200, R"({"output_text": "ok"})"));
    // The empty prompt is no error: it is sent as a text part with an empty string. Only the model
    // is replaced when blank.
    const GenerationResult result = qv::test::await(generate(QString(), QStringLiteral(" \n ")));
    const Json body = bodyJson(server.requests().at(0));
    EXPECT_EQ(body["model"], "gpt-5");
    EXPECT_EQ(body["input"][0]["content"], Json::parse(R"([{"type":"input_text","text":""}])"));
    EXPECT_EQ(result.modelID, QStringLiteral("gpt-5"));
    // This row is left out altogether, whereas a missing request ID keeps its row and shows "n/a".
    EXPECT_FALSE(rowKeys(result).contains("Attachments"));
    EXPECT_EQ(rowValue(result, "Request ID"), "n/a");
    // No usage object: no usage, rows show zeros.
    EXPECT_EQ(result.usage, std::nullopt);
    EXPECT_EQ(rowValue(result, "Input tokens"), "0");
    EXPECT_EQ(rowValue(result, "Total tokens"), "0");
}

TEST(OpenAIReplies, AnswerTextPrefersOutputTextThenContentTextsThenRefusals)
{
    struct Case
    {
        const char *reply;
        const char *answer;
    };
    // In the third case the unknown type "weird" doesn't matter, because its text is used anyway.
    // The blank text is skipped, the refusal is ignored since there is real text, and " a " and
    // "b" are trimmed and joined to "a\nb". A refusal counts only when no text is left, and a
    // blank refusal gives an empty answer.
    const Case cases[] = {
        { R"({"output_text": "  word  "})", "word" },
        { R"({"output_text": "  ", "output": [{"content": [{"type": "output_text", "text": "from content"}]}]})",
            "from content" },
        { R"({"output": [{"type": "x", "content": [{"type": "weird", "text": " a "}, {"refusal": "no"}]},
                        {"content": [{"text": "  "}, {"type": "output_text", "text": "b"}]}]})",
            "a\nb" },
        { R"({"output": [{"content": [{"type": "refusal", "refusal": " I can't "}]}, {"type": "message"}]})",
            "I can't" },
        { R"({"output": [{"content": [{"type": "refusal", "refusal": "  "}]}]})", "" },
        { R"({})", "" },
    };
    for (const Case &c : cases) {
        const auto envelope = openai::readResponsesEnvelope(Json::parse(c.reply));
        EXPECT_EQ(openai::extractOutputText(envelope), QString::fromUtf8(c.answer)) << c.reply;
    }
}

TEST_F(OpenAIServiceTest, FailuresCarryTheExactTexts)
{
    // The preview turns the line break into two blanks, one for \r and one for \n, and cuts after
    // 400 characters: "<html>  <body>" has 14, and 386 of the 500 x's fill the rest before the
    // dots.
    const QByteArray html = "<html>\r\n<body>" + QByteArray(500, 'x') + "</body></html>";
    const QString htmlPreview = QStringLiteral("<html>  <body>") + QString(386, u'x') + QStringLiteral("...");
    struct Case
    {
        ScriptedReply reply;
        QString message;
    };
    // The expected text depends on how much of the reply can be read. A non-blank error message is
    // used alone, trimmed. Without one, a readable reply gives the long form with IDs, status and
    // types, and an unreadable one the short form with status and body. Unreadable JSON with
    // status 200 has a text of its own, which drops request_id when there is none, where the other
    // forms write "n/a".
    const QList<Case> cases = {
        { ScriptedReply::withBody(200, html, "text/html").header("x-request-id", "req_9"),
            "OpenAI returned unreadable JSON (status 200). request_id=req_9. Body: " + htmlPreview },
        { ScriptedReply::withBody(200, html, "text/html"),
            "OpenAI returned unreadable JSON (status 200). Body: " + htmlPreview },
        { ScriptedReply::withBody(
              200, R"({"id":"resp_2","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},
                                          "output":[{"type":"reasoning"},{"type":" message ","content":[{"type":"output_text","text":" "}]}]})"),
            "OpenAI returned no text output. response_id=resp_2; request_id=n/a; status=incomplete; "
            "incomplete_reason=max_output_tokens; output_types=[reasoning,message]; content_types=[output_text]; body="
                + cloud::responseBodyPreview(
                    R"({"id":"resp_2","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},
                                          "output":[{"type":"reasoning"},{"type":" message ","content":[{"type":"output_text","text":" "}]}]})") },
        { ScriptedReply::withBody(200, R"({"status":"failed"})"),
            R"(OpenAI returned no text output. response_id=n/a; request_id=n/a; status=failed; incomplete_reason=none; output_types=[]; content_types=[]; body={"status":"failed"})" },
        { ScriptedReply::withBody(500, ""), "OpenAI request failed with status 500. request_id=n/a. Body: " },
        { ScriptedReply::withBody(
              401, R"({"error":{"message":"  Incorrect API key provided.  ","type":"invalid_request_error"}})"),
            "Incorrect API key provided." },
        // A number as "code" makes the whole envelope unreadable: the message is not used.
        { ScriptedReply::withBody(429, R"({"error":{"message":"Slow down","code":429}})").header("x-request-id", "r1"),
            R"(OpenAI request failed with status 429. request_id=r1. Body: {"error":{"message":"Slow down","code":429}})" },
        { ScriptedReply::withBody(400, R"({"id":"resp_3","error":{"message":"   "}})"),
            R"(OpenAI request failed with status 400. response_id=resp_3; request_id=n/a; status=n/a; incomplete_reason=none; output_types=[]; content_types=[]; body={"id":"resp_3","error":{"message":"   "}})" },
        // Redirects are error statuses, never followed.
        { ScriptedReply::withBody(302, "").header("Location", "http://127.0.0.1:1/steal"),
            "OpenAI request failed with status 302. request_id=n/a. Body: " },
        // A server that echoes the key must not make it visible.
        { ScriptedReply::withBody(400, ("{\"error\":{\"message\":\"bad key " + kKey + "\"}}").toUtf8()),
            "bad key [redacted]" },
    };
    for (const Case &c : cases) {
        // One reply is queued per call, which keeps each error matched to its own case.
        server.enqueue(c.reply);
        const auto error = errorOf<OpenAIServiceError>(generate());
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->errorCase(), OpenAIServiceError::Case::requestFailed);
        EXPECT_EQ(error->errorDescription(), c.message);
        expectNoKeyIn(error->errorDescription());
    }
    // One request for each case: a failure is not tried again, and the redirect leads to no second
    // request here.
    EXPECT_EQ(server.requestCount(), cases.size());
}

TEST_F(OpenAIServiceTest, UsageWithZeroTotalIsDroppedButShownInTheRows)
{
    // Two replies for the two calls below. The first states a total of 0, the second leaves the
    // total out, and these are not treated alike.
    server.enqueue(ScriptedReply::withBody(
        200, R"({"output_text":"ok","usage":{"input_tokens":10,"output_tokens":5,"total_tokens":0}})"));
    server.enqueue(
        ScriptedReply::withBody(200, R"({"output_text":"ok","usage":{"input_tokens":10,"output_tokens":5}})"));
    const GenerationResult zero = qv::test::await(generate());
    EXPECT_EQ(zero.usage, std::nullopt);
    EXPECT_EQ(rowValue(zero, "Input tokens"), "10");
    EXPECT_EQ(rowValue(zero, "Output tokens"), "5");
    EXPECT_EQ(rowValue(zero, "Total tokens"), "0");
    const GenerationResult summed = qv::test::await(generate());
    // A missing total is filled in as 10 + 5 = 15, while the stated 0 above was kept and made the
    // usage disappear.
    EXPECT_EQ(summed.usage, (TokenUsage { 10, 5, 15 }));
}

TEST_F(OpenAIServiceTest, CancellingTheRunAbortsTheTransfer)
{
    ScriptedReply stuck;
    stuck.hang = true;
    server.enqueue(stuck);
    CancellationSource source;
    // A QCoro task starts running when it is created, so the request goes out although nothing
    // awaits the task yet.
    QCoro::Task<GenerationResult> task = service.generate("Hi", "", kKey, {}, 64, source.token());
    // Cancelling before the request has arrived would test a different path; this wait makes sure
    // a transfer is under way.
    ASSERT_TRUE(server.waitForRequests(1));
    source.cancel();
    EXPECT_THROW(qv::test::await(std::move(task)), CancellationError);
}

TEST_F(OpenAIServiceTest, ImageRequestFollowsTheModelAndPromptRules)
{
    struct Case
    {
        QString model;
        QString prompt;
        QString modelSent;
        QString promptSent;
    };
    // A blank model and the text model gpt-5 both end up as gpt-image-1, and the upper-case
    // spelling is sent in lower case. The last model is only trimmed. A prompt keeps its outer
    // blanks and line break, unlike the model, and is replaced only when there is nothing else in
    // it.
    const QList<Case> cases = {
        { "  ", "A cat", "gpt-image-1", "A cat" },
        { "gpt-5", " A cat \n", "gpt-image-1", " A cat \n" },
        { "GPT-IMAGE-1", "x", "gpt-image-1", "x" },
        { "  gpt-image-1.5 ", " \n ", "gpt-image-1.5", "Create an image." },
    };
    for (const Case &c : cases) {
        // Two images come back and the first is the one used. Its eight base64 characters decode
        // to six bytes, 89 50 4e 47 0d 0a, which is where "Image bytes" gets its 6.
        server.enqueue(ScriptedReply::withBody(200, R"({"data":[{"b64_json":"iVBORw0K"},{"b64_json":"AAAA"}]})")
                           .header("x-request-id", "req_i"));
        const GenerationResult result = qv::test::await(service.generateImage(c.prompt, c.model, kKey));
        // The server keeps the requests of earlier rounds, so the last one belongs to this case.
        const auto request = server.requests().constLast();
        EXPECT_EQ(request.target, "/v1/images/generations");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey.toUtf8());
        const Json expected = { { "model", c.modelSent.toStdString() }, { "prompt", c.promptSent.toStdString() },
            { "size", "1024x1024" } };
        EXPECT_EQ(bodyJson(request), expected);
        ASSERT_TRUE(result.payload.asImagePNG());
        EXPECT_EQ(result.payload.asImagePNG()->data, QByteArray("\x89PNG\r\n"));
        // The reply reports no token counts, so there is no usage, and the rows listed below have
        // no token entries, unlike those of a text result.
        EXPECT_EQ(result.usage, std::nullopt);
        EXPECT_EQ(result.modelID, c.modelSent);
        EXPECT_EQ(rowKeys(result),
            (QStringList { "Provider", "Model", "HTTP status", "Endpoint", "Request ID", "Image bytes", "Timestamp" }));
        EXPECT_EQ(rowValue(result, "Image bytes"), "6");
        EXPECT_EQ(rowValue(result, "Request ID"), "req_i");
        EXPECT_TRUE(result.debugInfo->requestText.startsWith(
            "Endpoint: POST /v1/images/generations\nPrompt:\n" + c.promptSent + "\n\nRequest JSON:\n"));
        EXPECT_TRUE(result.debugInfo->responseText.contains("iVBORw0K"));
        qv::test::expectKeyHidden(result, kKey);
    }
}

TEST_F(OpenAIServiceTest, ImageFailures)
{
    struct Case
    {
        ScriptedReply reply;
        std::optional<QString> message; // requestFailed text; nothing for imageEncodingFailed
    };
    // An error status gives the server's trimmed message, or a text with the status when there is
    // none. A 200 without a usable image is the other kind of failure. "iVBO\nRw0K" would be the
    // good image of the test above but for the line break, so the decoder must be strict and not
    // skip foreign characters.
    const QList<Case> cases = {
        { ScriptedReply::withBody(500, "{}"), QStringLiteral("OpenAI image request failed with status 500.") },
        { ScriptedReply::withBody(400, R"({"error":{"message":"  Prompt rejected  "}})"),
            QStringLiteral("Prompt rejected") },
        { ScriptedReply::withBody(200, R"({"data":[]})"), std::nullopt },
        { ScriptedReply::withBody(200, R"({"data":[{"url":"https://x"}]})"), std::nullopt },
        { ScriptedReply::withBody(200, R"({"data":[{"b64_json":"iVBO\nRw0K"}]})"), std::nullopt },
        { ScriptedReply::withBody(200, R"({"data":[{"b64_json":"not base64!"}]})"), std::nullopt },
        // An empty image decodes to no bytes: not an image.
        { ScriptedReply::withBody(200, R"({"data":[{"b64_json":""}]})"), std::nullopt },
        { ScriptedReply::withBody(200, R"({})"), std::nullopt },
    };
    for (const Case &c : cases) {
        server.enqueue(c.reply);
        const auto error = errorOf<OpenAIServiceError>(service.generateImage("cat", "", kKey));
        ASSERT_TRUE(error);
        // An empty optional stands for the invalid-image case, whose text is the same for all such
        // replies.
        if (c.message) {
            EXPECT_EQ(error->errorCase(), OpenAIServiceError::Case::requestFailed);
            EXPECT_EQ(error->errorDescription(), *c.message);
        } else {
            EXPECT_EQ(error->errorCase(), OpenAIServiceError::Case::imageEncodingFailed) << c.reply.body.toStdString();
            EXPECT_EQ(error->errorDescription(), QStringLiteral("OpenAI returned an invalid image payload."));
        }
    }
}

// The error type differs from that of text requests, which report a reply they can't read as an
// OpenAIServiceError. Code that calls generateImage has to expect JsonReadError as well.
TEST_F(OpenAIServiceTest, ImageReplyThatIsNotTheExpectedJsonFailsWithTheReadersError)
{
    // Strict reading comes before the status: an HTML error page is a JSON error, not a status text.
    for (const auto &reply : { ScriptedReply::withBody(500, "<html>oops</html>", "text/html"),
             ScriptedReply::withBody(200, R"({"data":[{"b64_json":7}]})"),
             ScriptedReply::withBody(400, R"({"error":"plain text"})") }) {
        // Besides the HTML page, two replies are valid JSON with a wrong type: a number for
        // b64_json and a string for error. Both count as unreadable, with status 200 as with 400.
        server.enqueue(reply);
        EXPECT_THROW(qv::test::await(service.generateImage("cat", "", kKey)), JsonReadError)
            << reply.body.toStdString();
    }
}
