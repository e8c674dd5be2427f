/*
 * Builds the real services: calendar actions over an iCalendar store in its default folder, and
 * compose actions that open through GIO.
 */
#include "system-actions/DefaultSystemServices.h"

#include "platform/calendar/IcalCalendarStore.h"
#include "platform/clock/Clock.h"
#include "platform/url-opener/UrlOpener.h"
#include "system-actions/calendar/CalendarActionService.h"
#include "system-actions/compose/DesktopComposeService.h"

namespace qv {

std::shared_ptr<CalendarActionServing> makeDefaultCalendarService(std::shared_ptr<const Clock> clock)
{
    // The clock must not be null. Its zone is read before the next statement moves the clock away.
    auto store = std::make_shared<IcalCalendarStore>(IcalCalendarStore::defaultFolder(), clock->timeZone());
    return std::make_shared<CalendarActionService>(std::move(store), std::move(clock));
}

std::shared_ptr<CommunicationComposeServing> makeDefaultCommunicationService()
{
    return std::make_shared<DesktopComposeService>(std::make_shared<GioUrlOpener>());
}

} // namespace qv
