#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace qv::bench {

// Runs the task that `start()` gives to its end on this thread's event loop
// while a 1 ms timer records the longest gap between its ticks; gives that gap
// in ms, or -1 when the task failed.
template <typename Start> double longestStall(Start &&start)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    bool failed = false;
    // Caught inside a coroutine: QCoro 0.8's waitFor hangs on a throwing task.
    auto run = [&]() -> QCoro::Task<bool> {
        try {
            co_await start();
        } catch (const std::exception &error) {
            failed = true;
            qWarning("benchmarked work failed: %s", error.what());
        }
        co_return true;
    };
    QCoro::waitFor(run());
    longest = std::max(longest, clock.nsecsElapsed() - last);
    ticker.stop();
    return failed ? -1.0 : double(longest) / 1e6;
}

// The worst stall over the benchmark's iterations, against the 30 ms target.
template <typename Start> void reportStall(benchmark::State &state, Start &&start)
{
    double worst = 0;
    for (auto _ : state) {
        const double stall = longestStall(start);
        if (stall < 0) {
            state.SkipWithError("benchmarked work failed");
            return;
        }
        worst = std::max(worst, stall);
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["target_ms"] = 30;
}

} // namespace qv::bench
