#include "app/SessionSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr std::array kQuitSignals { SIGTERM, SIGINT, SIGHUP };

// Read end, write end; -1 while not installed.
int pipeEnds[2] = { -1, -1 };

extern "C" void onQuitSignal(int signal)
{
    // Only async-signal-safe calls here; a full pipe already holds a quit.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

QuitOnSessionSignals::QuitOnSessionSignals(QObject *parent)
    : QObject(parent)
{
    // One per process: the handler knows only one pipe.
    Q_ASSERT(pipeEnds[0] < 0);
    if (pipeEnds[0] >= 0)
        return;
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        qWarning("quenvara: cannot watch for session signals; they end the app at once");
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSessionSignals::drain);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSessionSignals::~QuitOnSessionSignals()
{
    if (!m_notifier)
        return;
    // Back to the default first, so no handler writes to a closed pipe.
    restoreDefaults();
    delete m_notifier;
    m_notifier = nullptr;
    for (int &end : pipeEnds) {
        ::close(end);
        end = -1;
    }
}

void QuitOnSessionSignals::drain()
{
    unsigned char bytes[16];
    bool any = false;
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (!any)
        return;
    // A second signal while quitting (the writer stuck on a dead disk) ends the app at once, as users expect.
    restoreDefaults();
    // Queued: what the loop already holds (a URL handed over just before) runs first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace qv
