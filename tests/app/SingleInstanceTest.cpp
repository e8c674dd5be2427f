#include "app/SingleInstance.h"

#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"
#include "ui/support/GuiFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

namespace qv::test {
namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("instance.sock")); }

    // A later launch blocks on its socket, so it runs on a thread of its own.
    SingleInstance::Role launchLater(const QStringList &urls)
    {
        // Written only by the launch thread and read after join(), so it needs no atomic of its
        // own; only the flag polled in the loop does.
        SingleInstance::Role role = SingleInstance::Role::standalone;
        std::atomic<bool> done = false;
        std::thread launch([&] {
            role = SingleInstance(socketPath()).start(urls);
            done = true;
        });
        // The running instance answers from this thread's event loop.
        while (!done)
            pump(5);
        launch.join();
        return role;
    }

    // A socket file nobody listens on, as a crashed instance leaves it.
    void leaveStaleSocket()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed first, since the whole structure is passed to bind, including the bytes behind
        // the path.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        // Copies at most one byte less than the array holds and always terminates it. A longer
        // path would be cut and bound under another name, which the existence check at the end
        // would catch.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        // Closing the descriptor does not unlink the file, so the path stays behind with no
        // listener. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(QFileInfo::exists(socketPath()));
    }

    QTemporaryDir m_dir;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsURLsUnchangedToTheRunningOne)
{
    SingleInstance first(socketPath());
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    // Mixed case, a space, a newline and a non-ASCII letter show up any normalising, splitting or
    // lossy encoding on the way. The newline matters most, because a plain line-based message
    // would turn one URL into two.
    const QStringList urls { QStringLiteral("quenvara://share-handoff"),
        QStringLiteral("QUENVARA://Share-Result?x=1 y"), QStringLiteral("https://example.com/a\nb"),
        QString::fromUtf8("quenvara://é") };
    EXPECT_EQ(launchLater(urls), SingleInstance::Role::handedOver);
    // The signal may already have arrived while launchLater() pumped events. wait() only returns
    // true for a new emission, so the count has to be looked at first.
    ASSERT_TRUE(activated.count() == 1 || activated.wait(2000));
    EXPECT_EQ(activated.first().first().toStringList(), urls);

    // A launch without URLs just asks to be shown.
    EXPECT_EQ(launchLater({}), SingleInstance::Role::handedOver);
    ASSERT_TRUE(activated.count() == 2 || activated.wait(2000));
    EXPECT_TRUE(activated.last().first().toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplacedAndAForeignOneNeverUsed)
{
    leaveStaleSocket();
    {
        // The inner scope ends this instance before the next stale socket is made, because bind()
        // fails while a file still exists at the path.
        SingleInstance first(socketPath());
        EXPECT_EQ(first.start({}), SingleInstance::Role::primary);
    }
    // Someone else's socket (tests run as root, so it can be given away) is left alone.
    leaveStaleSocket();
    ASSERT_EQ(::chown(QFile::encodeName(socketPath()).constData(), 65534, 65534), 0);
    SingleInstance second(socketPath());
    EXPECT_EQ(second.start({ QStringLiteral("quenvara://share-handoff") }), SingleInstance::Role::standalone);
    // The struct keyword is required, as stat also names a function.
    struct stat info
    {
    };
    // lstat looks at the path itself and follows no link. A socket recreated by this process would
    // carry the test user's id, so an unchanged 65534 shows that the file was not replaced.
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketIsDroppedWithoutActivating)
{
    SingleInstance first(socketPath());
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    // The instance reads the garbage and drops the connection: an activation
    // would come no later than that drop.
    std::atomic<bool> done = false;
    std::atomic<bool> dropped = false;
    std::thread sender([&] {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(2000)) {
            socket.write("NOT-QUENVARA\n\n");
            socket.waitForBytesWritten(2000);
            dropped = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000);
        }
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        pump(10);
    sender.join();
    EXPECT_TRUE(dropped);
    pump();
    EXPECT_EQ(activated.count(), 0);
}

// The real binary twice: the second launch passes its URL to the first one's view model.
class SecondLaunchTest : public ::testing::Test
{
protected:
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        env.insert(QStringLiteral("OLLAMA_HOST"), host);
        for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
            env.insert(QString::fromLatin1(variable), QStringLiteral("http://") + host);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Config and runtime folders of their own in `home` (the runtime one private, as the desktop makes it).
    static QProcessEnvironment environmentIn(const QTemporaryDir &home)
    {
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        return env;
    }
    static bool waitUntil(const std::function<bool()> &done, int ms = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested before the time limit, so one that turns true during the last
        // pump still counts. Pumping also lets QProcess notice children that have exited.
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            pump(20);
        }
        return true;
    }
};

TEST_F(SecondLaunchTest, AShareHandoffURLReachesTheRunningWindow)
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = *SingleInstance::defaultSocketPath();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); })) << socket.toStdString();
    // Wait until the first instance has finished its start-up and saved the catalog.
    const QString settings = sharedDefaultsPath();
    ASSERT_TRUE(waitUntil([&] {
        SqliteDefaults defaults(settings);
        return defaults.contains(QString::fromLatin1(StoreKeys::actions));
    }));

    {
        ShareHandoffRequest request;
        request.inputText = QStringLiteral("text shared from another app");
        request.sourceApp = QStringLiteral("Notes");
        request.createdAt = QDateTime::currentDateTimeUtc();
        SqliteDefaults(settings).setData(QString::fromLatin1(StoreKeys::pendingShareHandoff), *encode(request));
    }

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(QUENVARA_BINARY), { QStringLiteral("quenvara://share-handoff") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The running window took the handoff: it is read and removed from the shared file.
    EXPECT_TRUE(waitUntil([&] {
        SqliteDefaults defaults(settings);
        return !defaults.contains(QString::fromLatin1(StoreKeys::pendingShareHandoff));
    }));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

TEST_F(SecondLaunchTest, AStaleSocketDoesNotBlockANewFirstInstance)
{
    const QString socket = *SingleInstance::defaultSocketPath();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path);
        // bind() creates the socket file but no folders, so the parent of the default path has to
        // exist by now.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // It becomes the running instance: a later launch is handed over and exits at once.
    ASSERT_TRUE(waitUntil([&] {
        // The file's existence proves nothing here, since the stale one is there from the start.
        // Only an accepted connection shows that the new process is listening.
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(100);
    }));
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

// Launches released at the same instant on a fresh home, round after round:
// exactly one keeps running (the window), every other one hands over and exits 0.
TEST_F(SecondLaunchTest, SimultaneousFirstLaunchesGiveExactlyOneRunningInstance)
{
    constexpr int kLaunches = 20;
    const int rounds = qEnvironmentVariableIsSet("QUENVARA_LAUNCH_ROUNDS")
        ? qEnvironmentVariableIntValue("QUENVARA_LAUNCH_ROUNDS")
        : 10;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = environmentIn(home);

        // Every launch blocks on one line of a pipe; writing all the lines at once releases them together.
        const QByteArray gate = QFile::encodeName(home.filePath(QStringLiteral("gate")));
        ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
        const int gateFd = ::open(gate.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(gateFd, 0);

        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < kLaunches; ++i) {
            auto launch = std::make_unique<QProcess>();
            launch->setProcessEnvironment(env);
            launch->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            launch->start(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"), QStringLiteral("read line < \"$1\"; exec \"$2\""), QStringLiteral("sh"),
                    QFile::decodeName(gate), QStringLiteral(QUENVARA_BINARY) });
            ASSERT_TRUE(launch->waitForStarted(10000));
            launches.push_back(std::move(launch));
        }
        // Released once every launch waits on its line, so they all start together.
        const QString gatePath = QFileInfo(QFile::decodeName(gate)).canonicalFilePath();
        const auto waitsOnGate = [&gatePath](const QProcess &launch) {
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(launch.processId()));
            const QStringList names = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            return std::any_of(names.begin(), names.end(),
                [&](const QString &name) { return QFileInfo(fds.filePath(name)).symLinkTarget() == gatePath; });
        };
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(
                launches.begin(), launches.end(), [&](const auto &launch) { return waitsOnGate(*launch); });
        }));
        const QByteArray lines(kLaunches, '\n');
        ASSERT_EQ(::write(gateFd, lines.constData(), size_t(lines.size())), lines.size());

        const auto running = [&] {
            return std::count_if(launches.begin(), launches.end(),
                [](const auto &launch) { return launch->state() != QProcess::NotRunning; });
        };
        // A launch that opened a second window would stay running: once at most
        // one runs, none can come back.
        const bool settled = waitUntil([&] { return running() <= 1; }, 60000);
        EXPECT_TRUE(settled);
        EXPECT_EQ(running(), 1);
        int handedOver = 0;
        for (const auto &launch : launches) {
            if (launch->state() == QProcess::NotRunning && launch->exitStatus() == QProcess::NormalExit
                && launch->exitCode() == 0)
                ++handedOver;
        }
        EXPECT_EQ(handedOver, kLaunches - 1);
        QLocalSocket probe;
        probe.connectToServer(home.filePath(QStringLiteral("runtime/quenvara/instance.sock")));
        EXPECT_TRUE(probe.waitForConnected(1000));
        probe.abort();

        ::close(gateFd);
        for (const auto &launch : launches) {
            if (launch->state() != QProcess::NotRunning) {
                launch->terminate();
                if (!launch->waitForFinished(10000))
                    launch->kill();
                launch->waitForFinished(5000);
            }
        }
        if (HasFailure())
            break;
    }
}

// The running instance is busy (here: stopped) for longer than any single wait
// of a later launch: the launches still hand over once it answers, and none of
// them opens a second window meanwhile.
TEST_F(SecondLaunchTest, LaunchesWaitForABusyRunningInstanceInsteadOfOpeningASecondWindow)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = environmentIn(home);
    const QString socket = home.filePath(QStringLiteral("runtime/quenvara/instance.sock"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first process has to be listening before it is stopped, or the later launches would find
    // no running instance to wait for.
    ASSERT_TRUE(waitUntil([&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(100);
    }));
    // A stopped process keeps its listening socket, so the kernel can still queue connections, but
    // nothing reads or answers them.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    std::vector<std::unique_ptr<QProcess>> later;
    for (int i = 0; i < 5; ++i) {
        auto launch = std::make_unique<QProcess>();
        launch->setProcessEnvironment(env);
        launch->start(QStringLiteral(QUENVARA_BINARY), { QStringLiteral("quenvara://share-handoff") });
        ASSERT_TRUE(launch->waitForStarted(10000));
        later.push_back(std::move(launch));
    }
    // Longer than a hand-over's connect, write or answer would once wait.
    QThread::msleep(4000);
    ::kill(pid_t(first.processId()), SIGCONT);
    for (const auto &launch : later) {
        // EXPECT lets the test carry on after a failure, so the processes are still shut down
        // below.
        EXPECT_TRUE(launch->waitForFinished(30000));
        EXPECT_EQ(launch->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launch->exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
    // Reached with a running process only if a wait above timed out, for example because that
    // launch opened a window of its own.
    for (const auto &launch : later) {
        if (launch->state() != QProcess::NotRunning) {
            launch->kill();
            launch->waitForFinished(5000);
        }
    }
}

} // namespace
} // namespace qv::test
