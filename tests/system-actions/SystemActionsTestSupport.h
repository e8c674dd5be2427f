#pragma once

#include "platform/clock/Clock.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace qv::test {

// A settable clock; the shared FakeClock needs Qt 6.5's QTimeZone::UTC.
class SettableClock final : public Clock
{
public:
    SettableClock(QDateTime now, QTimeZone zone)
        : m_now(std::move(now))
        , m_zone(std::move(zone))
    {
    }
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    void setNow(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};

// QCoro::waitFor that rethrows: QCoro 0.8's own never returns when the task throws.
template <typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace qv::test
