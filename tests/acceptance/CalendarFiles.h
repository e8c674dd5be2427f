#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace qv::acceptance {

// One VEVENT as it stands in a calendar file, read with libical on its own
// (not through the app's store), so a test sees what other calendar apps see.
struct CalendarFileEvent
{
    // The .ics file's name.
    QString file;
    QString uid;
    QString summary;
    // DTSTART/DTEND as instants (floating times read in the local zone); invalid when absent.
    QDateTime start;
    QDateTime end;
    QString location;
    QString description;
};

// Every event of every .ics file in `folder`; the app's folder is
// IcalCalendarStore::defaultFolder() ("<app data>/calendars" under the test's home).
QList<CalendarFileEvent> readCalendarEvents(const QString &folder);

} // namespace qv::acceptance
