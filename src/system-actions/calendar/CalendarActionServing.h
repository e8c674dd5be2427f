#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// One event as the calendar service reports it.
struct CalendarActionEvent
{
    // The store's event identifier.
    QString identifier;
    // The event title.
    QString title;
    // The start (UTC).
    QDateTime startDate;
    // The end (UTC).
    QDateTime endDate;
    // The location, when the event has one.
    std::optional<QString> location;
    // The notes, when the event has them.
    std::optional<QString> notes;

    bool operator==(const CalendarActionEvent &) const = default;
};

// What every calendar operation returns to the orchestrator.
struct CalendarActionOutcome
{
    // One sentence for the user.
    QString message;
    // Events created, updated or listed; empty after a delete.
    QList<CalendarActionEvent> events;
    // The event acted on, or the first listed.
    std::optional<QString> primaryEventID;

    bool operator==(const CalendarActionOutcome &) const = default;
};

// How the orchestrator holds the calendar service. Each operation reads one free text
// and throws CalendarActionServiceError (or the store's own error) on failure.
class CalendarActionServing
{
public:
    virtual ~CalendarActionServing() = default;
    virtual QCoro::Task<CalendarActionOutcome> createEvent(QString text) = 0;
    virtual QCoro::Task<CalendarActionOutcome> listUpcomingEvents(QString text) = 0;
    virtual QCoro::Task<CalendarActionOutcome> editEvent(QString text) = 0;
    virtual QCoro::Task<CalendarActionOutcome> deleteEvent(QString text) = 0;
};

} // namespace qv
