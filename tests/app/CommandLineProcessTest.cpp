#include "app/CommandLineProcess.h"

#include "engines/local-preview/LocalPreviewEngine.h"
#include "intents/IntentTestSupport.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/KeychainCredentialStore.h"
#include "support/LoopbackServer.h"
#include "support/PrivateXServer.h"
#include "support/SandboxKeyring.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

namespace qv::test {
namespace {

struct ProcessOutcome
{
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
};

// The real binary, as a user's shell starts it, with the per-test HOME and
// nothing it could reach: no local runtime, no cloud host, no clipboard
// program, and outside the test session's private D-Bus, no Secret Service.
class CommandLineProcessTest : public ::testing::Test
{
protected:
    static quint16 closedLoopbackPort()
    {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

    QProcessEnvironment environment(const QList<QPair<QString, QString>> &extraEnvironment = {})
    {
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OLLAMA_HOST"), closed);
        for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
            environment.insert(QString::fromLatin1(variable), QStringLiteral("http://") + closed);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Only the test script's session holds a throwaway keyring; anywhere
        // else the user's own would answer.
        if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + m_scratch.filePath(QStringLiteral("no-bus")));
        for (const auto &[name, value] : extraEnvironment)
            environment.insert(name, value);
        return environment;
    }

    ProcessOutcome run(const QStringList &arguments, const QByteArray &input,
        const QList<QPair<QString, QString>> &extraEnvironment = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment(extraEnvironment));
        process.start(QStringLiteral(QUENVARA_BINARY), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError() };
    }

    // Which of the child's standard streams are the terminal's; the others stay pipes.
    struct OnTerminal
    {
        bool input = false;
        bool output = false;
        bool error = false;
    };

    // Like run(), with some streams on a pseudo-terminal nobody types into;
    // `terminal` gets what the app wrote to it (line breaks as the app wrote them).
    ProcessOutcome runOnTerminal(const QStringList &arguments, OnTerminal on, QByteArray &terminal,
        const QList<QPair<QString, QString>> &extraEnvironment = {}, int timeoutMs = 30000)
    {
        int master = -1;
        int slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        if (master < 0)
            return {};
        QProcess process;
        process.setProcessEnvironment(environment(extraEnvironment));
        process.setChildProcessModifier([slave, on] {
            // A session of its own with the terminal as its controlling one, as a shell gives.
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            if (on.input)
                ::dup2(slave, STDIN_FILENO);
            if (on.output)
                ::dup2(slave, STDOUT_FILENO);
            if (on.error)
                ::dup2(slave, STDERR_FILENO);
        });
        process.start(QStringLiteral(QUENVARA_BINARY), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        ::close(slave);
        if (!on.input)
            process.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        // Read until the app is gone and the terminal drained (EIO once no one holds its other side).
        for (;;) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd ready { master, POLLIN, 0 };
            if (::poll(&ready, 1, int(std::min<qint64>(left, 100))) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0) {
                    terminal.append(buffer, got);
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                break;
            }
        }
        ::close(master);
        if (!process.waitForFinished(std::max<int>(0, int(timeoutMs - clock.elapsed())))) {
            process.kill();
            process.waitForFinished(5000);
            return { -1, process.readAllStandardOutput(), process.readAllStandardError() };
        }
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError() };
    }

private:
    QTemporaryDir m_scratch;
};

TEST_F(CommandLineProcessTest, ListActionsListsTheBuiltInVisibleActions)
{
    const ProcessOutcome outcome = run({ QStringLiteral("list-actions") }, {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.error, QByteArray());
    QStringList names;
    for (const QString &line : QString::fromUtf8(outcome.output).split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u'\t', 1));
    EXPECT_EQ(names, visibleCatalogNamesInDisplayOrder());
}

TEST_F(CommandLineProcessTest, RunActionExtractsAnInvoiceWithTheLocalPreviewEngine)
{
    const QString invoice = QStringLiteral("ACME Supplies\nInvoice Number: INV-2041\nInvoice Date: 2026-03-01\n"
                                           "Due Date: 2026-03-31\nTotal: $1,250.00");
    AIAction extract;
    extract.name = QStringLiteral("Extract Invoice Info");

    const ProcessOutcome outcome = run(
        { QStringLiteral("run-action"), QStringLiteral("--action"), extract.name }, ("\n" + invoice + "\n\n").toUtf8());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.error, QByteArray());
    EXPECT_EQ(QString::fromUtf8(outcome.output), LocalPreviewEngine::respond(extract, invoice));
    EXPECT_TRUE(QString::fromUtf8(outcome.output).contains(QStringLiteral("\"invoice_number\": \"INV-2041\"")));

    // The answers keep standard error to their one line.
    const ProcessOutcome empty = run({ QStringLiteral("run-action"), QStringLiteral("--action"), extract.name }, " \n");
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_EQ(empty.error, QByteArray("Input is empty.\n"));
    EXPECT_EQ(empty.output, QByteArray());
}

// Only a run whose action makes a PDF or an image sets up the GUI application; the store is
// only read for it, so a fresh home is still seeded by the run itself.
TEST_F(CommandLineProcessTest, OnlyPDFAndImageRunsNeedTheGUI)
{
    AIAction pdf = intentAction(QStringLiteral("Make PDF"), AIProvider::localFallback);
    pdf.outputFormat = OutputFormat::pdf;
    AIAction image = intentAction(QStringLiteral("Draw"), AIProvider::openAI);
    image.outputFormat = OutputFormat::image;
    const AIAction text = intentAction(QStringLiteral("Shout"), AIProvider::localFallback);
    const QString runAction = QStringLiteral("run-action");
    const QString option = QStringLiteral("--action");
    EXPECT_FALSE(commandNeedsGuiApplication({ runAction, option, pdf.name })) << "a fresh home: the catalog has no PDF";
    EXPECT_FALSE(QFile::exists(sharedDefaultsPath()));
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ text });
        EXPECT_FALSE(commandNeedsGuiApplication({ runAction, option, text.name })) << "a list without PDF or image";
        store.saveActions({ pdf, image, text });
    }
    struct Case
    {
        QStringList arguments;
        bool gui;
    };
    const QList<Case> cases {
        { { runAction, option, pdf.name }, true },
        { { runAction, QStringLiteral("--action=") + image.name }, true },
        { { runAction, option, pdf.id.toString(QUuid::WithoutBraces) }, true },
        { { runAction, QStringLiteral("--input"), QStringLiteral("x"), option, text.name }, false },
        { { runAction, option, QStringLiteral("make pdf") }, false },
        { { runAction, option }, false },
        { { QStringLiteral("list-actions") }, false },
        { { QStringLiteral("list-actions"), option, pdf.name }, false },
        { {}, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(commandNeedsGuiApplication(c.arguments), c.gui) << c.arguments.join(u' ').toStdString();

    // The PDF run gets its fonts without a display; a text run beside it prints its result.
    const ProcessOutcome made = run({ QStringLiteral("run-action"), QStringLiteral("--action"), pdf.name,
                                        QStringLiteral("--input"), QStringLiteral("Some words for the page") },
        {});
    EXPECT_EQ(made.exitCode, 0) << made.error.toStdString();
    const QString path = QString::fromUtf8(made.error).trimmed().section(u'\n', -1);
    QFile file(path.mid(path.indexOf(u'/')));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << made.error.toStdString();
    EXPECT_TRUE(file.read(5) == "%PDF-");
    const ProcessOutcome shouted = run({ QStringLiteral("run-action"), QStringLiteral("--action"), text.name,
                                           QStringLiteral("--input"), QStringLiteral("hi") },
        {});
    EXPECT_EQ(shouted.exitCode, 0) << shouted.error.toStdString();
    EXPECT_EQ(shouted.error, QByteArray());
    EXPECT_FALSE(shouted.output.isEmpty());

    // A text run that reads the clipboard and copies its result runs on the core application
    // too: through the clipboard programs, never Qt's clipboard (which needs the GUI one).
    AIAction clipped = intentAction(QStringLiteral("Clip"), AIProvider::localFallback);
    clipped.systemPrompt = QStringLiteral("{Clipboard} {User_Input}");
    clipped.destination = ActionDestination::output(OutputDestination::copyToClipboard);
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ pdf, image, text, clipped });
    }
    ASSERT_FALSE(commandNeedsGuiApplication({ runAction, option, clipped.name }));
    const ProcessOutcome copied = run({ QStringLiteral("run-action"), QStringLiteral("--action"), clipped.name,
                                          QStringLiteral("--input"), QStringLiteral("hi") },
        {});
    EXPECT_EQ(copied.exitCode, 0) << copied.error.toStdString();
    EXPECT_FALSE(copied.output.isEmpty());
}

// A result without a final line break gets one on a terminal, so the prompt
// starts on a line of its own; a pipe gets the bytes exactly.
TEST_F(CommandLineProcessTest, AResultEndsWithALineBreakOnATerminalOnly)
{
    AIAction extract;
    extract.name = QStringLiteral("Extract Invoice Info");
    const QString input = QStringLiteral("Invoice Number: INV-7\nTotal: $5.00");
    const QByteArray result = LocalPreviewEngine::respond(extract, input).toUtf8();
    ASSERT_FALSE(result.endsWith('\n'));
    const QStringList arguments { QStringLiteral("run-action"), QStringLiteral("--action"), extract.name,
        QStringLiteral("--input"), input };

    const ProcessOutcome piped = run(arguments, {});
    EXPECT_EQ(piped.exitCode, 0) << piped.error.toStdString();
    EXPECT_EQ(piped.output, result);

    QByteArray terminal;
    const ProcessOutcome shown = runOnTerminal(arguments, { false, true, false }, terminal);
    EXPECT_EQ(shown.exitCode, 0) << shown.error.toStdString();
    // The terminal turns each line break into CR LF on its way out.
    EXPECT_EQ(terminal.replace("\r\n", "\n"), result + '\n');
}

// The whole chain a user's shell reaches: the action stored in the shared
// settings file, the key in the Secret Service under the app's own id, and the
// OpenAI host named by the environment (here a loopback fake).
TEST_F(CommandLineProcessTest, RunActionReachesOpenAIWithTheKeyFromTheKeyring)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";

    AIAction action = intentAction(QStringLiteral("Shout"), AIProvider::openAI);
    action.modelOverrideID = QStringLiteral("gpt-test");
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ action });
    }
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    credentials.saveAPIKey(QStringLiteral("sk-process-test"), AIProvider::openAI);

    LoopbackServer server;
    server.enqueue(ScriptedReply::withBody(200, R"({"id": "resp_1", "status": "completed",
        "output": [{"type": "message", "content": [{"type": "output_text", "text": "HELLO THERE"}]}],
        "usage": {"input_tokens": 5, "output_tokens": 2, "total_tokens": 7}})"));

    const ProcessOutcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), action.name,
                                           QStringLiteral("--input"), QStringLiteral("hello there") },
        {}, { { QStringLiteral("OPENAI_BASE_URL"), server.url().toString() } });
    credentials.deleteAPIKey(AIProvider::openAI);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    EXPECT_EQ(outcome.output, QByteArray("HELLO THERE"));
    EXPECT_EQ(outcome.error, QByteArray());
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/responses");
    EXPECT_EQ(request.header("Authorization"), std::optional<QByteArray>("Bearer sk-process-test"));
    EXPECT_TRUE(request.body.contains("\"model\":\"gpt-test\"")) << request.body.toStdString();
    EXPECT_TRUE(request.body.contains("hello there"));
}

// Eight runs started at once on a fresh home: each finds the action by name
// and runs it, whichever of them seeded the catalog.
TEST_F(CommandLineProcessTest, RunsStartedTogetherOnAFreshHomeAllFindTheirAction)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString name = QStringLiteral("Extract Invoice Info");
    const QByteArray invoice = "Invoice Number: INV-7\nTotal: $5.00\n";
    AIAction extract;
    extract.name = name;
    const QByteArray expected = LocalPreviewEngine::respond(extract, QString::fromUtf8(invoice).trimmed()).toUtf8();
    constexpr int kProcesses = 8;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QDir(config).removeRecursively();
        QProcess runs[kProcesses];
        for (QProcess &process : runs) {
            process.setProcessEnvironment(environment());
            process.start(
                QStringLiteral(QUENVARA_BINARY), { QStringLiteral("run-action"), QStringLiteral("--action"), name });
        }
        // Each reads its input before it touches the store: closing their
        // inputs together starts them together.
        for (QProcess &process : runs) {
            ASSERT_TRUE(process.waitForStarted(10000));
            process.write(invoice);
            ASSERT_TRUE(process.waitForBytesWritten(10000));
        }
        for (QProcess &process : runs)
            process.closeWriteChannel();
        for (QProcess &process : runs) {
            ASSERT_TRUE(process.waitForFinished(30000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            EXPECT_EQ(process.readAllStandardOutput(), expected);
        }
    }
}

// A cloud request that reaches its transfer timeout ends the run with the
// timeout's message; the process used to crash (about every other run) when it
// tore down the network manager while the timeout was still being delivered.
// The server accepts and never answers; the timeout is shortened for loopback.
TEST_F(CommandLineProcessTest, ACloudRequestThatTimesOutFailsCleanly)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";

    const AIProvider providers[] = { AIProvider::openAI, AIProvider::anthropic, AIProvider::gemini };
    QList<AIAction> actions;
    for (const AIProvider provider : providers)
        actions.append(intentAction(QStringLiteral("Wait on ") + title(provider), provider));
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions(actions);
    }
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    for (const AIProvider provider : providers)
        credentials.saveAPIKey(QStringLiteral("sk-timeout-test"), provider);

    LoopbackServer server;
    ScriptedReply silent;
    silent.hang = true;
    server.setDefaultReply(silent);
    const QString url = server.url().toString();
    const QList<QPair<QString, QString>> environment { { QStringLiteral("OPENAI_BASE_URL"), url },
        { QStringLiteral("ANTHROPIC_BASE_URL"), url }, { QStringLiteral("GEMINI_BASE_URL"), url },
        { QStringLiteral("QUENVARA_TEST_TRANSFER_TIMEOUT_MS"), QStringLiteral("150") } };
    for (int round = 0; round < 3; ++round) {
        for (const AIAction &action : actions) {
            SCOPED_TRACE(action.name.toStdString());
            const ProcessOutcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), action.name,
                                                   QStringLiteral("--input"), QStringLiteral("hello") },
                {}, environment);
            EXPECT_EQ(outcome.exitCode, 1) << "a crash reads as -1";
            EXPECT_EQ(outcome.error, QByteArray("The request timed out.\n"));
            EXPECT_EQ(outcome.output, QByteArray());
        }
    }
    for (const AIProvider provider : providers)
        credentials.deleteAPIKey(provider);
    EXPECT_EQ(server.requestCount(), 9);
}

// A base URL that isn't accepted is refused with a message naming the
// variable; the request never goes to the official host instead.
TEST_F(CommandLineProcessTest, ABaseURLThatIsNotAcceptedFailsTheRun)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";

    const AIAction action = intentAction(QStringLiteral("Through a proxy"), AIProvider::openAI);
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ action });
    }
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    credentials.saveAPIKey(QStringLiteral("sk-proxy-test"), AIProvider::openAI);
    const ProcessOutcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), action.name,
                                           QStringLiteral("--input"), QStringLiteral("hello") },
        {}, { { QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("http://proxy.lan:8080") } });
    credentials.deleteAPIKey(AIProvider::openAI);

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, QByteArray());
    EXPECT_TRUE(outcome.error.startsWith("OPENAI_BASE_URL is not a base URL Quenvara accepts: use an https:// URL, "
                                         "or http:// on a loopback address"))
        << outcome.error.toStdString();
}

// A key that is stored but can't be read is never "not connected", and with
// no terminal on standard input the command never waits on an unlock prompt.
TEST_F(CommandLineProcessTest, AnUnreadableKeyringFailsTheRunAtOnceSayingWhy)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";

    const AIAction action = intentAction(QStringLiteral("Gemini Draft"), AIProvider::gemini);
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ action });
    }
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    credentials.saveAPIKey(QStringLiteral("AIza-locked-test"), AIProvider::gemini);
    LoopbackServer server;
    const QStringList arguments { QStringLiteral("run-action"), QStringLiteral("--action"), action.name };
    const QList<QPair<QString, QString>> gemini { { QStringLiteral("GEMINI_BASE_URL"), server.url().toString() } };

    // Standard input is a pipe here, as in a script or an ssh command.
    ASSERT_TRUE(lockLoginCollection());
    QElapsedTimer timer;
    timer.start();
    const ProcessOutcome locked = run(arguments, "some text\n", gemini);
    const qint64 lockedMs = timer.elapsed();
    const bool unlocked = unlockLoginCollection();
    credentials.deleteAPIKey(AIProvider::gemini);
    ASSERT_TRUE(unlocked) << "the sandbox keyring stays locked";

    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_EQ(locked.output, QByteArray());
    EXPECT_EQ(
        locked.error, QByteArray("The keyring is locked: unlock it (or run this from the desktop) and try again.\n"));
    EXPECT_LT(lockedMs, 8000);
    EXPECT_EQ(server.requestCount(), 0);

    // No Secret Service at all (a session bus nobody answers on).
    QTemporaryDir scratch;
    const ProcessOutcome missing = run(arguments, "some text\n",
        { gemini.first(),
            { QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-bus")) } });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.error,
        QByteArray("No keyring service is running (Secret Service): install or start one, e.g. GNOME Keyring or "
                   "KWallet.\n"));
}

// Settings it can't save: the command says why on stderr and fails, and
// writes nothing anywhere else.
TEST_F(CommandLineProcessTest, ACommandWhoseSettingsCantBeSavedFailsSayingWhy)
{
    const QString path = sharedDefaultsPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString outside
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/elsewhere.db");
    const struct
    {
        const char *name;
        std::function<void()> block;
        QString why;
    } cases[] = {
        { "a directory", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, QStringLiteral("is a directory") },
        { "a symbolic link", [&] { ASSERT_TRUE(QFile::link(outside, path)); }, QStringLiteral("is a symbolic link") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QFile::remove(outside);
        QDir().mkpath(folder);
        c.block();
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const ProcessOutcome outcome = run({ QStringLiteral("list-actions") }, {});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(
            outcome.error.contains(QStringLiteral("The settings can't be saved: %1 %2.").arg(path, c.why).toUtf8()))
            << outcome.error.toStdString();
        EXPECT_EQ(outcome.output, QByteArray());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        EXPECT_FALSE(QFileInfo::exists(outside));
    }
    QDir(folder).removeRecursively();
}

// One stored action that doesn't read costs that action only, and says where its text is.
TEST_F(CommandLineProcessTest, AnUnreadableActionIsLeftOutOfTheListAndKept)
{
    QList<AIAction> actions;
    for (int i = 0; i < 30; ++i)
        actions.append(
            intentAction(QStringLiteral("Mine %1").arg(i, 2, 10, QLatin1Char('0')), AIProvider::localFallback));
    QByteArray bytes = *encode(actions);
    const qsizetype at = bytes.indexOf("Mine 17");
    ASSERT_GT(at, 0);
    bytes[at + 1] = char(0x01);
    openSharedDefaults()->setData(QString::fromLatin1(StoreKeys::actions), bytes);

    const ProcessOutcome outcome = run({ QStringLiteral("list-actions") }, {});
    EXPECT_EQ(outcome.exitCode, 0);
    const QStringList lines = QString::fromUtf8(outcome.output).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 29);
    EXPECT_FALSE(outcome.output.contains("Mine 17"));
    EXPECT_TRUE(outcome.output.contains("Mine 18"));
    const QStringList kept = QDir(QFileInfo(sharedDefaultsPath()).absolutePath())
                                 .entryList({ QStringLiteral("actions-unreadable-*.json") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(outcome.error.contains(kept.first().toUtf8())) << outcome.error.toStdString();
}

// At a terminal the command asks for the unlock, and gives up after a minute
// when nobody answers: a prompt that never closes must not hold it any longer,
// and libsecret must not be left to complain on standard error. A minute long,
// so ctest runs it on its own with QUENVARA_RUN_MINUTE_WAITS set.
TEST_F(CommandLineProcessTest, ALockedKeyringAtATerminalIsWaitedForAtMostAMinute)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";
    if (!qEnvironmentVariableIsSet("QUENVARA_RUN_MINUTE_WAITS"))
        GTEST_SKIP() << "a minute long: run on its own with QUENVARA_RUN_MINUTE_WAITS=1";

    const AIAction action = intentAction(QStringLiteral("Gemini Draft"), AIProvider::gemini);
    {
        LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
        store.saveActions({ action });
    }
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    credentials.saveAPIKey(QStringLiteral("AIza-locked-test"), AIProvider::gemini);
    LoopbackServer server;
    const QStringList arguments { QStringLiteral("run-action"), QStringLiteral("--action"), action.name,
        QStringLiteral("--input"), QStringLiteral("some text") };

    // The keyring's prompter gets a display of its own, where nobody answers it.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess xserver;
    const QString display = startPrivateXServer(xserver, xvfb);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    ASSERT_TRUE(setActivationDisplay(display));

    ASSERT_TRUE(lockLoginCollection());
    QElapsedTimer timer;
    timer.start();
    QByteArray terminal;
    const ProcessOutcome locked = runOnTerminal(arguments, { true, false, false }, terminal,
        { { QStringLiteral("GEMINI_BASE_URL"), server.url().toString() } }, 120000);
    const qint64 lockedMs = timer.elapsed();
    const bool unlocked = unlockLoginCollection();
    setActivationDisplay(QString());
    xserver.terminate();
    xserver.waitForFinished(5000);
    credentials.deleteAPIKey(AIProvider::gemini);
    ASSERT_TRUE(unlocked) << "the sandbox keyring stays locked";

    EXPECT_EQ(locked.exitCode, 1) << locked.error.toStdString();
    EXPECT_EQ(locked.output, QByteArray());
    EXPECT_EQ(
        locked.error, QByteArray("The keyring is locked: unlock it (or run this from the desktop) and try again.\n"));
    EXPECT_FALSE(locked.error.contains("CRITICAL")) << locked.error.toStdString();
    EXPECT_GE(lockedMs, 59000);
    EXPECT_LE(lockedMs, 65000);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace qv::test
