/*
 * Keeps events in a plain list that callers can fill and inspect directly through the public
 * fields. Lookups scan that list in order and hand back copies, so a change reaches the store only
 * through saveEvent or by editing the list itself. Saves and removals first pass checkWrite, which
 * throws before the list or the write counter is touched.
 */
#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QUuid>

namespace qv {

// A calendar store held in memory, for tests and for runs that must not touch files.
// It records what was saved and removed, and can refuse access or fail writes.
class InMemoryCalendarStore final : public CalendarStore
{
public:
    // Only the answer of requestFullAccess; reads and writes don't consult it.
    bool accessGranted = true;
    QList<CalendarInfo> calendarList;
    std::optional<CalendarInfo> defaultCalendar;
    QList<CalendarStoreEvent> storedEvents;
    // When set, every save and remove throws CalendarStoreError with this text.
    std::optional<QString> failWrites;
    int accessRequests = 0;
    // Counts calls that got past checkWrite, including a removal that matched nothing.
    int writes = 0;

    bool requestFullAccess() override
    {
        ++accessRequests;
        return accessGranted;
    }
    QList<CalendarInfo> calendars() override { return calendarList; }
    std::optional<CalendarInfo> defaultCalendarForNewEvents() override { return defaultCalendar; }
    std::optional<CalendarStoreEvent> event(const QString &identifier) override
    {
        for (const auto &stored : storedEvents) {
            if (stored.identifier == identifier)
                return stored;
        }
        return std::nullopt;
    }
    QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end) override
    {
        QList<CalendarStoreEvent> found;
        for (const auto &stored : storedEvents) {
            // Both comparisons are strict, so events that merely touch the range are left out: one
            // from 9:00 to 10:00 isn't found for 10:00 to 11:00.
            if (stored.startDate < end && stored.endDate > start)
                found.append(stored);
        }
        return found;
    }
    CalendarStoreEvent saveEvent(const CalendarStoreEvent &event) override
    {
        checkWrite(event.identifier);
        ++writes;
        CalendarStoreEvent saved = event;
        // An empty identifier means a new event; the caller learns the generated one from the
        // returned copy.
        if (saved.identifier.isEmpty()) {
            saved.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            storedEvents.append(saved);
            return saved;
        }
        for (auto &stored : storedEvents) {
            if (stored.identifier == saved.identifier) {
                stored = saved;
                return saved;
            }
        }
        throw CalendarStoreError(QStringLiteral("The event no longer exists."));
    }
    void removeEvent(const QString &identifier) override
    {
        checkWrite(identifier);
        ++writes;
        storedEvents.removeIf([&](const CalendarStoreEvent &stored) { return stored.identifier == identifier; });
    }

private:
    void checkWrite(const QString &identifier)
    {
        if (failWrites)
            throw CalendarStoreError(*failWrites);
        // Judges the stored event, not the incoming one, so a new repeating event can be added but
        // not changed or removed afterwards.
        if (const auto existing = event(identifier); existing && existing->isRecurring)
            throw CalendarStoreError(QStringLiteral("Repeating events can't be changed here."));
    }
};

} // namespace qv
