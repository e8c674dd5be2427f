/*
 * Gives the current UTC time and the system's time zone.
 */
#include "platform/clock/Clock.h"

namespace qv {

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

QTimeZone SystemClock::timeZone() const { return QTimeZone::systemTimeZone(); }

} // namespace qv
