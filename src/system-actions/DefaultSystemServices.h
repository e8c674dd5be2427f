#pragma once

#include "system-actions/calendar/CalendarActionServing.h"
#include "system-actions/compose/CommunicationComposeServing.h"

#include <memory>

namespace qv {

class Clock;

// The real services an orchestrator makes when it is given none.
std::shared_ptr<CalendarActionServing> makeDefaultCalendarService(std::shared_ptr<const Clock> clock);
std::shared_ptr<CommunicationComposeServing> makeDefaultCommunicationService();

} // namespace qv
