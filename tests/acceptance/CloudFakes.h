#pragma once

#include "support/LoopbackServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace qv::acceptance {

enum class CloudApi { openAI, anthropic, gemini };

// One loopback fake per cloud API, each answering every request as the real
// API answers a good one (the reply shapes of the engine tests): a text, and
// token usage, so runs end in a result and the usage view has figures.
// exportEnvironment() points OPENAI_BASE_URL, ANTHROPIC_BASE_URL and
// GEMINI_BASE_URL at them and OLLAMA_HOST at a closed loopback port; the app
// reads them when it builds its engines, so call it before a launch.
class CloudFakes
{
public:
    // The text every fake answers with, and the usage it reports.
    static constexpr char kAnswer[] = "Acceptance answer from the fake.";
    static constexpr int kInputTokens = 21;
    static constexpr int kOutputTokens = 8;

    CloudFakes();
    ~CloudFakes();

    void exportEnvironment() const;
    test::LoopbackServer &server(CloudApi api) const;
    QList<test::RecordedRequest> requests(CloudApi api) const { return server(api).requests(); }

    // A successful reply of that API with `text` and the usage above.
    static test::ScriptedReply textReply(CloudApi api, const QString &text);
    // The OpenAI Images reply with one PNG.
    static test::ScriptedReply imageReply(const QByteArray &png);

    // The request body as JSON (empty when it isn't an object).
    static QJsonObject body(const test::RecordedRequest &request);
    // The prompt text a request carried (with any PDF text the app composed into it).
    static QString promptText(CloudApi api, const test::RecordedRequest &request);
    // The MIME types of the image parts a request carried, in order ("image/png" for an SVG).
    static QStringList imageTypes(CloudApi api, const test::RecordedRequest &request);
    // The key a request authenticated with.
    static QString apiKey(CloudApi api, const test::RecordedRequest &request);

private:
    std::array<std::unique_ptr<test::LoopbackServer>, 3> m_servers;
    quint16 m_closedPort = 0;
};

} // namespace qv::acceptance
