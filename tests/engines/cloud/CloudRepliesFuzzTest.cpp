/*
 * Feeds seeded random HTTP replies to the OpenAI, Anthropic and Gemini reply readers and checks
 * that a call ends in a well-formed result or in the service's own error type; the image reader
 * may also raise a JSON read error. randomReply mutates a few sample bodies, fuzzReader runs the
 * loop and sorts what comes out, and a provider's test passes in its reader and a check for
 * results. Two further tests work without that loop: one covers the texts made from a body
 * (preview, pretty print, key redaction), the other sends bodies nested 200000 levels deep.
 */
#include "engines/anthropic/AnthropicReplies.h"
#include "engines/anthropic/AnthropicService.h"
#include "engines/cloud/CloudConventions.h"
#include "engines/gemini/GeminiReplies.h"
#include "engines/gemini/GeminiService.h"
#include "engines/openai/OpenAIReplies.h"
#include "engines/openai/OpenAIService.h"
#include "support/Fuzz.h"

#include <QTextBoundaryFinder>
#include <exception>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

// The floor for accepted results in fuzzReader is derived from this too, so changing it moves
// both.
constexpr int kCases = 3000;
// Success codes other than 200, redirects, client and server errors, and numbers outside the
// defined status classes (0, -1, 999). 299 and 300 sit on either side of the end of the 2xx range.
const int kStatuses[] = { 201, 299, 204, 300, 301, 400, 401, 429, 500, 503, 0, -1, 999 };
// A fixed time, so what the readers are given doesn't depend on the clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1773480600, Qt::UTC);

// A reply any server (or anything pretending to be one on the loopback
// address) may send: a status, a body and headers.
cloud::HttpReply randomReply(Fuzzer &fuzz, const QList<QByteArray> &bodies, const QByteArray &requestIDHeader)
{
    cloud::HttpReply reply;
    // 200 isn't in the table, so the first draw is the only way to get it; without that draw the
    // plain success path would never be reached.
    reply.status = fuzz.oneIn(2) ? 200 : kStatuses[fuzz.below(std::size(kStatuses))];
    reply.body = fuzz.jsonCase(bodies);
    // The upper-case variant makes the readers meet the header name in another case. Draws inside
    // the braces are evaluated left to right, so a seed gives the same sequence whatever the
    // compiler.
    if (fuzz.oneIn(2))
        reply.headers.append({ fuzz.oneIn(2) ? requestIDHeader : requestIDHeader.toUpper(), fuzz.mutate("req_123") });
    // An unrelated header with random name and value, which may stand beside the request ID or
    // alone.
    if (fuzz.oneIn(4))
        reply.headers.append({ fuzz.noise(8), fuzz.noise(32) });
    return reply;
}

// What a successful text result must be, whatever the reply.
void checkTextResult(const GenerationResult &result, AIProvider provider, const cloud::HttpReply &reply)
{
    // A fatal assertion returns from this helper only; fuzzReader has to look for the failure
    // itself to stop its loop.
    ASSERT_TRUE(reply.isSuccess());
    ASSERT_EQ(result.provider, provider);
    const ResultPayload::Text *text = result.payload.asText();
    ASSERT_TRUE(text);
    ASSERT_FALSE(text->text.trimmed().isEmpty());
    // The text must arrive already trimmed: the sample " Hello " has to come out as "Hello".
    ASSERT_EQ(text->text, text->text.trimmed());
    // Usage may be absent, but a total of zero or less must not be reported as usage.
    if (result.usage) {
        ASSERT_GE(result.usage->totalTokens, 1);
    }
}

// Runs `read` over random replies: it returns a result that `check` accepts
// or throws E (or one of `alsoAllowed`); nothing else may come out.
template <class E>
void fuzzReader(const QList<QByteArray> &bodies, const QByteArray &requestIDHeader, std::uint32_t seed,
    const std::function<GenerationResult(const cloud::HttpReply &)> &read,
    const std::function<void(const GenerationResult &, const cloud::HttpReply &)> &check,
    bool jsonReadErrorAllowed = false)
{
    // The seed is fixed by the calling test, so a failing round comes back on the next run.
    Fuzzer fuzz(seed);
    int results = 0;
    for (int round = 0; round < kCases; ++round) {
        const cloud::HttpReply reply = randomReply(fuzz, bodies, requestIDHeader);
        // The body is traced in hex because mutated bytes need not be printable. Headers aren't
        // part of the trace.
        SCOPED_TRACE(std::to_string(reply.status) + " " + Fuzzer::hex(reply.body));
        try {
            const GenerationResult result = read(reply);
            check(result, reply);
            ++results;
        } catch (const E &error) {
            // Handlers are tried in order, so the specific types have to stand before
            // std::exception, which would otherwise take any of them derived from it.
            ASSERT_FALSE(error.errorDescription().isEmpty());
        } catch (const JsonReadError &error) {
            // Without the flag a JSON read error is a failure: the reader should have turned it
            // into E.
            ASSERT_TRUE(jsonReadErrorAllowed) << error.errorDescription().toStdString();
        } catch (const std::exception &error) {
            FAIL() << "unexpected exception: " << error.what();
        }
        // Assertions inside `check` leave only `check`. Without this test the loop would go on and
        // repeat the failure for the remaining rounds.
        if (testing::Test::HasFatalFailure())
            return;
    }
    // Guards against a reader that refuses everything and so passes each round by throwing: with
    // 3000 rounds, more than 60 must give a result.
    EXPECT_GT(results, kCases / 50);
}

TEST(CloudRepliesFuzz, OpenAIText)
{
    // The samples cover a completed answer with padded text, one cut short by the token limit, a
    // refusal and an error object.
    const QList<QByteArray> bodies {
        R"({"id":"resp_1","status":"completed","output":[{"type":"message","content":[{"type":"output_text",
            "text":" Hello "}]}],"usage":{"input_tokens":5,"output_tokens":7,"total_tokens":12}})",
        R"({"id":"resp_2","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},
            "output_text":"partial","output":[]})",
        R"({"output":[{"type":"reasoning"},{"type":"message","content":[{"type":"refusal","refusal":"No."}]}]})",
        R"({"error":{"message":"Invalid key","type":"invalid_request_error","code":"invalid_api_key"}})",
    };
    const openai::TextRequest request { QStringLiteral("prompt"), QStringLiteral("gpt-5"), {}, 1024 };
    // Encoded once, outside the loop, since the request stays the same while the replies vary.
    const QByteArray requestBody = cloud::encodeBody(openai::responsesBody(request));
    fuzzReader<OpenAIServiceError>(
        bodies, "x-request-id", 301,
        [&](const cloud::HttpReply &reply) { return openai::textResult(request, requestBody, reply, kNow); },
        [](const GenerationResult &result, const cloud::HttpReply &reply) {
            checkTextResult(result, AIProvider::openAI, reply);
        });
}

TEST(CloudRepliesFuzz, OpenAIImage)
{
    // The second sample puts a null beside a string in the same list, so entries of mixed kinds
    // are met.
    const QList<QByteArray> bodies {
        R"({"created":1,"data":[{"b64_json":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg=="}]})",
        R"({"data":[{"b64_json":"aGVsbG8="},{"b64_json":null}]})",
        R"({"error":{"message":"Your prompt was rejected.","type":"image_generation_user_error"}})",
    };
    const openai::ImageRequest request = openai::makeImageRequest(QStringLiteral("a cat"), QString());
    const QByteArray requestBody = cloud::encodeBody(openai::imagesBody(request));
    fuzzReader<OpenAIServiceError>(
        bodies, "x-request-id", 302,
        [&](const cloud::HttpReply &reply) { return openai::imageResult(request, requestBody, reply, kNow); },
        [](const GenerationResult &result, const cloud::HttpReply &reply) {
            // Images share no check with text results: the payload has to be a PNG one and hold
            // some bytes, but the picture isn't decoded.
            ASSERT_TRUE(reply.isSuccess());
            const ResultPayload::ImagePNG *png = result.payload.asImagePNG();
            ASSERT_TRUE(png);
            ASSERT_FALSE(png->data.isEmpty());
        },
        // A body that isn't the expected JSON is a read error, whatever the status.
        true);
}

TEST(CloudRepliesFuzz, Anthropic)
{
    // A tool_use block follows the text in the first sample, and the second has an empty content
    // list, so the reader can't count on text blocks alone.
    const QList<QByteArray> bodies {
        R"({"id":"msg_1","type":"message","model":"claude","stop_reason":"end_turn","stop_sequence":null,
            "content":[{"type":"text","text":"Hi"},{"type":"tool_use","id":"t"}],
            "usage":{"input_tokens":3,"output_tokens":4}})",
        R"({"id":"msg_2","content":[],"stop_reason":"max_tokens"})",
        R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
    };
    const anthropic::MessagesRequest request { QStringLiteral("prompt"), QStringLiteral("claude"), {}, 1024 };
    const QByteArray requestBody = cloud::encodeBody(anthropic::messagesBody(request));
    fuzzReader<AnthropicServiceError>(
        bodies, "request-id", 303,
        [&](const cloud::HttpReply &reply) { return anthropic::messagesResult(request, requestBody, reply, kNow); },
        [](const GenerationResult &result, const cloud::HttpReply &reply) {
            checkTextResult(result, AIProvider::anthropic, reply);
        });
}

TEST(CloudRepliesFuzz, Gemini)
{
    const QList<QByteArray> bodies {
        R"({"candidates":[{"content":{"parts":[{"text":"Hi"},{"inlineData":{}}],"role":"model"},
            "finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":1,"candidatesTokenCount":2,
            "totalTokenCount":3}})",
        R"({"promptFeedback":{"blockReason":"SAFETY","blockReasonMessage":"Blocked."}})",
        R"({"candidates":[{"finishReason":"SAFETY"},{"finishReason":"MAX_TOKENS","content":{"parts":[]}}]})",
        R"({"error":{"code":400,"message":"API key not valid.","status":"INVALID_ARGUMENT"}})",
    };
    // This reader takes the model name and the reply, with no request, request body or time, so
    // its lambda captures nothing.
    fuzzReader<GeminiServiceError>(
        bodies, "x-request-id", 304,
        [](const cloud::HttpReply &reply) { return gemini::generateContentResult(QStringLiteral("gemini"), reply); },
        [](const GenerationResult &result, const cloud::HttpReply &reply) {
            checkTextResult(result, AIProvider::gemini, reply);
        });
}

// The texts built from any body for error messages and the debug tabs.
TEST(CloudRepliesFuzz, BodyTextsForErrorsAndDebugging)
{
    const QList<QByteArray> bodies {
        R"({"id":"resp_1","output":[{"content":[{"text":"x"}]}],"usage":{"total_tokens":1}})",
        R"(["a", 1, null, {"b": [true, false]}])",
        "plain text\r\nwith lines",
    };
    Fuzzer fuzz(305);
    for (int round = 0; round < kCases; ++round) {
        QByteArray body = fuzz.jsonCase(bodies);
        // Repeats the body 1 to 200 times now and then, to get texts far beyond the preview limit
        // of 40.
        if (fuzz.oneIn(20))
            body = body.repeated(qsizetype(1 + fuzz.below(200)));
        SCOPED_TRACE(Fuzzer::hex(body));

        const QString preview = cloud::responseBodyPreview(body, 40);
        ASSERT_FALSE(preview.contains(u'\n'));
        ASSERT_FALSE(preview.contains(u'\r'));
        // Length is counted in grapheme clusters, so a letter with combining marks counts once.
        // The loop counts boundaries after the start: "ab" gives 2.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, preview);
        int count = 0;
        while (graphemes.toNextBoundary() != -1)
            ++count;
        // The 40 asked for, plus at most three more.
        ASSERT_LE(count, 43);

        const QString pretty = cloud::prettyPrintedBody(body);
        // An empty text is acceptable for an empty body only; one that isn't JSON must still show
        // something.
        ASSERT_FALSE(pretty.isEmpty() && !body.isEmpty());

        // The prefix keeps the key from being empty whatever the random part is. More random text
        // follows the key, so it isn't always at the end.
        const QString key = QStringLiteral("sk-") + fuzz.text(3);
        const QString echoed = cloud::redactKey(QString::fromUtf8(body) + key + fuzz.text(2), key);
        ASSERT_FALSE(echoed.contains(key));
    }
}

// Deep nesting in a reply: refused as unreadable rather than overflowing the
// stack while the reply is read or shown.
TEST(CloudRepliesFuzz, DeeplyNestedRepliesAreUnreadable)
{
    const QByteArray deep = Fuzzer::nested(200000);
    // Bare nesting first, then the same under fields the sample bodies use: "output", "candidates"
    // and "error".
    const QByteArray bodies[] = {
        deep,
        "{\"output\": " + deep + ", \"id\": \"x\"}",
        "{\"candidates\": [{\"content\": " + Fuzzer::nested(200000, true, '{', '}') + "}], \"x\": 1}",
        "{\"error\": {\"message\": " + deep + ", \"type\": 1}}",
    };
    const anthropic::MessagesRequest request { QStringLiteral("prompt"), QStringLiteral("claude"), {}, 1024 };
    for (const QByteArray &body : bodies) {
        // Both statuses are needed, as a success and a failure may take different paths through a
        // reader.
        for (const int status : { 200, 500 }) {
            const cloud::HttpReply reply { status, body, {} };
            // EXPECT_THROW accepts the named type only, so a JSON read error escaping from a
            // reader fails here as well.
            EXPECT_THROW(openai::textResult(request, {}, reply, kNow), OpenAIServiceError);
            EXPECT_THROW(anthropic::messagesResult(request, {}, reply, kNow), AnthropicServiceError);
            EXPECT_THROW(gemini::generateContentResult(QStringLiteral("gemini"), reply), GeminiServiceError);
            // Showing the body must cope with the same depth, and has to give some text although
            // the body is refused.
            EXPECT_FALSE(cloud::prettyPrintedBody(body).isEmpty());
        }
    }
}

} // namespace
} // namespace qv
