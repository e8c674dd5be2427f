/*
 * Feeds random but date-like, request-like and number-like text to the calendar request parsers
 * and checks properties of the answers instead of fixed results. The random texts start from
 * samples that parse, so that a fair share gets past the first checks. Dates go through one shared
 * check, used for single dates and for the start and end of whole requests. Local times are also
 * converted back through the zone, and integers are compared with a regular expression and Qt's
 * own conversion. Two tests count their outcomes, so that a parser giving one answer to everything
 * can't pass.
 */
#include "support/Fuzz.h"
#include "system-actions/calendar/CalendarActionService.h"
#include "system-actions/calendar/CalendarRequestGrammar.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

// Zones with every kind of oddity: gaps and overlaps at midnight, half-hour
// shifts, a skipped calendar day, offsets past ±12 h, and no zone at all.
const QList<QTimeZone> kZones { QTimeZone::utc(), QTimeZone("Europe/Berlin"), QTimeZone("America/Sao_Paulo"),
    QTimeZone("Pacific/Apia"), QTimeZone("Australia/Lord_Howe"), QTimeZone("America/St_Johns"),
    QTimeZone("Asia/Kathmandu"), QTimeZone("Pacific/Kiritimati"), QTimeZone("America/Havana"), QTimeZone("Etc/GMT+12"),
    QTimeZone() };

const QStringList kDateSamples { QStringLiteral("2025-06-02T14:00:00Z"),
    QStringLiteral("2025-06-02T14:00:00.123+02:00"), QStringLiteral("2025-06-02T14:00:00-03:30"),
    QStringLiteral("2025-06-02 14:00"), QStringLiteral("2025-06-02 14:00:30"), QStringLiteral("2025-06-02"),
    QStringLiteral("Jun 2 2025 2:00 PM"), QStringLiteral("Jun 2, 2025 12:05 am"), QStringLiteral("6/2/2025 2:00 PM"),
    QStringLiteral("6/2/2025 14:00") };

// A date-like text: a sample whose digits are rewritten (months 00 and 13,
// 30 February, hour 24, years 0000 and 9999), then perhaps mutated as text.
QString dateText(Fuzzer &fuzz)
{
    QString text = fuzz.pick(kDateSamples);
    for (QChar &c : text) {
        // Drawing from 0 to 9 keeps the sample's shape, so "2025-06-02" may become "2025-13-02":
        // well formed, but no date.
        if (c.isDigit() && fuzz.oneIn(3))
            c = QChar(u'0' + char16_t(fuzz.below(10)));
    }
    // Three of the six draws leave the text alone, which keeps enough dates acceptable for the
    // count the first test expects.
    switch (fuzz.below(6)) {
    case 0:
        // The extra one lets the insertion fall after the last character too.
        text.insert(qsizetype(fuzz.below(std::size_t(text.size()) + 1)), fuzz.text(2));
        break;
    case 1:
        text.truncate(qsizetype(fuzz.below(std::size_t(text.size()) + 1)));
        break;
    case 2:
        // The mutation works on bytes and may break a UTF-8 sequence; fromUtf8 turns such bytes
        // into replacement characters.
        text = QString::fromUtf8(fuzz.mutate(text.toUtf8()));
        break;
    default:
        break;
    }
    return fuzz.oneIn(5) ? fuzz.text(2) + text + fuzz.text(2) : text;
}

// Any date the grammar accepts is a real instant in UTC.
void checkDate(const std::optional<QDateTime> &date)
{
    // A refusal is a legitimate answer here; callers that care why check it themselves.
    if (!date)
        return;
    ASSERT_TRUE(date->isValid());
    ASSERT_EQ(date->offsetFromUtc(), 0);
    ASSERT_TRUE(date->date().isValid());
}

TEST(CalendarRequestGrammarFuzz, AcceptedDatesAreValid)
{
    Fuzzer fuzz(501);
    int accepted = 0;
    for (int round = 0; round < 6000; ++round) {
        const QString text = dateText(fuzz);
        const QTimeZone &zone = fuzz.pick(kZones);
        // In hex, control and invisible characters can still be read from a failure.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString() + " in " + zone.id().toStdString());
        const std::optional<QDateTime> date = CalendarActionService::parseDate(text, zone);
        checkDate(date);
        accepted += date ? 1 : 0;
    }
    // One in ten must be accepted, as checkDate passes on every refusal.
    EXPECT_GT(accepted, 600);
}

// A wall-clock time the grammar accepts is that time in the zone; one it
// refuses is a time the zone skips.
TEST(CalendarRequestGrammarFuzz, LocalTimesKeepTheirWallClock)
{
    Fuzzer fuzz(502);
    // Leaves out the last entry, the invalid zone, which has no wall clock to convert to.
    const QList<QTimeZone> zones = kZones.mid(0, kZones.size() - 1);
    int skipped = 0;
    for (int round = 0; round < 4000; ++round) {
        const QTimeZone &zone = fuzz.pick(zones);
        // Around the zone's transitions, where the wall clock jumps.
        const QDateTime near = QDateTime(QDate(2008 + int(fuzz.below(20)), 1, 1), QTime(0, 0), QTimeZone::utc())
                                   .addSecs(qint64(fuzz.below(366 * 24 * 4)) * 900);
        QDateTime moment = near;
        // Random quarter hours seldom meet a transition, so about half the rounds move to within
        // an hour of the next one. Without a later transition the moment stays where it was.
        if (zone.hasTransitions() && fuzz.oneIn(2)) {
            const QTimeZone::OffsetData next = zone.nextTransition(near);
            if (next.atUtc.isValid())
                moment = next.atUtc.addSecs((qint64(fuzz.below(9)) - 4) * 900);
        }
        // The wall clock there, perhaps moved on the clock face into a time the zone skips.
        const QDateTime local = moment.toTimeZone(zone);
        // The local digits are relabelled as UTC so that adding seconds moves the clock face
        // without the zone's rules. In Berlin in spring, 03:00 at the jump less 1800 seconds gives
        // 02:30, which that day doesn't have.
        const QDateTime wall = QDateTime(local.date(), local.time(), QTimeZone::utc())
                                   .addSecs(fuzz.oneIn(2) ? (qint64(fuzz.below(5)) - 2) * 1800 : 0);
        const QDate day = wall.date();
        // The text carries no seconds, so the time compared later must have none either.
        const QTime time(wall.time().hour(), wall.time().minute());
        const QString text = QString::asprintf(
            "%04d-%02d-%02d %02d:%02d", day.year(), day.month(), day.day(), time.hour(), time.minute());
        SCOPED_TRACE(text.toStdString() + " in " + zone.id().toStdString());

        const std::optional<QDateTime> parsed = CalendarActionService::parseDate(text, zone);
        checkDate(parsed);
        if (parsed) {
            const QDateTime local = parsed->toTimeZone(zone);
            ASSERT_EQ(local.date(), day);
            ASSERT_EQ(local.time(), time);
            // The earlier of two instants with this wall clock.
            for (qint64 minutes = 15; minutes <= 15 * 60; minutes += 15) {
                // When Berlin's clocks go back, 02:30 comes twice, an hour apart; returning the
                // second would fail here at 60 minutes.
                const QDateTime before = parsed->addSecs(-minutes * 60).toTimeZone(zone);
                ASSERT_FALSE(before.date() == day && before.time() == time) << minutes;
            }
        } else {
            // Skipped: no instant in the hours around shows this wall clock.
            ++skipped;
            // The true instant would be this one less the zone's offset. Fifteen hours either way
            // covers the offsets in kZones, and quarter-hour steps meet Kathmandu's +05:45 at -345
            // minutes.
            const QDateTime naive(day, time, QTimeZone::utc());
            for (qint64 minutes = -15 * 60; minutes <= 15 * 60; minutes += 15) {
                const QDateTime local = naive.addSecs(minutes * 60).toTimeZone(zone);
                ASSERT_FALSE(local.date() == day && local.time() == time) << minutes;
            }
        }
    }
    // Shows that the refusal branch really ran.
    EXPECT_GT(skipped, 20);
}

// Whole requests as a model might write them, and noise: every field the
// grammar fills is sound.
TEST(CalendarRequestGrammarFuzz, RequestsOfAnyText)
{
    // Mixed case, two spellings for some fields, and an empty key that leaves a value without a
    // name.
    const QStringList keys { QStringLiteral("Title"), QStringLiteral("start"), QStringLiteral("StartDate"),
        QStringLiteral("end"), QStringLiteral("enddate"), QStringLiteral("location"), QStringLiteral("notes"),
        QStringLiteral("body"), QStringLiteral("calendar"), QStringLiteral("eventid"), QStringLiteral("id"),
        QStringLiteral("limit"), QStringLiteral("days"), QString() };
    Fuzzer fuzz(503);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (std::size_t n = fuzz.below(8); n > 0; --n) {
            const std::size_t kind = fuzz.below(4);
            // The shift clears the top bit, so the product fits a qint64, and taking 1000 off
            // can't overflow but lets small values go negative.
            QString value = kind == 0 ? dateText(fuzz)
                : kind == 1 ? QString::number(qint64(quint64(fuzz.engine()()) * quint64(fuzz.engine()()) >> 1) - 1000)
                            : fuzz.text(4);
            // A missing colon or line break runs keys and values together.
            text += fuzz.pick(keys) + (fuzz.oneIn(6) ? QString() : QStringLiteral(":")) + value
                + (fuzz.oneIn(2) ? QStringLiteral("\n") : fuzz.text(1));
        }
        // Makes long requests in which the same fields recur many times.
        if (fuzz.oneIn(20))
            text = text.repeated(qsizetype(1 + fuzz.below(2000)));
        const QTimeZone &zone = fuzz.pick(kZones);
        SCOPED_TRACE(text.left(200).toUtf8().toHex().toStdString());
        const ParsedCalendarInput input = CalendarActionService::parseInput(text, zone);
        checkDate(input.startDate);
        checkDate(input.endDate);
        for (const std::optional<QString> &field :
            { input.title, input.location, input.notes, input.calendarName, input.eventID }) {
            // A field without text must be absent, not present and empty.
            if (field) {
                ASSERT_FALSE(field->isEmpty());
            }
        }
    }
}

// The two integer readers against Qt's own.
TEST(CalendarRequestGrammarFuzz, IntegersAgreeWithQt)
{
    static const QRegularExpression strict(QStringLiteral("^[+-]?[0-9]+$"));
    // The two long numbers lie on either side of the qint64 maximum; the second fits only after a
    // minus. The run of zeros has more digits than that maximum yet is worth 0, so length alone
    // can't decide overflow.
    const QStringList pieces { QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("1"),
        QStringLiteral("9223372036854775807"), QStringLiteral("9223372036854775808"), QStringLiteral("-"),
        QStringLiteral("+"), QStringLiteral("\u0663"), QStringLiteral(" "), QStringLiteral("x"),
        QStringLiteral("00000000000000000000000") };
    Fuzzer fuzz(504);
    for (int round = 0; round < 6000; ++round) {
        QString text;
        for (std::size_t n = 1 + fuzz.below(4); n > 0; --n)
            text += fuzz.oneIn(10) ? fuzz.text(1) : fuzz.pick(pieces);
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());

        const std::optional<qint64> strictValue = parseStrictInteger(text);
        if (strict.match(text).hasMatch()) {
            bool ok = false;
            const qint64 qt = text.toLongLong(&ok);
            // The expression settles the form and Qt the range: well-formed digits that overflow
            // must give no value.
            ASSERT_EQ(strictValue.has_value(), ok);
            if (ok) {
                ASSERT_EQ(*strictValue, qt);
            }
        } else {
            ASSERT_FALSE(strictValue);
        }

        // Whatever run is found must itself pass the strict reader, so it fits a qint64, and it is
        // never negative, even after a "-" in the text.
        if (const std::optional<QString> first = firstInteger(text)) {
            ASSERT_TRUE(parseStrictInteger(*first));
            ASSERT_GE(*parseStrictInteger(*first), 0);
        }
    }
}

} // namespace
} // namespace qv
