#include "engines/cloud/CloudConventions.h"

#include "engines/anthropic/AnthropicService.h"
#include "engines/cloud/CloudHttp.h"
#include "engines/cloud/CloudTestSupport.h"
#include "engines/gemini/GeminiService.h"
#include "engines/openai/OpenAIService.h"
#include "support/LoopbackServer.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::cloud;
using qv::test::LoopbackServer;
using qv::test::ScriptedReply;

namespace {

InputAttachment attachment(InputAttachmentKind kind, QString name, std::optional<QString> text = std::nullopt)
{
    const QString mime
        = kind == InputAttachmentKind::pdf ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
    return qv::test::attachment(kind, std::move(name), mime, "bytes", std::move(text));
}

} // namespace

TEST(CloudConventions, KeyIsTrimmedAndBlankOrMultiLineKeysAreRefused)
{
    EXPECT_EQ(normalizedKey(QStringLiteral("  sk-1\t\n")), QStringLiteral("sk-1"));
    EXPECT_EQ(normalizedKey(QStringLiteral(" \n\u2003\u0085 ")), std::nullopt);
    // Inside the key a control character is not "missing": it is named.
    for (const QString &key : { QStringLiteral("sk-1\r\nX-Injected: 1"), QStringLiteral("sk-1\nX"),
             QStringLiteral("sk\tin"), QString(QStringLiteral("sk")) + QChar(0) + u'1',
             QStringLiteral("sk\x7f"
                            "1"),
             QStringLiteral("sk") + QChar(0x9b) + u'1' }) {
        EXPECT_TRUE(keyHasControlCharacter(key)) << key.toStdString();
        EXPECT_THROW(normalizedKey(key), APIKeyControlCharacterError) << key.toStdString();
    }
    EXPECT_FALSE(keyHasControlCharacter(QStringLiteral("  sk-1\t\n")));
    EXPECT_FALSE(keyHasControlCharacter(QString::fromUtf8("sk-\u00e9\u2003x")));
    EXPECT_EQ(normalizedModel(QStringLiteral("   "), QStringLiteral("gpt-5")), QStringLiteral("gpt-5"));
    EXPECT_EQ(normalizedModel(QStringLiteral(" m1 \n"), QStringLiteral("gpt-5")), QStringLiteral("m1"));
}

TEST(CloudConventions, DocumentTextsFollowThePromptOnlyWhenThereAreAny)
{
    const QString prompt = QStringLiteral(" Summarise ");
    EXPECT_EQ(composePromptWithDocuments(prompt,
                  { attachment(InputAttachmentKind::image, "a.png", "ignored"),
                      attachment(InputAttachmentKind::pdf, "b.pdf", " \n ") }),
        prompt);
    EXPECT_EQ(composePromptWithDocuments(prompt,
                  { attachment(InputAttachmentKind::pdf, "blank.pdf", "   "),
                      attachment(InputAttachmentKind::pdf, "a.pdf", "  Hello  "),
                      attachment(InputAttachmentKind::svg, "c.svg", "x"),
                      attachment(InputAttachmentKind::pdf, "z.pdf", "Two") }),
        prompt + "\n\nAttached documents:\n[PDF a.pdf]\nHello\n\n[PDF z.pdf]\nTwo");
}

TEST(CloudConventions, BodyPreviewIsOneLineOfAtMostTheLimit)
{
    const QString exact(400, u'a');
    EXPECT_EQ(responseBodyPreview(exact.toUtf8()), exact);
    EXPECT_EQ(responseBodyPreview((exact + "b").toUtf8()), exact + "...");
    EXPECT_EQ(responseBodyPreview("  a\r\nb\nc\r  "), QStringLiteral("a  b c"));
    EXPECT_EQ(responseBodyPreview("\xff\xfe"), QStringLiteral("<non-utf8 response body>"));
    // Characters are what a reader sees: a flag of two code points, each two UTF-16 units, counts once.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString flags;
    for (int i = 0; i < 401; ++i)
        flags += flag;
    EXPECT_EQ(responseBodyPreview(flags.toUtf8()), flags.left(400 * flag.size()) + "...");
    EXPECT_EQ(responseBodyPreview(flags.left(400 * flag.size()).toUtf8()), flags.left(400 * flag.size()));
}

TEST(CloudConventions, PrettyBodyIndentsJsonAndKeepsOtherBodies)
{
    EXPECT_EQ(prettyPrintedBody(std::nullopt), QStringLiteral("<empty body>"));
    EXPECT_EQ(prettyPrintedBody(QByteArray()), QString());
    EXPECT_EQ(prettyPrintedBody(QByteArray(R"({"b":1,"a":[true]})")),
        QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}"));
    EXPECT_EQ(prettyPrintedBody(QByteArray("<html>x</html>")), QStringLiteral("<html>x</html>"));
    EXPECT_EQ(prettyPrintedBody(QByteArray("42")), QStringLiteral("42"));
    EXPECT_EQ(prettyPrintedBody(QByteArray("\xff{")), QStringLiteral("<non-utf8 body>"));
}

TEST(CloudConventions, PrettyBodyShowsAbsurdlyNestedJsonAsItStands)
{
    const auto nested = [](int depth) {
        return QByteArray(R"({"output_text":"hi","x":)") + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
    };
    // Real replies nest a few levels: still indented.
    EXPECT_TRUE(prettyPrintedBody(nested(100)).startsWith(QStringLiteral("{\n  \"output_text\": \"hi\",\n")));
    // A small reply of nested brackets must neither overflow the stack nor blow up into
    // hundreds of megabytes of indentation.
    for (const int depth : { 600, 200000 }) {
        const QByteArray body = nested(depth);
        EXPECT_EQ(prettyPrintedBody(body), QString::fromLatin1(body)) << depth;
    }
}

TEST(CloudConventions, UsageRule)
{
    struct Case
    {
        ReportedUsage reported;
        qint64 input, output, total;
        std::optional<TokenUsage> usage;
    };
    const Case cases[] = {
        { { 10, 5, std::nullopt }, 10, 5, 15, TokenUsage { 10, 5, 15 } },
        { { -3, 4, std::nullopt }, 0, 4, 4, TokenUsage { 0, 4, 4 } },
        { { 10, 5, 0 }, 10, 5, 0, std::nullopt },
        { { 10, 5, 99 }, 10, 5, 99, TokenUsage { 10, 5, 99 } },
        { { std::nullopt, std::nullopt, std::nullopt }, 0, 0, 0, std::nullopt },
        { { 12, std::nullopt, std::nullopt }, 12, 0, 12, TokenUsage { 12, 0, 12 } },
        { { 1, 1, -7 }, 1, 1, -7, std::nullopt },
    };
    for (const Case &c : cases) {
        const UsageCounts counts = usageCounts(c.reported);
        EXPECT_EQ(counts.input, c.input);
        EXPECT_EQ(counts.output, c.output);
        EXPECT_EQ(counts.total, c.total);
        EXPECT_EQ(counts.usage(), c.usage);
    }
    EXPECT_EQ(tokenDebugRows(usageCounts({ 1, 1, -7 })).at(2).value, QStringLiteral("0"));
}

TEST(CloudConventions, TimestampIsUtcToWholeSeconds)
{
    const QDateTime moment(QDate(2026, 3, 14), QTime(9, 30, 5, 750), QTimeZone(3600));
    EXPECT_EQ(isoTimestamp(moment), QStringLiteral("2026-03-14T08:30:05Z"));
}

TEST(CloudConventions, OnlyHttpsOrLoopbackHttpHostsAreAccepted)
{
    struct Case
    {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        { "https://api.example.com", true },
        { "https://proxy.example.com/openai", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:1234", true },
        { "http://[::1]:9", true },
        { "http://api.example.com", false },
        { "http://10.0.0.1", false },
        { "ftp://127.0.0.1", false },
        { "https://user:pw@example.com", false },
        { "not a url", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAcceptableBaseURL(QUrl(QString::fromLatin1(c.url))), c.accepted) << c.url;
}

TEST(CloudConventions, EnvironmentNamesTheHostAndABaseURLThatIsNotAcceptedIsRefused)
{
    const QUrl official(QStringLiteral("https://api.openai.com"));
    qunsetenv("QV_TEST_BASE_URL");
    EXPECT_EQ(endpointFromEnvironment("QV_TEST_BASE_URL", official), CloudEndpoint { official });
    qputenv("QV_TEST_BASE_URL", "  ");
    EXPECT_EQ(endpointFromEnvironment("QV_TEST_BASE_URL", official), CloudEndpoint { official });
    qputenv("QV_TEST_BASE_URL", "http://127.0.0.1:5000/v1/");
    EXPECT_EQ(endpointFromEnvironment("QV_TEST_BASE_URL", official, QStringLiteral("/v1")).baseURL,
        QUrl("http://127.0.0.1:5000"));
    EXPECT_EQ(endpointFromEnvironment("QV_TEST_BASE_URL", official).baseURL, QUrl("http://127.0.0.1:5000/v1"));
    EXPECT_EQ(endpointFromEnvironment("QV_TEST_BASE_URL", official).refusal, std::nullopt);

    // Never replaced by the official host: the request fails instead, naming
    // the variable (and not its value, which may hold a password).
    for (const char *refused : { "http://proxy.lan:8080", "https://user:secret@proxy.example.com",
             "https://proxy.example.com/v1?key=1", "https://proxy.example.com/#x", "ftp://127.0.0.1", "not a url" }) {
        SCOPED_TRACE(refused);
        qputenv("QV_TEST_BASE_URL", refused);
        const CloudEndpoint endpoint = endpointFromEnvironment("QV_TEST_BASE_URL", official);
        ASSERT_TRUE(endpoint.refusal);
        EXPECT_TRUE(endpoint.refusal->startsWith(QStringLiteral("QV_TEST_BASE_URL is not a base URL")));
        EXPECT_TRUE(endpoint.refusal->contains(QStringLiteral("https://")));
        EXPECT_TRUE(endpoint.refusal->contains(QStringLiteral("http:// on a loopback address")));
        EXPECT_FALSE(endpoint.refusal->contains(QStringLiteral("secret")));
    }
    qunsetenv("QV_TEST_BASE_URL");
    EXPECT_EQ(joinURL(QUrl("http://127.0.0.1:5000/p/"), "/v1/x%2Fy:go").toString(QUrl::FullyEncoded),
        QStringLiteral("http://127.0.0.1:5000/p/v1/x%2Fy:go"));
}

// The HTTP step against a live loopback server.
class CloudHttpTest : public testing::Test
{
protected:
    QCoro::Task<HttpReply> post(std::chrono::milliseconds timeout = kRequestTimeout, CancellationToken cancel = {})
    {
        return postJson(
            network, joinURL(server.url(), "/v1/x"), { { "Authorization", "Bearer k" } }, "{\"a\":1}", timeout, cancel);
    }
    LoopbackServer server;
    QNetworkAccessManager network;
};

TEST_F(CloudHttpTest, SendsOnePostWithJsonAndTheGivenHeaders)
{
    server.enqueue(ScriptedReply::withBody(201, "{}").header("X-Request-ID", "req-1"));
    const HttpReply reply = qv::test::await(post());
    EXPECT_EQ(reply.status, 201);
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.body, "{}");
    EXPECT_EQ(reply.header("x-request-id"), QStringLiteral("req-1"));
    EXPECT_EQ(reply.header("request-id"), std::nullopt);
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/x");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer k");
    EXPECT_EQ(request.body, "{\"a\":1}");
}

TEST_F(CloudHttpTest, StatusDecidesSuccessAndErrorBodiesAreKept)
{
    struct Case
    {
        int status;
        bool success;
    };
    const Case cases[]
        = { { 200, true }, { 299, true }, { 300, false }, { 304, false }, { 404, false }, { 500, false } };
    for (const Case &c : cases) {
        server.enqueue(ScriptedReply::withBody(c.status, c.status == 304 ? "" : "{\"error\":{}}"));
        const HttpReply reply = qv::test::await(post());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.isSuccess(), c.success) << c.status;
        if (c.status != 304) {
            EXPECT_EQ(reply.body, "{\"error\":{}}");
        }
    }
}

TEST_F(CloudHttpTest, RedirectsAreNotFollowed)
{
    server.enqueue(
        ScriptedReply::withBody(307, "").header("Location", server.url().toString().toUtf8() + "/elsewhere"));
    const HttpReply reply = qv::test::await(post());
    EXPECT_EQ(reply.status, 307);
    EXPECT_FALSE(reply.isSuccess());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(CloudHttpTest, ABodyCutOffMidwayIsATransportError)
{
    ScriptedReply reply = ScriptedReply::withBody(200, R"({"output_text":"a long answer"})");
    reply.cutAfter = 10;
    server.enqueue(reply);
    const auto error = qv::test::errorOf<TransportError>(post());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isTimeout());
}

TEST_F(CloudHttpTest, NothingListeningIsATransportError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(closed.serverPort()));
    closed.close();
    const auto error = qv::test::errorOf<TransportError>(postJson(network, url, {}, "{}", kRequestTimeout, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(CloudHttpTest, ASilentServerTimesOut)
{
    ScriptedReply reply;
    reply.hang = true;
    server.enqueue(reply);
    const auto error = qv::test::errorOf<TransportError>(post(std::chrono::milliseconds(200)));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimeout());
    EXPECT_EQ(error->errorDescription(), QStringLiteral("The request timed out."));
}

// The caller may drop the manager as soon as the timeout reaches it, as a
// command-line run does when it ends; the reply and the manager must not be
// inside their own calls then.
TEST(CloudHttpOwnership, TheManagerMayGoAsSoonAsATimeoutIsDelivered)
{
    LoopbackServer server;
    ScriptedReply silent;
    silent.hang = true;
    server.setDefaultReply(silent);
    for (int round = 0; round < 5; ++round) {
        auto network = std::make_unique<QNetworkAccessManager>();
        const auto exchange = [&]() -> QCoro::Task<QString> {
            // Named arguments: GCC 12 mishandles temporaries inside co_await.
            const QUrl url = joinURL(server.url(), "/v1/x");
            const std::chrono::milliseconds timeout(50);
            try {
                co_await postJson(*network, url, {}, "{}", timeout, {});
            } catch (const TransportError &error) {
                network.reset();
                co_return error.errorDescription();
            }
            co_return QString();
        };
        EXPECT_EQ(qv::test::await(exchange()), QStringLiteral("The request timed out."));
        EXPECT_EQ(network, nullptr);
    }
}

TEST_F(CloudHttpTest, CancellingMidTransferAbortsAndSurfacesAsCancellation)
{
    ScriptedReply reply = ScriptedReply::withBody(200, R"({"output_text":"a long answer"})");
    reply.cutAfter = 5;
    reply.stallAfterCut = true;
    server.enqueue(reply);
    CancellationSource source;
    QCoro::Task<HttpReply> task = post(kRequestTimeout, source.token());
    ASSERT_TRUE(server.waitForRequests(1));
    source.cancel();
    bool cancelled = false;
    try {
        qv::test::await(std::move(task));
    } catch (const CancellationError &) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
}

TEST_F(CloudHttpTest, AnAlreadyCancelledTokenSendsNothing)
{
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(qv::test::await(post(kRequestTimeout, source.token())), CancellationError);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(CloudServices, DefaultHostsComeFromTheVendorsVariablesAndOthersAreRefused)
{
    struct Case
    {
        const char *value;
        const char *openAI;
        const char *anthropic;
        const char *gemini;
        bool refused;
    };
    const Case cases[] = {
        { nullptr, "https://api.openai.com", "https://api.anthropic.com", "https://generativelanguage.googleapis.com",
            false },
        // Each client drops its own version segment only (Gemini's is "/v1beta").
        { "http://127.0.0.1:4010/v1", "http://127.0.0.1:4010", "http://127.0.0.1:4010", "http://127.0.0.1:4010/v1",
            false },
        { "http://127.0.0.1:4010/v1beta/", "http://127.0.0.1:4010/v1beta", "http://127.0.0.1:4010/v1beta",
            "http://127.0.0.1:4010", false },
        { "http://example.com", "https://api.openai.com", "https://api.anthropic.com",
            "https://generativelanguage.googleapis.com", true },
    };
    for (const Case &c : cases) {
        for (const char *name : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" }) {
            if (c.value)
                qputenv(name, c.value);
            else
                qunsetenv(name);
        }
        EXPECT_EQ(OpenAIService().endpoint().baseURL, QUrl(c.openAI));
        EXPECT_EQ(AnthropicService().endpoint().baseURL, QUrl(c.anthropic));
        EXPECT_EQ(GeminiService().endpoint().baseURL, QUrl(c.gemini));
        EXPECT_EQ(OpenAIService().endpoint().timeout, std::chrono::seconds(60));
        EXPECT_EQ(OpenAIService().endpoint().refusal.has_value(), c.refused);
        EXPECT_EQ(AnthropicService().endpoint().refusal.has_value(), c.refused);
        EXPECT_EQ(GeminiService().endpoint().refusal.has_value(), c.refused);
    }
    for (const char *name : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
        qunsetenv(name);
}

// A refused base URL fails every request of every client before anything is sent.
TEST(CloudServices, ARefusedEndpointSendsNothing)
{
    LoopbackServer server;
    CloudEndpoint endpoint { server.url() };
    endpoint.refusal = QStringLiteral("OPENAI_BASE_URL is not a base URL Quenvara accepts.");
    const auto expectRefused = [&](QCoro::Task<GenerationResult> task) {
        const auto error = qv::test::errorOf<BaseURLRefusedError>(std::move(task));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), *endpoint.refusal);
    };
    expectRefused(OpenAIService(endpoint).generate(QStringLiteral("p"), {}, QStringLiteral("k"), {}, 64, {}));
    expectRefused(OpenAIService(endpoint).generateImage(QStringLiteral("p"), {}, QStringLiteral("k"), {}));
    expectRefused(AnthropicService(endpoint).generate(QStringLiteral("p"), {}, QStringLiteral("k"), {}, 64, {}));
    expectRefused(
        GeminiService(endpoint).generate(QStringLiteral("p"), {}, QStringLiteral("k"), {}, OutputFormat::text, {}));
    EXPECT_EQ(server.requestCount(), 0);
}

// Only a loopback host takes the tests' shorter transfer timeout.
TEST(CloudServices, TheTestTransferTimeoutShortensOnlyLoopbackRequests)
{
    qputenv("QUENVARA_TEST_TRANSFER_TIMEOUT_MS", "250");
    qputenv("OPENAI_BASE_URL", "http://127.0.0.1:4010");
    EXPECT_EQ(OpenAIService().endpoint().timeout, std::chrono::milliseconds(250));
    qputenv("OPENAI_BASE_URL", "https://proxy.example.com");
    EXPECT_EQ(OpenAIService().endpoint().timeout, kRequestTimeout);
    qunsetenv("OPENAI_BASE_URL");
    EXPECT_EQ(OpenAIService().endpoint().timeout, kRequestTimeout);
    qputenv("OPENAI_BASE_URL", "http://127.0.0.1:4010");
    qputenv("QUENVARA_TEST_TRANSFER_TIMEOUT_MS", "600000");
    EXPECT_EQ(OpenAIService().endpoint().timeout, kRequestTimeout);
    qunsetenv("OPENAI_BASE_URL");
    qunsetenv("QUENVARA_TEST_TRANSFER_TIMEOUT_MS");
}
