/*
 * Turns the distance between two times into a short phrase by taking the first unit, from the
 * largest down, that fits at least once.
 */
#include "run/RelativeAge.h"

#include <array>

namespace qv {

namespace {

struct AgeUnit
{
    qint64 seconds;
    const char *singular;
    const char *plural;
};

// Largest first; a month is 30 days and a year 365, as short phrases round anyway.
constexpr std::array<AgeUnit, 7> kUnits { {
    { 365 * 86400, "yr.", "yr." },
    { 30 * 86400, "mo.", "mo." },
    { 7 * 86400, "wk.", "wk." },
    { 86400, "day", "days" },
    { 3600, "hr.", "hr." },
    { 60, "min.", "min." },
    { 1, "sec.", "sec." },
} };

} // namespace

QString shortRelativeAge(const QDateTime &date, const QDateTime &now)
{
    const qint64 elapsed = date.secsTo(now);
    // The units are compared by size alone; the sign is used again only to choose between "ago"
    // and "in".
    const qint64 magnitude = elapsed < 0 ? -elapsed : elapsed;
    if (magnitude < 1)
        return QStringLiteral("now");
    for (const AgeUnit &unit : kUnits) {
        if (magnitude < unit.seconds)
            continue;
        // Division drops the remainder: 5400 seconds skip the day, give 5400 / 3600 = 1 and read
        // "1 hr. ago", while -7200 reads "in 2 hr.".
        const qint64 count = magnitude / unit.seconds;
        const QString amount
            = QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? unit.singular : unit.plural);
        return elapsed >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace qv
