#pragma once

#include "system-actions/calendar/CalendarActionServing.h"
#include "system-actions/calendar/CalendarRequestGrammar.h"

#include <QCollator>
#include <QTimeZone>
#include <memory>

namespace qv {

class CalendarStore;
struct CalendarStoreEvent;
class Clock;

// Creates, lists, edits and deletes calendar events from "key: value" request texts.
// Keeps nothing between calls; store failures surface as CalendarActionServiceError.
class CalendarActionService final : public CalendarActionServing
{
public:
    // `collator` compares calendar names and titles in the user's locale (case-insensitive).
    CalendarActionService(
        std::shared_ptr<CalendarStore> eventStore, std::shared_ptr<const Clock> clock, QLocale locale = QLocale());

    QCoro::Task<CalendarActionOutcome> createEvent(QString text) override;
    QCoro::Task<CalendarActionOutcome> listUpcomingEvents(QString text) override;
    QCoro::Task<CalendarActionOutcome> editEvent(QString text) override;
    QCoro::Task<CalendarActionOutcome> deleteEvent(QString text) override;

    static ParsedCalendarInput parseInput(const QString &text, const QTimeZone &zone);
    static std::optional<QDateTime> parseDate(const std::optional<QString> &text, const QTimeZone &zone);

    // Earlier start first; equal starts by title in code-unit order.
    static bool eventsAreOrderedBefore(const CalendarStoreEvent &a, const CalendarStoreEvent &b);
    static CalendarActionEvent makeEvent(const CalendarStoreEvent &event);

private:
    // Asks for access (accessDenied when refused), then reads the text.
    ParsedCalendarInput readRequest(const QString &text);
    static CalendarActionOutcome oneEventOutcome(QString message, const CalendarStoreEvent &event);
    std::optional<CalendarStoreEvent> findEvent(const ParsedCalendarInput &request);
    bool sameText(const QString &a, const QString &b) const;

    std::shared_ptr<CalendarStore> m_eventStore;
    std::shared_ptr<const Clock> m_clock;
    QCollator m_collator;
};

} // namespace qv
