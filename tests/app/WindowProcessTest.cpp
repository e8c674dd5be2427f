/*
 * Launches the real app binary as a child process and judges it from outside: by its window on a
 * display server, its first-paint line on standard error, its exit status and the files it leaves.
 * Apart from the X server test, the tests build the child's environment with
 * privateHomeEnvironment, adjust its platform and bus, start the app and then block in
 * waitForFirstPaint. That helper reads standard error, so each caller selects that read channel
 * before the start. Display servers start before the app and stop after it. Tests that need a tool
 * or keyring session the machine lacks skip themselves.
 */
#include "intents/IntentTestSupport.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"
#include "support/LoopbackServer.h"
#include "support/PrivateXServer.h"
#include "support/SandboxKeyring.h"
#include "ui/support/GuiFixture.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

namespace qv::test {
namespace {

// The real binary on a real X server (Xvfb), as the run command starts it.
TEST(WindowProcess, TheRealBinaryOpensItsMainWindowOnAnXServer)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";

    QProcess server;
    // The screen is larger than the 1200x820 window expected below, so its size cannot be what
    // limits the window.
    const QString display = startPrivateXServer(
        server, xvfb, { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24") });
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    QElapsedTimer timer;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTcpServer closed;
    // Port 0 lets the system pick a free port. The listener stays in scope until the test ends, so
    // no other process can take the port, and nothing here ever answers a request on it.
    closed.listen(QHostAddress::LocalHost, 0);
    env.insert(QStringLiteral("OLLAMA_HOST"), QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString geometry;
    timer.restart();
    // Each xwininfo run is a single snapshot, so it is repeated until the window appears. After 20
    // seconds the loop gives up with an empty geometry, which fails the size check below.
    while (geometry.isEmpty() && timer.elapsed() < 20000) {
        QProcess info;
        info.setProcessEnvironment(env);
        // The -children option lists only direct children of the root window. The app's window is
        // found there as long as no window manager puts it inside a frame of its own.
        info.start(xwininfo, { QStringLiteral("-root"), QStringLiteral("-children") });
        info.waitForFinished(5000);
        // The top-level window of the app's own class (Qt also makes a hidden 1x1 leader).
        const auto match
            = QRegularExpression(QStringLiteral("\"Quenvara\": \\(\"quenvara\" \"quenvara\"\\)\\s+(\\d+x\\d+)"))
                  .match(QString::fromUtf8(info.readAllStandardOutput()));
        // The capture is the size without the position: a line ending in 1200x820+200+90 gives
        // 1200x820.
        if (match.hasMatch())
            geometry = match.captured(1);
        else
            QThread::msleep(100);
    }
    EXPECT_EQ(geometry, QStringLiteral("1200x820"));
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    server.terminate();
    server.waitForFinished(5000);
}

// A home of its own under `root` for the real binary: no keyring to ask, no runtime to reach.
QProcessEnvironment privateHomeEnvironment(const QString &root, const QString &runtime)
{
    // Starts from the system environment, so PATH, library and sanitizer settings still reach the
    // app; the inserts below replace only what would lead it to the user's own files and services.
    // The runtime folder is a separate parameter because a compositor may have to share it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QUENVARA_BENCH_FIRST_PAINT"), QStringLiteral("1"));
    // Nothing creates this socket path, so connecting to the session bus fails. A test that needs
    // the bus has to put the real address back after this call.
    env.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("OLLAMA_HOST"), QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
    return env;
}

// Reads the app's standard error until it reports its first paint; what it printed.
QByteArray waitForFirstPaint(QProcess &app)
{
    // Output is collected across reads because the line can arrive in pieces; searching only the
    // newest piece could miss it.
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains("quenvara: first paint ") && timer.elapsed() < 20000) {
        // Waits on the current read channel, so the caller must have selected standard error;
        // otherwise output there would not end the wait. The 200 ms limit lets the loop notice an
        // exit or the 20 second deadline.
        if (app.waitForReadyRead(200))
            seen += app.readAllStandardError();
        // An app that has ended prints nothing more. Checking after the read keeps its last words
        // in the result, which the callers show when their check fails.
        if (app.state() != QProcess::Running)
            break;
    }
    return seen;
}

// A native Wayland window (not XWayland: no X display is given) on a headless compositor.
TEST(WindowProcess, TheRealBinaryPaintsItsWindowOnAHeadlessWaylandCompositor)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        GTEST_SKIP() << "weston is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // A runtime folder is expected to be accessible to its owner only, whatever the umask gave it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess compositor;
    QProcessEnvironment compositorEnv = QProcessEnvironment::systemEnvironment();
    compositorEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    compositorEnv.remove(QStringLiteral("DISPLAY"));
    compositorEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor.setProcessEnvironment(compositorEnv);
    // With both channels merged, the wait below wakes on output from either one, and the skip
    // message holds all that weston printed.
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(weston,
        { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=quenvara-test"),
            QStringLiteral("--idle-time=0"), QStringLiteral("--width=1600"), QStringLiteral("--height=1000") });
    ASSERT_TRUE(compositor.waitForStarted(10000));
    const QString socket = QDir(runtime).filePath(QStringLiteral("quenvara-test"));
    QElapsedTimer timer;
    timer.start();
    // The socket file is the sign that clients can connect. The loop also ends early if weston
    // exits, so a machine where it cannot run does not cost the full 10 seconds.
    while (!QFileInfo::exists(socket) && compositor.state() == QProcess::Running && timer.elapsed() < 10000)
        compositor.waitForReadyRead(50);
    // A compositor that cannot start says nothing about the app, so this is a skip and not a
    // failure. The process is stopped first because GTEST_SKIP returns from the test.
    if (!QFileInfo::exists(socket)) {
        compositor.kill();
        compositor.waitForFinished(5000);
        GTEST_SKIP() << "weston did not start here: " << compositor.readAll().toStdString();
    }

    QProcessEnvironment env = privateHomeEnvironment(home.path(), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("quenvara-test"));
    env.remove(QStringLiteral("DISPLAY"));
    // Under the sanitizers: libwayland-client and Qt's shell plugin leave allocations at exit
    // that LeakSanitizer reports; the app's own are checked on its offscreen runs.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Appended to options already set: an empty value becomes detect_leaks=0, and halt_on_error=1
    // becomes halt_on_error=1:detect_leaks=0. Coming last, it also wins over an earlier
    // detect_leaks.
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QByteArray seen = waitForFirstPaint(app);
    EXPECT_TRUE(seen.contains("quenvara: first paint ")) << seen.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    // Stopped only after the app has exited; losing its display first would spoil the clean exit
    // checked above.
    compositor.terminate();
    if (!compositor.waitForFinished(5000)) {
        compositor.kill();
        compositor.waitForFinished(5000);
    }
}

// The login keyring locked, its prompter on a display nobody looks at: the
// real binary paints its window all the same (the keys are checked without a prompt).
TEST(WindowProcess, ALockedKeyringDoesNotHoldBackTheFirstPaint)
{
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the test script's private Secret Service session";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Uses the app's own identifier, unlike a test-only service name, so that the launched binary
    // has a stored key to look for. The key is saved before the keyring is locked.
    KeychainCredentialStore credentials(QString::fromLatin1(identity::kApplicationID));
    credentials.saveAPIKey(QStringLiteral("AIza-window-process"), AIProvider::gemini);
    QProcess xserver;
    const QString display = startPrivateXServer(xserver, xvfb);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    ASSERT_TRUE(setActivationDisplay(display));
    ASSERT_TRUE(lockLoginCollection());

    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = privateHomeEnvironment(home.path(), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The sandbox's own bus, where the locked keyring is.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(QUENVARA_BINARY), {});
    // Kept in a variable and asserted at the end: a failed assertion returns at once, which here
    // would leave the keyring locked for the tests that follow.
    const bool started = app.waitForStarted(10000);
    const QByteArray seen = started ? waitForFirstPaint(app) : QByteArray();
    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    const bool unlocked = unlockLoginCollection();
    setActivationDisplay(QString());
    xserver.terminate();
    xserver.waitForFinished(5000);
    // The entry lies in the locked keyring, so it is deleted only after the unlock.
    credentials.deleteAPIKey(AIProvider::gemini);
    ASSERT_TRUE(unlocked) << "the sandbox keyring stays locked";
    ASSERT_TRUE(started);
    EXPECT_TRUE(seen.contains("quenvara: first paint ")) << seen.toStdString();
}

// The settings file of a home other than this process's.
QString settingsPathIn(const QString &configHome)
{
    // Points XDG_CONFIG_HOME at the other home just for the call, so the path comes from the same
    // function the app's settings use and not from a copy of its rules. The variable belongs to
    // the whole process, so no other thread should read the environment meanwhile.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const QString path = sharedDefaultsPath();
    qputenv("XDG_CONFIG_HOME", saved);
    return path;
}

// SIGTERM (a logout, a service stop) right after a burst of saves from the
// window: the app quits as if its window were closed, so the writer drains
// and the instance socket and its lock go.
TEST(WindowProcess, SigtermQuitsCleanlyWithTheLastSaveOnDisk)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = privateHomeEnvironment(home.path(), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString settings = settingsPathIn(home.filePath(QStringLiteral(".config")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    QList<AIAction> actions;
    for (int i = 0; i < 6; ++i)
        actions.append(intentAction(QStringLiteral("Local %1").arg(i), AIProvider::localFallback, {}, {}, 10 + i));
    // Written before the app starts, so the actions named by the handoffs below are already in its
    // catalog when it loads.
    LocalStore(std::make_shared<SqliteDefaults>(settings)).saveActions(actions);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QByteArray seen = waitForFirstPaint(app);
    ASSERT_TRUE(seen.contains("quenvara: first paint ")) << seen.toStdString();

    // Each handed-over share selects its action: one save of the layout each, the last one just before the signal.
    for (const AIAction &action : actions) {
        ShareHandoffRequest request;
        request.actionID = action.id;
        request.inputText = QStringLiteral("text for ") + action.name;
        request.createdAt = QDateTime::currentDateTimeUtc();
        // Stored before the second launch, because the URL carries no content: it only tells the
        // running window to look in the shared file.
        SqliteDefaults(settings).setData(
            QString::fromLatin1(StoreKeys::pendingShareHandoff), encode(request).value_or(QByteArray()));
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(QUENVARA_BINARY), { QStringLiteral("quenvara://share-handoff") });
        ASSERT_TRUE(second.waitForFinished(10000));
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForFinished(10000));
    // A process killed by the default action of SIGTERM would be reported as a crash exit, so a
    // normal exit with code 0 shows that the app handled the signal itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    const LocalStore store(std::make_shared<SqliteDefaults>(settings));
    // Read from disk after the process is gone. Six actions were handed over in turn, Local 0 to
    // Local 5, so only the save for Local 5 satisfies this; a lost last write would leave an
    // earlier action selected.
    EXPECT_EQ(store.loadHomeLayout().selectedActionID, std::optional<QUuid>(actions.last().id));
    EXPECT_FALSE(store.loadPendingShareHandoff().has_value());

    const QString socket = QDir(runtime).filePath(QStringLiteral("quenvara/instance.sock"));
    EXPECT_FALSE(QFileInfo::exists(socket));
    // Nobody holds the lock any more: the next launch becomes the window at once.
    const int lock = ::open(QFile::encodeName(socket + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
    // If the lock file cannot be opened, for instance because it is gone, there is nothing to
    // check. With LOCK_NB, a lock still held elsewhere makes flock return -1 at once instead of
    // hanging the test.
    if (lock >= 0) {
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
    }
}

} // namespace
} // namespace qv::test
