// Adds N events to a calendar folder, one save at a time, so a test can run two
// of these at once against the same file.
#include "platform/calendar/IcalCalendarStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    qv::IcalCalendarStore store(args.at(1), QTimeZone::utc());
    const int count = args.at(3).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            qv::CalendarStoreEvent event;
            event.calendarIdentifier = QStringLiteral("quenvara");
            event.title = args.at(2) + QLatin1Char('-') + QString::number(i);
            event.startDate = QDateTime(QDate(2025, 6, 2), QTime(12, 0), QTimeZone::utc()).addSecs(60 * i);
            event.endDate = event.startDate.addSecs(1800);
            store.saveEvent(event);
        }
    } catch (const qv::CalendarStoreError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
