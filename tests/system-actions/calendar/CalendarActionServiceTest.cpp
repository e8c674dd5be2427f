/*
 * Checks how the calendar service turns "key: value" text into creates, listings, edits and
 * deletes on a calendar store. The fixture joins the service to an in-memory store, whose events,
 * access and write failures the tests set directly, and to a clock at 09:00 UTC on 1 June 2025,
 * which is 11:00 in Berlin. Input times without a zone are read as Berlin time, while expectations
 * are in UTC, two hours less in June. Tests plant events with add(), run an operation, then
 * compare the outcome or the error case with what the store holds, using its write count to show
 * that a refusal saved nothing.
 */
#include "system-actions/calendar/CalendarActionService.h"

#include "model/BidiText.h"
#include "platform/calendar/InMemoryCalendarStore.h"
#include "system-actions/SystemActionsTestSupport.h"
#include "system-actions/calendar/CalendarActionServiceError.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace qv {
namespace {

using Case = CalendarActionServiceError::Case;

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

class CalendarActionServiceTest : public testing::Test
{
protected:
    CalendarActionServiceTest()
        : clock(std::make_shared<test::SettableClock>(utc(2025, 6, 1, 9, 0), QTimeZone("Europe/Berlin")))
        , store(std::make_shared<InMemoryCalendarStore>())
        , service(store, clock, QLocale(QLocale::English))
    {
        // Holidays is the one calendar that can't be written to; asking for it falls back to the
        // default, Home.
        store->calendarList = { { QStringLiteral("home"), QStringLiteral("Home"), true },
            { QStringLiteral("work"), QStringLiteral("Work"), true },
            { QStringLiteral("holidays"), QStringLiteral("Holidays"), false } };
        store->defaultCalendar = store->calendarList.first();
    }

    // Appends straight to the store's list, so the write count stays untouched. Identifiers follow
    // the list size, EV1 for the first, and are unique only while nothing is removed between
    // calls. The returned reference points into the list, so use it before the next add().
    CalendarStoreEvent &add(QString title, QDateTime start, QDateTime end, QString calendar = QStringLiteral("home"))
    {
        CalendarStoreEvent event;
        event.identifier = QStringLiteral("EV%1").arg(store->storedEvents.size() + 1);
        event.calendarIdentifier = std::move(calendar);
        event.title = std::move(title);
        event.startDate = std::move(start);
        event.endDate = std::move(end);
        store->storedEvents.append(event);
        return store->storedEvents.last();
    }

    // Runs the operation and returns the error case it threw.
    template <typename Operation> std::optional<Case> failure(Operation operation, QString *description = nullptr)
    {
        // Returns nullopt when the operation succeeds, and then leaves the description as it was.
        // An exception of another type is not caught and fails the test.
        try {
            test::await(operation());
        } catch (const CalendarActionServiceError &error) {
            if (description)
                *description = error.errorDescription();
            return error.errorCase();
        }
        return std::nullopt;
    }

    std::shared_ptr<test::SettableClock> clock;
    std::shared_ptr<InMemoryCalendarStore> store;
    // Declared last, as it is built from the clock and the store above it.
    CalendarActionService service;
};

// Keys and the calendar name match regardless of case: "WORK" finds the calendar titled "Work".
// 14:00 in Berlin is stored as 12:00 UTC.
TEST_F(CalendarActionServiceTest, CreateFillsTheEventAndReportsIt)
{
    const auto outcome = test::await(service.createEvent(
        QStringLiteral("Title: Team sync\nStart: 2025-06-02 14:00\nEnd: 2025-06-02 15:00\nLocation: Room 4\n"
                       "Notes: bring slides\nCalendar: WORK")));
    ASSERT_EQ(store->storedEvents.size(), 1);
    const CalendarStoreEvent &saved = store->storedEvents.first();
    EXPECT_EQ(saved.title, QStringLiteral("Team sync"));
    EXPECT_EQ(saved.startDate, utc(2025, 6, 2, 12, 0));
    EXPECT_EQ(saved.endDate, utc(2025, 6, 2, 13, 0));
    EXPECT_EQ(saved.location, QStringLiteral("Room 4"));
    EXPECT_EQ(saved.notes, QStringLiteral("bring slides"));
    EXPECT_EQ(saved.calendarIdentifier, QStringLiteral("work"));
    EXPECT_EQ(outcome.message, QStringLiteral("Created calendar event \"Team sync\"."));
    // The reported event must equal the one converted from what was saved, so the outcome can't
    // drift from the store.
    EXPECT_EQ(outcome.events, QList<CalendarActionEvent> { CalendarActionService::makeEvent(saved) });
    EXPECT_EQ(outcome.primaryEventID, saved.identifier);
}

// Without a start, the event begins an hour from now: 09:00 UTC gives 10:00. Without an end, it
// lasts 30 minutes. Without a title key, the free line "Dentist" becomes the title; if there are
// only other keys, the whole text does, and empty input gives "New Event". A calendar that is
// unknown or not writable gives way to the default without an error.
TEST_F(CalendarActionServiceTest, CreateDefaultsTitleTimesAndCalendar)
{
    struct Case
    {
        const char *text;
        QString title;
        QDateTime start;
        QDateTime end;
        QString calendar;
    };
    const Case cases[] = {
        { "", QStringLiteral("New Event"), utc(2025, 6, 1, 10, 0), utc(2025, 6, 1, 10, 30), QStringLiteral("home") },
        { "start: 2025-06-02 14:00\nend: 2025-06-02 16:00",
            QStringLiteral("start: 2025-06-02 14:00\nend: 2025-06-02 16:00"), utc(2025, 6, 2, 12, 0),
            utc(2025, 6, 2, 14, 0), QStringLiteral("home") },
        { "Dentist\nstart: 2025-06-02 14:00", QStringLiteral("Dentist"), utc(2025, 6, 2, 12, 0),
            utc(2025, 6, 2, 12, 30), QStringLiteral("home") },
        { "title: Trip\ncalendar: holidays", QStringLiteral("Trip"), utc(2025, 6, 1, 10, 0), utc(2025, 6, 1, 10, 30),
            QStringLiteral("home") },
        { "title: Trip\ncalendar: Nowhere", QStringLiteral("Trip"), utc(2025, 6, 1, 10, 0), utc(2025, 6, 1, 10, 30),
            QStringLiteral("home") },
    };
    for (const Case &c : cases) {
        // Each case starts from an empty store, so first() is the event it has just created.
        store->storedEvents.clear();
        test::await(service.createEvent(QString::fromUtf8(c.text)));
        ASSERT_EQ(store->storedEvents.size(), 1) << c.text;
        const auto &saved = store->storedEvents.first();
        EXPECT_EQ(saved.title, c.title) << c.text;
        EXPECT_EQ(saved.startDate, c.start) << c.text;
        EXPECT_EQ(saved.endDate, c.end) << c.text;
        EXPECT_EQ(saved.calendarIdentifier, c.calendar) << c.text;
    }
}

TEST_F(CalendarActionServiceTest, CreateRefusesEndNotAfterStartAndSavesNothing)
{
    // An end equal to the start is refused as well as an earlier one. In the third text the clock
    // reads 11:00 in Berlin, so the start defaults to 12:00 and the 10:30 end comes before it.
    const char *texts[] = {
        "start: 2025-06-02 14:00\nend: 2025-06-02 14:00",
        "start: 2025-06-02 14:00\nend: 2025-06-02 13:00",
        // No start: one hour from now (11:00 Berlin), after this end.
        "end: 2025-06-01 10:30",
        // Less than a second apart counts as the same instant.
        "start: 2025-06-02T12:00:00.100Z\nend: 2025-06-02T12:00:00.900Z",
    };
    for (const char *text : texts) {
        QString description;
        EXPECT_EQ(
            failure([&] { return service.createEvent(QString::fromUtf8(text)); }, &description), Case::invalidInput)
            << text;
        EXPECT_EQ(description, QStringLiteral("End date must be after start date."));
    }
    // Checked once for all texts: a single save by any of them would show here.
    EXPECT_EQ(store->writes, 0);
}

TEST_F(CalendarActionServiceTest, AGivenTimeThatCannotBeReadFailsTheRunAndNamesItsLine)
{
    // Gives the edit runs an event to find by title, so their failure comes from the unreadable
    // time and not from a missing event.
    CalendarStoreEvent &lunch = add(QStringLiteral("Lunch"), utc(2025, 6, 3, 10, 0), utc(2025, 6, 3, 11, 0));
    // A copy, because the reference would follow a change to the stored event and hide it from the
    // comparison below.
    const CalendarStoreEvent before = lunch;
    struct Unreadable
    {
        const char *text;
        QString line;
    };
    // The message rebuilds the line with the key's first letter in upper case and the rest in
    // lower, so "StartDate" is quoted as "Startdate", while the value stays as typed. 30 February
    // and 25:00 don't exist, and on 29 March 2026 Berlin clocks jump from 02:00 to 03:00.
    const Unreadable cases[] = {
        { "Title: Lunch\nStart: 2025-02-30 12:00", QStringLiteral("Start: 2025-02-30 12:00") },
        { "Title: Lunch\nStart: next tuesday-ish", QStringLiteral("Start: next tuesday-ish") },
        // 02:30 doesn't happen in Berlin that night.
        { "Title: Lunch\nstart: 2026-03-29 02:30", QStringLiteral("Start: 2026-03-29 02:30") },
        { "Title: Lunch\nStartDate: 2025-06-03 25:00", QStringLiteral("Startdate: 2025-06-03 25:00") },
        { "Title: Lunch\nStart: 2025-06-03 12:00\nEnd: soon", QStringLiteral("End: soon") },
        // The first key decides, as it does for a readable one.
        { "Title: Lunch\nend: never\nenddate: 2025-06-03 13:00", QStringLiteral("End: never") },
    };
    for (const Unreadable &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Create and edit must refuse the same text with the same message.
        for (const bool edit : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.text << (edit ? " (edit)" : " (create)"));
            QString description;
            EXPECT_EQ(failure([&] { return edit ? service.editEvent(text) : service.createEvent(text); }, &description),
                Case::invalidInput);
            // The line stands isolated in the sentence.
            EXPECT_EQ(description,
                QStringLiteral("Could not read the date and time in \"") + bidi::isolated(c.line)
                    + QStringLiteral("\"."));
        }
    }
    // Neither path may save, not even the title or the readable start that came along with a bad
    // end.
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(store->storedEvents.size(), 1);
    EXPECT_EQ(store->storedEvents.first(), before);

    // Blank or absent: nothing was asked, so the defaults hold.
    for (const char *text : { "Title: Tea\nStart:\nEnd:  ", "Title: Tea" }) {
        // Removes Lunch on the first pass and the previous Tea on the second, so the size check
        // counts one event.
        store->storedEvents.clear();
        test::await(service.createEvent(QString::fromUtf8(text)));
        ASSERT_EQ(store->storedEvents.size(), 1) << text;
        EXPECT_EQ(store->storedEvents.first().startDate, utc(2025, 6, 1, 10, 0)) << text;
    }
}

TEST_F(CalendarActionServiceTest, AccessAndCalendarFailures)
{
    // With no default calendar and a requested one that is read-only, the create fails. The
    // service doesn't pick Home or Work by itself, although both are writable.
    store->defaultCalendar.reset();
    EXPECT_EQ(failure([&] { return service.createEvent(QStringLiteral("title: x\ncalendar: holidays")); }),
        Case::noWritableCalendar);

    store->accessGranted = false;
    QString description;
    // Access is checked before the event is looked up: no event is titled "x", yet edit and delete
    // report denied access, not a missing event.
    for (auto operation : { &CalendarActionService::createEvent, &CalendarActionService::editEvent,
             &CalendarActionService::deleteEvent, &CalendarActionService::listUpcomingEvents }) {
        EXPECT_EQ(failure([&] { return (service.*operation)(QStringLiteral("title: x")); }, &description),
            Case::accessDenied);
    }
    EXPECT_EQ(description, QStringLiteral("Calendar permission was denied."));
    EXPECT_EQ(store->writes, 0);

    // A store that fails to write reports it as a calendar failure.
    store->accessGranted = true;
    // The default calendar has to come back first, or the create would stop at noWritableCalendar
    // before it tried to write.
    store->defaultCalendar = store->calendarList.first();
    store->failWrites = QStringLiteral("The calendar file \"home.ics\" could not be written.");
    EXPECT_EQ(
        failure([&] { return service.createEvent(QStringLiteral("title: x")); }, &description), Case::storeFailed);
    // The store's own text reaches the user unchanged.
    EXPECT_EQ(description, *store->failWrites);
}

// Three events share the same times and differ only in title, to show the tie-break. They are
// added as b, a, B and must come out as B, a, b: by start first, then by title in character order,
// where capitals precede small letters.
TEST_F(CalendarActionServiceTest, ListWindowsLimitsOrderAndMessages)
{
    add(QStringLiteral("b"), utc(2025, 6, 1, 12, 0), utc(2025, 6, 1, 13, 0));
    add(QStringLiteral("a"), utc(2025, 6, 1, 12, 0), utc(2025, 6, 1, 13, 0));
    add(QStringLiteral("B"), utc(2025, 6, 1, 12, 0), utc(2025, 6, 1, 13, 0));
    add(QStringLiteral("earliest"), utc(2025, 6, 1, 10, 0), utc(2025, 6, 1, 11, 0));
    add(QStringLiteral("in six days"), utc(2025, 6, 7, 10, 0), utc(2025, 6, 7, 11, 0));
    add(QStringLiteral("in twelve days"), utc(2025, 6, 13, 10, 0), utc(2025, 6, 13, 11, 0));
    add(QStringLiteral("past"), utc(2025, 5, 30, 10, 0), utc(2025, 5, 30, 11, 0));

    auto titles = [](const CalendarActionOutcome &outcome) {
        QStringList list;
        for (const auto &event : outcome.events)
            list.append(event.title);
        return list.join(QLatin1Char(','));
    };
    // Text without any keys uses the default window, which takes in the event six days ahead but
    // not the one twelve days ahead.
    auto all = test::await(service.listUpcomingEvents(QStringLiteral("what's coming up?")));
    EXPECT_EQ(titles(all), QStringLiteral("earliest,B,a,b,in six days"));
    EXPECT_EQ(all.message, QStringLiteral("Found 5 upcoming events."));
    // The primary event is the first in sorted order, not the first added: "earliest" was the
    // fourth add().
    EXPECT_EQ(all.primaryEventID, QStringLiteral("EV4"));

    // Twenty days reach the event on 13 June. The past event stays out however wide the window is.
    EXPECT_EQ(titles(test::await(service.listUpcomingEvents(QStringLiteral("days: 20\nlimit: 100")))),
        QStringLiteral("earliest,B,a,b,in six days,in twelve days"));
    // A limit below 1 is raised to 1, and the message then uses the singular.
    const auto one = test::await(service.listUpcomingEvents(QStringLiteral("limit: 0")));
    EXPECT_EQ(one.message, QStringLiteral("Found 1 upcoming event."));
    EXPECT_EQ(titles(one), QStringLiteral("earliest"));

    // Moves past all the events, so the list is empty. A negative day count is raised to 1, and
    // this message keeps the plural "days" even then.
    clock->setNow(utc(2025, 6, 20, 0, 0));
    const auto none = test::await(service.listUpcomingEvents(QStringLiteral("days: -4")));
    EXPECT_EQ(none.message, QStringLiteral("No upcoming events found in the next 1 days."));
    EXPECT_TRUE(none.events.isEmpty());
    EXPECT_EQ(none.primaryEventID, std::nullopt);
}

TEST_F(CalendarActionServiceTest, FindByIdentifierOrTitle)
{
    add(QStringLiteral("Weekly"), utc(2025, 5, 10, 9, 0), utc(2025, 5, 10, 10, 0));
    add(QStringLiteral("weekly"), utc(2025, 5, 3, 9, 0), utc(2025, 5, 3, 10, 0)); // 29 days ago: in the window
    add(QStringLiteral("weekly"), utc(2025, 4, 20, 9, 0), utc(2025, 4, 20, 10, 0)); // too far back
    add(QStringLiteral("Other"), utc(2025, 6, 3, 9, 0), utc(2025, 6, 3, 10, 0));

    // The title is trimmed and matched regardless of case. Two matches lie in the search window,
    // and the one that starts earlier, EV2, is taken although it was added second.
    auto deleted = test::await(service.deleteEvent(QStringLiteral("title:  WEEKLY ")));
    EXPECT_EQ(deleted.primaryEventID, QStringLiteral("EV2"));
    EXPECT_EQ(deleted.message, QStringLiteral("Deleted calendar event \"weekly\"."));
    EXPECT_TRUE(deleted.events.isEmpty());

    // An identifier that finds nothing wins over a title that would.
    EXPECT_EQ(
        failure([&] { return service.editEvent(QStringLiteral("id: nope\ntitle: Other")); }), Case::eventNotFound);
    EXPECT_EQ(failure([&] { return service.deleteEvent(QStringLiteral("title: Missing")); }), Case::eventNotFound);
    QString description;
    // Keys with blank values count as not given, and a start time alone doesn't identify an event.
    for (const char *text : { "", "start: 2025-06-03 10:00", "title:    \nid:   " }) {
        EXPECT_EQ(failure([&] { return service.editEvent(QString::fromUtf8(text)); }, &description),
            Case::missingEventIdentifierOrTitle)
            << text;
    }
    EXPECT_EQ(description, QStringLiteral("Provide EventID or Title to edit or delete an event."));
    // Four were added and one was deleted, so the failed calls removed nothing.
    EXPECT_EQ(store->storedEvents.size(), 3);
}

// The steps run in order on one event, each starting from the times the previous one left, so
// reordering them changes the expected values. It begins at 09:00 to 10:00 UTC. Moving the start
// to 12:00 passes the old end, which becomes 12:30; moving it back to 11:00 keeps 12:30. A refused
// step repeats the times before it, showing that nothing was half applied.
TEST_F(CalendarActionServiceTest, EditChangesOnlyWhatIsGiven)
{
    // The location is never mentioned in the steps and is checked at the end, to show that edits
    // leave it alone.
    add(QStringLiteral("Review"), utc(2025, 6, 3, 9, 0), utc(2025, 6, 3, 10, 0)).location = QStringLiteral("Room 1");
    struct Step
    {
        const char *text;
        QDateTime start;
        QDateTime end;
        bool refused;
    };
    // Berlin is UTC+2: "11:00" is 09:00 UTC.
    const Step steps[] = {
        // A new start later than the end moves the end to start + 30 minutes.
        { "id: EV1\nstart: 2025-06-03 14:00", utc(2025, 6, 3, 12, 0), utc(2025, 6, 3, 12, 30), false },
        // A new start before the end leaves the end.
        { "id: EV1\nstart: 2025-06-03 13:00", utc(2025, 6, 3, 11, 0), utc(2025, 6, 3, 12, 30), false },
        // A new start exactly at the end is refused.
        { "id: EV1\nstart: 2025-06-03 14:30", utc(2025, 6, 3, 11, 0), utc(2025, 6, 3, 12, 30), true },
        // A new end before the start is refused.
        { "id: EV1\nend: 2025-06-03 12:00", utc(2025, 6, 3, 11, 0), utc(2025, 6, 3, 12, 30), true },
        { "id: EV1\nend: 2025-06-03 18:00", utc(2025, 6, 3, 11, 0), utc(2025, 6, 3, 16, 0), false },
    };
    for (const Step &step : steps) {
        const bool refused = failure([&] { return service.editEvent(QString::fromUtf8(step.text)); }).has_value();
        EXPECT_EQ(refused, step.refused) << step.text;
        EXPECT_EQ(store->storedEvents.first().startDate, step.start) << step.text;
        EXPECT_EQ(store->storedEvents.first().endDate, step.end) << step.text;
    }

    // With no identifier the title does two jobs: it finds "Review" regardless of case, then
    // replaces it with the new spelling "REVIEW".
    const auto renamed = test::await(service.editEvent(QStringLiteral("title: REVIEW\nnotes: agenda")));
    const auto &event = store->storedEvents.first();
    EXPECT_EQ(event.title, QStringLiteral("REVIEW"));
    EXPECT_EQ(event.notes, QStringLiteral("agenda"));
    EXPECT_EQ(event.location, QStringLiteral("Room 1"));
    EXPECT_EQ(renamed.message, QStringLiteral("Updated calendar event \"REVIEW\"."));
    EXPECT_EQ(renamed.events.size(), 1);
    EXPECT_EQ(renamed.primaryEventID, QStringLiteral("EV1"));

    // An event without a title can be reached only by its identifier, and messages call it
    // "Untitled Event".
    store->storedEvents.first().title.clear();
    EXPECT_EQ(test::await(service.editEvent(QStringLiteral("id: EV1\nlocation: Room 2"))).message,
        QStringLiteral("Updated calendar event \"Untitled Event\"."));
    // The key "eventid" works like "id".
    EXPECT_EQ(test::await(service.deleteEvent(QStringLiteral("eventid: EV1"))).message,
        QStringLiteral("Deleted calendar event \"Untitled Event\"."));
    EXPECT_TRUE(store->storedEvents.isEmpty());
}

// A repeating event is found by title and by identifier, so the refusal is storeFailed and not
// eventNotFound.
TEST_F(CalendarActionServiceTest, RepeatingEventsAreListedButNotChanged)
{
    auto &series = add(QStringLiteral("Standup"), utc(2025, 6, 2, 7, 0), utc(2025, 6, 2, 7, 15));
    series.isRecurring = true;
    const auto listed = test::await(service.listUpcomingEvents(QString()));
    EXPECT_EQ(listed.events.size(), 1);
    EXPECT_EQ(failure([&] { return service.deleteEvent(QStringLiteral("title: standup")); }), Case::storeFailed);
    EXPECT_EQ(failure([&] { return service.editEvent(QStringLiteral("id: EV1\nlocation: x")); }), Case::storeFailed);
    // The refused edit must not leave its new location behind in the store.
    EXPECT_EQ(store->storedEvents.first().location, std::nullopt);
}

} // namespace
} // namespace qv
