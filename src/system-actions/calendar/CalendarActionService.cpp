/*
 * Carries out calendar requests: each operation asks the store for access, parses the text, works
 * on the store and reports a message with event data. Edit and delete share one lookup by
 * identifier or title; create and edit both refuse unreadable times and an end that isn't after
 * the start. Store calls run through inStore(), which turns the store's exceptions into
 * CalendarActionServiceError. Search windows count days in the user's time zone and are passed to
 * the store in UTC.
 */
#include "system-actions/calendar/CalendarActionService.h"

#include "model/BidiText.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/clock/Clock.h"
#include "system-actions/calendar/CalendarActionServiceError.h"

#include <algorithm>

namespace qv {

namespace {

const QString kEndBeforeStart = QStringLiteral("End date must be after start date.");

// Sub-second parts are dropped before comparing, so an event can't be saved with a zero length.
QDateTime wholeSeconds(const QDateTime &date)
{
    // The result is in UTC whatever zone came in. 10:00:00.200 and 10:00:00.900 become equal, so
    // they are refused as a start and end.
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), QTimeZone::utc());
}

QString quoted(const char *verb, const QString &title)
{
    return QLatin1String(verb) + QStringLiteral(" calendar event \"") + title + QStringLiteral("\".");
}

QString titleOrUntitled(const QString &title)
{
    return title.trimmed().isEmpty() ? QStringLiteral("Untitled Event") : title;
}

// Store failures are shown like any other calendar failure.
template <typename Work> auto inStore(Work &&work)
{
    // Only CalendarStoreError is translated; a CalendarActionServiceError thrown inside the work,
    // such as noWritableCalendar, passes through unchanged.
    try {
        return work();
    } catch (const CalendarStoreError &error) {
        throw CalendarActionServiceError::storeFailed(error.errorDescription());
    }
}

} // namespace

CalendarActionService::CalendarActionService(
    std::shared_ptr<CalendarStore> eventStore, std::shared_ptr<const Clock> clock, QLocale locale)
    : m_eventStore(std::move(eventStore))
    , m_clock(std::move(clock))
    , m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool CalendarActionService::sameText(const QString &a, const QString &b) const { return m_collator.compare(a, b) == 0; }

ParsedCalendarInput CalendarActionService::readRequest(const QString &text)
{
    // Nothing is read, not even the text, before access is granted.
    if (!inStore([&] { return m_eventStore->requestFullAccess(); }))
        throw CalendarActionServiceError::accessDenied();
    return parseInput(text, m_clock->timeZone());
}

namespace {

// A time that was asked for but can't be read must not turn into the default time.
void refuseUnreadableTimes(const ParsedCalendarInput &request)
{
    // The start is looked at first, so when both lines are unreadable the message names the start.
    for (const std::optional<QString> &line : { request.unreadableStartLine, request.unreadableEndLine }) {
        if (line)
            throw CalendarActionServiceError::invalidInput(
                // The line is model output: an override in it must not reorder the sentence around it.
                QStringLiteral("Could not read the date and time in \"%1\".").arg(bidi::isolated(*line)));
    }
}

} // namespace

CalendarActionOutcome CalendarActionService::oneEventOutcome(QString message, const CalendarStoreEvent &event)
{
    return { std::move(message), { makeEvent(event) }, event.identifier };
}

bool CalendarActionService::eventsAreOrderedBefore(const CalendarStoreEvent &a, const CalendarStoreEvent &b)
{
    if (a.startDate != b.startDate)
        return a.startDate < b.startDate;
    return a.title < b.title;
}

CalendarActionEvent CalendarActionService::makeEvent(const CalendarStoreEvent &event)
{
    return { event.identifier, event.title, event.startDate, event.endDate, event.location, event.notes };
}

QCoro::Task<CalendarActionOutcome> CalendarActionService::createEvent(QString text)
{
    const ParsedCalendarInput request = readRequest(text);
    refuseUnreadableTimes(request);

    QString title = QStringLiteral("New Event");
    // The parser has already tried the first line as a title. With none found, the whole trimmed
    // text is used, so "Start: 2030-01-10 09:00" alone becomes its own title.
    if (request.title)
        title = *request.title;
    else if (const QString whole = text.trimmed(); !whole.isEmpty())
        title = whole;
    // With no times given at 09:00, the event runs from 10:00 to 10:30. The default start also
    // applies when only an end is given, so an end at 09:45 is then refused.
    const QDateTime start = wholeSeconds(request.startDate.value_or(m_clock->now().toUTC().addSecs(3600)));
    const QDateTime end = wholeSeconds(request.endDate.value_or(start.addSecs(1800)));
    if (end <= start)
        throw CalendarActionServiceError::invalidInput(kEndBeforeStart);

    CalendarStoreEvent event;
    event.title = title;
    event.startDate = start;
    event.endDate = end;
    event.location = request.location;
    event.notes = request.notes;

    const CalendarStoreEvent saved = inStore([&] {
        std::optional<CalendarInfo> calendar;
        if (request.calendarName) {
            for (const CalendarInfo &candidate : m_eventStore->calendars()) {
                // A read-only calendar is passed over even when its name matches, and the first
                // writable match wins.
                if (candidate.allowsContentModifications && sameText(candidate.title, *request.calendarName)) {
                    calendar = candidate;
                    break;
                }
            }
        }
        // A named calendar that isn't found among the writable ones is no error: the default takes
        // its place, and only a missing default is refused.
        if (!calendar)
            calendar = m_eventStore->defaultCalendarForNewEvents();
        if (!calendar)
            throw CalendarActionServiceError::noWritableCalendar();
        event.calendarIdentifier = calendar->identifier;
        return m_eventStore->saveEvent(event);
    });

    // The outcome is built from what the store returned, because the local event never had its
    // identifier set here.
    co_return oneEventOutcome(quoted("Created", saved.title.trimmed().isEmpty() ? title : saved.title), saved);
}

QCoro::Task<CalendarActionOutcome> CalendarActionService::listUpcomingEvents(QString text)
{
    const ParsedCalendarInput request = readRequest(text);
    // Out-of-range numbers are pulled to the nearest bound: "Days: 0" looks 1 day ahead and "Days:
    // 400" looks 90.
    const qint64 days = std::clamp<qint64>(request.days.value_or(7), 1, 90);
    // Without a Limit line the parser offers the first number in the text, so "Days: 14" alone
    // lists up to 14 events.
    const qint64 limit = std::clamp<qint64>(request.limit.value_or(5), 1, 25);

    const QDateTime now = m_clock->now().toUTC();
    // Days ahead on the user's calendar, so a daylight-saving change keeps the same clock time.
    const QDateTime until = now.toTimeZone(m_clock->timeZone()).addDays(days).toUTC();
    QList<CalendarStoreEvent> found = inStore([&] { return m_eventStore->events(now, until); });
    // Sorting must come before the cut, so that the limit keeps the earliest events. Events equal
    // in start and title stay in the store's order.
    std::stable_sort(found.begin(), found.end(), eventsAreOrderedBefore);
    if (found.size() > limit)
        found.resize(limit);

    CalendarActionOutcome outcome;
    if (found.isEmpty()) {
        outcome.message = QStringLiteral("No upcoming events found in the next %1 days.").arg(days);
        co_return outcome;
    }
    for (const auto &event : found)
        outcome.events.append(makeEvent(event));
    outcome.message = QStringLiteral("Found %1 upcoming event%2.")
                          .arg(found.size())
                          .arg(found.size() == 1 ? QString() : QStringLiteral("s"));
    outcome.primaryEventID = found.first().identifier;
    co_return outcome;
}

std::optional<CalendarStoreEvent> CalendarActionService::findEvent(const ParsedCalendarInput &request)
{
    // A non-blank identifier decides alone: the title isn't tried when the store has no such
    // event.
    if (request.eventID && !request.eventID->trimmed().isEmpty()) {
        const QString identifier = request.eventID->trimmed();
        return inStore([&] { return m_eventStore->event(identifier); });
    }
    if (!request.title || request.title->trimmed().isEmpty())
        throw CalendarActionServiceError::missingEventIdentifierOrTitle();
    const QString title = request.title->trimmed();
    // Titles are searched from 30 days back to 365 days ahead, counted on the user's calendar.
    const QDateTime local = m_clock->now().toTimeZone(m_clock->timeZone());
    const QDateTime from = local.addDays(-30).toUTC();
    const QDateTime until = local.addDays(365).toUTC();
    QList<CalendarStoreEvent> found = inStore([&] { return m_eventStore->events(from, until); });
    std::stable_sort(found.begin(), found.end(), eventsAreOrderedBefore);
    // When several events share the title, the earliest start in the window wins, which can be a
    // past event.
    for (const auto &event : found) {
        if (sameText(event.title, title))
            return event;
    }
    return std::nullopt;
}

QCoro::Task<CalendarActionOutcome> CalendarActionService::editEvent(QString text)
{
    const ParsedCalendarInput request = readRequest(text);
    refuseUnreadableTimes(request);
    std::optional<CalendarStoreEvent> found = findEvent(request);
    if (!found)
        throw CalendarActionServiceError::eventNotFound();
    CalendarStoreEvent event = *found;

    // With an EventID this is the new name. Without one the title is what found the event, so
    // writing it back changes only differences the collator ignores, such as case.
    if (request.title)
        event.title = *request.title;
    if (request.startDate)
        event.startDate = wholeSeconds(*request.startDate);
    // A start moved beyond the old end takes the end along: 10:00 to 11:00 with a new start of
    // 15:00 becomes 15:00 to 15:30. An end given in the request is used as it is.
    if (request.endDate)
        event.endDate = wholeSeconds(*request.endDate);
    else if (request.startDate && event.endDate < event.startDate)
        event.endDate = event.startDate.addSecs(1800);
    // Absent fields keep their stored values. The parser drops blank values, so an empty
    // "Location:" line leaves the location as it was.
    if (request.location)
        event.location = request.location;
    if (request.notes)
        event.notes = request.notes;
    // Rounded again here because a date the request didn't touch comes from the store and may
    // still have a sub-second part.
    if (wholeSeconds(event.endDate) <= wholeSeconds(event.startDate))
        throw CalendarActionServiceError::invalidInput(kEndBeforeStart);

    const CalendarStoreEvent saved = inStore([&] { return m_eventStore->saveEvent(event); });
    co_return oneEventOutcome(quoted("Updated", titleOrUntitled(saved.title)), saved);
}

QCoro::Task<CalendarActionOutcome> CalendarActionService::deleteEvent(QString text)
{
    // Times play no part in finding the event, so unreadable ones aren't refused here as they are
    // in editEvent().
    const ParsedCalendarInput request = readRequest(text);
    const std::optional<CalendarStoreEvent> found = findEvent(request);
    if (!found)
        throw CalendarActionServiceError::eventNotFound();
    const QString identifier = found->identifier;
    const QString title = titleOrUntitled(found->title);
    inStore([&] { m_eventStore->removeEvent(identifier); });

    CalendarActionOutcome outcome;
    outcome.message = quoted("Deleted", title);
    outcome.primaryEventID = identifier;
    co_return outcome;
}

} // namespace qv
