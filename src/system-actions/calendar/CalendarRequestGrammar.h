#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace qv {

// One calendar request as read from a generated text. Every field is absent
// unless the text gave a readable value for it.
struct ParsedCalendarInput
{
    // The title asked for (also the title searched for when editing or deleting).
    std::optional<QString> title;
    // The requested start.
    std::optional<QDateTime> startDate;
    // The requested end.
    std::optional<QDateTime> endDate;
    // A start or end that was given but gave no date (nonsense, or a local time
    // the zone skips): the line as "Key: value", so the run can name it.
    std::optional<QString> unreadableStartLine;
    std::optional<QString> unreadableEndLine;
    // The event location.
    std::optional<QString> location;
    // The event notes.
    std::optional<QString> notes;
    // The calendar to create the event in.
    std::optional<QString> calendarName;
    // The store's identifier of an existing event.
    std::optional<QString> eventID;
    // How many events to list.
    std::optional<qint64> limit;
    // How many days ahead to list.
    std::optional<qint64> days;

    bool operator==(const ParsedCalendarInput &) const = default;
};

// "key: value" lines; keys lower-cased, a later key replaces an earlier one.
QMap<QString, QString> parseKeyValueLines(const QString &text);

// Decimal text of the first run of digits (signs skipped, so never negative);
// saturates at the largest 64-bit value.
std::optional<QString> firstInteger(const QString &text);

// "+"/"-" and ASCII digits only, within 64 bits.
std::optional<qint64> parseStrictInteger(const QString &text);

// The instant of a wall-clock time in `zone`: none when the zone skips it,
// the earlier one when it repeats. UTC.
std::optional<QDateTime> localToInstant(const QDate &date, const QTime &time, const QTimeZone &zone);

} // namespace qv
