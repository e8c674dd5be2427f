/*
 * Exercises the local model client from its parsing functions up to the service built on it, with
 * a scripted loopback server in place of the runtime. Replies are queued before the call and
 * answer requests in order: an availability probe takes one tags reply, while a chat takes a tags
 * reply and then a chat reply. The tests compare the result or the typed error, and often the
 * requests the server recorded. A reply queued out of order would answer the wrong request.
 */
#include "platform/local-model/OllamaLanguageModel.h"

#include "engines/on-device/OnDeviceModelService.h"
#include "support/Await.h"
#include "support/LoopbackServer.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

using Json = nlohmann::ordered_json;
using Reason = LocalModelUnavailableReason;
using test::LoopbackServer;
using test::ScriptedReply;

TEST(LocalModelEndpointTest, ReadsTheHostSettingAndKeepsOnlyLoopback)
{
    const LocalModelEndpoint fallback;
    const struct
    {
        const char *value;
        LocalModelEndpoint expected;
    } cases[] = {
        { "", fallback },
        { "  ", fallback },
        { "127.0.0.1", { "127.0.0.1", 11434, "" } },
        { "127.0.0.1:8080", { "127.0.0.1", 8080, "" } },
        { "\"127.0.0.2:5000\"", { "127.0.0.2", 5000, "" } },
        { "http://127.0.0.1:8080", { "127.0.0.1", 8080, "" } },
        { "http://localhost", { "127.0.0.1", 80, "" } },
        { "LOCALHOST:9999", { "127.0.0.1", 9999, "" } },
        { "[::1]:1234", { "::1", 1234, "" } },
        { "::1", { "::1", 11434, "" } },
        { "0.0.0.0", { "127.0.0.1", 11434, "" } },
        { "0.0.0.0:12345", { "127.0.0.1", 12345, "" } },
        { ":7000", { "127.0.0.1", 7000, "" } },
        { "127.0.0.1:99999", { "127.0.0.1", 11434, "" } },
        { "127.0.0.1:x", { "127.0.0.1", 11434, "" } },
        { "http://127.0.0.1:8080/ollama/", { "127.0.0.1", 8080, "/ollama" } },
        // Anything that could leave the machine falls back to the default address.
        { "192.168.1.5", fallback },
        { "example.com:11434", fallback },
        { "localhost.example.com", fallback },
        { "127.0.0.1.example.com", fallback },
        { "https://127.0.0.1:8443", fallback },
        { "ftp://127.0.0.1", fallback },
        { "http://10.0.0.1:11434", fallback },
    };
    for (const auto &c : cases)
        EXPECT_EQ(localModelEndpointFromHostSetting(c.value), c.expected) << c.value;
}

// The address the screens tell the user to start the runtime on follows OLLAMA_HOST.
TEST(LocalModelEndpointTest, AddressTextIsTheOneInUse)
{
    const struct
    {
        const char *hostSetting;
        const char *address;
    } cases[] = {
        { "", "127.0.0.1:11434" },
        { "127.0.0.1:8080", "127.0.0.1:8080" },
        { "[::1]:1234", "[::1]:1234" },
        { "http://localhost:9000/ollama/", "127.0.0.1:9000/ollama" },
        { "example.com:11434", "127.0.0.1:11434" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            localModelAddressText(localModelEndpointFromHostSetting(c.hostSetting)), QString::fromLatin1(c.address))
            << c.hostSetting;
    }
}

TEST(LocalModelTagsTest, PicksTheFirstLocalChatModel)
{
    using Outcome = TagsReading::Outcome;
    // The first entry that passes wins. An embedding model is known by its name, its family or its
    // capabilities: "mxbai" has a harmless name but the family "bert", so "m2" is picked. A null
    // remote_host counts as local. Entries that are no object or have a blank name are skipped
    // without spoiling the list. A null "models" is an empty list, but a missing one, or one that
    // is an object, makes the body unreadable.
    const struct
    {
        const char *body;
        // The name stays empty unless the outcome is model.
        TagsReading expected;
    } cases[] = {
        { R"({"models":[{"name":"llama3.2:3b"},{"name":"qwen3:4b"}]})", { Outcome::model, "llama3.2:3b" } },
        { R"({"models":[{"model":"phi4:latest"}]})", { Outcome::model, "phi4:latest" } },
        { R"({"models":[{"name":"nomic-embed-text:latest"},{"name":"gemma3"}]})", { Outcome::model, "gemma3" } },
        { R"({"models":[{"name":"mxbai","details":{"family":"bert","families":["bert"]}},{"name":"m2"}]})",
            { Outcome::model, "m2" } },
        { R"({"models":[{"name":"x","capabilities":["embedding"]},{"name":"y","capabilities":["completion"]}]})",
            { Outcome::model, "y" } },
        // Remote models would carry the prompt off the machine.
        { R"({"models":[{"name":"gpt-oss:120b-cloud"},{"name":"big","remote_host":"https://ollama.com:443"},)"
          R"({"name":"kimi:cloud"},{"name":"local:7b","remote_host":null}]})",
            { Outcome::model, "local:7b" } },
        { R"({"models":[]})", { Outcome::noUsableModel, "" } },
        { R"({"models":null})", { Outcome::noUsableModel, "" } },
        { R"({"models":[{"name":"all-minilm","details":{"family":"nomic-bert"}},7,{"name":" "}]})",
            { Outcome::noUsableModel, "" } },
        { R"({})", { Outcome::unreadable, "" } },
        { R"({"models":{}})", { Outcome::unreadable, "" } },
        { R"([])", { Outcome::unreadable, "" } },
        { "<html>", { Outcome::unreadable, "" } },
        { "", { Outcome::unreadable, "" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(readTags(QByteArray(c.body)), c.expected) << c.body;
}

// The base path is empty, so request targets begin at /api.
LocalModelEndpoint endpointOf(const LoopbackServer &server)
{
    return { QStringLiteral("127.0.0.1"), server.port(), {} };
}

// A port with nothing listening: the connection is refused.
quint16 closedPort()
{
    // Port 0 lets the system pick an unused port, so no fixed number has to be closed on the test
    // machine. The number is read before close(), because a closed QTcpServer reports port 0.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The embedding model comes first on purpose: a client that simply took the first entry would fail
// the tests that check the model name.
const QByteArray tagsWithModel = R"({"models":[{"name":"nomic-embed-text"},{"name":"llama3.2:3b"}]})";

TEST(OllamaAvailabilityTest, ReasonFollowsWhatTheRuntimeAnswers)
{
    // A runtime that answers badly gives the reason other, which is kept apart from
    // runtimeNotRunning, where no answer comes at all. An empty but readable list gives
    // noChatModel.
    const struct
    {
        const char *what;
        ScriptedReply reply;
        LocalModelAvailability expected;
    } cases[] = {
        // The embedding model is skipped: the chat model is the one that runs.
        { "model present", ScriptedReply::withBody(200, tagsWithModel),
            LocalModelAvailability::available(QStringLiteral("llama3.2:3b")) },
        { "no model", ScriptedReply::withBody(200, R"({"models":[]})"),
            LocalModelAvailability::unavailable(Reason::noChatModel) },
        { "error status", ScriptedReply::withBody(500, R"({"error":"boom"})"),
            LocalModelAvailability::unavailable(Reason::other) },
        { "unreadable body", ScriptedReply::withBody(200, "not json"),
            LocalModelAvailability::unavailable(Reason::other) },
        { "redirect", ScriptedReply::withBody(302, "").header("Location", "http://example.com/api/tags"),
            LocalModelAvailability::unavailable(Reason::other) },
        // Far larger than any tags list, though it names a model: not the runtime, and not read to the end.
        { "oversized body",
            ScriptedReply::withBody(
                200, R"({"models":[{"name":"m"}],"pad":")" + QByteArray(5 * 1024 * 1024, 'x') + R"("})"),
            LocalModelAvailability::unavailable(Reason::other) },
        { "cut off",
            [] {
                auto reply = ScriptedReply::withBody(200, tagsWithModel);
                // Ten bytes of the body are {"models": and nothing more, so the connection ends
                // before the list begins.
                reply.cutAfter = 10;
                return reply;
            }(),
            LocalModelAvailability::unavailable(Reason::other) },
    };
    for (const auto &c : cases) {
        LoopbackServer server;
        server.enqueue(c.reply);
        OllamaLanguageModel model(endpointOf(server));
        LocalModelAvailability expected = c.expected;
        // The server's port is known only once it runs, so the table can't hold the address.
        // Filling it in for each case also requires unavailable results to carry the address in
        // use.
        expected.address = QStringLiteral("127.0.0.1:") + QString::number(server.port());
        EXPECT_EQ(test::await(model.availability(LocalModelUseCase::general, {})), expected) << c.what;
        ASSERT_EQ(server.requestCount(), 1) << c.what; // a redirect is not followed
        EXPECT_EQ(server.requests().at(0).method, "GET");
        EXPECT_EQ(server.requests().at(0).target, "/api/tags");
    }
}

TEST(OllamaAvailabilityTest, NothingAnsweringMeansNotEnabled)
{
    const quint16 port = closedPort();
    OllamaLanguageModel down({ QStringLiteral("127.0.0.1"), port, {} });
    // The address is the one in use, for the user to start the runtime there.
    EXPECT_EQ(test::await(down.availability(LocalModelUseCase::general, {})),
        LocalModelAvailability::unavailable(
            Reason::runtimeNotRunning, QStringLiteral("127.0.0.1:") + QString::number(port)));

    // Accepts the connection but never answers: the probe gives up on its own.
    LoopbackServer hung;
    // A port that accepts and then stays silent must give the same reason as one that refuses. The
    // 200 ms passed to the model below bound the probe, so the test needn't sit through the
    // default wait.
    ScriptedReply hang;
    hang.hang = true;
    hung.enqueue(hang);
    OllamaLanguageModel silent(endpointOf(hung), std::chrono::milliseconds(200));
    EXPECT_EQ(test::await(silent.availability(LocalModelUseCase::contentTagging, {})).unavailableReason,
        Reason::runtimeNotRunning);
}

TEST(OllamaAvailabilityTest, UsesThePathPrefix)
{
    LoopbackServer server;
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    // The prefix has no slash at its end, which is the form the host setting is parsed into, and
    // /api/tags is put straight after it.
    OllamaLanguageModel model({ QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/ollama") });
    EXPECT_TRUE(test::await(model.availability(LocalModelUseCase::general, {})).isAvailable());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).target, "/ollama/api/tags");
}

// Runs chats against one server and model for each test. The server must stay declared before the
// model: members are built in that order, and the model's initialiser reads the server's port. A
// test queues its replies, calls respond(), and may then look at the recorded chat request with
// chatBody().
struct OllamaChatFixture : testing::Test
{
    LoopbackServer server;
    OllamaLanguageModel model { endpointOf(server) };

    // Takes two queued replies, one for the model lookup and one for the chat. Errors come out of
    // the await as exceptions.
    QString respond(std::optional<QString> instructions, QString prompt, CancellationToken token = {})
    {
        return test::await(model.respond(std::move(instructions), std::move(prompt), {}, token));
    }

    // Returns the JSON of the second request, as the first is the model lookup. Call it after
    // respond() has finished.
    Json chatBody() const
    {
        const auto requests = server.requests();
        // ASSERT_EQ works only in functions that return void, so a wrong count is recorded here
        // and the early return below keeps at(1) in range.
        EXPECT_EQ(requests.size(), 2);
        if (requests.size() < 2)
            return {};
        EXPECT_EQ(requests.at(1).method, "POST");
        EXPECT_EQ(requests.at(1).target, "/api/chat");
        EXPECT_EQ(requests.at(1).header("Content-Type"), "application/json");
        // The last argument turns parse exceptions off: a malformed body gives a discarded value
        // instead of a throw.
        return Json::parse(requests.at(1).body.toStdString(), nullptr, false);
    }
};

TEST_F(OllamaChatFixture, SendsOneNonStreamingChatToTheFirstChatModel)
{
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    server.enqueue(ScriptedReply::withBody(
        200, R"({"model":"llama3.2:3b","message":{"role":"assistant","content":"  Hi there \n"},"done":true})"));
    // The spaces around the answer must survive at this level. Trimming is the work of
    // OnDeviceModelService, tested at the end.
    EXPECT_EQ(respond(QStringLiteral("Be brief."), QStringLiteral(" Say hi \"now\" \u00E9")),
        QStringLiteral("  Hi there \n"));
    // The whole body is compared, so an extra field fails too. Objects of ordered_json also
    // compare in key order, which pins the order in which the request writes its keys.
    const Json expected = {
        { "model", "llama3.2:3b" },
        { "messages",
            Json::array({ { { "role", "system" }, { "content", "Be brief." } },
                { { "role", "user" }, { "content", " Say hi \"now\" \u00E9" } } }) },
        { "stream", false },
        { "options", { { "temperature", 0.2 }, { "num_predict", 2048 } } },
    };
    EXPECT_EQ(chatBody(), expected);
}

TEST_F(OllamaChatFixture, WithoutInstructionsOnlyTheUserMessageIsSent)
{
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    server.enqueue(ScriptedReply::withBody(200, R"({"message":{"role":"assistant","content":""}})"));
    // Empty content is a valid answer here, not an error, and the reply needs neither "model" nor
    // "done".
    EXPECT_EQ(respond(std::nullopt, QStringLiteral("p")), QString());
    // Json::array is spelled out because plain braces around a single object can be taken as that
    // object itself rather than a list of one.
    EXPECT_EQ(chatBody().at("messages"), Json::array({ { { "role", "user" }, { "content", "p" } } }));
}

TEST_F(OllamaChatFixture, FailuresOfTheRuntimeAreTyped)
{
    using Kind = LocalModelError::Kind;
    // A readable "error" text is added after the status, as in "status 404: model ...", while a
    // body such as "oops" leaves only the status and a full stop. An "error" inside a 200 still
    // counts as requestFailed; invalidResponse is for a 200 whose body can't be parsed.
    const struct
    {
        const char *what;
        ScriptedReply tags;
        // Empty when the lookup must fail before any chat is sent.
        std::optional<ScriptedReply> chat;
        Kind kind;
        const char *description;
    } cases[] = {
        { "error reply", ScriptedReply::withBody(200, tagsWithModel),
            ScriptedReply::withBody(404, R"({"error":"model \"llama3.2:3b\" not found, try pulling it first"})"),
            Kind::requestFailed,
            "Local model request failed with status 404: model \"llama3.2:3b\" not found, try pulling it first" },
        { "error without message", ScriptedReply::withBody(200, tagsWithModel), ScriptedReply::withBody(500, "oops"),
            Kind::requestFailed, "Local model request failed with status 500." },
        { "redirect", ScriptedReply::withBody(200, tagsWithModel),
            ScriptedReply::withBody(307, "").header("Location", "http://example.com/api/chat"), Kind::requestFailed,
            "Local model request failed with status 307." },
        { "unreadable answer", ScriptedReply::withBody(200, tagsWithModel),
            ScriptedReply::withBody(200, "{\"message\":"), Kind::invalidResponse,
            "The local model runtime returned an unreadable response." },
        { "error inside a 200", ScriptedReply::withBody(200, tagsWithModel),
            ScriptedReply::withBody(200, R"({"error":"out of memory"})"), Kind::requestFailed,
            "Local model request failed with status 200: out of memory" },
        { "no model", ScriptedReply::withBody(200, R"({"models":[]})"), std::nullopt, Kind::noModel,
            "The local model runtime has no chat model installed." },
    };
    for (const auto &c : cases) {
        // A new server for each case keeps request counts and unused replies from carrying over to
        // the next.
        LoopbackServer runtime;
        runtime.enqueue(c.tags);
        if (c.chat)
            runtime.enqueue(*c.chat);
        OllamaLanguageModel local(endpointOf(runtime));
        try {
            test::await(local.respond(std::nullopt, QStringLiteral("p"), {}, {}));
            // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const LocalModelError &error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
            EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.description)) << c.what;
        }
        // One request in the "no model" case proves that the prompt was never sent. Two in the
        // redirect case prove that the 307, which would repeat the POST, was not followed.
        EXPECT_EQ(runtime.requestCount(), c.chat ? 2 : 1) << c.what;
    }

    // Here the lookup itself is refused, which must give unreachable rather than noModel.
    OllamaLanguageModel down({ QStringLiteral("127.0.0.1"), closedPort(), {} });
    try {
        test::await(down.respond(std::nullopt, QStringLiteral("p"), {}, {}));
        ADD_FAILURE() << "no error when down";
    } catch (const LocalModelError &error) {
        EXPECT_EQ(error.kind(), Kind::unreachable);
    }
}

TEST_F(OllamaChatFixture, CancellingAbortsTheAnswer)
{
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    ScriptedReply hang;
    // No answer will come, so the chat can't simply finish before it is cancelled.
    hang.hang = true;
    server.enqueue(hang);
    CancellationSource source;
    auto task = model.respond(std::nullopt, QStringLiteral("p"), {}, source.token());
    // Waiting for the second request makes sure the cancel lands during the chat and not during
    // the model lookup. The task gets that far without being awaited because QCoro tasks start at
    // once.
    ASSERT_TRUE(server.waitForRequests(2));
    source.cancel();
    // Cancelling has its own exception type, so a caller can tell it from a failure of the
    // runtime.
    EXPECT_THROW(test::await(std::move(task)), CancellationError);
}

// Even where the application takes proxies from the environment, prompts go
// straight to the loopback runtime.
TEST_F(OllamaChatFixture, NoProxyIsUsed)
{
    // The proxy named here is a closed port, so a request sent through it would fail instead of
    // reaching the server unnoticed.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(closedPort()));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    server.enqueue(ScriptedReply::withBody(200, R"({"message":{"content":"direct"}})"));
    QString answer;
    // Catching the exception here lets the two clean-up lines below run even when the chat fails.
    // Both settings belong to the whole process and would otherwise reach later tests.
    EXPECT_NO_THROW(answer = respond(std::nullopt, QStringLiteral("p")));
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    EXPECT_EQ(answer, QStringLiteral("direct"));
}

TEST(OnDeviceOverRuntimeTest, BlankAnswerAndTrimmedAnswer)
{
    // Each generate() call takes three replies: the availability probe, the model lookup and the
    // chat. The first call must use up all three although it ends in an error, or the second would
    // start on the wrong reply.
    LoopbackServer server;
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel)); // availability
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel)); // model lookup
    server.enqueue(ScriptedReply::withBody(200, R"({"message":{"content":" \n "}})"));
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    server.enqueue(ScriptedReply::withBody(200, tagsWithModel));
    server.enqueue(ScriptedReply::withBody(200, R"({"message":{"content":"\n Done. \n"}})"));
    OnDeviceModelService service(std::make_shared<OllamaLanguageModel>(endpointOf(server)));
    // An answer of nothing but white space is an error for the service, though the client itself
    // accepts empty content.
    EXPECT_THROW(test::await(service.generate(QStringLiteral("p"), std::nullopt, QStringLiteral("general"), {})),
        OnDeviceModelServiceError);
    EXPECT_EQ(test::await(service.generate(QStringLiteral("p"), std::nullopt, QStringLiteral("general"), {})),
        QStringLiteral("Done."));
}

} // namespace
} // namespace qv
