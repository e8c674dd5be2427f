#include "app/MainWindow.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "platform/local-model/OllamaLanguageModel.h"
#include "support/LoopbackServer.h"
#include "ui/settings/EngineRoomView.h"
#include "ui/support/GuiFixture.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

class OnDeviceWordingTest : public GuiFixture
{
};

const QByteArray tagsWithModel = R"({"models":[{"name":"llama3.2:3b","details":{"family":"llama"}}]})";

// The real on-device service over a loopback runtime: what the Engine Room
// tells the user to do, and what an on-device run's note says went wrong.
TEST_F(OnDeviceWordingTest, TheRuntimeStateIsToldInTheEngineRoomAndInTheRunsNote)
{
    struct Case
    {
        const char *label;
        // Absent: nothing listens on the port.
        std::optional<QByteArray> tags;
        QString badge;
        QString status; // "%1" is the address in use
        std::optional<QString> note;
        QString result;
    };
    const Case cases[] = {
        { "closed port", std::nullopt, QStringLiteral("Unavailable"),
            QStringLiteral("Start a local model runtime (Ollama) on %1"),
            QStringLiteral("On-device model unavailable. Local preview engine was used instead. No local model "
                           "runtime is running."),
            {} },
        { "runtime without a model", QByteArray(R"({"models":[]})"), QStringLiteral("Unavailable"),
            QStringLiteral("Pull a model into the local runtime (ollama pull llama3.2:3b)"),
            QStringLiteral("On-device model unavailable. Local preview engine was used instead. The local model "
                           "runtime has no model yet."),
            {} },
        { "runtime with a model", tagsWithModel, QStringLiteral("Available"),
            QStringLiteral("Ready on this computer \u00b7 llama3.2:3b"), std::nullopt,
            QStringLiteral("Hello from llama.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackServer server;
        const quint16 port = c.tags ? server.port() : closedLoopbackPort();
        if (c.tags)
            server.setDefaultReply(ScriptedReply::withBody(200, *c.tags));
        onDeviceService = std::make_shared<OnDeviceModelService>(
            std::make_shared<OllamaLanguageModel>(LocalModelEndpoint { QStringLiteral("127.0.0.1"), port, {} }));
        start();
        vm->selectEngineRoomSection(EngineRoomSection::advanced);
        ui::EngineRoomView view(*vm);
        view.resize(720, 640);
        view.show();
        // Start-up does not wait for the runtime: the screen says it is looking until it answers.
        EXPECT_EQ(find<QLabel>(&view, QStringLiteral("onDeviceBadge"))->text(), QStringLiteral("Checking\u2026"));
        ASSERT_TRUE(waitFor([this] { return vm->onDeviceStatus().title != QStringLiteral("Checking\u2026"); }));
        pump();
        EXPECT_EQ(find<QLabel>(&view, QStringLiteral("onDeviceBadge"))->text(), c.badge);
        EXPECT_EQ(find<QLabel>(&view, QStringLiteral("onDeviceDetails"))->text(),
            c.status.contains(QStringLiteral("%1")) ? c.status.arg(QStringLiteral("127.0.0.1:") + QString::number(port))
                                                    : c.status);
        expectNoForeignPlatformWords(&view, QString::fromLatin1(c.label));

        if (c.tags && !c.result.isEmpty()) {
            // The run looks the model up twice (availability, then the answer), then chats.
            server.enqueue(ScriptedReply::withBody(200, *c.tags));
            server.enqueue(ScriptedReply::withBody(200, *c.tags));
            server.enqueue(ScriptedReply::withBody(
                200, R"({"message":{"role":"assistant","content":"Hello from llama."},"done":true})"));
        }
        AIAction action = makeAction(QStringLiteral("On Device"), AIProvider::onDevice);
        action.systemPrompt = QStringLiteral("Say hi:\n{User_Input}");
        vm->run(action, AppViewModel::InputStrategy::explicitInput(PreparedRunInput { QStringLiteral("hello"), {} }));
        ASSERT_TRUE(waitFor([this] { return !vm->activeExecutionID().has_value(); }));
        EXPECT_EQ(vm->statusNote(), c.note);
        const auto *result = vm->engineState().asResult();
        ASSERT_TRUE(result);
        if (!c.result.isEmpty()) {
            ASSERT_TRUE(result->payload.asText());
            EXPECT_EQ(result->payload.asText()->text, c.result);
        }
    }
}

// A runtime that accepts and never answers (still loading, or stuck): the run
// waits for its status without holding the window, and a cancel sends nothing.
TEST_F(OnDeviceWordingTest, ARunWaitingForAStuckRuntimeLeavesTheWindowAnsweringAndCancelsWithNothingSent)
{
    LoopbackServer server;
    ScriptedReply hang;
    hang.hang = true;
    server.setDefaultReply(hang);
    // Far longer than the test: only the cancel ends the wait.
    onDeviceService = std::make_shared<OnDeviceModelService>(std::make_shared<OllamaLanguageModel>(
        LocalModelEndpoint { QStringLiteral("127.0.0.1"), server.port(), {} }, std::chrono::minutes(5)));
    MainWindow &window = showMain();
    // Start-up's own status request is held too; the window is up all the same.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(vm->onDeviceStatus().title, QStringLiteral("Checking\u2026"));

    AIAction action = makeAction(QStringLiteral("On Device"), AIProvider::onDevice);
    vm->run(action, AppViewModel::InputStrategy::explicitInput(PreparedRunInput { QStringLiteral("secret"), {} }));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests().at(1).target, "/api/tags");
    EXPECT_EQ(vm->homePhase(), HomePhase::processing);

    // The window takes a click while the status is outstanding.
    auto *cancel = find<QPushButton>(&window, QStringLiteral("cancelRun"));
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(waitFor([cancel] { return cancel->isVisible(); }));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Canceled."));
    ASSERT_TRUE(waitFor([this] { return !vm->activeExecutionID().has_value(); }));

    // A request of our own marks the end: whatever the app sent after the cancel arrived before it.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest marker(server.url().resolved(QUrl(QStringLiteral("/marker"))));
    std::unique_ptr<QNetworkReply> reply(network.get(marker));
    ASSERT_TRUE(server.waitForRequests(3));
    QList<QByteArray> targets;
    for (const RecordedRequest &request : server.requests())
        targets.append(request.target);
    EXPECT_EQ(targets, (QList<QByteArray> { "/api/tags", "/api/tags", "/marker" }));
    reply->abort();
}

} // namespace
} // namespace qv::test
