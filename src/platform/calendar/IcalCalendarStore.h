#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QTimeZone>

namespace qv {

// Calendars as iCalendar files, one ".ics" per calendar in a private folder (0700,
// files 0600). A calendar's title is its X-WR-CALNAME, else its file name; event
// identifiers are UIDs. Each write re-reads its file under a lock file and replaces
// it atomically, changing only the event written, so several processes can share
// the folder. A file that doesn't parse cleanly is never rewritten; a file of another
// app keeps its mode, and a linked one is written where the link points.
class IcalCalendarStore final : public CalendarStore
{
public:
    // Times without a zone in the files are read in `floatingZone`.
    explicit IcalCalendarStore(QString folder, QTimeZone floatingZone);

    // "<app data>/calendars".
    static QString defaultFolder();
    // The file name of the calendar made on first use.
    static QString defaultCalendarFileName();

    bool requestFullAccess() override;
    QList<CalendarInfo> calendars() override;
    std::optional<CalendarInfo> defaultCalendarForNewEvents() override;
    std::optional<CalendarStoreEvent> event(const QString &identifier) override;
    QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end) override;
    CalendarStoreEvent saveEvent(const CalendarStoreEvent &event) override;
    void removeEvent(const QString &identifier) override;

private:
    void ensureFolder();
    QStringList calendarFiles();
    QString pathOf(const QString &calendarIdentifier) const;

    QString m_folder;
    QTimeZone m_floatingZone;
};

} // namespace qv
