/*
 * Turns a destination kind and a text into a service call, and the outcome into a result with
 * debug rows. execute() is the way in: it refuses hidden kinds, parses the text into a draft for
 * mail and messages, awaits the service and passes the outcome to the matching make function.
 * Calendar text goes to the service unparsed. The services are members made on first use, while
 * parsing and formatting are static and need no orchestrator.
 */
#include "system-actions/SystemActionOrchestrator.h"

#include "platform/clock/Clock.h"
#include "system-actions/DefaultSystemServices.h"
#include "system-actions/TextLines.h"

#include <QLocale>
#include <QRegularExpression>

namespace qv {

namespace {

// Always in UTC, such as 2030-05-01T09:30:00Z, whereas the event list shows times in the clock's
// zone.
QString timestamp(const Clock &clock) { return clock.now().toUTC().toString(Qt::ISODate); }

GenerationDebugInfo debugInfo(const QString &input, const QString &result, QList<DebugInfoRow> rows)
{
    return { input, result, std::move(rows) };
}

} // namespace

// A null clock is replaced at once, since the default calendar service and the result builders
// dereference it. Null services stay null until they are needed.
SystemActionOrchestrator::SystemActionOrchestrator(std::shared_ptr<CalendarActionServing> calendarService,
    std::shared_ptr<CommunicationComposeServing> communicationService, std::shared_ptr<const Clock> clock)
    : m_calendarService(std::move(calendarService))
    , m_communicationService(std::move(communicationService))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

SystemActionOrchestrator::~SystemActionOrchestrator() = default;

CalendarActionServing &SystemActionOrchestrator::calendarService()
{
    // The service made here is kept, so later calls work with the same one.
    if (!m_calendarService)
        m_calendarService = makeDefaultCalendarService(m_clock);
    return *m_calendarService;
}

CommunicationComposeServing &SystemActionOrchestrator::communicationService()
{
    if (!m_communicationService)
        m_communicationService = makeDefaultCommunicationService();
    return *m_communicationService;
}

// Not a coroutine: it hands back the service's own task for execute() to await. Kinds not listed
// fall to createEvent, so it must be called with calendar kinds only.
QCoro::Task<CalendarActionOutcome> SystemActionOrchestrator::calendarOperation(
    SystemDestinationKind kind, const QString &input)
{
    CalendarActionServing &service = calendarService();
    switch (kind) {
    case SystemDestinationKind::calendarEditEvent:
        return service.editEvent(input);
    case SystemDestinationKind::calendarDeleteEvent:
        return service.deleteEvent(input);
    case SystemDestinationKind::calendarListUpcomingEvents:
        return service.listUpcomingEvents(input);
    default:
        return service.createEvent(input);
    }
}

// The input is taken by value so that the coroutine owns it across the awaits; it is needed again
// for the debug info afterwards. Errors reach whoever awaits the task.
QCoro::Task<SystemActionExecutionResult> SystemActionOrchestrator::execute(SystemDestinationKind kind, QString input)
{
    // Checked before the switch, so a refused kind doesn't even cause a default service to be
    // made.
    if (executionMode(kind) == SystemActionExecutionMode::hidden)
        throw SystemActionOrchestratorError::unsupportedDestination(kind);

    switch (kind) {
    case SystemDestinationKind::calendarCreateEvent:
    case SystemDestinationKind::calendarEditEvent:
    case SystemDestinationKind::calendarDeleteEvent:
    case SystemDestinationKind::calendarListUpcomingEvents: {
        // Awaited into a named local before the result is built from it.
        const CalendarActionOutcome outcome = co_await calendarOperation(kind, input);
        co_return makeCalendarResult(outcome, QStringLiteral("Calendar"), input, *m_clock);
    }
    case SystemDestinationKind::mailCompose: {
        // The draft is a local of the coroutine, so it outlives the await and can fill the
        // recipient and subject rows afterwards.
        const ComposeDraft draft = parseComposeInput(input, true);
        const auto outcome = co_await communicationService().composeEmail(draft);
        co_return makeComposeResult(outcome, kind, input, draft, *m_clock);
    }
    case SystemDestinationKind::messagesCompose: {
        const ComposeDraft draft = parseComposeInput(input, false);
        const auto outcome = co_await communicationService().composeMessage(draft);
        co_return makeComposeResult(outcome, kind, input, draft, *m_clock);
    }
    default:
        break;
    }
    // Every other kind is hidden and was refused above.
    throw SystemActionOrchestratorError::unsupportedDestination(kind);
}

SystemActionExecutionResult SystemActionOrchestrator::makeCalendarResult(
    const CalendarActionOutcome &outcome, const QString &providerLabel, const QString &input, const Clock &clock)
{
    // Uses the application's default locale. With no events the list is empty and the text is the
    // service's message alone.
    const QString list = formatEvents(outcome.events, QLocale(), clock.timeZone());
    QString text = outcome.message;
    if (!list.isEmpty())
        text += QStringLiteral("\n\n") + list;
    QList<DebugInfoRow> rows {
        { QStringLiteral("Provider"), providerLabel },
        { QStringLiteral("Event count"), QString::number(outcome.events.size()) },
        { QStringLiteral("Primary Event ID"), outcome.primaryEventID.value_or(QStringLiteral("n/a")) },
        { QStringLiteral("Timestamp"), timestamp(clock) },
    };
    return { ResultPayload::text(text), providerLabel, debugInfo(input, text, std::move(rows)) };
}

QString SystemActionOrchestrator::outcomeText(CommunicationComposeOutcome outcome)
{
    // There is no default case, so the compiler can warn when an outcome is added without a text.
    // The empty string below covers values outside the enumeration.
    switch (outcome) {
    case CommunicationComposeOutcome::sent:
        return QStringLiteral("Message was sent.");
    case CommunicationComposeOutcome::saved:
        return QStringLiteral("Draft was saved.");
    case CommunicationComposeOutcome::cancelled:
        return QStringLiteral("Compose window closed without sending.");
    case CommunicationComposeOutcome::opened:
        return QStringLiteral("Compose window opened. Review and send to confirm.");
    }
    return {};
}

SystemActionExecutionResult SystemActionOrchestrator::makeComposeResult(CommunicationComposeOutcome outcome,
    SystemDestinationKind kind, const QString &input, const ComposeDraft &draft, const Clock &clock)
{
    const QString text = outcomeText(outcome);
    QString label = QStringLiteral("System");
    if (kind == SystemDestinationKind::mailCompose)
        label = QStringLiteral("Mail");
    else if (kind == SystemDestinationKind::messagesCompose)
        label = QStringLiteral("Messages");

    const QString na = QStringLiteral("n/a");
    const QString recipients = draft.recipients.join(QStringLiteral(", "));
    // A subject of blanks counts as none and shows as n/a, as do blank recipients.
    const bool hasSubject = draft.subject && !draft.subject->trimmed().isEmpty();
    QList<DebugInfoRow> rows {
        { QStringLiteral("Provider"), label },
        { QStringLiteral("Recipients"), recipients.trimmed().isEmpty() ? na : recipients },
        { QStringLiteral("Subject"), hasSubject ? *draft.subject : na },
        { QStringLiteral("Timestamp"), timestamp(clock) },
    };
    return { ResultPayload::text(text), label, debugInfo(input, text, std::move(rows)) };
}

QString SystemActionOrchestrator::formatEvents(
    const QList<CalendarActionEvent> &events, const QLocale &locale, const QTimeZone &zone)
{
    if (events.isEmpty())
        return {};
    // Qt has no medium date style: the long one without its weekday and with short month names.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Four d's stand for the full weekday name, removed with the comma or dot and spaces after it;
    // a single d, the day number, stays. For US English, "dddd, MMMM d, yyyy" becomes "MMMM d,
    // yyyy" here and "MMM d, yyyy" after the month is shortened.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Trimming takes off the space left behind where a locale puts the weekday last.
    const QString format = dateFormat.trimmed() + QStringLiteral(", ") + locale.timeFormat(QLocale::ShortFormat);
    // Converts to the given zone before formatting: an event at 14:00 UTC reads as 16:00 in a zone
    // two hours ahead.
    auto formatted = [&](const QDateTime &date) { return locale.toString(date.toTimeZone(zone), format); };

    QStringList items;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const CalendarActionEvent &event = events.at(i);
        QString item = QString::number(i + 1) + QStringLiteral(". ") + event.title;
        item += QStringLiteral("\n   Start: ") + formatted(event.startDate);
        item += QStringLiteral("\n   End: ") + formatted(event.endDate);
        // A missing location and a blank one are treated alike, and the line is left out.
        const QString location = event.location.value_or(QString()).trimmed();
        if (!location.isEmpty())
            item += QStringLiteral("\n   Location: ") + location;
        item += QStringLiteral("\n   Event ID: ") + event.identifier;
        items.append(item);
    }
    return items.join(QStringLiteral("\n\n"));
}

QList<QString> splitRecipients(const QString &text)
{
    QList<QString> recipients;
    qsizetype start = 0;
    // Runs one step past the last character so that the end closes the final piece like a
    // separator; the size test comes first to keep at(i) in range. For "one; two,," the cuts fall
    // at 3, 8, 9 and 10, giving "one", "two" and two empty pieces that are dropped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char(';')) {
            const QString piece = text.mid(start, i - start).trimmed();
            if (!piece.isEmpty())
                recipients.append(piece);
            start = i + 1;
        }
    }
    return recipients;
}

// Reads labelled lines in any letter case. "To: one; two", "Subject: Hi", "Body: Text" gives two
// recipients, the subject "Hi" and the body "Text". Unlabelled lines before the body label are
// skipped unless no body is found at all.
ComposeDraft SystemActionOrchestrator::parseComposeInput(const QString &text, bool isEmail)
{
    const QList<QString> lines = splitRequestLines(text);
    ComposeDraft draft;
    QStringList bodyLines;
    bool inBody = false;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // Lower case serves only to match the labels; values are cut from the trimmed line and
        // keep their case.
        const QString lower = trimmed.toLower();
        if (trimmed.isEmpty()) {
            // Blank lines are kept as paragraph breaks inside the body and ignored before it.
            if (inBody)
                bodyLines.append(QString());
        } else if (lower.startsWith(QLatin1String("to:"))) {
            // Assigned, not appended, so the last such line sets the recipients. The 3 is the
            // length of "to:", as 8 and 5 are for the other labels.
            draft.recipients = splitRecipients(trimmed.mid(3).trimmed());
        } else if (isEmail && lower.startsWith(QLatin1String("subject:"))) {
            // For a message this branch is skipped, and a subject line counts as ordinary text.
            draft.subject = trimmed.mid(8).trimmed();
        } else if (lower.startsWith(QLatin1String("body:"))) {
            inBody = true;
            // Text on the label's own line becomes the first body line; a bare label adds nothing.
            const QString rest = trimmed.mid(5).trimmed();
            if (!rest.isEmpty())
                bodyLines.append(rest);
        } else if (inBody) {
            bodyLines.append(trimmed);
        }
    }
    draft.body = bodyLines.join(QLatin1Char('\n')).trimmed();
    // Without a body the whole request is used, labels included, so a plain text such as "See you
    // at five" still makes a draft.
    if (draft.body.isEmpty())
        draft.body = lines.join(QLatin1Char('\n')).trimmed();
    if (!isEmail)
        draft.subject.reset();
    return draft;
}

} // namespace qv
