#pragma once

// The whole app as a user starts it, driven through its widgets.
//
// Each test gets an empty home (HOME and the XDG folders), the loopback cloud
// fakes (CloudFakes), a closed local-runtime port, the fake mail app's log and
// no keys of the app in the test session's keyring. launch() starts the app
// exactly as main() does (AppLaunch: the one running instance, the theme, the
// real store/engines/keyring); quitThroughMenu() quits it through "Quit
// Quenvara" inside the event loop as main() runs it; launch() again is the
// next start on the same home.
//
// Adding a step:
//   TEST_F(Acceptance, Step2_ConnectOpenAIAndSeeUsage)
//   {
//       launch();
//       ... drive the window with the helpers of ScreenDriver.h, by objectName ...
//       ... check the view model (vm()), the fakes (cloud), the keyring (storedKey) ...
//       screenshot(QStringLiteral("step2-usage"));
//   }
// Name tests "Step<N>_<what a user does>"; one screenshot per step at least.
// Steps that use the keyring start with `if (!keyringAvailable()) GTEST_SKIP() << kNeedsSession;`.

#include "acceptance/CloudFakes.h"
#include "acceptance/MailtoRecorder.h"
#include "app/AppLaunch.h"
#include "app/MainWindow.h"
#include "app/QuenvaraApp.h"
#include "model/ActionEnums.h"
#include "run/AppViewModel.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace qv::acceptance {

struct ProcessOutcome
{
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
};

inline constexpr char kNeedsSession[]
    = "needs the test session's keyring: run inside scripts/sandbox.sh with QUENVARA_REQUIRE_SECRET_SERVICE=1";

// What the view model shows, for the checks after a step.
std::optional<AIAction> actionNamed(const AppViewModel &vm, const QString &name);
// The text of the shown result; empty when none (or not a text).
QString resultText(const AppViewModel &vm);
// The output phase with a result (use with waitUntil).
bool showsResult(const AppViewModel &vm);
// Every status note shown from now on while `context` lives (a later note replaces the shown one).
std::shared_ptr<QStringList> recordStatusNotes(AppViewModel &vm, QObject *context);

class Acceptance : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the app on this test's home; fails the test unless this process shows the window.
    QuenvaraApp &launch(const QStringList &urls = {});
    // Triggers "Quit Quenvara" and runs the event loop until it returns, as main() does; then ends
    // the launch. Returns the event loop's exit code (-1 when it did not quit within 10 s).
    int quitThroughMenu();
    // Ends the launch without quitting (as if main() returned).
    void endLaunch();

    QuenvaraApp &app() const;
    AppViewModel &vm() const { return app().viewModel(); }
    MainWindow &window() const { return *app().mainWindow(); }

    // Saves the main window (or `widget`) as "<step>-<scheme>.png" into the folder
    // QUENVARA_SCREENSHOTS names; expects the file to be written.
    void screenshot(const QString &step, QWidget *widget = nullptr);

    // The real binary with this test's environment; the event loop runs while it does, so the
    // running app can answer it.
    ProcessOutcome runBinary(
        const QStringList &arguments, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Any program, the same way (xdg-open, share_writer), with `extra` added to the environment.
    ProcessOutcome runProgram(const QString &program, const QStringList &arguments,
        const QList<QPair<QString, QString>> &extra = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Leaves a pending share handoff in the shared settings file from another process, as the
    // share extension does.
    void writeShareHandoffFromAnotherProcess(const std::optional<QUuid> &actionID, const QString &input);
    // The shared settings file as bytes (to check a key never lands there).
    QByteArray settingsFileBytes() const;
    // Returns once the running app's settings writes are on disk (it writes them in the background).
    void waitForSettingsWrites() const;

    // The Secret Service of the test session answers (never the user's own).
    static bool keyringAvailable();
    // The key the app keeps for `provider` in the keyring.
    static std::optional<QString> storedKey(AIProvider provider);
    static void saveKey(AIProvider provider, const QString &key);
    static void deleteAllKeys();

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<CloudFakes> cloud;
    std::unique_ptr<MailtoRecorder> mail;

private:
    std::unique_ptr<AppLaunch> m_launch;
};

} // namespace qv::acceptance
