#pragma once

#include <QObject>

class QSocketNotifier;

namespace qv {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C in the
// launching terminal) into an ordinary quit of the event loop, so what quitting
// does runs: the settings writer drains and the instance socket goes. The
// handler only writes one byte to a pipe; the quit happens on the main thread.
// One per process, made after the application object; when no pipe can be
// made the signals keep their default.
class QuitOnSessionSignals final : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSessionSignals(QObject *parent = nullptr);
    ~QuitOnSessionSignals() override;

    QuitOnSessionSignals(const QuitOnSessionSignals &) = delete;
    QuitOnSessionSignals &operator=(const QuitOnSessionSignals &) = delete;

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qv
