#pragma once

#include "system-actions/SystemActionExecutionResult.h"
#include "system-actions/SystemActionOrchestratorError.h"
#include "system-actions/calendar/CalendarActionServiceError.h"
#include "system-actions/calendar/CalendarActionServing.h"
#include "system-actions/compose/CommunicationComposeError.h"
#include "system-actions/compose/CommunicationComposeServing.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <memory>

namespace qv {

class Clock;

// Carries a generated text to a calendar operation or a mail/message draft.
// Lives on the main thread. Services left out are made on first use, so building
// one (as every view model does) touches no file and no desktop service.
class SystemActionOrchestrator
{
public:
    // `clock` gives the debug rows' timestamps and the event list's time zone (system clock when absent).
    explicit SystemActionOrchestrator(std::shared_ptr<CalendarActionServing> calendarService = nullptr,
        std::shared_ptr<CommunicationComposeServing> communicationService = nullptr,
        std::shared_ptr<const Clock> clock = nullptr);
    ~SystemActionOrchestrator();
    SystemActionOrchestrator(const SystemActionOrchestrator &) = delete;
    SystemActionOrchestrator &operator=(const SystemActionOrchestrator &) = delete;

    // Refuses hidden kinds with SystemActionOrchestratorError before any service call;
    // errors of the services pass through unchanged.
    QCoro::Task<SystemActionExecutionResult> execute(SystemDestinationKind kind, QString input);

    static SystemActionExecutionResult makeCalendarResult(
        const CalendarActionOutcome &outcome, const QString &providerLabel, const QString &input, const Clock &clock);
    static SystemActionExecutionResult makeComposeResult(CommunicationComposeOutcome outcome,
        SystemDestinationKind kind, const QString &input, const ComposeDraft &draft, const Clock &clock);
    // Event list for the result text, dates in the given locale and time zone.
    static QString formatEvents(const QList<CalendarActionEvent> &events, const QLocale &locale, const QTimeZone &zone);
    static ComposeDraft parseComposeInput(const QString &text, bool isEmail);

    // The result text shown for a compose outcome.
    static QString outcomeText(CommunicationComposeOutcome outcome);

private:
    CalendarActionServing &calendarService();
    // The calendar operation of a calendar kind.
    QCoro::Task<CalendarActionOutcome> calendarOperation(SystemDestinationKind kind, const QString &input);
    CommunicationComposeServing &communicationService();

    std::shared_ptr<CalendarActionServing> m_calendarService;
    std::shared_ptr<CommunicationComposeServing> m_communicationService;
    std::shared_ptr<const Clock> m_clock;
};

// Splits at "," and ";", trims, drops empty pieces.
QList<QString> splitRecipients(const QString &text);

} // namespace qv
