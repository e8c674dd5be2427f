// The acceptance suite's main: one throwaway home for the process (GLib keeps
// the first XDG folders it sees, so the fake mail app is registered there
// before anything reads them), a private X server when Xvfb is installed (else
// the offscreen platform), no way to the user's own keyring outside the test
// session, then a QApplication exactly as main() makes it.
#include "acceptance/MailtoRecorder.h"
#include "app/AppLaunch.h"
#include "run/io/SVGRasterizer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A private Xvfb, gone when the suite ends.
class PrivateDisplay
{
public:
    // Starts Xvfb with a 1600x1000 screen; true once it reported its display number.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Goes with the suite when it aborts, which skips the destructor.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            const QByteArray path = QFile::encodeName(xvfb);
            ::execl(path.constData(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                "tcp", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    ~PrivateDisplay() { stop(); }
    const std::string &name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

bool listingOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    qv::test::isolateProcess();
    qv::acceptance::MailtoRecorder::registerHandler(
        qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    // Pins GLib's folders to the process home before any test moves HOME.
    (void)g_get_user_data_dir();
    (void)g_get_user_config_dir();
    (void)g_get_user_cache_dir();

    // Only the test session's private bus holds a throwaway keyring.
    if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
        qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + QDir::tempPath() + QStringLiteral("/quenvara-no-bus")));

    PrivateDisplay display;
    if (!listingOnly(argc, argv) && qEnvironmentVariable("QUENVARA_ACCEPTANCE_DISPLAY") != QLatin1String("offscreen")
        && display.start()) {
        qputenv("DISPLAY", QByteArray::fromStdString(display.name()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::AppLaunch::applyIdentity();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The app finds its SVG renderer beside its binary; this test program lives elsewhere.
    qv::SVGRasterizer::setRendererProgram(QStringLiteral(QUENVARA_SVG_RENDER));
    const int result = RUN_ALL_TESTS();
    return result;
}
