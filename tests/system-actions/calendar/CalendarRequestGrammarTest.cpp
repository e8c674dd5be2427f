/*
 * Pins down the calendar request format with fixed inputs and exact results. The tests go from the
 * key-value map, through the fields and the fallbacks for title and limit, to the date patterns
 * and the days when clocks change. Most of them read through parse, which sets the zone to Berlin,
 * so expected dates are written in UTC and differ from the text by one or two hours. The tables
 * pair accepted forms with close variants that must be refused, where std::nullopt stands for a
 * refusal.
 */
#include "system-actions/calendar/CalendarRequestGrammar.h"

#include "system-actions/calendar/CalendarActionService.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Both zones come from the time zone data on the machine; a name missing there gives an invalid
// zone, which the daylight saving test checks for before using them.
const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kSaoPaulo("America/Sao_Paulo");

// Expected instants are built in UTC. QDateTime compares instants, so the zone a result is
// expressed in makes no difference to equality.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Fixes the zone, so a time without an offset means Berlin time: 14:00 on a June day is 12:00 UTC.
ParsedCalendarInput parse(const QString &text) { return CalendarActionService::parseInput(text, kBerlin); }

// The text mixes line breaks on purpose: LF, CRLF, U+2028, U+2029, vertical tab, form feed and
// U+0085 each end a line. If one of them stopped doing so, the next line would merge into the
// value before it.
TEST(CalendarRequestGrammar, KeyValueLinesTrimLowerCaseAndKeepTheLastValue)
{
    const auto map = parseKeyValueLines(QStringLiteral("TITLE:   Lunch  \n\nNotes: call back: after 5\r\n"
                                                       "Start Date: 2025\u2028: no key\u2029empty:\vno colon here"
                                                       "\fTitle: Second\x85  spaced key  : v"));
    EXPECT_EQ(map.value(QStringLiteral("title")), QStringLiteral("Second"));
    // Only the first colon separates key from value, so later ones stay in the value.
    EXPECT_EQ(map.value(QStringLiteral("notes")), QStringLiteral("call back: after 5"));
    EXPECT_EQ(map.value(QStringLiteral("start date")), QStringLiteral("2025"));
    EXPECT_EQ(map.value(QStringLiteral("spaced key")), QStringLiteral("v"));
    // A key with nothing after its colon is left out of the map, so it reads the same as a key
    // that isn't there.
    EXPECT_FALSE(map.contains(QStringLiteral("empty")));
    EXPECT_FALSE(map.contains(QString()));
    // Title, notes, start date and spaced key remain. The repeated title shares one entry, and the
    // lines with no key, no value or no colon add none.
    EXPECT_EQ(map.size(), 4);
}

TEST(CalendarRequestGrammar, FieldsFollowTheirKeysAndPrecedence)
{
    // Both times are Berlin summer time, two hours ahead of UTC, hence 12:00 and 13:00 below.
    // There is no notes line, so notes stays unset.
    const auto full = parse(QStringLiteral("Title: Team sync\nStart: 2025-06-02 14:00\nEnd: 2025-06-02 15:00\n"
                                           "Location: Room 4\nCalendar: Work\nEventID: 3F2A"));
    EXPECT_EQ(full.title, QStringLiteral("Team sync"));
    EXPECT_EQ(full.startDate, utc(2025, 6, 2, 12, 0));
    EXPECT_EQ(full.endDate, utc(2025, 6, 2, 13, 0));
    EXPECT_EQ(full.location, QStringLiteral("Room 4"));
    EXPECT_EQ(full.calendarName, QStringLiteral("Work"));
    EXPECT_EQ(full.eventID, QStringLiteral("3F2A"));
    EXPECT_EQ(full.notes, std::nullopt);

    // The first key decides when present, even when its value is no date.
    const auto unreadable = parse(QStringLiteral("start: tomorrow\nstartdate: 2025-06-02\nEndDate: 2025-13-01"));
    EXPECT_EQ(unreadable.startDate, std::nullopt);
    // The line is rebuilt from the lower-cased key with a capital first letter, which is why
    // EndDate comes back as Enddate below.
    EXPECT_EQ(unreadable.unreadableStartLine, QStringLiteral("Start: tomorrow"));
    EXPECT_EQ(unreadable.endDate, std::nullopt);
    EXPECT_EQ(unreadable.unreadableEndLine, QStringLiteral("Enddate: 2025-13-01"));
    // A start key with a blank value counts as absent, so there is no unreadable line to report.
    EXPECT_EQ(parse(QStringLiteral("start:  \nend: 2025-06-02")).unreadableStartLine, std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("end: 2025-06-02")).unreadableEndLine, std::nullopt);
    // A date alone means the start of that day in Berlin, which is 22:00 UTC on the day before.
    EXPECT_EQ(parse(QStringLiteral("StartDate: 2025-06-02")).startDate, utc(2025, 6, 1, 22, 0));
    // The space makes this a different key, "start date", which the map holds but no field reads.
    // The same goes for "Event ID" below.
    EXPECT_EQ(parse(QStringLiteral("Start Date: 2025-06-02")).startDate, std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("enddate: 2025-06-02 10:00")).endDate, utc(2025, 6, 2, 8, 0));
    // notes wins over body and eventid over id, whereas for a repeated key the last line wins.
    EXPECT_EQ(parse(QStringLiteral("notes: a\nbody: b")).notes, QStringLiteral("a"));
    EXPECT_EQ(parse(QStringLiteral("body: b")).notes, QStringLiteral("b"));
    EXPECT_EQ(parse(QStringLiteral("title: one\ntitle: two")).title, QStringLiteral("two"));
    EXPECT_EQ(parse(QStringLiteral("id: 3F2A")).eventID, QStringLiteral("3F2A"));
    EXPECT_EQ(parse(QStringLiteral("Event ID: 3F2A")).eventID, std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("eventid: A\nid: B")).eventID, QStringLiteral("A"));
    // Plausible names that aren't keys of the format must leave the fields unset instead of being
    // guessed at.
    for (const char *ignored : { "where: Room 4", "description: x", "start time: 2025-06-02 14:00" }) {
        const auto input = parse(QString::fromUtf8(ignored));
        EXPECT_EQ(input.location, std::nullopt) << ignored;
        EXPECT_EQ(input.notes, std::nullopt) << ignored;
        EXPECT_EQ(input.startDate, std::nullopt) << ignored;
    }
    // Empty text gives the same value as a default-constructed input, with no field set.
    EXPECT_EQ(parse(QString()), ParsedCalendarInput {});
}

TEST(CalendarRequestGrammar, TitleFallsBackToAFirstLineWithoutColon)
{
    struct Case
    {
        const char *text;
        std::optional<QString> title;
    };
    // Empty lines at the top are skipped, but a line of spaces counts as the first line and gives
    // no title, so "\n\nLunch" has one and "   \nLunch" has none. A first line with a colon also
    // blocks the fallback, and an explicit title key beats it.
    const Case cases[] = {
        { "Team sync\nstart: 2025-06-02 14:00", QStringLiteral("Team sync") },
        { "  Team sync  ", QStringLiteral("Team sync") },
        { "Meeting at 10:00", std::nullopt },
        { "   \nLunch", std::nullopt },
        { "\n\nLunch", QStringLiteral("Lunch") },
        { "\r\n\r\nLunch", QStringLiteral("Lunch") },
        { "start: 2025-06-02\nLunch", std::nullopt },
        { "", std::nullopt },
        { "Lunch\ntitle: Dinner", QStringLiteral("Dinner") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(QString::fromUtf8(c.text)).title, c.title) << c.text;
    // The colon line still lands in the map under a key nothing reads.
    EXPECT_EQ(parseKeyValueLines(QStringLiteral("Meeting at 10:00")).value(QStringLiteral("meeting at 10")),
        QStringLiteral("00"));
}

TEST(CalendarRequestGrammar, LimitAndDays)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> limit;
        std::optional<qint64> days;
    };
    // Without a limit key, the first run of digits anywhere in the text becomes the limit, so
    // "days: 30" sets both values and "days: 1.5" gives a limit of 1. A limit key that is present
    // but unreadable stops that search: "limit: five" stays unset despite the 7 further on. Too
    // large a number is refused under the key but capped at the largest qint64 in the search. The
    // bytes d9 a3 are the Arabic-Indic digit three, which neither way of reading accepts.
    const Case cases[] = {
        { "Show my next 3 events", 3, std::nullopt },
        { "days: 30", 30, 30 },
        { "limit: five\nin 7 days", std::nullopt, std::nullopt },
        { "limit: -2", -2, std::nullopt },
        { "limit: +4", 4, std::nullopt },
        { "limit: 10 events", std::nullopt, std::nullopt },
        { "limit: 9223372036854775807", 9223372036854775807LL, std::nullopt },
        { "limit: 9223372036854775808", std::nullopt, std::nullopt },
        { "limit: -9223372036854775808", std::numeric_limits<qint64>::min(), std::nullopt },
        { "limit: -", std::nullopt, std::nullopt },
        { "days: 1.5", 1, std::nullopt },
        { "days: -3", 3, -3 },
        { "nothing numeric", std::nullopt, std::nullopt },
        { "a 99999999999999999999999 b", 9223372036854775807LL, std::nullopt },
        { "limit: \xd9\xa3", std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        const auto input = parse(QString::fromUtf8(c.text));
        EXPECT_EQ(input.limit, c.limit) << c.text;
        EXPECT_EQ(input.days, c.days) << c.text;
    }
    // The search looks at digits alone, so the sign is lost; that is how "days: -3" above yields a
    // limit of 3. Leading zeros go too.
    EXPECT_EQ(firstInteger(QStringLiteral("-3")), QStringLiteral("3"));
    EXPECT_EQ(firstInteger(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(firstInteger(QStringLiteral("x007y")), QStringLiteral("7"));
}

// The form with a T needs seconds and either Z or an offset with a colon; the forms with a space
// take the caller's zone. Slashed dates put the month first, as 12/31/2025 shows, and month names
// have three letters. On the 12-hour clock 12:05 am is 00:05, so in Berlin it falls on the
// previous UTC day, while hours 0 and 13 are refused.
TEST(CalendarRequestGrammar, DatePatterns)
{
    struct Case
    {
        const char *text;
        std::optional<QDateTime> date;
    };
    // Berlin is UTC+2 in June and UTC+1 in January.
    const Case cases[] = {
        { "2025-06-02T14:00:00Z", utc(2025, 6, 2, 14, 0) },
        { "2025-06-02T14:00:00.250+02:00", utc(2025, 6, 2, 12, 0, 0, 250) },
        { "2025-06-02T14:00:00.5Z", utc(2025, 6, 2, 14, 0, 0, 500) },
        { "2025-06-02T14:00:00-03:30", utc(2025, 6, 2, 17, 30) },
        { "2025-06-02T14:00:00+02:00", utc(2025, 6, 2, 12, 0) },
        { "2025-06-02 14:00", utc(2025, 6, 2, 12, 0) },
        { "2025-06-02 14:00:30", utc(2025, 6, 2, 12, 0, 30) },
        { "2025-06-02", utc(2025, 6, 1, 22, 0) },
        { "2025-01-15", utc(2025, 1, 14, 23, 0) },
        { "Jun 2 2025 2:00 PM", utc(2025, 6, 2, 12, 0) },
        { "Jun 2, 2025 2:00 PM", utc(2025, 6, 2, 12, 0) },
        { "jun 2, 2025 12:05 am", utc(2025, 6, 1, 22, 5) },
        { "Jun 2, 2025 12:05 PM", utc(2025, 6, 2, 10, 5) },
        { "6/2/2025 2:00 PM", utc(2025, 6, 2, 12, 0) },
        { "6/2/2025 14:00", utc(2025, 6, 2, 12, 0) },
        { "12/31/2025 23:59", utc(2025, 12, 31, 22, 59) },
        { "  2025-06-02 14:00  ", utc(2025, 6, 2, 12, 0) },
        { "2025/06/02", std::nullopt },
        { "14:00", std::nullopt },
        { "next Tuesday", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "2025-06-02T14:00:00", std::nullopt },
        { "2025-06-02T14:00Z", std::nullopt },
        { "2025-06-02T14:00:00.Z", std::nullopt },
        { "2025-06-02T14:00:00+0200", std::nullopt },
        { "2025-02-30 10:00", std::nullopt },
        { "2025-06-02 24:00", std::nullopt },
        { "2025-06-02 14:60", std::nullopt },
        { "2025-13-02", std::nullopt },
        { "6/2/2025 13:00 PM", std::nullopt },
        { "6/2/2025 0:30 AM", std::nullopt },
        { "June 2 2025 2:00 PM", std::nullopt },
        { "Jun 2 2025 2:00PM", std::nullopt },
        { "2025-06-02 14:00 extra", std::nullopt },
        { "25-06-02", std::nullopt },
        { "02025-06-02", std::nullopt },
    };
    // Spaces around the text are ignored, but the rest must match a pattern from end to end, so
    // "2025-06-02 14:00 extra" gives nothing.
    for (const Case &c : cases)
        EXPECT_EQ(CalendarActionService::parseDate(QString::fromUtf8(c.text), kBerlin), c.date) << c.text;
    // A missing text is allowed and gives no date, so a caller can pass an optional field straight
    // through.
    EXPECT_EQ(CalendarActionService::parseDate(std::nullopt, kBerlin), std::nullopt);
}

TEST(CalendarRequestGrammar, DaylightSavingGapsGiveNoDateAndOverlapsTheEarlierInstant)
{
    // Each case names its own zone, since the result depends on that zone's clock changes.
    struct Case
    {
        QTimeZone zone;
        const char *text;
        std::optional<QDateTime> date;
    };
    // Berlin's 02:30 on 26 October happens at 00:30 UTC and again at 01:30 UTC, and the earlier
    // one is taken. A date alone is treated differently from a time in a gap: "2018-11-04" moves
    // to 01:00, the first moment of that day and 03:00 UTC, while "2018-11-04 00:30" gives
    // nothing.
    const Case cases[] = {
        // Berlin springs forward at 02:00 on 30 March 2025 and falls back at 03:00 on 26 October.
        { kBerlin, "2025-03-30 02:30", std::nullopt },
        { kBerlin, "3/30/2025 2:30 AM", std::nullopt },
        { kBerlin, "2025-03-30 01:59", utc(2025, 3, 30, 0, 59) },
        { kBerlin, "2025-03-30 03:00", utc(2025, 3, 30, 1, 0) },
        { kBerlin, "2025-10-26 02:30", utc(2025, 10, 26, 0, 30) },
        { kBerlin, "2025-10-26 03:00", utc(2025, 10, 26, 2, 0) },
        // Offsets carry their own zone, so the gap doesn't matter to them.
        { kBerlin, "2025-03-30T02:30:00+01:00", utc(2025, 3, 30, 1, 30) },
        // Sao Paulo's clocks skipped midnight on 4 November 2018: the day starts at 01:00.
        { kSaoPaulo, "2018-11-04 00:30", std::nullopt },
        { kSaoPaulo, "2018-11-04", utc(2018, 11, 4, 3, 0) },
        { kSaoPaulo, "2018-11-04 01:00", utc(2018, 11, 4, 3, 0) },
        // ... and went back at midnight on 17 February 2019, repeating 23:00-24:00 of the 16th.
        { kSaoPaulo, "2019-02-16 23:30", utc(2019, 2, 17, 1, 30) },
        { kSaoPaulo, "2019-02-17", utc(2019, 2, 17, 3, 0) },
    };
    // Stops here if the machine lacks these zones, so the cases below don't fail for a reason that
    // has nothing to do with parsing.
    ASSERT_TRUE(kBerlin.isValid());
    ASSERT_TRUE(kSaoPaulo.isValid());
    for (const Case &c : cases)
        EXPECT_EQ(CalendarActionService::parseDate(QString::fromUtf8(c.text), c.zone), c.date)
            << c.text << " in " << c.zone.id().constData();
}

} // namespace
} // namespace qv
