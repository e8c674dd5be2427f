#include "platform/local-model/OllamaLanguageModel.h"
#include "support/Await.h"
#include "support/Fuzz.h"
#include "support/LoopbackServer.h"

#include <QHostAddress>
#include <QTimer>
#include <chrono>
#include <exception>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;
using test::LoopbackServer;
using test::ScriptedReply;

const QList<QByteArray> kTagsBodies {
    R"({"models":[{"name":"nomic-embed-text","capabilities":["embedding"]},{"name":"gpt-oss:120b-cloud",
        "remote_host":"https://ollama.com"},{"name":"llama3.2:3b","model":"llama3.2:3b","details":{"family":"llama",
        "families":["llama"]},"capabilities":["completion","tools"]}]})",
    R"({"models":[{"model":"bge-m3","details":{"family":"bert"}},{"name":" qwen3:8b "}]})",
    R"({"models":[]})",
    R"({"models":null})",
};

const QList<QByteArray> kChatBodies {
    R"({"model":"llama3.2:3b","message":{"role":"assistant","content":"  Hi there \n"},"done":true})",
    R"({"model":"llama3.2:3b","message":{"role":"assistant","content":null},"done":true})",
    R"({"error":"model \"llama3.2:3b\" not found, try pulling it first"})",
};

// The tags list picks a model only when one is named, never a remote or an
// embedding-only one, whatever the runtime (or a squatter on its port) sends.
TEST(OllamaLanguageModelFuzz, TagsReadingOfAnyBody)
{
    Fuzzer fuzz(401);
    int models = 0;
    for (int round = 0; round < 4000; ++round) {
        const QByteArray body = fuzz.jsonCase(kTagsBodies);
        SCOPED_TRACE(Fuzzer::hex(body));
        const TagsReading reading = readTags(body);
        if (reading.outcome != TagsReading::Outcome::model) {
            ASSERT_TRUE(reading.modelName.isEmpty());
            continue;
        }
        ++models;
        ASSERT_FALSE(reading.modelName.isEmpty());
        ASSERT_EQ(reading.modelName, reading.modelName.trimmed());
        ASSERT_FALSE(reading.modelName.contains(QLatin1String("embed"), Qt::CaseInsensitive));
        ASSERT_FALSE(reading.modelName.endsWith(QLatin1String("cloud")));
    }
    EXPECT_GT(models, 200);
}

// Whatever OLLAMA_HOST holds, prompts only ever go to a loopback address.
TEST(OllamaLanguageModelFuzz, HostSettingNeverLeavesTheMachine)
{
    const QStringList pieces { QStringLiteral("http://"), QStringLiteral("https://"), QStringLiteral("HTTP://"),
        QStringLiteral("127.0.0.1"), QStringLiteral("127.1.2.3"), QStringLiteral("0.0.0.0"), QStringLiteral("::1"),
        QStringLiteral("[::1]"), QStringLiteral("::"), QStringLiteral("[::ffff:127.0.0.1]"),
        QStringLiteral("localhost"), QStringLiteral("LOCALHOST"), QStringLiteral("example.com"),
        QStringLiteral("10.0.0.1"), QStringLiteral("192.168.1.2"), QStringLiteral("[2001:db8::1]"),
        QStringLiteral("user@"), QStringLiteral(":"), QStringLiteral(":11434"), QStringLiteral(":0"),
        QStringLiteral(":65536"), QStringLiteral(":-1"), QStringLiteral("/"), QStringLiteral("/api"),
        QStringLiteral("%2f"), QStringLiteral("?x=1"), QStringLiteral("#"), QStringLiteral("\""), QStringLiteral("'"),
        QStringLiteral(" "), QStringLiteral("["), QStringLiteral("]") };
    Fuzzer fuzz(402);
    for (int round = 0; round < 4000; ++round) {
        QString setting;
        for (std::size_t n = 1 + fuzz.below(5); n > 0; --n)
            setting += fuzz.oneIn(8) ? fuzz.text(2) : fuzz.pick(pieces);
        const QByteArray value = fuzz.oneIn(10) ? fuzz.mutate(setting.toUtf8()) : setting.toUtf8();
        SCOPED_TRACE(Fuzzer::hex(value));
        const LocalModelEndpoint endpoint = localModelEndpointFromHostSetting(value);
        QHostAddress address;
        ASSERT_TRUE(address.setAddress(endpoint.host)) << endpoint.host.toStdString();
        ASSERT_TRUE(address.isLoopback()) << endpoint.host.toStdString();
        ASSERT_GT(endpoint.port, 0);
        ASSERT_FALSE(endpoint.basePath.endsWith(u'/'));
    }
}

// Replies of a runtime that answers nonsense: every answer is a text or a
// LocalModelError. A watchdog cancels a chat that never ends, so a hang fails
// the test instead of stalling the suite.
TEST(OllamaLanguageModelFuzz, ChatAndProbeOfAnyReply)
{
    Fuzzer fuzz(403);
    const int statuses[] = { 200, 200, 200, 404, 500, 302 };
    // The probe reads its reply itself and may meet any header. The chat goes
    // through Qt's HTTP client, which never ends a reply whose chunked body is
    // malformed when the connection closes, so its replies keep their framing.
    const auto reply = [&](const QList<QByteArray> &bodies, bool anyHeader) {
        ScriptedReply scripted
            = ScriptedReply::withBody(statuses[fuzz.below(std::size(statuses))], fuzz.jsonCase(bodies));
        if (fuzz.oneIn(6))
            scripted.cutAfter = qsizetype(fuzz.below(std::size_t(scripted.body.size()) + 1));
        if (fuzz.oneIn(10))
            scripted.header(anyHeader && fuzz.oneIn(2) ? "Transfer-Encoding" : "X-Other", fuzz.mutate("chunked"));
        return scripted;
    };
    int answers = 0;
    for (int round = 0; round < 300; ++round) {
        LoopbackServer server;
        OllamaLanguageModel model({ QStringLiteral("127.0.0.1"), server.port(), {} });
        server.enqueue(reply(kTagsBodies, true));
        test::await(model.availability(LocalModelUseCase::general, {}));

        server.enqueue(fuzz.oneIn(3) ? reply(kTagsBodies, false) : ScriptedReply::withBody(200, kTagsBodies.first()));
        server.enqueue(reply(kChatBodies, false));
        CancellationSource watchdog;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&watchdog] { watchdog.cancel(); });
        timer.start(std::chrono::seconds(20));
        try {
            test::await(model.respond(std::nullopt, QStringLiteral("prompt"), {}, watchdog.token()));
            ++answers;
        } catch (const LocalModelError &error) {
            ASSERT_FALSE(error.errorDescription().isEmpty());
        } catch (const std::exception &error) {
            FAIL() << "unexpected exception in round " << round << ": " << error.what();
        }
        ASSERT_FALSE(watchdog.isCancelled()) << "the chat of round " << round << " never ended";
    }
    EXPECT_GT(answers, 20);
}

} // namespace
} // namespace qv
