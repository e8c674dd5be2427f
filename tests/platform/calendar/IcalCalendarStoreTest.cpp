/*
 * Exercises the calendar store against real .ics files in a temporary folder: what it lists, how
 * it writes an edit back and when it refuses to write. A test saves an event or puts a file in
 * place, then checks the outcome through the store and often in the raw bytes too, so a mistake
 * shared by reading and writing still shows. Some tests open a second store on the same folder to
 * prove what reached the disk. The first call to the store makes that folder, so tests that write
 * their own files call calendars() first.
 */
#include "platform/calendar/IcalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

// Expected times are given as UTC instants, so the results don't depend on the time zone of the
// machine running the tests.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// A file that can't be opened reads the same as an empty one. A check that some text is absent
// therefore also passes on a missing file, and needs a check beside it that something is present.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper alone; the
// calling test carries on. Truncating keeps the mode of an existing file, and opening a link
// writes to its target. The bytes are flushed when the QFile goes out of scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives the permission bits alone, to compare with octal literals such as 0600, or -1 if the file
// can't be examined. stat follows links, so the mode reported for a linked calendar is that of its
// target.
int modeOf(const QString &path)
{
    // The keyword struct is required here: the function stat hides the type of the same name.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Leaves the identifier unset, which makes saveEvent add an event rather than change one. The
// default calendar is the one the store makes on first use.
CalendarStoreEvent newEvent(
    QString title, QDateTime start, QDateTime end, QString calendar = QStringLiteral("quenvara"))
{
    CalendarStoreEvent event;
    event.calendarIdentifier = std::move(calendar);
    event.title = std::move(title);
    event.startDate = std::move(start);
    event.endDate = std::move(end);
    return event;
}

// A file as another calendar app writes it: a time zone, an alarm and properties we don't know.
const QByteArray kForeignCalendar = "BEGIN:VCALENDAR\r\n"
                                    "VERSION:2.0\r\n"
                                    "PRODID:-//Other//App//EN\r\n"
                                    "X-WR-CALNAME:Family\r\n"
                                    "X-OTHER-APP-COLOR:#ff0000\r\n"
                                    "BEGIN:VTIMEZONE\r\n"
                                    "TZID:Europe/Berlin\r\n"
                                    "BEGIN:STANDARD\r\n"
                                    "DTSTART:19701025T030000\r\n"
                                    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                                    "TZOFFSETFROM:+0200\r\n"
                                    "TZOFFSETTO:+0100\r\n"
                                    "END:STANDARD\r\n"
                                    "BEGIN:DAYLIGHT\r\n"
                                    "DTSTART:19700329T020000\r\n"
                                    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                                    "TZOFFSETFROM:+0100\r\n"
                                    "TZOFFSETTO:+0200\r\n"
                                    "END:DAYLIGHT\r\n"
                                    "END:VTIMEZONE\r\n"
                                    "BEGIN:VEVENT\r\n"
                                    "UID:dinner-1\r\n"
                                    "DTSTAMP:20250101T000000Z\r\n"
                                    "DTSTART;TZID=Europe/Berlin:20250602T190000\r\n"
                                    "DURATION:PT2H\r\n"
                                    "SUMMARY;LANGUAGE=en:Dinner\r\n"
                                    "CATEGORIES:FAMILY\r\n"
                                    "X-OTHER-APP-FLAG:1\r\n"
                                    "BEGIN:VALARM\r\n"
                                    "ACTION:DISPLAY\r\n"
                                    "DESCRIPTION:Reminder\r\n"
                                    "TRIGGER:-PT15M\r\n"
                                    "END:VALARM\r\n"
                                    "END:VEVENT\r\n"
                                    "BEGIN:VEVENT\r\n"
                                    "UID:gym-1\r\n"
                                    "DTSTAMP:20250101T000000Z\r\n"
                                    "DTSTART:20250602T060000Z\r\n"
                                    "DTEND:20250602T070000Z\r\n"
                                    "RRULE:FREQ=WEEKLY\r\n"
                                    "SUMMARY:Gym\r\n"
                                    "END:VEVENT\r\n"
                                    "BEGIN:VTODO\r\n"
                                    "UID:todo-1\r\n"
                                    "DTSTAMP:20250101T000000Z\r\n"
                                    "SUMMARY:Buy milk\r\n"
                                    "END:VTODO\r\n"
                                    "END:VCALENDAR\r\n";

// Gives each test a folder of its own, so nothing one test writes can be seen by another.
class IcalCalendarStoreTest : public testing::Test
{
protected:
    // The zone handed to the store is fixed to Berlin because all-day dates have no zone of their
    // own: 2 June then starts at 22:00 UTC on 1 June, whatever the machine's zone is.
    IcalCalendarStoreTest()
        : folder(dir.path() + QStringLiteral("/calendars"))
        , store(folder, QTimeZone("Europe/Berlin"))
    {
    }

    // A calendar's identifier is its file name without ".ics", so "quenvara.ics" here is the
    // calendar "quenvara" in the store's calls.
    QString pathOf(const char *name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    // The order of these members matters. They are initialised from top to bottom, folder from dir
    // and store from folder, and destroyed in reverse, so the directory is deleted after the store
    // is gone.
    QTemporaryDir dir;
    QString folder;
    IcalCalendarStore store;
};

TEST_F(IcalCalendarStoreTest, FirstUseMakesAPrivateDefaultCalendar)
{
    // Asking for the list is enough to create the folder and the default file; nothing has been
    // saved yet.
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars.first(), (CalendarInfo { QStringLiteral("quenvara"), QStringLiteral("Quenvara"), true }));
    EXPECT_EQ(store.defaultCalendarForNewEvents(), calendars.first());
    EXPECT_TRUE(store.requestFullAccess());
    // Both modes shut out group and others: calendar entries are private, and so are the names of
    // the files in the folder.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(pathOf("quenvara.ics")), 0600);
    EXPECT_TRUE(readAll(pathOf("quenvara.ics")).contains("X-WR-CALNAME:Quenvara"));
}

TEST_F(IcalCalendarStoreTest, RoundTripOfCreateListEditAndRemove)
{
    auto event = newEvent(QStringLiteral("Team sync"), utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0));
    event.location = QStringLiteral("Room 4");
    // Holds the characters that iCalendar text must escape: line break, semicolon, comma and
    // backslash. The backslash comes last, where a careless unescape would read past the end or
    // drop it.
    event.notes = QStringLiteral("line one\nline two; with, punctuation\\");
    const CalendarStoreEvent saved = store.saveEvent(event);
    ASSERT_FALSE(saved.identifier.isEmpty());
    EXPECT_EQ(modeOf(pathOf("quenvara.ics")), 0600);

    // A second store object reads what the first wrote.
    IcalCalendarStore other(folder, QTimeZone("Europe/Berlin"));
    // This store has seen nothing but the file, so equality with the saved event means every
    // compared field survived writing and parsing.
    const auto read = other.event(saved.identifier);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, saved);

    // Overlap: an event touching the range's start or end only is outside.
    EXPECT_EQ(other.events(utc(2025, 6, 2, 12, 30), utc(2025, 6, 2, 12, 31)).size(), 1);
    EXPECT_TRUE(other.events(utc(2025, 6, 2, 13, 0), utc(2025, 6, 2, 14, 0)).isEmpty());
    EXPECT_TRUE(other.events(utc(2025, 6, 2, 11, 0), utc(2025, 6, 2, 12, 0)).isEmpty());

    // The copy keeps its identifier, so saving it changes the existing event instead of adding
    // another.
    CalendarStoreEvent changed = *read;
    changed.title = QStringLiteral("Team sync (moved)");
    changed.startDate = utc(2025, 6, 3, 12, 0);
    changed.endDate = utc(2025, 6, 3, 12, 45);
    // Clearing a field has to remove it from the file. If the old location stayed behind, the
    // comparison through the other store below would fail.
    changed.location.reset();
    EXPECT_EQ(other.saveEvent(changed), changed);
    // The first store last saw the event before this change, so it must read the file again rather
    // than answer from what it wrote earlier.
    EXPECT_EQ(store.event(saved.identifier), changed);

    store.removeEvent(saved.identifier);
    EXPECT_EQ(other.event(saved.identifier), std::nullopt);
    // Removing an event that is already gone is an error, not a silent success, even when another
    // store removed it.
    EXPECT_THROW(other.removeEvent(saved.identifier), CalendarStoreError);
}

TEST_F(IcalCalendarStoreTest, ModelTextCannotAddProperties)
{
    // Each kind of break tries to start a new line in the file: CRLF before ATTENDEE and a lone CR
    // before END:VEVENT. The control character and the tab check the cleaning of other characters.
    auto event = newEvent(QStringLiteral("Lunch\r\nATTENDEE:mailto:x@example.com\rEND:VEVENT\x01"
                                         "x\tend"),
        utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0));
    event.location = QStringLiteral("Cafe\nBEGIN:VALARM");
    const auto saved = store.saveEvent(event);
    const QByteArray file = readAll(pathOf("quenvara.ics"));
    // The search includes the line break because a property starts at the beginning of a line. The
    // same words inside an escaped value are harmless and are expected to stay.
    EXPECT_FALSE(file.contains("\r\nATTENDEE"));
    EXPECT_FALSE(file.contains("\r\nBEGIN:VALARM"));
    // The single match is the event's real end. A second would mean the title had closed the event
    // early.
    EXPECT_EQ(file.count("\r\nEND:VEVENT"), 1);
    const auto read = store.event(saved.identifier);
    ASSERT_TRUE(read);
    // Shows the normalising rule: CRLF and a lone CR both become one LF, while the control
    // character and the tab each become a space. The words themselves are kept.
    EXPECT_EQ(read->title.toStdString(), "Lunch\nATTENDEE:mailto:x@example.com\nEND:VEVENT x end");
    EXPECT_EQ(read->location, QStringLiteral("Cafe\nBEGIN:VALARM"));
}

TEST_F(IcalCalendarStoreTest, ForeignFilesKeepEverythingAnEditDoesNotTouch)
{
    store.calendars();
    writeAll(pathOf("family.ics"), kForeignCalendar);
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 2);
    // The title comes from X-WR-CALNAME, not from the file name. "Family" is listed ahead of the
    // default calendar, an order the read-only test relies on as well.
    EXPECT_EQ(calendars.first().title, QStringLiteral("Family"));

    auto dinner = store.event(QStringLiteral("dinner-1"));
    ASSERT_TRUE(dinner);
    // 19:00 in Berlin is 17:00 UTC in June, when the offset is two hours. The file has no DTEND,
    // so the end comes from the start plus PT2H: 19:00 UTC.
    EXPECT_EQ(dinner->startDate, utc(2025, 6, 2, 17, 0));
    EXPECT_EQ(dinner->endDate, utc(2025, 6, 2, 19, 0));
    // The flag belongs to the event, not to the file: the gym event beside it does repeat.
    EXPECT_FALSE(dinner->isRecurring);

    dinner->location = QStringLiteral("Home");
    // Moves the start one hour earlier and leaves the end alone, which an event stored with a
    // duration can't express by changing DTSTART by itself.
    dinner->startDate = utc(2025, 6, 2, 16, 0);
    store.saveEvent(*dinner);
    // The list below covers three levels: the edited event's own unknown lines and alarm, the
    // other entries, and the calendar's properties and zone. Even the LANGUAGE parameter of the
    // untouched title must survive.
    const QByteArray file = readAll(pathOf("family.ics"));
    for (const char *kept :
        { "X-OTHER-APP-COLOR:#ff0000", "TZID:Europe/Berlin", "BEGIN:VALARM", "TRIGGER:-PT15M", "CATEGORIES:FAMILY",
            "X-OTHER-APP-FLAG:1", "SUMMARY;LANGUAGE=en:Dinner", "BEGIN:VTODO", "UID:gym-1", "RRULE:FREQ=WEEKLY" })
        EXPECT_TRUE(file.contains(kept)) << kept;
    // With PT2H kept, a start of 16:00 would give an end of 18:00 instead of 19:00, so the
    // duration has to be replaced by an explicit end.
    EXPECT_FALSE(file.contains("DURATION")) << "the end would move with the start";
    // The end stays where it was even though the start moved.
    const auto read = store.event(QStringLiteral("dinner-1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->startDate, utc(2025, 6, 2, 16, 0));
    EXPECT_EQ(read->endDate, utc(2025, 6, 2, 19, 0));
    EXPECT_EQ(read->location, QStringLiteral("Home"));
}

// A calendar another app keeps: its mode and its link stay as they were, and
// each edit is a new revision.
TEST_F(IcalCalendarStoreTest, EditsKeepAForeignFilesModeAndLinkAndBumpItsRevision)
{
    store.calendars();
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + QStringLiteral("/family.ics");
    writeAll(target, kForeignCalendar);
    // Set outright, so the starting mode doesn't depend on the umask. It also differs from the
    // 0600 the store gives its own files, so falling back to that would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(target, pathOf("family.ics")));
    // This file already has a SEQUENCE, to check that counting goes on from 4 instead of starting
    // again.
    writeAll(pathOf("shared.ics"),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:s\r\n"
        "DTSTAMP:20250101T000000Z\r\nSEQUENCE:4\r\nDTSTART:20250602T090000Z\r\nDTEND:20250602T100000Z\r\n"
        "SUMMARY:S\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("shared.ics")).constData(), 0640), 0);

    // LAST-MODIFIED holds whole seconds, so a save at 12:00:00.9 is stamped 12:00:00, earlier than
    // the moment the test began. Going back one second absorbs that rounding.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Dinner starts without a SEQUENCE, which counts as 0, so the first edit must write 1 and the
    // second 2. The second round also shows that the lines added by the first are replaced, not
    // repeated.
    for (int edit = 1; edit <= 2; ++edit) {
        auto dinner = store.event(QStringLiteral("dinner-1"));
        ASSERT_TRUE(dinner);
        dinner->location = QStringLiteral("Home %1").arg(edit);
        store.saveEvent(*dinner);
        // Saving by renaming a new file over this path would turn the link into a plain file and
        // leave the target, which the other app reads, out of date.
        EXPECT_TRUE(QFileInfo(pathOf("family.ics")).isSymLink());
        EXPECT_EQ(modeOf(target), 0644);
        const QByteArray file = readAll(target);
        EXPECT_TRUE(file.contains(QStringLiteral("LOCATION:Home %1").arg(edit).toUtf8()));
        EXPECT_TRUE(file.contains(QStringLiteral("SEQUENCE:%1\r\n").arg(edit).toUtf8())) << edit;
        EXPECT_EQ(file.count("SEQUENCE:"), 1);
        // The name and its colon take 14 characters, and a UTC stamp such as 20250602T120000Z
        // takes 16; these are the numbers used to cut out the value.
        const qsizetype at = file.indexOf("LAST-MODIFIED:");
        ASSERT_GE(at, 0);
        const QDateTime modified
            = QDateTime::fromString(QString::fromLatin1(file.mid(at + 14, 16)), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // The quoted Z in the format is matched as a plain letter, so the parsed value counts as
        // local time. Its date and time are put together again as UTC before comparing.
        EXPECT_GE(QDateTime(modified.date(), modified.time(), QTimeZone::utc()), before);
    }
    // The other events of the file are not revised.
    EXPECT_EQ(readAll(target).count("LAST-MODIFIED:"), 1);

    auto shared = store.event(QStringLiteral("s"));
    ASSERT_TRUE(shared);
    shared->title = QStringLiteral("S2");
    store.saveEvent(*shared);
    EXPECT_EQ(modeOf(pathOf("shared.ics")), 0640);
    EXPECT_TRUE(readAll(pathOf("shared.ics")).contains("SEQUENCE:5\r\n"));
}

// A moved start or end of an event with a TZID is written in that zone, not turned into UTC.
TEST_F(IcalCalendarStoreTest, MovedTimesStayInTheEventsOwnZone)
{
    // One edit of a file built from zoneBlock and times, which are raw iCalendar lines. The start
    // and end to save are in UTC, and written lists the local-time lines expected in the file
    // afterwards.
    struct Case
    {
        const char *name;
        const char *zoneBlock;
        const char *times;
        QDateTime start;
        QDateTime end;
        QList<const char *> written;
    };
    // Kept apart from the cases because several share it. The two rules switch the offset between
    // +0100 in winter and +0200 in summer, so both seasons can be checked with one block.
    const char *berlinZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
                             "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                             "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                             "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                             "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    // Each expected line is the UTC time moved into the event's zone. For the first case, 16:00
    // and 17:30 UTC become 18:00 and 19:30 at +0200. In the New York case 14:00 UTC becomes 10:00,
    // four hours behind, and in the last but one 07:00 UTC becomes 10:00 at +0300.
    const Case cases[] = {
        { "both moved, zone from the file", berlinZone,
            "DTSTART;TZID=Europe/Berlin:20250602T190000\r\nDTEND;TZID=Europe/Berlin:20250602T200000\r\n",
            utc(2025, 6, 2, 16, 0), utc(2025, 6, 2, 17, 30),
            { "DTSTART;TZID=Europe/Berlin:20250602T180000", "DTEND;TZID=Europe/Berlin:20250602T193000" } },
        // Winter time: one hour ahead of UTC.
        { "start moved, duration becomes an end in the start's zone", berlinZone,
            "DTSTART;TZID=Europe/Berlin:20251202T190000\r\nDURATION:PT1H\r\n", utc(2025, 12, 2, 17, 0),
            utc(2025, 12, 2, 19, 0),
            { "DTSTART;TZID=Europe/Berlin:20251202T180000", "DTEND;TZID=Europe/Berlin:20251202T200000" } },
        { "zone without a VTIMEZONE", "",
            "DTSTART;TZID=America/New_York:20250602T090000\r\nDTEND;TZID=America/New_York:20250602T100000\r\n",
            utc(2025, 6, 2, 14, 0), utc(2025, 6, 2, 15, 0),
            { "DTSTART;TZID=America/New_York:20250602T100000", "DTEND;TZID=America/New_York:20250602T110000" } },
        // A name only the file defines, three hours ahead of UTC all year.
        { "zone only the file defines",
            "BEGIN:VTIMEZONE\r\nTZID:Office Time\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
            "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
            "DTSTART;TZID=Office Time:20250602T090000\r\nDTEND;TZID=Office Time:20250602T100000\r\n",
            utc(2025, 6, 2, 7, 0), utc(2025, 6, 2, 8, 0),
            { "DTSTART;TZID=Office Time:20250602T100000", "DTEND;TZID=Office Time:20250602T110000" } },
        { "only the end moved, start left alone", berlinZone,
            "DTSTART;TZID=Europe/Berlin:20250602T190000\r\nDTEND;TZID=Europe/Berlin:20250602T200000\r\n",
            utc(2025, 6, 2, 17, 0), utc(2025, 6, 2, 19, 0),
            { "DTSTART;TZID=Europe/Berlin:20250602T190000", "DTEND;TZID=Europe/Berlin:20250602T210000" } },
    };
    store.calendars();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so there is one event with the UID "z" at a time and
        // the lookup can't find that of an earlier case.
        writeAll(pathOf("other.ics"),
            QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n") + c.zoneBlock
                + "BEGIN:VEVENT\r\nUID:z\r\nDTSTAMP:20250101T000000Z\r\n" + c.times
                + "SUMMARY:Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        auto event = store.event(QStringLiteral("z"));
        ASSERT_TRUE(event);
        event->startDate = c.start;
        event->endDate = c.end;
        const auto saved = store.saveEvent(*event);
        const QByteArray file = readAll(pathOf("other.ics"));
        // The line break is part of the match, so a value with anything after it, such as a Z for
        // UTC, doesn't count.
        for (const char *line : c.written)
            EXPECT_TRUE(file.contains(QByteArray(line) + "\r\n")) << line << "\n" << file.constData();
        EXPECT_FALSE(file.contains("DURATION"));
        // A new store has to work out the instants from the file, which proves that the written
        // local time and its zone lead back to the UTC times that were set.
        const auto read = IcalCalendarStore(folder, QTimeZone("Europe/Berlin")).event(QStringLiteral("z"));
        EXPECT_EQ(read, saved);
        EXPECT_EQ(saved.startDate, c.start);
        EXPECT_EQ(saved.endDate, c.end);
    }
}

// Another app's events without a DTEND, or all-day ones: an edit keeps exactly the times it
// gives, and start and end stay the same value type.
TEST_F(IcalCalendarStoreTest, EditsOfEventsWithoutAnEndOrAllDayKeepTheTimesGiven)
{
    // The original time lines of an event and the times an edit gives it. In the first case the
    // new end, 09:00, is also where the event without an end used to start and finish, so an end
    // that looks unchanged must still be written once the start moves to 08:00.
    struct Case
    {
        const char *name;
        const char *times;
        QDateTime start;
        QDateTime end;
    };
    // Berlin: the day of 2 June starts at 22:00 UTC on 1 June.
    const Case cases[] = {
        { "start only, moved earlier", "DTSTART:20250602T090000Z\r\n", utc(2025, 6, 2, 8, 0), utc(2025, 6, 2, 9, 0) },
        { "all-day without an end, given a time", "DTSTART;VALUE=DATE:20250602\r\n", utc(2025, 6, 2, 7, 0),
            utc(2025, 6, 2, 22, 0) },
        { "all-day, start moved", "DTSTART;VALUE=DATE:20250602\r\nDTEND;VALUE=DATE:20250603\r\n", utc(2025, 6, 2, 7, 0),
            utc(2025, 6, 2, 22, 0) },
        { "all-day, end moved", "DTSTART;VALUE=DATE:20250602\r\nDTEND;VALUE=DATE:20250603\r\n", utc(2025, 6, 1, 22, 0),
            utc(2025, 6, 2, 12, 0) },
    };
    store.calendars();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(pathOf("other.ics"),
            QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:e\r\n"
                       "DTSTAMP:20250101T000000Z\r\n")
                + c.times + "SUMMARY:E\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        auto event = store.event(QStringLiteral("e"));
        ASSERT_TRUE(event);
        // Both times are set in each case, though in the all-day cases with an end one of them
        // equals the old value: 22:00 UTC on 1 June or on 2 June is midnight in Berlin.
        event->startDate = c.start;
        event->endDate = c.end;
        const auto saved = store.saveEvent(*event);
        EXPECT_EQ(IcalCalendarStore(folder, QTimeZone("Europe/Berlin")).event(QStringLiteral("e")), saved);
        EXPECT_EQ(saved.startDate, c.start);
        EXPECT_EQ(saved.endDate, c.end);
        // A plain date can't hold 09:00, and DTSTART and DTEND must be of the same type. Moving
        // one side of an all-day event therefore turns the other into a date with a time as well.
        EXPECT_FALSE(readAll(pathOf("other.ics")).contains("VALUE=DATE"));
    }
}

TEST_F(IcalCalendarStoreTest, RepeatingEventsAreListedAtTheirFirstStartAndRefused)
{
    store.calendars();
    writeAll(pathOf("family.ics"), kForeignCalendar);
    // Weekly from 2 June, the gym would fall in this range four times, on 2, 9, 16 and 23 June.
    // The store doesn't expand repetitions, so it appears once.
    const auto listed = store.events(utc(2025, 6, 1, 0, 0), utc(2025, 6, 30, 0, 0));
    const auto gym = std::find_if(
        listed.begin(), listed.end(), [](const auto &event) { return event.identifier == QStringLiteral("gym-1"); });
    // Has to be fatal, since the iterator is dereferenced right below.
    ASSERT_NE(gym, listed.end());
    EXPECT_TRUE(gym->isRecurring);
    EXPECT_EQ(gym->startDate, utc(2025, 6, 2, 6, 0));
    EXPECT_EQ(listed.size(), 2) << "the to-do is not an event";

    // The whole file is compared afterwards, so a refused change may not even reformat it or bump
    // a revision.
    const QByteArray before = readAll(pathOf("family.ics"));
    CalendarStoreEvent changed = *gym;
    changed.title = QStringLiteral("Gym!");
    EXPECT_THROW(store.saveEvent(changed), CalendarStoreError);
    EXPECT_THROW(store.removeEvent(QStringLiteral("gym-1")), CalendarStoreError);
    EXPECT_EQ(readAll(pathOf("family.ics")), before);
}

TEST_F(IcalCalendarStoreTest, EveryFormOfRepetitionIsRefused)
{
    // The entries of one calendar that share the UID "r", as raw iCalendar text.
    struct Case
    {
        const char *name;
        const char *events;
    };
    // Three ways to repeat besides a lone RRULE: extra dates, a changed occurrence whose series
    // isn't in the file, and a series together with a changed occurrence. The second has no rule
    // at all, so RECURRENCE-ID by itself must mark it.
    const Case cases[] = {
        { "rdate",
            "BEGIN:VEVENT\r\nUID:r\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:20250602T060000Z\r\n"
            "DTEND:20250602T070000Z\r\nRDATE:20250609T060000Z\r\nSUMMARY:R\r\nEND:VEVENT\r\n" },
        { "override",
            "BEGIN:VEVENT\r\nUID:r\r\nDTSTAMP:20250101T000000Z\r\nRECURRENCE-ID:20250609T060000Z\r\n"
            "DTSTART:20250609T080000Z\r\nDTEND:20250609T090000Z\r\nSUMMARY:R\r\nEND:VEVENT\r\n" },
        { "series with override",
            "BEGIN:VEVENT\r\nUID:r\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:20250602T060000Z\r\n"
            "DTEND:20250602T070000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:R\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:r\r\nDTSTAMP:20250101T000000Z\r\nRECURRENCE-ID:20250603T060000Z\r\n"
            "DTSTART:20250603T080000Z\r\nDTEND:20250603T090000Z\r\nSUMMARY:R moved\r\nEND:VEVENT\r\n" },
    };
    store.calendars();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file
            = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n") + c.events + "END:VCALENDAR\r\n";
        writeAll(pathOf("repeat.ics"), file);
        const auto event = store.event(QStringLiteral("r"));
        ASSERT_TRUE(event);
        EXPECT_TRUE(event->isRecurring);
        // In the last case two entries share the UID, and the series must stand for both. "R
        // moved" here would mean the changed occurrence was picked instead.
        EXPECT_EQ(event->title, QStringLiteral("R"));
        // The series and its changed occurrence count as one event, not two.
        EXPECT_EQ(store.events(utc(2025, 6, 1, 0, 0), utc(2025, 7, 1, 0, 0)).size(), 1);
        // The event is passed back unchanged: the refusal depends on what the event is, not on
        // what was edited.
        EXPECT_THROW(store.saveEvent(*event), CalendarStoreError);
        EXPECT_THROW(store.removeEvent(QStringLiteral("r")), CalendarStoreError);
        EXPECT_EQ(readAll(pathOf("repeat.ics")), file);
    }
}

TEST_F(IcalCalendarStoreTest, AFileThatDoesNotParseIsNeverRewritten)
{
    store.calendars();
    // The structure is sound and one value is bad, unlike the default calendar below, which isn't
    // iCalendar at all. Both must count as unreadable.
    const QByteArray broken = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:garbage\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR\r\n";
    writeAll(pathOf("broken.ics"), broken);
    writeAll(pathOf("quenvara.ics"), "not a calendar at all\n");

    // Unreadable files stay in the list, marked as not writable, so the user can see that the
    // calendar exists.
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 2);
    for (const auto &calendar : calendars)
        EXPECT_FALSE(calendar.allowsContentModifications) << calendar.identifier.toStdString();
    // Written as try and catch instead of EXPECT_THROW because the message matters: it must name
    // the file, so the user knows which one to repair.
    try {
        store.saveEvent(newEvent(QStringLiteral("x"), utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0)));
        ADD_FAILURE() << "saved into an unreadable file";
    } catch (const CalendarStoreError &error) {
        EXPECT_TRUE(error.errorDescription().contains(QStringLiteral("\"quenvara.ics\""))) << error.what();
    }
    // Names the broken calendar directly, as the save above went to the default one.
    EXPECT_THROW(store.saveEvent(newEvent(
                     QStringLiteral("x"), utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0), QStringLiteral("broken"))),
        CalendarStoreError);
    // Listing fails as a whole. A partial answer would look like free time where the unreadable
    // calendar may have events.
    EXPECT_THROW(store.events(utc(2025, 6, 1, 0, 0), utc(2025, 6, 30, 0, 0)), CalendarStoreError);
    EXPECT_EQ(readAll(pathOf("broken.ics")), broken);
    EXPECT_EQ(readAll(pathOf("quenvara.ics")), QByteArray("not a calendar at all\n"));
}

TEST_F(IcalCalendarStoreTest, AReadOnlyCalendarIsOfferedAsSuchAndRefusesWrites)
{
    store.calendars();
    writeAll(pathOf("family.ics"), kForeignCalendar);
    // Leaves the owner read access and nothing else, so the calendar can still be listed and read
    // while a save has to fail.
    ASSERT_TRUE(QFile::setPermissions(pathOf("family.ics"), QFile::ReadOwner));
    const auto calendars = store.calendars();
    // The first entry is "Family", by the same order as in the test of foreign files.
    EXPECT_FALSE(calendars.first().allowsContentModifications);
    auto dinner = store.event(QStringLiteral("dinner-1"));
    ASSERT_TRUE(dinner);
    dinner->title = QStringLiteral("Changed");
    EXPECT_THROW(store.saveEvent(*dinner), CalendarStoreError);
    EXPECT_EQ(readAll(pathOf("family.ics")), kForeignCalendar);
}

TEST_F(IcalCalendarStoreTest, TwoStoresWritingTheSameFileKeepBothEvents)
{
    IcalCalendarStore other(folder, QTimeZone("Europe/Berlin"));
    // Both have read the calendar before either writes.
    store.calendars();
    other.calendars();
    // The other store's view of the file predates this save. Unless it reads the file again before
    // writing, its own save would drop "one".
    const auto first = store.saveEvent(newEvent(QStringLiteral("one"), utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0)));
    const auto second
        = other.saveEvent(newEvent(QStringLiteral("two"), utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 13, 0)));
    EXPECT_TRUE(store.event(first.identifier));
    EXPECT_TRUE(store.event(second.identifier));
}

TEST_F(IcalCalendarStoreTest, TwoProcessesWritingTheSameFileKeepEveryEvent)
{
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else. It holds
    // the path of a small program that saves events through the same store class.
    const QString helper = QStringLiteral(QUENVARA_CALENDAR_WRITER);
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    store.calendars();
    constexpr int kEach = 15;
    QProcess a;
    QProcess b;
    // Both are started before either is waited for, so that their saves overlap. The arguments are
    // the folder, a prefix for the titles and the number of events.
    a.start(helper, { folder, QStringLiteral("a"), QString::number(kEach) });
    b.start(helper, { folder, QStringLiteral("b"), QString::number(kEach) });
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    // The helper exits with 1 when a save throws and with 2 on a wrong number of arguments; its
    // error output explains the former.
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    // The helper's events start at 12:00 UTC on 2 June 2025, one minute apart, so this range takes
    // in all of them.
    const auto all = store.events(utc(2025, 1, 1, 0, 0), utc(2026, 1, 1, 0, 0));
    QSet<QString> titles;
    for (const auto &event : all)
        titles.insert(event.title);
    // Titles run from a-0 to a-14 and from b-0 to b-14, so the set must hold 30. A save that
    // overwrote the other process's work would leave fewer.
    EXPECT_EQ(titles.size(), 2 * kEach);
    EXPECT_TRUE(titles.contains(QStringLiteral("a-0")));
    EXPECT_TRUE(titles.contains(QStringLiteral("b-%1").arg(kEach - 1)));
}

} // namespace
} // namespace qv
