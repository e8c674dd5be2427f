/*
 * Starts the app inside the test process and gives acceptance tests the helpers around it: cloud
 * fakes, a mail recorder, child processes, screenshots and keyring access. SetUp prepares the
 * home, the fakes and the environment; launch() then starts the app, and app() throws while none
 * is running. The home outlasts a launch, so a test can quit, launch again and look at what was
 * kept. TearDown ends the launch before it removes what was set up for it.
 */
#include "acceptance/AcceptanceFixture.h"

#include "platform/AppIdentity.h"
#include "platform/secrets/SecretServiceKeychain.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"
#include "ui/support/GuiFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <stdexcept>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif
#ifndef QV_SHARE_WRITER
#error "QV_SHARE_WRITER names the share-writer helper"
#endif

namespace qv::acceptance {

namespace {

// Built with the app's own identifier, not a test one, which is why SetUp and TearDown ask
// keyringAvailable() before they delete keys.
KeychainCredentialStore appKeychain() { return KeychainCredentialStore(QString::fromLatin1(identity::kApplicationID)); }

} // namespace

// Returns a copy that does not follow later edits; among equal names the first one wins.
std::optional<AIAction> actionNamed(const AppViewModel &vm, const QString &name)
{
    for (const AIAction &action : vm.actions()) {
        if (action.name == name)
            return action;
    }
    return std::nullopt;
}

QString resultText(const AppViewModel &vm)
{
    // No result, a payload that is not text and an empty text all come back as an empty string.
    const EngineState::Result *result = vm.engineState().asResult();
    const ResultPayload::Text *text = result ? result->payload.asText() : nullptr;
    return text ? text->text : QString();
}

bool showsResult(const AppViewModel &vm) { return vm.homePhase() == HomePhase::output && vm.engineState().asResult(); }

std::shared_ptr<QStringList> recordStatusNotes(AppViewModel &vm, QObject *context)
{
    auto notes = std::make_shared<QStringList>();
    // The lambda shares ownership of the list, so the notes stay valid for caller and connection
    // alike. The connection ends with the context or the view model. A change that clears the note
    // adds nothing.
    QObject::connect(&vm, &AppViewModel::statusNoteChanged, context, [&vm, notes] {
        if (vm.statusNote())
            notes->append(*vm.statusNote());
    });
    return notes;
}

void Acceptance::SetUp()
{
    home = std::make_unique<test::TempHome>();
    cloud = std::make_unique<CloudFakes>();
    cloud->exportEnvironment();
    // The log lies under the home's root, so the home has to exist first.
    mail = std::make_unique<MailtoRecorder>(home->root() + QStringLiteral("/mailto.log"));
    if (keyringAvailable())
        deleteAllKeys();
}

void Acceptance::TearDown()
{
    // The app has to be gone before its keys, environment, fakes and home are taken away.
    endLaunch();
    if (keyringAvailable())
        deleteAllKeys();
    // The environment belongs to the whole process, so values left here would reach the next test.
    for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL", "OLLAMA_HOST" })
        qunsetenv(variable);
    mail.reset();
    cloud.reset();
    home.reset();
}

QuenvaraApp &Acceptance::launch(const QStringList &urls)
{
    // Ending the previous launch first makes a second launch() in one test a restart on the same
    // home.
    endLaunch();
    m_launch = std::make_unique<AppLaunch>();
    const AppLaunch::Outcome outcome = m_launch->start(*qApp, urls);
    EXPECT_EQ(outcome, AppLaunch::Outcome::running);
    EXPECT_NE(m_launch->instance(), nullptr) << "no single-instance socket in the test's runtime folder";
    // The expectations above record a failure and go on; without an app there is nothing to return
    // a reference to, so this throws.
    if (!m_launch->app())
        throw std::runtime_error("the app did not start");
    test::pump(50);
    return *m_launch->app();
}

int Acceptance::quitThroughMenu()
{
    auto *quit = window().findChild<QAction *>(QStringLiteral("quitAction"));
    EXPECT_NE(quit, nullptr);
    if (!quit)
        return -1;
    // The zero timer fires once exec() runs. Triggered directly, a quit request would come before
    // there is a loop to end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer deadline;
    deadline.setSingleShot(true);
    // If the loop still runs after 10 seconds it ends with -1, the same value as for a missing
    // quit action.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    deadline.start(10000);
    const int code = QApplication::exec();
    deadline.stop();
    endLaunch();
    return code;
}

void Acceptance::endLaunch()
{
    // With no launch the reset does nothing, so this can be called at any point. The pump follows
    // it to let events left by the teardown run before something new starts.
    m_launch.reset();
    test::pump();
}

QuenvaraApp &Acceptance::app() const
{
    if (!m_launch || !m_launch->app())
        throw std::logic_error("launch() first");
    return *m_launch->app();
}

void Acceptance::screenshot(const QString &step, QWidget *widget)
{
    // window() is called just when no widget is given.
    EXPECT_TRUE(test::saveScreenshot(widget ? widget : &window(), step)) << step.toStdString();
}

ProcessOutcome Acceptance::runBinary(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    return runProgram(QStringLiteral(QUENVARA_BINARY), arguments, {}, timeout);
}

ProcessOutcome Acceptance::runProgram(const QString &program, const QStringList &arguments,
    const QList<QPair<QString, QString>> &extra, std::chrono::milliseconds timeout)
{
    QProcess process;
    // The child inherits this process's environment, including variables set during the test; an
    // entry in extra replaces one of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : extra)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        return {};
    }
    // The child sees the end of its input at once, so a program that reads standard input does not
    // hang on it.
    process.closeWriteChannel();
    QElapsedTimer timer;
    timer.start();
    // Events and the child's state are polled in turn, because one long blocking wait would stall
    // the app living in this process, and a child that needs an answer from it would run into the
    // timeout.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        ADD_FAILURE() << program.toStdString() << " did not finish in time";
        return { -1, process.readAllStandardOutput(), process.readAllStandardError() };
    }
    // A crash gives -1, as a timeout does, because exitCode() has no meaning unless the exit was
    // normal.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

void Acceptance::writeShareHandoffFromAnotherProcess(const std::optional<QUuid> &actionID, const QString &input)
{
    // The helper's arguments go by position, so a missing action is passed as an empty string to
    // keep the input in fourth place.
    const ProcessOutcome outcome = runProgram(QStringLiteral(QV_SHARE_WRITER),
        { sharedDefaultsPath(), QStringLiteral("handoff"),
            actionID ? actionID->toString(QUuid::WithoutBraces) : QString(), input });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
}

void Acceptance::waitForSettingsWrites() const
{
    if (m_launch && m_launch->app())
        m_launch->app()->viewModel().store().defaults().waitForWrites();
}

QByteArray Acceptance::settingsFileBytes() const
{
    // Writes may still be pending, and the file could show an older state without this wait. With
    // no app running the wait does nothing.
    waitForSettingsWrites();
    QFile file(sharedDefaultsPath());
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Acceptance::keyringAvailable()
{
    // Outside the test session main() cut the bus, so this never reaches the user's keyring.
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        return false;
    // Probed once and kept for the rest of the process, so a keyring that appears or goes away
    // later is not noticed.
    static const bool reachable = [] {
        const KeychainLookup probe = SecretServiceKeychain().copyMatching(
            QStringLiteral("test.quenvara.acceptance.probe"), QStringLiteral("probe"));
        // itemNotFound counts as reachable too: the probe item need not exist, and the answer
        // alone shows that the service responds.
        return probe.status == KeychainStatus::success || probe.status == KeychainStatus::itemNotFound;
    }();
    return reachable;
}

std::optional<QString> Acceptance::storedKey(AIProvider provider)
{
    try {
        return appKeychain().apiKey(provider);
    } catch (const std::exception &error) {
        // A keyring error also returns no value; the recorded failure sets it apart from a key
        // that is simply absent.
        ADD_FAILURE() << "keyring: " << error.what();
        return std::nullopt;
    }
}

// Nothing is caught here, so an exception from the store reaches the test.
void Acceptance::saveKey(AIProvider provider, const QString &key) { appKeychain().saveAPIKey(key, provider); }

void Acceptance::deleteAllKeys()
{
    KeychainCredentialStore store = appKeychain();
    for (AIProvider provider : { AIProvider::openAI, AIProvider::anthropic, AIProvider::gemini }) {
        // The try stands inside the loop, so an exception for one provider does not keep the
        // others' keys from being deleted.
        try {
            store.deleteAPIKey(provider);
        } catch (const std::exception &) {
            // Nothing stored.
        }
    }
}

} // namespace qv::acceptance
