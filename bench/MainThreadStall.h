#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace qv::bench {

// Runs the task that `start()` gives to its end on this thread's event loop
// while a 1 ms timer records the longest gap between its ticks; gives that gap
// in ms. `start` must not throw out of its task (QCoro's waitFor would hang).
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
    QCoro::waitFor(start());
    longest = std::max(longest, clock.nsecsElapsed() - last);
    ticker.stop();
    return double(longest) / 1e6;
}

// The worst stall over the benchmark's iterations, against the 30 ms target.
template <typename Start> void reportStall(benchmark::State &state, Start &&start)
{
    double worst = 0;
    for (auto _ : state)
        worst = std::max(worst, longestStall(start));
    state.counters["max_stall_ms"] = worst;
    state.counters["target_ms"] = 30;
}

} // namespace qv::bench
