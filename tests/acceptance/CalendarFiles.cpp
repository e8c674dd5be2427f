/*
 * Parses the calendar files of a folder with libical and copies each event's fields into Qt
 * values, so the returned list needs nothing from the parser afterwards.
 */
#include "acceptance/CalendarFiles.h"

#include <QDir>
#include <QFile>
#include <libical/ical.h>

namespace qv::acceptance {

namespace {

QDateTime instant(icaltimetype time)
{
    if (icaltime_is_null_time(time))
        return {};
    const icaltimezone *zone = time.zone ? time.zone : icaltimezone_get_utc_timezone();
    // A floating time keeps its wall-clock numbers as local time: 10:00 without a zone stays 10:00
    // wherever the test runs.
    if (!time.zone && !icaltime_is_utc(time))
        return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
    // Zoned times come back in UTC, so 10:00 at UTC+1 reads 09:00; QDateTime compares instants, so
    // it still equals the matching local time.
    return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, zone), Qt::UTC);
}

QString text(const char *value) { return value ? QString::fromUtf8(value) : QString(); }

} // namespace

QList<CalendarFileEvent> readCalendarEvents(const QString &folder)
{
    QList<CalendarFileEvent> events;
    // Sorting by name keeps the order of events repeatable; a missing folder gives an empty list.
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        icalcomponent *root = icalparser_parse_string(bytes.constData());
        if (!root)
            continue;
        for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            events.append({ name, text(icalcomponent_get_uid(event)), text(icalcomponent_get_summary(event)),
                instant(icalcomponent_get_dtstart(event)), instant(icalcomponent_get_dtend(event)),
                text(icalcomponent_get_location(event)), text(icalcomponent_get_description(event)) });
        }
        // Frees the whole tree, including the strings text() has already copied.
        icalcomponent_free(root);
    }
    return events;
}

} // namespace qv::acceptance
