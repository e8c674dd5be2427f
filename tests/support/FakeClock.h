/*
 * A clock that stands still until a test moves it. The instant and the time zone are kept apart,
 * so changing the zone leaves now() as it is, while the local day derived from both may change.
 */
#pragma once

#include "platform/clock/Clock.h"

namespace qv::test {

class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc()),
        QTimeZone zone = QTimeZone::utc())
        : m_now(std::move(now))
        , m_zone(std::move(zone))
    {
    }
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    void setNow(QDateTime now) { m_now = std::move(now); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void setTimeZone(QTimeZone zone) { m_zone = std::move(zone); }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};

} // namespace qv::test
