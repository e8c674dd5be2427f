#include "system-actions/DefaultSystemServices.h"

#include "system-actions/calendar/CalendarActionServiceError.h"
#include "system-actions/compose/CommunicationComposeError.h"

namespace qv {

namespace {

class UnavailableCalendarService final : public CalendarActionServing
{
public:
    QCoro::Task<CalendarActionOutcome> createEvent(QString) override { throw CalendarActionServiceError::noWritableCalendar(); co_return {}; }
    QCoro::Task<CalendarActionOutcome> listUpcomingEvents(QString) override { throw CalendarActionServiceError::noWritableCalendar(); co_return {}; }
    QCoro::Task<CalendarActionOutcome> editEvent(QString) override { throw CalendarActionServiceError::noWritableCalendar(); co_return {}; }
    QCoro::Task<CalendarActionOutcome> deleteEvent(QString) override { throw CalendarActionServiceError::noWritableCalendar(); co_return {}; }
};

class UnavailableComposeService final : public CommunicationComposeServing
{
public:
    QCoro::Task<CommunicationComposeOutcome> composeEmail(ComposeDraft) override
    {
        throw CommunicationComposeError::unavailable(QStringLiteral("Mail compose service is unavailable."));
        co_return CommunicationComposeOutcome::opened;
    }
    QCoro::Task<CommunicationComposeOutcome> composeMessage(ComposeDraft) override
    {
        throw CommunicationComposeError::unavailable(QStringLiteral("Messages compose service is unavailable."));
        co_return CommunicationComposeOutcome::opened;
    }
};

} // namespace

std::shared_ptr<CalendarActionServing> makeDefaultCalendarService(std::shared_ptr<const Clock>)
{
    return std::make_shared<UnavailableCalendarService>();
}

std::shared_ptr<CommunicationComposeServing> makeDefaultCommunicationService()
{
    return std::make_shared<UnavailableComposeService>();
}

} // namespace qv
