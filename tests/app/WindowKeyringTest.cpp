#include "storage/KeychainCredentialStore.h"
#include "support/PrivateXServer.h"
#include "support/SandboxKeyring.h"
#include "ui/settings/EngineRoomView.h"
#include "ui/support/GuiFixture.h"

#include <QLabel>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class WindowKeyringTest : public GuiFixture
{
};

QString cardText(QWidget *view, const char *kind, const char *provider)
{
    const auto *label = view->findChild<QLabel *>(QLatin1String(kind) + QLatin1String(provider));
    return label ? label->text() : QString();
}

// The login keyring locked (as the desktop's Lock does) with a prompter that
// nobody answers: the window comes up, the cards say the keyring is locked,
// and a run that needs a key waits for the unlock without holding the window.
TEST_F(WindowKeyringTest, ALockedKeyringNeverHoldsTheWindow)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    // A service of its own: the app's own entries are left alone.
    auto keyring = std::make_shared<KeychainCredentialStore>(QStringLiteral("test.quenvara.window-keyring"));
    keyring->saveAPIKey(QStringLiteral("AIza-window"), AIProvider::gemini);
    keyring->saveAPIKey(QStringLiteral("sk-window"), AIProvider::openAI);
    ProviderConnectionState connections;
    connections.gemini = { true, std::nullopt };
    connections.openAI = { true, std::nullopt };
    storeProviderConnections(connections);

    QProcess xserver;
    const QString display = startPrivateXServer(xserver, xvfb);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    ASSERT_TRUE(setActivationDisplay(display));
    ASSERT_TRUE(lockLoginCollection());
    // Whatever fails below, the keyring is unlocked and the prompter's display goes.
    struct Restore
    {
        QProcess &xserver;
        std::shared_ptr<KeychainCredentialStore> keyring;
        ~Restore()
        {
            const bool unlocked = unlockLoginCollection();
            setActivationDisplay(QString());
            // The prompter goes with its display, which ends a wait on it.
            xserver.terminate();
            xserver.waitForFinished(5000);
            EXPECT_TRUE(unlocked) << "the sandbox keyring stays locked";
            for (const AIProvider provider : { AIProvider::gemini, AIProvider::openAI }) {
                try {
                    keyring->deleteAPIKey(provider);
                } catch (const std::exception &) {
                }
            }
        }
    } restore { xserver, keyring };

    AppViewModel::Dependencies deps = dependencies();
    deps.credentialStore = keyring;
    vm = AppViewModel::create(deps);
    vm->selectEngineRoomSection(EngineRoomSection::connections);
    ui::EngineRoomView view(*vm);
    view.resize(720, 640);
    view.show();
    ASSERT_TRUE(waitFor([&] {
        return cardText(&view, "connectionDetail_", "gemini") == QStringLiteral("Keyring locked")
            && cardText(&view, "connectionDetail_", "openAI") == QStringLiteral("Keyring locked");
    })) << cardText(&view, "connectionDetail_", "gemini").toStdString();
    EXPECT_EQ(cardText(&view, "connectionBadge_", "gemini"), QStringLiteral("Locked"));
    // Nothing stored was taken for "not connected".
    EXPECT_TRUE(store->loadProviderConnections().gemini.isConnected);

    // The run asks for the unlock; the window keeps taking input meanwhile, and a cancel ends the run.
    vm->run(makeAction(QStringLiteral("Gemini Run"), AIProvider::gemini),
        AppViewModel::InputStrategy::explicitInput(PreparedRunInput { QStringLiteral("hello"), {} }));
    ASSERT_TRUE(waitFor([this] { return vm->homePhase() == HomePhase::processing; }));
    settle();
    EXPECT_EQ(vm->homePhase(), HomePhase::processing);
    vm->selectEngineRoomSection(EngineRoomSection::defaultEngine);
    EXPECT_EQ(vm->engineRoomSection(), EngineRoomSection::defaultEngine);
    vm->cancelRun();
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_TRUE(gemini->text.calls.isEmpty());
}

} // namespace
} // namespace qv::test
