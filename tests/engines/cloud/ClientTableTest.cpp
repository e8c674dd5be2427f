#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/openai/OpenAIService.h"
#include "support/Await.h"
#include "support/LoopbackServer.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::LoopbackServer;

namespace {

// One request from a client built the way the app builds it (from its variable).
struct Client
{
    const char *name;
    const char *variable;
    // The path the client sends to the bare host.
    QByteArray path;
    std::function<QCoro::Task<GenerationResult>()> send;
};

QCoro::Task<GenerationResult> openAIRequest()
{
    OpenAIService service;
    co_return co_await service.generate(
        QStringLiteral("Hi"), QStringLiteral("gpt-x"), QStringLiteral("sk-test"), {}, 16);
}

QCoro::Task<GenerationResult> anthropicRequest()
{
    AnthropicService service;
    co_return co_await service.generate(
        QStringLiteral("Hi"), QStringLiteral("claude-x"), QStringLiteral("sk-ant-test"), {}, 16);
}

QCoro::Task<GenerationResult> geminiRequest()
{
    GeminiService service;
    co_return co_await service.generate(
        QStringLiteral("Hi"), QStringLiteral("gemini-x"), QStringLiteral("AIza-test"), {}, OutputFormat::text);
}

// Every client treats a base URL that already ends in its API's version the
// same way: the version is sent once, whatever prefix or trailing slash.
TEST(BaseURL, TheVersionSegmentIsNeverRepeated)
{
    const Client clients[] = {
        { "OpenAI", OpenAIService::baseURLVariable, "/v1/responses", openAIRequest },
        { "Anthropic", AnthropicService::baseURLVariable, "/v1/messages", anthropicRequest },
        { "Gemini", GeminiService::baseURLVariable, "/v1beta/models/gemini-x:generateContent", geminiRequest },
    };
    for (const Client &client : clients) {
        const QByteArray version = client.path.left(client.path.indexOf('/', 1));
        const struct
        {
            QByteArray suffix;
            QByteArray sentPrefix;
        } cases[] = {
            { "", "" },
            { "/", "" },
            { version, "" },
            { version + "/", "" },
            { "/proxy" + version, "/proxy" },
            { "/proxy" + version + "//", "/proxy" },
            { "/proxy/", "/proxy" },
            // Another API's version is a prefix like any other.
            { version == "/v1" ? "/v1beta" : "/v1", version == "/v1" ? "/v1beta" : "/v1" },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(client.name) + " " + c.suffix.toStdString());
            LoopbackServer server;
            qputenv(client.variable, server.url().toString().toUtf8() + c.suffix);
            try {
                qv::test::await(client.send());
            } catch (...) {
                // The fake answers 404: only the request matters here.
            }
            qunsetenv(client.variable);
            ASSERT_EQ(server.requestCount(), 1);
            EXPECT_EQ(server.requests().first().target, c.sentPrefix + client.path);
        }
    }
}

// A stored key with a control character inside fails the run with that text
// (not "Missing … key"), and nothing is sent.
TEST(ClientKeys, AKeyWithAControlCharacterFailsBeforeAnythingIsSent)
{
    LoopbackServer server;
    const QString key = QStringLiteral("sk-1\nX-Injected: 1");
    const std::function<QCoro::Task<GenerationResult>()> requests[] = {
        [&]() -> QCoro::Task<GenerationResult> {
            OpenAIService service { cloud::CloudEndpoint { server.url() } };
            co_return co_await service.generate(QStringLiteral("Hi"), QString(), key, {}, 16);
        },
        [&]() -> QCoro::Task<GenerationResult> {
            OpenAIService service { cloud::CloudEndpoint { server.url() } };
            co_return co_await service.generateImage(QStringLiteral("Hi"), QString(), key);
        },
        [&]() -> QCoro::Task<GenerationResult> {
            AnthropicService service { cloud::CloudEndpoint { server.url() } };
            co_return co_await service.generate(QStringLiteral("Hi"), QString(), key, {}, 16);
        },
        [&]() -> QCoro::Task<GenerationResult> {
            GeminiService service { cloud::CloudEndpoint { server.url() } };
            co_return co_await service.generate(QStringLiteral("Hi"), QString(), key, {}, OutputFormat::text);
        },
    };
    int index = 0;
    for (const auto &request : requests) {
        SCOPED_TRACE(index++);
        QString message;
        try {
            qv::test::await(request());
        } catch (const Error &error) {
            message = error.errorDescription();
        }
        EXPECT_EQ(message, QStringLiteral("The API key contains a line break or another control character."));
    }
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
