#pragma once

#include "model/Cancellation.h"

#include <QCoro/QCoroTask>
#include <chrono>

namespace qv {

// The fixed pauses of a run (the step texts) and of the clipboard toast, behind
// a seam so tests decide when a pause ends.
class PauseScheduler
{
public:
    virtual ~PauseScheduler() = default;

    // Ends after `duration`, or soon after `cancel` fires. Never fails: the
    // caller checks its run token afterwards.
    virtual QCoro::Task<void> pause(std::chrono::nanoseconds duration, CancellationToken cancel = {}) = 0;
};

// Pauses on the event loop's timers.
class TimerPauseScheduler final : public PauseScheduler
{
public:
    QCoro::Task<void> pause(std::chrono::nanoseconds duration, CancellationToken cancel = {}) override;
};

} // namespace qv
