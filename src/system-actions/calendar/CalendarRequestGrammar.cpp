/*
 * Turns the free text of a calendar request into typed fields, with no state kept between calls.
 * parseInput first collapses the text into a map of keys, then picks each field from it, sending
 * dates through parseDate and going back to the raw text for a missing title or limit. parseDate
 * tries the forms with an explicit offset before the local patterns, which need the caller's zone.
 * Dates come out in UTC. Input that doesn't fit yields an absent value instead of an exception, so
 * callers must check each optional.
 */
#include "system-actions/calendar/CalendarRequestGrammar.h"

#include "system-actions/TextLines.h"
#include "system-actions/calendar/CalendarActionService.h"

#include <array>
#include <limits>

namespace qv {

namespace {

// ASCII only: QChar::isDigit() also accepts digits of other scripts, for which subtracting '0' in
// the callers gives no digit value.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads between `minDigits` and `maxDigits` ASCII digits at `pos`.
std::optional<int> readNumber(const QString &text, qsizetype &pos, int minDigits, int maxDigits)
{
    // `pos` stays advanced when the read fails, so the caller has to give up the whole match.
    int value = 0;
    int count = 0;
    while (pos < text.size() && count < maxDigits && isAsciiDigit(text.at(pos))) {
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
        ++count;
    }
    // With limits 1 and 2, "7:" gives 7 and stops at the colon, while "123" takes 12, meets the 3
    // and fails.
    if (count < minDigits)
        return std::nullopt;
    // A longer digit run than the field allows is not this pattern.
    if (pos < text.size() && isAsciiDigit(text.at(pos)))
        return std::nullopt;
    return value;
}

// Holds the numbers as read. Day 30 of month 2 or hour 99 fits in here; parseDate refuses it
// afterwards.
struct WallClock
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Absent for the 24-hour patterns, whose hour matchPattern then leaves alone.
    std::optional<bool> pm;
    bool hasTime = false;
};

// The position gives the month number. Entries are lower case because readField lowers the text
// before comparing.
constexpr std::array<const char *, 12> kMonthAbbreviations {
    "jan",
    "feb",
    "mar",
    "apr",
    "may",
    "jun",
    "jul",
    "aug",
    "sep",
    "oct",
    "nov",
    "dec",
};

// One field of a pattern: `run` times `letter` read at `pos` into `wall`; false
// when the text does not match.
bool readField(const QString &text, qsizetype &pos, char letter, qsizetype run, WallClock &wall)
{
    std::optional<int> number;
    switch (letter) {
    case 'y':
        number = readNumber(text, pos, 4, 4);
        if (!number)
            return false;
        wall.year = *number;
        break;
    case 'M':
        // Exactly three letters are consumed, so "June 3 2025 3:00 PM" fails at the "e", where the
        // pattern wants a space.
        if (run >= 3) {
            const QString word = text.mid(pos, 3).toLower();
            auto found = std::find_if(kMonthAbbreviations.begin(), kMonthAbbreviations.end(),
                [&](const char *name) { return word == QLatin1String(name); });
            if (found == kMonthAbbreviations.end())
                return false;
            wall.month = int(found - kMonthAbbreviations.begin()) + 1;
            pos += 3;
            break;
        }
        number = readNumber(text, pos, 1, 2);
        if (!number)
            return false;
        wall.month = *number;
        break;
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
        number = readNumber(text, pos, 1, 2);
        if (!number)
            return false;
        if (letter == 'd')
            wall.day = *number;
        else if (letter == 's')
            wall.second = *number;
        else if (letter == 'm')
            wall.minute = *number;
        else {
            wall.hour = *number;
            wall.hasTime = true;
            // The range is checked before matchPattern folds the hour; otherwise 15 PM would
            // become 3 + 12 = 15 and pass as valid.
            if (letter == 'h' && (*number < 1 || *number > 12))
                return false;
        }
        break;
    case 'a': {
        const QString marker = text.mid(pos, 2).toUpper();
        if (marker == QLatin1String("AM"))
            wall.pm = false;
        else if (marker == QLatin1String("PM"))
            wall.pm = true;
        else
            return false;
        pos += 2;
        break;
    }
    // A pattern letter without a case above is matched as itself, so a new kind of field needs its
    // own case.
    default:
        // A literal: each character must be there as written.
        for (qsizetype i = 0; i < run; ++i) {
            if (pos >= text.size() || text.at(pos) != QLatin1Char(letter))
                return false;
            ++pos;
        }
        break;
    }
    return true;
}

// A strict reader for the handful of date-format pattern letters used below.
// Numeric fields take one or two digits (the year exactly four); literals must match exactly.
std::optional<WallClock> matchPattern(const QString &text, QLatin1StringView pattern)
{
    WallClock wall;
    qsizetype pos = 0;
    qsizetype p = 0;
    while (p < pattern.size()) {
        const char letter = pattern.at(p).toLatin1();
        qsizetype run = 1;
        // Repeats of one character form one field: "yyyy-MM-dd" is read as runs of 4, 1, 2, 1 and
        // 2.
        while (p + run < pattern.size() && pattern.at(p + run).toLatin1() == letter)
            ++run;
        if (!readField(text, pos, letter, run, wall))
            return std::nullopt;
        p += run;
    }
    // Leftover text refuses the match. This keeps "2025-05-01 10:00" from passing as the date-only
    // pattern and losing its time.
    if (pos != text.size())
        return std::nullopt;
    if (wall.pm) {
        // 12 becomes 0 before the half day is added: 12 AM gives 0, 12 PM gives 12 and 3 PM gives
        // 15.
        wall.hour %= 12;
        if (*wall.pm)
            wall.hour += 12;
    }
    return wall;
}

// RFC 3339 date-time: yyyy-MM-ddTHH:mm:ss[.fraction](Z|±HH:MM). Only the form asked for is accepted.
std::optional<QDateTime> readInternetDateTime(const QString &text, bool withFraction)
{
    qsizetype pos = 0;
    // Equal limits make the width exact, so a one-digit month fails here although the local
    // patterns accept it.
    auto fixed = [&](int digits) { return readNumber(text, pos, digits, digits); };
    auto literal = [&](char c) {
        if (pos < text.size() && text.at(pos) == QLatin1Char(c)) {
            ++pos;
            return true;
        }
        return false;
    };
    const auto year = fixed(4);
    if (!year || !literal('-'))
        return std::nullopt;
    const auto month = fixed(2);
    if (!month || !literal('-'))
        return std::nullopt;
    const auto day = fixed(2);
    if (!day || !literal('T'))
        return std::nullopt;
    const auto hour = fixed(2);
    if (!hour || !literal(':'))
        return std::nullopt;
    const auto minute = fixed(2);
    if (!minute || !literal(':'))
        return std::nullopt;
    const auto second = fixed(2);
    if (!second)
        return std::nullopt;
    int millis = 0;
    if (withFraction) {
        if (!literal('.'))
            return std::nullopt;
        // Digits past the third are consumed but not used, so the value is cut, not rounded:
        // ".1239" gives 123. Short fractions are padded below: ".5" gives 5, then 500.
        int digits = 0;
        while (pos < text.size() && isAsciiDigit(text.at(pos))) {
            if (digits < 3)
                millis = millis * 10 + (text.at(pos).unicode() - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        for (int i = digits; i < 3; ++i)
            millis *= 10;
    }
    int offsetSeconds = 0;
    if (!literal('Z')) {
        int sign = 0;
        if (literal('+'))
            sign = 1;
        else if (literal('-'))
            sign = -1;
        else
            return std::nullopt;
        const auto offsetHours = fixed(2);
        if (!offsetHours || !literal(':'))
            return std::nullopt;
        const auto offsetMinutes = fixed(2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    if (pos != text.size())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    // Two digits can hold up to 99, so the ranges are checked before the time is built. Second 60,
    // a leap second, is refused.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const QDateTime wall(date, QTime(*hour, *minute, *second, millis), QTimeZone::utc());
    // A positive offset means the local time is ahead of UTC, so it is subtracted: 10:00:00+02:00
    // becomes 08:00:00Z.
    return wall.addSecs(-offsetSeconds);
}

struct LocalPattern
{
    const char *pattern;
    // Set when the pattern has no time; parseDate then takes the start of the day in the zone.
    bool dateOnly;
};

// Slashed dates are month first: "3/4/2025 14:00" is 4 March. No text fits two of these patterns,
// so their order doesn't matter. An overlapping addition would change that, since parseDate takes
// the first one that gives a valid date.
constexpr std::array<LocalPattern, 7> kLocalPatterns { {
    { "yyyy-MM-dd HH:mm", false },
    { "yyyy-MM-dd HH:mm:ss", false },
    { "yyyy-MM-dd", true },
    { "MMM d yyyy h:mm a", false },
    { "MMM d, yyyy h:mm a", false },
    { "M/d/yyyy h:mm a", false },
    { "M/d/yyyy HH:mm", false },
} };

// A missing key and an unreadable number look the same here. A caller that must tell them apart
// checks the map itself, as parseInput does for the limit.
std::optional<qint64> integerField(const QMap<QString, QString> &map, const char *key)
{
    const auto found = map.constFind(QLatin1String(key));
    if (found == map.constEnd())
        return std::nullopt;
    return parseStrictInteger(*found);
}

} // namespace

QMap<QString, QString> parseKeyValueLines(const QString &text)
{
    QMap<QString, QString> map;
    for (const QString &line : splitRequestLines(text)) {
        // Only the first colon separates, so "start: 2025-05-01 10:00" keeps the colon of its time
        // in the value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        // Because empty values are skipped, a later "title:" can't wipe an earlier "title: Lunch",
        // and the map never holds a blank value.
        if (key.isEmpty() || value.isEmpty())
            continue;
        map.insert(key, value);
    }
    return map;
}

std::optional<QString> firstInteger(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && !isAsciiDigit(text.at(pos)))
        ++pos;
    if (pos == text.size())
        return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; pos < text.size() && isAsciiDigit(text.at(pos)); ++pos) {
        const int digit = text.at(pos).unicode() - '0';
        // The test comes before the multiplication, so nothing overflows. Once at the maximum, the
        // value stays there for the remaining digits.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return QString::number(value);
}

std::optional<qint64> parseStrictInteger(const QString &text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    // Accumulate negatively so the smallest value fits.
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        if (!isAsciiDigit(text.at(pos)))
            return std::nullopt;
        const int digit = text.at(pos).unicode() - '0';
        // Division truncates toward zero, which makes this bound exact: after -922337203685477580
        // a digit 8 is accepted and gives the minimum, while a 9 is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<QDateTime> localToInstant(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The wall-clock time read as if it were UTC; each offset the zone uses near it
    // gives a candidate that is real only when the zone uses that offset at that instant.
    const QDateTime naive(date, time, QTimeZone::utc());
    QList<int> offsets;
    const auto addOffset = [&](int offset) {
        if (!offsets.contains(offset))
            offsets.append(offset);
    };
    // Two days is wider than any UTC offset, so reading the local time as UTC can't push a nearby
    // change out of the window. Zones without transitions rely on these three probes alone.
    addOffset(zone.offsetFromUtc(naive.addDays(-2)));
    addOffset(zone.offsetFromUtc(naive));
    addOffset(zone.offsetFromUtc(naive.addDays(2)));
    if (zone.hasTransitions()) {
        for (const auto &transition : zone.transitions(naive.addDays(-2), naive.addDays(2)))
            addOffset(transition.offsetFromUtc);
    }
    std::optional<QDateTime> earliest;
    for (int offset : offsets) {
        const QDateTime candidate = naive.addSecs(-offset);
        // Say a zone goes from +1 to +2 at 01:00 UTC. Local 02:30 gives 01:30 UTC by +1, where +2
        // already applies, and 00:30 UTC by +2, where +1 still applies: both drop out and the time
        // is skipped. When a zone goes from +2 back to +1 at 01:00 UTC, both candidates hold and
        // 00:30 UTC wins.
        if (zone.offsetFromUtc(candidate) != offset)
            continue;
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    }
    return earliest;
}

std::optional<QDateTime> CalendarActionService::parseDate(const std::optional<QString> &text, const QTimeZone &zone)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto date = readInternetDateTime(trimmed, true))
        return date;
    if (auto date = readInternetDateTime(trimmed, false))
        return date;
    for (const LocalPattern &local : kLocalPatterns) {
        const auto wall = matchPattern(trimmed, QLatin1StringView(local.pattern));
        if (!wall)
            continue;
        const QDate date(wall->year, wall->month, wall->day);
        // The patterns check digits, not the calendar: 2025-02-30 matches one and is refused here.
        if (!date.isValid() || wall->hour > 23 || wall->minute > 59 || wall->second > 59)
            continue;
        if (local.dateOnly) {
            // The day's first instant, which a change at midnight moves to 01:00.
            const QDateTime start = date.startOfDay(zone);
            // A zone can skip a whole day, which then has no first instant.
            if (!start.isValid())
                continue;
            return start.toUTC();
        }
        if (auto instant = localToInstant(date, QTime(wall->hour, wall->minute, wall->second), zone))
            return instant;
        // A skipped local time is no date, whatever later patterns would say.
        return std::nullopt;
    }
    return std::nullopt;
}

ParsedCalendarInput CalendarActionService::parseInput(const QString &text, const QTimeZone &zone)
{
    const QMap<QString, QString> map = parseKeyValueLines(text);
    auto value = [&](const char *key) -> std::optional<QString> {
        const auto found = map.constFind(QLatin1String(key));
        if (found == map.constEnd())
            return std::nullopt;
        return *found;
    };
    // The first key decides when present, even when its value can't be read.
    auto either = [&](const char *first, const char *second) {
        // Blank values never reach the map, so an empty "start:" counts as missing and "startdate"
        // is asked instead.
        auto found = value(first);
        return found ? found : value(second);
    };
    auto keyOf = [&](const char *first, const char *second) {
        return QLatin1String(map.contains(QLatin1String(first)) ? first : second);
    };
    // A blank value gives nothing; one that is no date is kept to be reported.
    auto readDate = [&](const char *first, const char *second, std::optional<QDateTime> &date,
                        std::optional<QString> &unreadableLine) {
        const auto given = either(first, second);
        if (!given)
            return;
        date = parseDate(given, zone);
        if (!date && !given->trimmed().isEmpty()) {
            // Reports the key that supplied the value: "startdate: soon" comes back as "Startdate:
            // soon".
            QString key = keyOf(first, second);
            key[0] = key[0].toUpper();
            unreadableLine = key + QStringLiteral(": ") + given->trimmed();
        }
    };

    ParsedCalendarInput input;
    input.title = value("title");
    readDate("start", "startdate", input.startDate, input.unreadableStartLine);
    readDate("end", "enddate", input.endDate, input.unreadableEndLine);
    input.location = value("location");
    input.notes = either("notes", "body");
    input.calendarName = value("calendar");
    input.eventID = either("eventid", "id");
    // A limit line that can't be read leaves the limit absent and does not start the scan. Without
    // such a line, "show the next 5 events" gives 5.
    if (map.contains(QStringLiteral("limit"))) {
        input.limit = integerField(map, "limit");
    } else if (const auto scanned = firstInteger(text)) {
        // Always succeeds, because firstInteger returns plain digits capped at the 64-bit maximum.
        input.limit = parseStrictInteger(*scanned);
    }
    input.days = integerField(map, "days");

    // Lets a request open with a bare title, such as "Lunch" above its "start:" line. Only the
    // first line is considered: if it is blank or has a colon, the title stays absent.
    if (!input.title) {
        const QList<QString> lines = splitRequestLines(text);
        if (!lines.isEmpty()) {
            const QString first = lines.first().trimmed();
            if (!first.isEmpty() && !first.contains(QLatin1Char(':')))
                input.title = first;
        }
    }
    return input;
}

} // namespace qv
