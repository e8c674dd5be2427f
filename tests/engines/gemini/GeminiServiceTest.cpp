/*
 * Runs GeminiService against a local HTTP server and checks both ends of the exchange: the request
 * that arrives, and the result or error made from the scripted reply. Where a reply is needed it
 * is queued first, then generate is awaited, then server.requests() is read. Failures surface as
 * GeminiServiceError, which errorOf catches so that its case and text can be compared. Requests
 * pile up within one test, so loops look at the last entry, and a count that does not grow shows
 * that nothing was sent.
 */
#include "engines/gemini/GeminiService.h"

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudTestSupport.h"
#include "engines/gemini/GeminiReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::errorOf;
using qv::test::LoopbackServer;
using qv::test::ScriptedReply;
using qv::test::textOf;

namespace {

const QString kKey = QStringLiteral("AIza-test-0c55");

// The file name can be fixed, because the expected request body further down has no field for it.
InputAttachment attachment(
    InputAttachmentKind kind, QString mime, QByteArray bytes, std::optional<QString> text = std::nullopt)
{
    return qv::test::attachment(kind, QStringLiteral("file"), std::move(mime), std::move(bytes), std::move(text));
}

const QByteArray kOkReply = R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})";

class GeminiServiceTest : public testing::Test
{
protected:
    QCoro::Task<GenerationResult> generate(QString model = QStringLiteral("gemini-x"),
        QList<InputAttachment> attachments = {}, OutputFormat format = OutputFormat::text,
        QString prompt = QStringLiteral("Hi"))
    {
        // The leading tab shows that the key is trimmed: the header check expects kKey without it.
        // Since kKey is part of this argument, the test for a blank key has to call the service
        // directly.
        return service.generate(
            std::move(prompt), std::move(model), QStringLiteral("\t") + kKey, std::move(attachments), format);
    }

    // Must stay above service, whose initializer calls server.url(). Members are constructed in
    // declaration order and destroyed in reverse, so the service also goes away before the server
    // does.
    LoopbackServer server;
    GeminiService service { cloud::CloudEndpoint { server.url() } };
};

} // namespace

TEST_F(GeminiServiceTest, RequestSendsEveryAttachmentInlineAndNoDebugInformation)
{
    server.enqueue(ScriptedReply::withBody(200, R"({"candidates":[
        {"content":{"parts":[{"text":" One "},{"text":"  "}]},"finishReason":"STOP"},
        {"content":{"parts":[{"text":"Two"}]}}],
        "usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":5}})"));
    // The text extracted from the PDF must stay out of the request, which carries the file's bytes
    // instead. The SVG entry is expected to leave as image/png, not under the type given here.
    const QList<InputAttachment> attachments = {
        attachment(InputAttachmentKind::pdf, "application/pdf", "%PDF", "secret text"),
        attachment(InputAttachmentKind::image, "image/png", "PNG1"),
        attachment(InputAttachmentKind::svg, "image/svg+xml", "PNG2"),
    };
    // The outer spaces and the models/ prefix are both stripped, which leaves gemini-2.5-pro for
    // the URL as well as for modelID.
    const GenerationResult result = qv::test::await(generate(QStringLiteral(" models/gemini-2.5-pro "), attachments));

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1beta/models/gemini-2.5-pro:generateContent");
    EXPECT_EQ(request.header("x-goog-api-key"), kKey.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // Parts are compared in order: the prompt, then the attachments as given. data is Base64, so
    // the four bytes %PDF become the eight characters JVBERg==. Comparing parsed JSON ignores
    // spacing in the body but still fails on an extra field.
    const Json expected = { { "contents",
        { { { "role", "user" },
            { "parts",
                { { { "text", "Hi" } },
                    { { "inlineData", { { "mimeType", "application/pdf" }, { "data", "JVBERg==" } } } },
                    { { "inlineData", { { "mimeType", "image/png" }, { "data", "UE5HMQ==" } } } },
                    { { "inlineData", { { "mimeType", "image/png" }, { "data", "UE5HMg==" } } } } } } } } } };
    EXPECT_EQ(Json::parse(request.body.toStdString()), expected);
    EXPECT_FALSE(request.body.contains("secret text"));

    // The blank second part adds neither text nor an empty line, and the texts of the two
    // candidates end up on separate lines.
    EXPECT_EQ(textOf(result), QStringLiteral("One\nTwo"));
    EXPECT_EQ(result.provider, AIProvider::gemini);
    EXPECT_EQ(result.modelID, QStringLiteral("gemini-2.5-pro"));
    EXPECT_EQ(result.usage, (TokenUsage { 10, 5, 15 }));
    EXPECT_EQ(result.debugInfo, std::nullopt);
}

TEST_F(GeminiServiceTest, ModelNamesAndTheirPaths)
{
    struct Case
    {
        QString model;
        QString modelID;
        QByteArray target;
    };
    // A blank name selects the default model. The prefix is matched in lower case and removed
    // once, so models/models/x leaves models/x while Models/x stays whole. A bare prefix leaves an
    // empty id and does not fall back to the default. modelID keeps the readable form; in the URL
    // a slash becomes %2F, a question mark %3F, a hash %23 and a space %20, while the equals sign
    // stays.
    const QList<Case> cases = {
        { "  ", "gemini-2.5-flash", "/v1beta/models/gemini-2.5-flash:generateContent" },
        { "models/models/x", "models/x", "/v1beta/models/models%2Fx:generateContent" },
        { "models/", "", "/v1beta/models/:generateContent" },
        { "Models/x", "Models/x", "/v1beta/models/Models%2Fx:generateContent" },
        { "my model", "my model", "/v1beta/models/my%20model:generateContent" },
        // A model id cannot climb out of its path segment or add a query.
        { "../../v1/files?x=1#f", "../../v1/files?x=1#f",
            "/v1beta/models/..%2F..%2Fv1%2Ffiles%3Fx=1%23f:generateContent" },
    };
    for (const Case &c : cases) {
        server.enqueue(ScriptedReply::withBody(200, kOkReply));
        const GenerationResult result = qv::test::await(generate(c.model));
        EXPECT_EQ(result.modelID, c.modelID);
        EXPECT_EQ(server.requests().constLast().target, c.target) << c.model.toStdString();
    }
}

// The instruction follows the prompt after an empty line, and the prompt's own outer spaces
// survive. The other four formats, pdf and image among them, send the prompt unchanged and leave
// generationConfig out altogether.
TEST_F(GeminiServiceTest, JsonFormatAsksForJsonOnly)
{
    for (const OutputFormat format :
        { OutputFormat::json, OutputFormat::markdown, OutputFormat::text, OutputFormat::pdf, OutputFormat::image }) {
        server.enqueue(ScriptedReply::withBody(200, kOkReply));
        qv::test::await(generate(QStringLiteral("m"), {}, format, QStringLiteral(" P ")));
        const Json body = Json::parse(server.requests().constLast().body.toStdString());
        if (format == OutputFormat::json) {
            EXPECT_EQ(body["contents"][0]["parts"][0]["text"],
                " P \n\nReturn valid JSON only. Do not include markdown code fences, comments, or extra "
                "explanatory text.");
            EXPECT_EQ(body["generationConfig"], Json::parse(R"({"responseMimeType":"application/json"})"));
        } else {
            EXPECT_EQ(body["contents"][0]["parts"][0]["text"], " P ");
            EXPECT_FALSE(body.contains("generationConfig"));
        }
    }
}

TEST_F(GeminiServiceTest, BodyLargerThanTheLimitIsNotSent)
{
    // Work out the padding that makes the body exactly the limit.
    const qint64 overhead = cloud::encodeBody(gemini::generateContentBody("", {}, OutputFormat::text)).size();
    // The overhead is the encoded size with an empty prompt, and each letter adds one byte because
    // it needs no JSON escape. The body therefore comes to 20971520 bytes, which is 20 x 1024 x
    // 1024. The model plays no part in the sum, since it travels in the URL.
    const QString exact(GeminiService::maxRequestBytes - overhead, u'a');
    server.enqueue(ScriptedReply::withBody(200, kOkReply));
    qv::test::await(generate(QStringLiteral("m"), {}, OutputFormat::text, exact));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).body.size(), GeminiService::maxRequestBytes);

    // One more letter makes 20971521 bytes. No reply is queued for this call, because it has to
    // fail before a request goes out; the count staying at 1 confirms that.
    const auto error = errorOf<GeminiServiceError>(generate(QStringLiteral("m"), {}, OutputFormat::text, exact + "b"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), GeminiServiceError::Case::requestTooLarge);
    EXPECT_EQ(error->errorDescription(),
        QStringLiteral("Input is too large for Gemini inline upload (20971521 bytes > "
                       "20971520 bytes). Remove attachments or use smaller files."));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(GeminiServiceTest, FailuresCarryTheExactTexts)
{
    // This page has 8 + 420 + 7 = 435 characters. The preview turns the carriage return and the
    // line feed into one space each and stops after 400 characters, 8 + 392, before adding the
    // dots.
    const QByteArray html = "<html>\r\n" + QByteArray(420, 'z') + "</html>";
    const QString htmlPreview = QStringLiteral("<html>  ") + QString(392, u'z') + QStringLiteral("...");
    using Case_ = GeminiServiceError::Case;
    struct Case
    {
        // The 308 reply points to another address, yet the expected text reports the 308 itself,
        // so the redirect must not be followed. Its empty body leaves the message ending right
        // after the "Body: " label.
        ScriptedReply reply;
        Case_ errorCase;
        QString message;
    };
    // A block reason wins even when the reply also holds text. Finish reasons are trimmed and
    // matched in any case, and one blocked candidate is enough: SPII in second place counts
    // although the first says STOP. When there is simply no text, the message lists the finish
    // reasons in their own spelling and skips blank ones, or says none.
    const QList<Case> cases = {
        { ScriptedReply::withBody(
              400, R"({"error":{"code":400,"message":"  API key not valid.  ","status":"INVALID_ARGUMENT"}})"),
            Case_::requestFailed, "API key not valid." },
        { ScriptedReply::withBody(500, html, "text/html"), Case_::requestFailed,
            "Gemini request failed with status 500. Body: " + htmlPreview },
        { ScriptedReply::withBody(308, "").header("Location", "http://127.0.0.1:1/"), Case_::requestFailed,
            "Gemini request failed with status 308. Body: " },
        { ScriptedReply::withBody(200, html, "text/html"), Case_::requestFailed, "Gemini returned unreadable JSON." },
        { ScriptedReply::withBody(200, R"({"candidates":"wrong type"})"), Case_::requestFailed,
            "Gemini returned unreadable JSON." },
        { ScriptedReply::withBody(200, R"({"promptFeedback":{"blockReason":" SAFETY "},
                                          "candidates":[{"content":{"parts":[{"text":"still text"}]}}]})"),
            Case_::blocked, "Gemini blocked the request (SAFETY)." },
        { ScriptedReply::withBody(
              200, R"({"promptFeedback":{"blockReason":"OTHER","blockReasonMessage":" Not allowed "}})"),
            Case_::blocked, "Gemini blocked the request (OTHER): Not allowed" },
        { ScriptedReply::withBody(200, R"({"candidates":[{"finishReason":" safety "}]})"), Case_::blocked,
            "Gemini blocked the response for safety reasons." },
        { ScriptedReply::withBody(200, R"({"candidates":[{"finishReason":"STOP"},{"finishReason":"SPII"}]})"),
            Case_::blocked, "Gemini blocked the response for safety reasons." },
        { ScriptedReply::withBody(200, R"({})"), Case_::requestFailed,
            "Gemini returned no text output (finish_reason: none)." },
        { ScriptedReply::withBody(
              200, R"({"candidates":[{"finishReason":" MAX_TOKENS ","content":{}},{"finishReason":" "},
                                          {"finishReason":"Recitation","content":{"parts":[{"text":" "}]}}]})"),
            Case_::requestFailed, "Gemini returned no text output (finish_reason: MAX_TOKENS, Recitation)." },
        { ScriptedReply::withBody(403, ("{\"error\":{\"message\":\"key " + kKey + " is disabled\"}}").toUtf8()),
            Case_::requestFailed, "key [redacted] is disabled" },
    };
    for (const Case &c : cases) {
        server.enqueue(c.reply);
        const auto error = errorOf<GeminiServiceError>(generate());
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->errorCase(), c.errorCase) << c.message.toStdString();
        EXPECT_EQ(error->errorDescription(), c.message);
        // The last row puts this to the test: its 403 reply quotes kKey, and the message must come
        // through with [redacted] in its place.
        EXPECT_FALSE(error->errorDescription().contains(kKey));
    }
}

TEST_F(GeminiServiceTest, UsageRule)
{
    struct Case
    {
        const char *usage;
        std::optional<TokenUsage> expected;
    };
    // Without a total, the two counts are added: 10 + 5 = 15. A total of 0 discards the usage
    // although both counts are present. A negative count becomes 0, but a total that was sent is
    // kept, so -2, 5 and 40 give 0, 5 and 40 and not a new sum of 5.
    const Case cases[] = {
        { "", std::nullopt },
        { R"(,"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":5})", TokenUsage { 10, 5, 15 } },
        { R"(,"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":5,"totalTokenCount":0})", std::nullopt },
        { R"(,"usageMetadata":{"promptTokenCount":-2,"candidatesTokenCount":5,"totalTokenCount":40})",
            TokenUsage { 0, 5, 40 } },
        { R"(,"usageMetadata":{})", std::nullopt },
    };
    for (const Case &c : cases) {
        // The fragment lands right after the candidates array, so each non-empty one brings its
        // own leading comma.
        server.enqueue(ScriptedReply::withBody(
            200, QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}])") + c.usage + "}"));
        EXPECT_EQ(qv::test::await(generate()).usage, c.expected) << c.usage;
    }
}

TEST_F(GeminiServiceTest, BlankKeyFailsBeforeAnythingIsSent)
{
    // A key of two spaces counts as missing. No reply is queued, because the run has to end before
    // it contacts the server.
    const auto error = errorOf<GeminiServiceError>(service.generate("Hi", "", "  ", {}, OutputFormat::text));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), GeminiServiceError::Case::missingAPIKey);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Missing Gemini API key."));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(GeminiServiceTest, CancellationDuringALargeUploadStopsTheRun)
{
    ScriptedReply stuck;
    stuck.hang = true;
    server.enqueue(stuck);
    CancellationSource source;
    QCoro::Task<GenerationResult> task = service.generate("Hi", "", kKey,
        { attachment(InputAttachmentKind::image, "image/png", QByteArray(2 * 1024 * 1024, 'p')) }, OutputFormat::text,
        source.token());
    // A QCoro task starts when it is created, so the request can arrive before anything awaits the
    // task. Waiting here makes cancel() hit a run that is under way. The 2 MiB image is about 2.8
    // million Base64 characters, well below the size limit, so the run does not end early as too
    // large.
    ASSERT_TRUE(server.waitForRequests(1));
    source.cancel();
    // A cancelled run ends with CancellationError and not with a GeminiServiceError, so a caller
    // can tell being stopped from having failed.
    EXPECT_THROW(qv::test::await(std::move(task)), CancellationError);
}
