/*
 * Starts, cancels and resets run jobs, and clears the clipboard toast after its pause. A job is
 * current while m_activeExecutionID holds its token, and m_executionTask holds the handle that can
 * cancel it. The cancelling methods detach the handle before firing the cancellation, so code
 * woken by it doesn't find the old job. The running coroutine notices through
 * ensureCurrentExecution, which throws CancellationError, or through a pause that ends early.
 */
#include "run/AppViewModel.h"
#include "run/PauseScheduler.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace qv {

namespace {

// A token that has already fired, so a pause given it returns at once.
CancellationToken cancelledToken()
{
    CancellationSource source;
    source.cancel();
    return source.token();
}

} // namespace

// Stores the handle right away but starts the body on the next turn of the event loop, so the
// caller finishes its own state changes before the run begins.
void AppViewModel::startExecutionJob(const QUuid &runToken, std::function<QCoro::Task<void>(AppViewModel &)> body)
{
    auto job = std::make_shared<ExecutionJob>();
    job->runToken = runToken;
    m_executionTask = job;

    // `this` as the context: a job whose view model is gone before it starts never runs.
    QTimer::singleShot(0, this, [this, body = std::move(body)]() mutable {
        // Held strongly from here to the end of the job (when shared ownership is in use).
        std::shared_ptr<AppViewModel> hold = weak_from_this().lock();
        // The coroutine lambda captures nothing and takes everything as parameters, which live in
        // its frame until it ends. Captures would die with the lambda at the end of this
        // statement, while the job is still waiting.
        [](std::shared_ptr<AppViewModel> hold, AppViewModel *self,
            std::function<QCoro::Task<void>(AppViewModel &)> body) -> QCoro::Task<void> {
            // The task is not awaited, so an exception that gets this far can only be logged.
            try {
                co_await body(*self);
            } catch (const Error &error) {
                qWarning("Run job ended with an unexpected error: %s", qPrintable(error.errorDescription()));
            } catch (const std::exception &error) {
                qWarning("Run job ended with an unexpected error: %s", error.what());
            }
            Q_UNUSED(hold);
        }(std::move(hold), this, std::move(body));
    });
}

// A current run with its handle gets that handle's token, and a current run without one gets a
// default token. A stale run gets a token that has fired, so its pause doesn't delay its end.
CancellationToken AppViewModel::executionCancellation(const QUuid &runToken) const
{
    if (m_executionTask && m_executionTask->runToken == runToken && m_activeExecutionID == runToken)
        return m_executionTask->cancellation.token();
    if (m_activeExecutionID == runToken)
        return {};
    return cancelledToken();
}

// Leaves m_activeExecutionID alone; run() puts a new token there right after this call.
void AppViewModel::cancelExecutionJob()
{
    writeRunState();
    // Forgotten before the cancel fires: whatever the cancel wakes finds it gone.
    if (const std::shared_ptr<ExecutionJob> job = std::exchange(m_executionTask, nullptr))
        job->cancellation.cancel();
}

void AppViewModel::ensureCurrentExecution(const QUuid &runToken) const
{
    if (m_activeExecutionID != runToken)
        throw CancellationError();
    // Covers a cancel that fired while the run's token and handle are still in place.
    if (m_executionTask && m_executionTask->runToken == runToken && m_executionTask->cancellation.isCancelled())
        throw CancellationError();
}

// Does nothing outside the processing phase, so a finished result stays on screen. The woken job
// throws in ensureCurrentExecution, and handleCancellation then finds its token gone and leaves
// the state set here untouched.
void AppViewModel::cancelRun()
{
    if (m_homePhase != HomePhase::processing)
        return;
    const std::shared_ptr<ExecutionJob> job = std::exchange(m_executionTask, nullptr);
    m_activeExecutionID.reset();
    writeRunState();
    setActiveProviderLabel(QStringLiteral("None"));
    setEngineState(EngineState::ready());
    setHomePhase(HomePhase::input);
    setStatusNote(QStringLiteral("Canceled."));
    // Aborts the in-flight request last, so the state is reset before anything it wakes can look.
    if (job)
        job->cancellation.cancel();
}

// Handles a CancellationError raised while the run is still current, for example by a step that
// gave up by itself. A status note that is already there is kept.
void AppViewModel::handleCancellation(const QUuid &runToken)
{
    if (m_activeExecutionID != runToken)
        return;
    m_executionTask.reset();
    m_activeExecutionID.reset();
    writeRunState();
    setActiveProviderLabel(QStringLiteral("None"));
    setEngineState(EngineState::ready());
    setHomePhase(HomePhase::input);
    if (!m_statusNote || m_statusNote->trimmed().isEmpty())
        setStatusNote(QStringLiteral("Canceled."));
}

// Works in any phase, unlike cancelRun, and also forgets the action and input of the last run. The
// job is cancelled last, after the state it might look at has been reset.
void AppViewModel::startOver()
{
    const std::shared_ptr<ExecutionJob> job = std::exchange(m_executionTask, nullptr);
    m_activeExecutionID.reset();
    writeRunState();
    setRefinePrompt(QString());
    setLatestRunDebugInfo(std::nullopt);
    setStatusNote(std::nullopt);
    setSuggestedConnectionProvider(std::nullopt);
    setActiveProviderLabel(QStringLiteral("None"));
    m_activeAction.reset();
    m_lastPreparedInput.reset();
    setEngineState(EngineState::ready());
    setHomePhase(HomePhase::input);
    if (job)
        job->cancellation.cancel();
}

// Acts in every phase but processing, where a running job owns this state. The last action and
// input are kept, unlike in startOver.
void AppViewModel::returnToInputIfShowingOutput()
{
    if (m_homePhase == HomePhase::processing)
        return;
    setRefinePrompt(QString());
    setLatestRunDebugInfo(std::nullopt);
    setStatusNote(std::nullopt);
    setSuggestedConnectionProvider(std::nullopt);
    setActiveProviderLabel(QStringLiteral("None"));
    setEngineState(EngineState::ready());
    setHomePhase(HomePhase::input);
}

void AppViewModel::showClipboardToast(const QString &message)
{
    const ClipboardToast toast { QUuid::createUuid(), message };
    setClipboardToast(toast);

    // Holds the view model for the pause (strongly when shared, else it checks it is still there).
    [](std::shared_ptr<AppViewModel> hold, QPointer<AppViewModel> self, std::shared_ptr<PauseScheduler> pauses,
        QUuid toastID) -> QCoro::Task<void> {
        co_await pauses->pause(toastLifetime);
        if (!self)
            co_return;
        // The id keeps an old pause from removing a newer toast: if B replaces A before A's pause
        // ends, A's coroutine finds B's id and leaves it.
        if (self->m_clipboardToast && self->m_clipboardToast->id == toastID)
            self->setClipboardToast(std::nullopt);
        Q_UNUSED(hold);
    }(weak_from_this().lock(), QPointer<AppViewModel>(this), m_pauseScheduler, toast.id);
}

} // namespace qv
