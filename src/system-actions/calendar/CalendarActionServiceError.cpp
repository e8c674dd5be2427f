/*
 * Pairs each calendar failure with its sentence for the user: four cases have a fixed one, while
 * invalid input and store failures carry the text given to their factory. The constructor is
 * private, so the factories decide which cases have a message.
 */
#include "system-actions/calendar/CalendarActionServiceError.h"

namespace qv {

CalendarActionServiceError::CalendarActionServiceError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

CalendarActionServiceError CalendarActionServiceError::invalidInput(QString message)
{
    return { Case::invalidInput, std::move(message) };
}

CalendarActionServiceError CalendarActionServiceError::accessDenied() { return { Case::accessDenied, {} }; }

CalendarActionServiceError CalendarActionServiceError::noWritableCalendar() { return { Case::noWritableCalendar, {} }; }

CalendarActionServiceError CalendarActionServiceError::eventNotFound() { return { Case::eventNotFound, {} }; }

CalendarActionServiceError CalendarActionServiceError::missingEventIdentifierOrTitle()
{
    return { Case::missingEventIdentifierOrTitle, {} };
}

CalendarActionServiceError CalendarActionServiceError::storeFailed(QString message)
{
    return { Case::storeFailed, std::move(message) };
}

QString CalendarActionServiceError::errorDescription() const
{
    switch (m_case) {
    // Shown exactly as the thrower wrote it, so the text must already read as a full message; an
    // empty one gives an empty description.
    case Case::invalidInput:
    case Case::storeFailed:
        return m_message;
    case Case::accessDenied:
        return QStringLiteral("Calendar permission was denied.");
    case Case::noWritableCalendar:
        return QStringLiteral("No writable calendar is available.");
    case Case::eventNotFound:
        return QStringLiteral("Could not find a matching calendar event.");
    case Case::missingEventIdentifierOrTitle:
        return QStringLiteral("Provide EventID or Title to edit or delete an event.");
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return {};
}

} // namespace qv
