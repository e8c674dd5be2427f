#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace qv {

// The one seam for "now" and the user's time zone (day keys, verification
// dates, calendar requests), so tests can pin both.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone timeZone() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QTimeZone timeZone() const override;
};

} // namespace qv
