#include "run/PauseScheduler.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace qv {

namespace {

class PauseWaiter final : public QObject
{
    Q_OBJECT
public:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
};

} // namespace

QCoro::Task<void> TimerPauseScheduler::pause(std::chrono::nanoseconds duration, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return;
    // Deleted later: the waiter's own signal resumes this coroutine.
    std::unique_ptr<PauseWaiter, void (*)(PauseWaiter *)> waiter(
        new PauseWaiter, [](PauseWaiter *w) { w->deleteLater(); });
    QPointer<PauseWaiter> weak(waiter.get());
    QTimer::singleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration), waiter.get(), [weak] { weak->finish(); });
    // The cancel may fire inside the canceller's own state change: wake on the
    // next turn of the loop, never inside it.
    CancellationRegistration registration(cancel, [weak] {
        QTimer::singleShot(0, weak.data(), [weak] {
            if (weak)
                weak->finish();
        });
    });
    co_await qCoro(waiter.get(), &PauseWaiter::finished);
}

} // namespace qv

#include "PauseScheduler.moc"
