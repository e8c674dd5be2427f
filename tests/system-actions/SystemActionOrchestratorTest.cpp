/*
 * Checks how the orchestrator routes a destination kind and its text to the calendar or compose
 * service, then turns the answer into a payload, a provider label and debug rows. The fixture
 * injects a recording calendar, a DesktopComposeService over a recording URL opener, and a
 * settable clock. Tests set the calendar's outcome or error, call run(), then inspect the recorded
 * calls, the opened URLs and the result. The clock stands at 12:00 UTC in the Berlin zone, so row
 * timestamps read 12:00Z while a 12:00 UTC event in June shows as 2:00 PM. The last test injects
 * nothing and works on a real calendar file.
 */
#include "system-actions/SystemActionOrchestrator.h"

#include "platform/calendar/IcalCalendarStore.h"
#include "support/RecordingUrlOpener.h"
#include "system-actions/SystemActionsTestSupport.h"
#include "system-actions/compose/DesktopComposeService.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::RecordingUrlOpener;

// Takes UTC parts, so expected values don't depend on the zone of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Records which operation ran and answers with a set outcome or error.
class RecordingCalendarService final : public CalendarActionServing
{
public:
    // One "operation:text" entry per call, such as "create:title: x", so a single comparison
    // covers routing, order and the exact input.
    QStringList calls;
    CalendarActionOutcome outcome;
    std::optional<CalendarActionServiceError> error;

    QCoro::Task<CalendarActionOutcome> createEvent(QString text) override { return answer("create", text); }
    QCoro::Task<CalendarActionOutcome> listUpcomingEvents(QString text) override { return answer("list", text); }
    QCoro::Task<CalendarActionOutcome> editEvent(QString text) override { return answer("edit", text); }
    QCoro::Task<CalendarActionOutcome> deleteEvent(QString text) override { return answer("delete", text); }

private:
    QCoro::Task<CalendarActionOutcome> answer(const char *operation, QString text)
    {
        // Recorded before the throw, so a call that fails still shows up in the list. The
        // exception is held by the task and rethrown to whoever awaits it.
        calls.append(QLatin1String(operation) + QLatin1Char(':') + text);
        if (error)
            throw *error;
        co_return outcome;
    }
};

class SystemActionOrchestratorTest : public testing::Test
{
protected:
    SystemActionOrchestratorTest()
        : calendar(std::make_shared<RecordingCalendarService>())
        , opener(std::make_shared<RecordingUrlOpener>())
        , clock(std::make_shared<test::SettableClock>(utc(2025, 6, 2, 12, 0), QTimeZone("Europe/Berlin")))
        , orchestrator(calendar, std::make_shared<DesktopComposeService>(opener), clock)
    {
        // The expected texts use US month names and AM/PM, so the machine's own locale must not
        // take part.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale is global to the process. This leaves it at C, not at whatever was set
    // before the test.
    ~SystemActionOrchestratorTest() override { QLocale::setDefault(QLocale::c()); }

    SystemActionExecutionResult run(SystemDestinationKind kind, const QString &input)
    {
        // Waits for the task to finish. A service's exception comes out of this call, which is why
        // the failure tests wrap run() in a try block.
        return test::await(orchestrator.execute(kind, input));
    }

    // Missing debug info gives an empty list, so comparing whole lists simply fails. Reading a row
    // with at() still needs that row to exist.
    static QList<DebugInfoRow> rows(const SystemActionExecutionResult &result)
    {
        return result.debugInfo ? result.debugInfo->infoRows : QList<DebugInfoRow> {};
    }

    std::shared_ptr<RecordingCalendarService> calendar;
    std::shared_ptr<RecordingUrlOpener> opener;
    std::shared_ptr<test::SettableClock> clock;
    // Declared last because members are initialised in declaration order and this one is built
    // from the three above.
    SystemActionOrchestrator orchestrator;
};

// Walks all kinds instead of naming the hidden ones, so a newly hidden kind is covered at once.
// The count after the loop then has to be raised with it, and it also catches a loop that skipped
// everything.
TEST_F(SystemActionOrchestratorTest, HiddenKindsAreRefusedBeforeAnyService)
{
    int hidden = 0;
    for (SystemDestinationKind kind : allSystemDestinationKinds()) {
        if (executionMode(kind) != SystemActionExecutionMode::hidden)
            continue;
        ++hidden;
        try {
            // The text has a calendar field and a compose field, so either service would have
            // something to work with if the kind got through.
            run(kind, QStringLiteral("title: x\nTo: a@b.c"));
            ADD_FAILURE() << storedName(kind).toStdString();
        } catch (const SystemActionOrchestratorError &error) {
            EXPECT_EQ(error.errorCase(), SystemActionOrchestratorError::Case::unsupportedDestination);
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(
                error.errorDescription(), displayName(kind) + QStringLiteral(" is not supported on this platform."));
        }
    }
    EXPECT_EQ(hidden, 6);
    EXPECT_TRUE(calendar->calls.isEmpty());
    EXPECT_TRUE(opener->opened.isEmpty());
    // The loop builds its expected text from displayName(); this one spells the sentence out, so a
    // changed display name is noticed too.
    EXPECT_EQ(SystemActionOrchestratorError::unsupportedDestination(SystemDestinationKind::calendarListUpcomingEvents)
                  .errorDescription(),
        QStringLiteral("List Upcoming Events is not supported on this platform."));
}

TEST_F(SystemActionOrchestratorTest, CalendarKindsGoToTheirOperationWithTheTextUnchanged)
{
    // The outer spaces make any trimming on the way to the service visible.
    const QString text = QStringLiteral("  title: x  ");
    run(SystemDestinationKind::calendarCreateEvent, text);
    run(SystemDestinationKind::calendarEditEvent, text);
    run(SystemDestinationKind::calendarDeleteEvent, text);
    EXPECT_EQ(calendar->calls,
        (QStringList {
            QStringLiteral("create:") + text, QStringLiteral("edit:") + text, QStringLiteral("delete:") + text }));

    // The service's error must reach the caller with its own type and case, not wrapped in an
    // orchestrator error.
    calendar->error = CalendarActionServiceError::eventNotFound();
    try {
        run(SystemDestinationKind::calendarEditEvent, text);
        ADD_FAILURE() << "the service's error was swallowed";
    } catch (const CalendarActionServiceError &error) {
        EXPECT_EQ(error.errorCase(), CalendarActionServiceError::Case::eventNotFound);
    }
}

TEST_F(SystemActionOrchestratorTest, CalendarResultListsTheEventsAndItsRows)
{
    // The first event has a padded location, which is printed trimmed, and notes, which are not
    // printed. The second has a location of spaces only, which drops its whole Location line.
    CalendarActionEvent event { QStringLiteral("E1"), QStringLiteral("Team sync"), utc(2025, 6, 2, 12, 0),
        utc(2025, 6, 2, 13, 0), QStringLiteral("  Room 4 "), QStringLiteral("never shown") };
    CalendarActionEvent bare { QStringLiteral("E2"), QStringLiteral("Call"), utc(2025, 12, 1, 8, 5),
        utc(2025, 12, 1, 8, 35), QStringLiteral("   "), std::nullopt };
    calendar->outcome = { QStringLiteral("Found 2 upcoming events."), { event, bare }, QStringLiteral("E1") };
    const auto result = run(SystemDestinationKind::calendarCreateEvent, QStringLiteral("input"));

    const QString expected
        = QStringLiteral("Found 2 upcoming events.\n\n"
                         "1. Team sync\n   Start: Jun 2, 2025, 2:00\u202fPM\n"
                         "   End: Jun 2, 2025, 3:00\u202fPM\n   Location: Room 4\n   Event ID: E1\n\n"
                         "2. Call\n   Start: Dec 1, 2025, 9:05\u202fAM\n"
                         "   End: Dec 1, 2025, 9:35\u202fAM\n   Event ID: E2");
    QString shown = result.payload.asText() ? result.payload.asText()->text : QString();
    // Older locale data writes a plain space before AM/PM.
    shown.replace(QStringLiteral(" PM"), QStringLiteral("\u202fPM"))
        .replace(QStringLiteral(" AM"), QStringLiteral("\u202fAM"));
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
    EXPECT_EQ(result.providerLabel, QStringLiteral("Calendar"));
    ASSERT_TRUE(result.debugInfo);
    EXPECT_EQ(result.debugInfo->requestText, QStringLiteral("input"));
    EXPECT_EQ(result.debugInfo->responseText, result.payload.asText()->text);
    // The row order is part of the check. The timestamp is the clock's time written in UTC,
    // although its zone is Berlin.
    EXPECT_EQ(rows(result),
        (QList<DebugInfoRow> { { QStringLiteral("Provider"), QStringLiteral("Calendar") },
            { QStringLiteral("Event count"), QStringLiteral("2") },
            { QStringLiteral("Primary Event ID"), QStringLiteral("E1") },
            { QStringLiteral("Timestamp"), QStringLiteral("2025-06-02T12:00:00Z") } }));

    // A delete: the message alone.
    calendar->outcome = { QStringLiteral("Deleted calendar event \"Call\"."), {}, QStringLiteral("E2") };
    const auto deleted = run(SystemDestinationKind::calendarDeleteEvent, QStringLiteral("title: Call"));
    EXPECT_EQ(deleted.payload, ResultPayload::text(QStringLiteral("Deleted calendar event \"Call\".")));
    // The count comes from the event list, so it is 0 here even though a primary event ID is still
    // reported.
    EXPECT_EQ(rows(deleted).at(1).value, QStringLiteral("0"));
    EXPECT_EQ(rows(deleted).at(2).value, QStringLiteral("E2"));

    calendar->outcome = { QStringLiteral("No upcoming events found in the next 7 days."), {}, std::nullopt };
    EXPECT_EQ(rows(run(SystemDestinationKind::calendarCreateEvent, QString())).at(2).value, QStringLiteral("n/a"));
}

// Keys match in either case, but "To :" with a space is no key. The last To or Subject wins, and
// empty names between semicolons are dropped. Repeated Body lines add up: "body: x" and "body: y"
// give "x\ny". If no body text is found, the whole input becomes the body, header lines included.
// A blank line straight after the first body line is dropped, while a later one is kept.
TEST_F(SystemActionOrchestratorTest, ComposeGrammar)
{
    struct Case
    {
        const char *text;
        bool isEmail;
        QList<QString> recipients;
        // An empty string means a Subject line without a value; nullopt means no subject at all.
        // The comparison tells them apart.
        std::optional<QString> subject;
        const char *body;
    };
    const Case cases[] = {
        { "To: Ann; Bob,  Cy\nSubject:  Lunch plans\nBody: See you at noon.", true, { "Ann", "Bob", "Cy" },
            QStringLiteral("Lunch plans"), "See you at noon." },
        // Messages have no subject; the line before the body is dropped.
        { "To: Ann; Bob,  Cy\nSubject:  Lunch plans\nBody: See you at noon.", false, { "Ann", "Bob", "Cy" },
            std::nullopt, "See you at noon." },
        { "To: Ann\nHello there", true, { "Ann" }, std::nullopt, "To: Ann\nHello there" },
        { "To: Ann\nBody:", true, { "Ann" }, std::nullopt, "To: Ann\nBody:" },
        { "body: first\n\nsecond\n   \nthird", true, {}, std::nullopt, "first\nsecond\n\nthird" },
        { "To: a\nbody: hi\nTO: b ; ;c\nmore", true, { "b", "c" }, std::nullopt, "hi\nmore" },
        { "to: a\nto: b", true, { "b" }, std::nullopt, "to: a\nto: b" },
        { "Subject:\nBODY: x", true, {}, QString(), "x" },
        { "subject: s1\nbody: x\nSUBJECT: s2", true, {}, QStringLiteral("s2"), "x" },
        { "subject: kept in body\nbody: x\nsubject: y", false, {}, std::nullopt, "x\nsubject: y" },
        { "To : Ann\nRecipients: Bob\nbody: x\nbody: y", true, {}, std::nullopt, "x\ny" },
        { "", true, {}, std::nullopt, "" },
        { "  body:   padded  \r\n\r\n  next  ", true, {}, std::nullopt, "padded\nnext" },
    };
    for (const Case &c : cases) {
        // The same text can parse differently by this flag: for a message, a Subject line after
        // the body has begun is ordinary body text.
        const ComposeDraft draft = SystemActionOrchestrator::parseComposeInput(QString::fromUtf8(c.text), c.isEmail);
        EXPECT_EQ(draft.recipients, c.recipients) << c.text;
        EXPECT_EQ(draft.subject, c.subject) << c.text;
        EXPECT_EQ(draft.body.toStdString(), c.body) << c.text;
    }
}

TEST_F(SystemActionOrchestratorTest, ComposeResultsAndRows)
{
    const auto mail = run(SystemDestinationKind::mailCompose,
        QStringLiteral("To: Ann; Bob,  Cy\nSubject:  Lunch plans\nBody: See you at noon."));
    EXPECT_EQ(mail.payload, ResultPayload::text(QStringLiteral("Compose window opened. Review and send to confirm.")));
    EXPECT_EQ(mail.providerLabel, QStringLiteral("Mail"));
    EXPECT_EQ(rows(mail),
        (QList<DebugInfoRow> { { QStringLiteral("Provider"), QStringLiteral("Mail") },
            { QStringLiteral("Recipients"), QStringLiteral("Ann, Bob, Cy") },
            { QStringLiteral("Subject"), QStringLiteral("Lunch plans") },
            { QStringLiteral("Timestamp"), QStringLiteral("2025-06-02T12:00:00Z") } }));
    ASSERT_EQ(opener->opened.size(), 1);
    // Recipients are joined with plain commas here, while the debug row above uses a comma and a
    // space.
    EXPECT_EQ(opener->opened.first().toString(QUrl::FullyEncoded),
        QStringLiteral("mailto:Ann,Bob,Cy?subject=Lunch%20plans&body=See%20you%20at%20noon."));

    // No To line leaves the address part of the sms: URL empty, and the Subject line is dropped
    // because messages have none. The line break in the body is encoded as CRLF, %0D%0A.
    const auto message
        = run(SystemDestinationKind::messagesCompose, QStringLiteral("Subject: x\nbody: On my way\nline two"));
    EXPECT_EQ(message.providerLabel, QStringLiteral("Messages"));
    EXPECT_EQ(rows(message).at(1).value, QStringLiteral("n/a"));
    EXPECT_EQ(rows(message).at(2).value, QStringLiteral("n/a"));
    EXPECT_EQ(
        opener->opened.last().toString(QUrl::FullyEncoded), QStringLiteral("sms:?body=On%20my%20way%0D%0Aline%20two"));

    // Calls the result builder directly to reach an outcome and a kind that the runs above don't
    // produce. A kind that is neither mail nor messages is labelled "System", and a subject of
    // spaces only shows as "n/a".
    const ComposeDraft blank { {}, QStringLiteral("   "), QStringLiteral("x") };
    const auto other = SystemActionOrchestrator::makeComposeResult(CommunicationComposeOutcome::saved,
        SystemDestinationKind::calendarCreateEvent, QStringLiteral("in"), blank, *clock);
    EXPECT_EQ(other.providerLabel, QStringLiteral("System"));
    EXPECT_EQ(other.payload, ResultPayload::text(QStringLiteral("Draft was saved.")));
    EXPECT_EQ(rows(other).at(2).value, QStringLiteral("n/a"));
    EXPECT_EQ(
        SystemActionOrchestrator::outcomeText(CommunicationComposeOutcome::sent), QStringLiteral("Message was sent."));
    EXPECT_EQ(SystemActionOrchestrator::outcomeText(CommunicationComposeOutcome::cancelled),
        QStringLiteral("Compose window closed without sending."));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Built without services, the orchestrator touches nothing until a calendar kind runs,
// then writes to the app's own calendar file (in the test's temp data folder).
TEST(DefaultSystemActionOrchestrator, MakesItsCalendarOnFirstUseOnly)
{
    // The path depends on the data folder set for this test. The folder must be absent at the
    // start, or the check after construction would prove nothing.
    const QString folder = IcalCalendarStore::defaultFolder();
    ASSERT_FALSE(QFileInfo::exists(folder));
    SystemActionOrchestrator orchestrator;
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The start carries its own zone (Z), and no end is given.
    const auto result = test::await(orchestrator.execute(
        SystemDestinationKind::calendarCreateEvent, QStringLiteral("title: Dentist\nstart: 2030-01-02T09:00:00Z")));
    EXPECT_EQ(result.providerLabel, QStringLiteral("Calendar"));
    ASSERT_TRUE(result.payload.asText());
    // Only the beginning is compared, because this test sets neither a clock nor a locale for the
    // time lines that follow.
    EXPECT_TRUE(
        result.payload.asText()->text.startsWith(QStringLiteral("Created calendar event \"Dentist\".\n\n1. Dentist")));
    // Reads the file back from disk to show that the event was really written. SUMMARY is the
    // iCalendar property for an event's title.
    QFile file(folder + QLatin1Char('/') + IcalCalendarStore::defaultCalendarFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("SUMMARY:Dentist"));
}

} // namespace
} // namespace qv
