#pragma once

#include "model/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// One calendar the store holds.
struct CalendarInfo
{
    // The store's identifier of the calendar.
    QString identifier;
    // The name shown for it.
    QString title;
    // Whether events may be added, changed or removed.
    bool allowsContentModifications = false;

    bool operator==(const CalendarInfo &) const = default;
};

// One event as the store reads and writes it.
struct CalendarStoreEvent
{
    // The store's identifier; empty for an event not saved yet.
    QString identifier;
    // The calendar that holds the event.
    QString calendarIdentifier;
    // The title; empty when the event has none.
    QString title;
    // The start (UTC); a repeating event's first start.
    QDateTime startDate;
    // The end (UTC).
    QDateTime endDate;
    // The location, when the event has one.
    std::optional<QString> location;
    // The notes, when the event has them.
    std::optional<QString> notes;
    // Part of a repeating series; the store refuses to change it.
    bool isRecurring = false;

    bool operator==(const CalendarStoreEvent &) const = default;
};

// A calendar could not be read or written.
class CalendarStoreError final : public Error
{
public:
    explicit CalendarStoreError(QString message)
        : m_message(std::move(message))
    {
    }
    QString errorDescription() const override { return m_message; }

private:
    QString m_message;
};

// The calendar store the calendar service reads and writes through. Calls are
// synchronous; they throw CalendarStoreError when a calendar can't be read or written.
class CalendarStore
{
public:
    virtual ~CalendarStore() = default;

    // Full access to events; false when refused.
    virtual bool requestFullAccess() = 0;
    virtual QList<CalendarInfo> calendars() = 0;
    virtual std::optional<CalendarInfo> defaultCalendarForNewEvents() = 0;
    virtual std::optional<CalendarStoreEvent> event(const QString &identifier) = 0;
    // Events overlapping [start, end), over every calendar, in the store's order.
    virtual QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end) = 0;
    // Adds the event (empty identifier) or replaces the stored one of that identifier,
    // changing only this occurrence. Returns the event as saved.
    virtual CalendarStoreEvent saveEvent(const CalendarStoreEvent &event) = 0;
    virtual void removeEvent(const QString &identifier) = 0;
};

} // namespace qv
