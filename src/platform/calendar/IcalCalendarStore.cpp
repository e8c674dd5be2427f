/*
 * Keeps calendars as .ics files in one folder, with a file's base name as the calendar's
 * identifier. Queries go from calendarFiles through readCalendar to eventsOf, which turns libical
 * components into store events; nothing is cached, so the files are parsed again for each query.
 * Changes go through changeFile, which takes a lock file, reads the calendar again, lets a
 * callback edit the component tree and renames a new file over the old one. A callback that throws
 * leaves the file as it was. Repeating events can be read but are refused for change and removal.
 */
#include "platform/calendar/IcalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <libical/ical.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kSuffix = QStringLiteral(".ics");

// Freeing a root also frees the components and properties attached to it, so raw pointers taken
// from the tree are valid only while its Component lives.
struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

QString quotedName(const QString &path)
{
    return QStringLiteral("\"") + QFileInfo(path).fileName() + QStringLiteral("\"");
}

CalendarStoreError unreadable(const QString &path)
{
    return CalendarStoreError(
        QStringLiteral("The calendar file %1 could not be read as iCalendar data; it was left unchanged.")
            .arg(quotedName(path)));
}

// A file is only used for writing when it parses to one calendar without a single error.
Component parseCalendar(const QByteArray &bytes)
{
    Component root(icalparser_parse_string(bytes.constData()));
    // Text with several top-level calendars comes back wrapped in another component kind, so the
    // kind check refuses it too. Properties libical can't parse are kept as error properties,
    // which the count finds.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT
        || icalcomponent_count_errors(root.get()) != 0)
        return nullptr;
    return root;
}

Component readCalendar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CalendarStoreError(QStringLiteral("The calendar file %1 could not be opened.").arg(quotedName(path)));
    const QByteArray bytes = file.readAll();
    // An embedded NUL would hide the rest of the file from the parser.
    Component root = bytes.contains('\0') ? nullptr : parseCalendar(bytes);
    if (!root)
        throw unreadable(path);
    return root;
}

QByteArray serialize(icalcomponent *root)
{
    // The _r form hands over a buffer the caller owns. It is copied and then released with
    // libical's own function.
    char *text = icalcomponent_as_ical_string_r(root);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

// Writes next to the target and renames over it, so readers see the old or the new file.
// The new file gets `mode` (a file of another app keeps its permissions).
void replaceFile(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
{
    // The temporary file is in the target's folder because rename works only within one file
    // system. For work.ics it is named .work.ics. plus six random characters, which the *.ics
    // filter in calendarFiles doesn't match.
    const QFileInfo info(path);
    QByteArray pattern
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(pattern.data()); // created 0600
    if (fd < 0)
        throw CalendarStoreError(QStringLiteral("The calendar file %1 could not be written.").arg(quotedName(path)));
    bool ok = true;
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count so far. EINTR
    // repeats the call at the same offset; a return of zero or another error ends the loop as a
    // failure.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // Each step runs only if the earlier ones succeeded, except close, which must release the
    // descriptor in any case. fsync comes before the rename so that the target's name doesn't lead
    // to data that never reached the disk after a crash.
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(pattern.constData(), QFile::encodeName(path).constData()) == 0;
    // A failure here means the rename didn't happen, so the target still has its old content and
    // only the temporary file has to go.
    if (!ok) {
        ::unlink(pattern.constData());
        throw CalendarStoreError(QStringLiteral("The calendar file %1 could not be written.").arg(quotedName(path)));
    }
}

// Model text goes into property values only; line breaks stay, other controls become spaces.
QByteArray cleanText(QString text)
{
    // The pair is replaced first; otherwise the next line would turn the CR of a CRLF into a
    // second line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        // Besides the ASCII controls this covers DEL and the range 0x80 to 0x9F. A tab (0x09)
        // becomes a space as well.
        if ((u < 0x20 && u != '\n') || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char(' ');
    }
    return text.toUtf8();
}

QString textOf(const char *value) { return value ? QString::fromUtf8(value) : QString(); }

std::optional<QString> optionalText(icalcomponent *event, icalproperty_kind kind)
{
    // An absent property gives nullopt, not empty text. applyEvent compares these optionals, so
    // the two count as different.
    icalproperty *property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    const char *value = icalproperty_get_value_as_string(property);
    if (!value)
        return std::nullopt;
    // The value form is escaped; the typed getters give the text itself.
    switch (kind) {
    // A location written as "Hall 2\, north" is returned as "Hall 2, north".
    case ICAL_LOCATION_PROPERTY:
        return textOf(icalproperty_get_location(property));
    case ICAL_DESCRIPTION_PROPERTY:
        return textOf(icalproperty_get_description(property));
    default:
        return textOf(value);
    }
}

void removeAll(icalcomponent *event, icalproperty_kind kind)
{
    // Asks for the first property again on each pass, because removal changes the list being
    // walked. Removing only detaches the property, so it is freed here.
    while (icalproperty *property = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, property);
        icalproperty_free(property);
    }
}

icaltimetype utcTime(const QDateTime &date)
{
    // The time type holds whole seconds, so milliseconds in the date are dropped.
    return icaltime_from_timet_with_zone(time_t(date.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// Tries the meanings of a time in order: date only, UTC, a zone libical resolved, a TZID that Qt
// knows, and last the floating zone. A null or invalid time gives an invalid QDateTime, which
// callers must test for; other results are converted to UTC.
QDateTime toDateTime(icaltimetype time, icalproperty *property, const QTimeZone &floatingZone)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return {};
    const QDate date(time.year, time.month, time.day);
    // A day starts at midnight in the floating zone: two hours ahead of UTC, the 10th starts at
    // 22:00 UTC on the 9th. startOfDay also handles days whose midnight is skipped by a clock
    // change.
    if (time.is_date)
        return date.startOfDay(floatingZone).toUTC();
    const QTime clock(time.hour, time.minute, time.second);
    if (icaltime_is_utc(time))
        return QDateTime(date, clock, QTimeZone::utc());
    if (time.zone)
        return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(time, time.zone)), QTimeZone::utc());
    // libical may leave the zone unset although the property names one. If Qt doesn't know the
    // name either, the time is read as floating.
    if (property) {
        if (icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
            const QTimeZone named(QByteArray(icalparameter_get_tzid(tzid)));
            if (named.isValid())
                return QDateTime(date, clock, named).toUTC();
        }
    }
    return QDateTime(date, clock, floatingZone).toUTC();
}

bool hasRecurrence(icalcomponent *event)
{
    // RECURRENCE-ID marks a component that replaces one occurrence, so it counts as repeating even
    // if the series itself isn't in the file.
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY)
        || icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
}

// Collected up front: libical's component iterator is shared, so nested walks would break.
QList<icalcomponent *> allEvents(icalcomponent *root)
{
    QList<icalcomponent *> found;
    for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        found.append(event);
    return found;
}

QList<icalcomponent *> eventsWithUid(icalcomponent *root, const QByteArray &uid)
{
    // One UID can belong to several components: a series and its changed occurrences. The pointers
    // stay owned by the root.
    QList<icalcomponent *> found;
    for (icalcomponent *event : allEvents(root)) {
        const char *eventUid = icalcomponent_get_uid(event);
        if (eventUid && uid == eventUid)
            found.append(event);
    }
    return found;
}

QString calendarTitle(icalcomponent *root, const QString &path)
{
    // X-WR-CALNAME is a widespread extension, not a property kind of its own, so it is looked up
    // by name among the X- properties. A blank name is passed over; without a usable one, work.ics
    // is titled "work".
    for (icalproperty *property = icalcomponent_get_first_property(root, ICAL_X_PROPERTY); property;
         property = icalcomponent_get_next_property(root, ICAL_X_PROPERTY)) {
        const char *name = icalproperty_get_x_name(property);
        if (name && qstricmp(name, "X-WR-CALNAME") == 0) {
            const QString title = textOf(icalproperty_get_x(property)).trimmed();
            if (!title.isEmpty())
                return title;
        }
    }
    return QFileInfo(path).completeBaseName();
}

// The events of one file, a series once (at its first start).
QList<CalendarStoreEvent> eventsOf(
    icalcomponent *root, const QString &calendarIdentifier, const QTimeZone &floatingZone)
{
    QList<CalendarStoreEvent> result;
    QList<QByteArray> seen;
    for (icalcomponent *event : allEvents(root)) {
        const QByteArray uid(icalcomponent_get_uid(event) ? icalcomponent_get_uid(event) : "");
        // An event without a UID couldn't be addressed later, so it is left out. A UID seen before
        // belongs to a series already handled as a whole.
        if (uid.isEmpty() || seen.contains(uid))
            continue;
        seen.append(uid);
        QList<icalcomponent *> parts = eventsWithUid(root, uid);
        // The master is the part without a RECURRENCE-ID. If the file has only changed
        // occurrences, the first of them is used.
        icalcomponent *master = parts.first();
        for (icalcomponent *part : parts) {
            if (!icalcomponent_get_first_property(part, ICAL_RECURRENCEID_PROPERTY)) {
                master = part;
                break;
            }
        }
        CalendarStoreEvent item;
        item.identifier = QString::fromUtf8(uid);
        item.calendarIdentifier = calendarIdentifier;
        item.title = textOf(icalcomponent_get_summary(master));
        item.startDate = toDateTime(icalcomponent_get_dtstart(master),
            icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY), floatingZone);
        // Without a usable start the event is left out, so a lookup by its identifier finds
        // nothing.
        if (!item.startDate.isValid())
            continue;
        icalproperty *endProperty = icalcomponent_get_first_property(master, ICAL_DTEND_PROPERTY);
        // libical also works out an end from a DURATION. There is no DTEND to take a TZID from
        // then, so the start's property supplies it.
        item.endDate = toDateTime(icalcomponent_get_dtend(master),
            endProperty ? endProperty : icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY), floatingZone);
        // A missing or earlier end becomes the start: 10:00 to 09:00 is read as a zero-length
        // event at 10:00.
        if (!item.endDate.isValid() || item.endDate < item.startDate)
            item.endDate = item.startDate;
        item.location = optionalText(master, ICAL_LOCATION_PROPERTY);
        item.notes = optionalText(master, ICAL_DESCRIPTION_PROPERTY);
        item.isRecurring = parts.size() > 1 || hasRecurrence(master);
        result.append(item);
    }
    return result;
}

// The zone a date-time property is written in: its TZID with the zone libical
// resolved for it (the file's VTIMEZONE or a built-in one), else one Qt knows by that name.
struct WrittenZone
{
    QByteArray tzid;
    icaltimezone *icalZone = nullptr;
    QTimeZone qtZone;

    // A TZID that neither libical nor Qt can resolve counts as not set, so a new time is written
    // in UTC and not under a name without a known offset.
    bool isSet() const { return !tzid.isEmpty() && (icalZone || qtZone.isValid()); }
};

WrittenZone zoneOf(icalcomponent *event, icalproperty *property)
{
    WrittenZone zone;
    if (!property)
        return zone;
    icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzid || !icalparameter_get_tzid(tzid))
        return zone;
    // Copied because applyEvent frees the property that owns this string before it writes the new
    // one.
    zone.tzid = icalparameter_get_tzid(tzid);
    // The file's own VTIMEZONE says what the name means there.
    if (icalcomponent *root = icalcomponent_get_parent(event))
        zone.icalZone = icalcomponent_get_timezone(root, zone.tzid.constData());
    if (!zone.icalZone)
        zone.qtZone = QTimeZone(zone.tzid);
    return zone;
}

// A DTSTART or DTEND for `date`: in `zone` with its TZID when there is one, else in UTC.
icalproperty *dateTimeProperty(icalproperty_kind kind, const QDateTime &date, const WrittenZone &zone)
{
    icaltimetype time = utcTime(date);
    if (zone.isSet()) {
        if (zone.icalZone) {
            // For 14:00 UTC and a zone two hours ahead, the fields become 16:00.
            time = icaltime_from_timet_with_zone(time_t(date.toSecsSinceEpoch()), 0, zone.icalZone);
        } else {
            const QDateTime local = date.toTimeZone(zone.qtZone);
            time = icaltime_null_time();
            time.year = local.date().year();
            time.month = local.date().month();
            time.day = local.date().day();
            time.hour = local.time().hour();
            time.minute = local.time().minute();
            time.second = local.time().second();
        }
        // Written as the zone's wall clock; the TZID parameter names the zone.
        time.zone = nullptr;
    }
    icalproperty *property
        = kind == ICAL_DTSTART_PROPERTY ? icalproperty_new_dtstart(time) : icalproperty_new_dtend(time);
    // A UTC time carries no TZID; its trailing Z marks it instead.
    if (zone.isSet())
        icalproperty_add_parameter(property, icalparameter_new_tzid(zone.tzid.constData()));
    return property;
}

// Sets only what differs, so untouched properties keep their parameters.
void applyEvent(icalcomponent *component, const CalendarStoreEvent &wanted, const CalendarStoreEvent *current)
{
    // A null `current` means there is nothing to compare with, as for a new event, so each field
    // is written.
    if (!current || current->title != wanted.title) {
        if (wanted.title.isEmpty())
            removeAll(component, ICAL_SUMMARY_PROPERTY);
        else
            icalcomponent_set_summary(component, cleanText(wanted.title).constData());
    }
    // Value types and zones are taken from the old properties here, before removeAll frees them
    // below.
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY);
    const bool startIsDate = startProperty && icalproperty_get_dtstart(startProperty).is_date;
    const bool endIsDate = endProperty && icalproperty_get_dtend(endProperty).is_date;
    bool writeStart = !current || current->startDate != wanted.startDate;
    bool writeEnd = !current || current->endDate != wanted.endDate;
    // Without a DTEND (a DURATION, or nothing) the end follows the start, and start and
    // end must stay the same value type, so moving one can mean writing both.
    if (writeStart && (!endProperty || endIsDate))
        writeEnd = true;
    // dateTimeProperty makes no date-only values. Changing either end of an all-day event
    // therefore rewrites both as date-times.
    if (writeEnd && startIsDate)
        writeStart = true;
    // A moved time stays in the event's own zone; a new end takes the start's.
    const WrittenZone startZone = startIsDate ? WrittenZone {} : zoneOf(component, startProperty);
    WrittenZone endZone = endIsDate ? WrittenZone {} : zoneOf(component, endProperty);
    // An existing timed DTEND without a usable TZID doesn't take the start's zone; if it has to
    // change, it is written in UTC.
    if (!endZone.isSet() && (!endProperty || endIsDate))
        endZone = startZone;
    if (writeStart) {
        removeAll(component, ICAL_DTSTART_PROPERTY);
        icalcomponent_add_property(component, dateTimeProperty(ICAL_DTSTART_PROPERTY, wanted.startDate, startZone));
    }
    if (writeEnd) {
        removeAll(component, ICAL_DTEND_PROPERTY);
        // iCalendar allows either DTEND or DURATION in an event, not both, so writing an end drops
        // the duration.
        removeAll(component, ICAL_DURATION_PROPERTY);
        icalcomponent_add_property(component, dateTimeProperty(ICAL_DTEND_PROPERTY, wanted.endDate, endZone));
    }
    if (!current || current->location != wanted.location) {
        // Removal comes first in both cases: nullopt leaves the property out, and a new value
        // replaces the old one together with its parameters.
        removeAll(component, ICAL_LOCATION_PROPERTY);
        if (wanted.location)
            icalcomponent_add_property(component, icalproperty_new_location(cleanText(*wanted.location).constData()));
    }
    if (!current || current->notes != wanted.notes) {
        removeAll(component, ICAL_DESCRIPTION_PROPERTY);
        if (wanted.notes)
            icalcomponent_add_property(component, icalproperty_new_description(cleanText(*wanted.notes).constData()));
    }
    // One timestamp serves DTSTAMP and LAST-MODIFIED, and both are renewed even if no other field
    // differs.
    const icaltimetype now = utcTime(QDateTime::currentDateTimeUtc());
    removeAll(component, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(now));
    removeAll(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_lastmodified(now));
    // A changed event is a new revision for the apps that already have it.
    if (current) {
        icalproperty *sequence = icalcomponent_get_first_property(component, ICAL_SEQUENCE_PROPERTY);
        const int revision = sequence ? icalproperty_get_sequence(sequence) : 0;
        removeAll(component, ICAL_SEQUENCE_PROPERTY);
        // A missing SEQUENCE counts as 0 and a negative one is raised to 0, so a first change
        // writes 1 and a stored 4 becomes 5.
        icalcomponent_add_property(component, icalproperty_new_sequence(std::max(revision, 0) + 1));
    }
}

QByteArray newCalendarText(const QString &title)
{
    // Builds a calendar without events. VERSION and PRODID are the properties iCalendar requires
    // of it.
    Component root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//Quenvara//Quenvara//EN"));
    icalproperty *name = icalproperty_new_x(cleanText(title).constData());
    // An X- property is created from its value alone; calendarTitle can only find it again by the
    // name set here.
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(root.get(), name);
    return serialize(root.get());
}

// A file without its owner's write bit is read-only even for a user the mode doesn't bind.
bool isWritableFile(const QFileInfo &info) { return info.isWritable() && info.permission(QFileDevice::WriteOwner); }

// Runs `change` on the freshly read file under its lock file and writes the result back.
template <typename Change> auto changeFile(const QString &path, Change &&change)
{
    // Refused before the lock is taken, so no lock file is created next to a read-only calendar.
    if (!isWritableFile(QFileInfo(path)))
        throw CalendarStoreError(QStringLiteral("The calendar %1 is read-only.").arg(quotedName(path)));
    // A linked calendar is written where the link points, so the link stays one.
    const QString target = QFileInfo(path).canonicalFilePath();
    struct stat status
    {
    };
    // The canonical path is empty when the path doesn't resolve, as with a link whose target is
    // gone.
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &status) != 0)
        throw CalendarStoreError(QStringLiteral("The calendar file %1 could not be opened.").arg(quotedName(path)));
    // The lock is named after the resolved target, so a link and its target share one lock.
    // tryLock waits up to 10 seconds, and a lock older than 30 seconds may be taken as left
    // behind.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        throw CalendarStoreError(QStringLiteral("The calendar %1 is busy; try again.").arg(quotedName(path)));
    // Reading has to happen under the lock; a tree read earlier could overwrite what another
    // process has just saved.
    Component root = readCalendar(target);
    // If the callback throws, the write below is skipped, and unwinding frees the tree and
    // releases the lock.
    auto result = change(root.get());
    // Only the permission bits are passed on: a mode of 0100644 becomes 0644.
    replaceFile(target, serialize(root.get()), status.st_mode & 0777);
    return result;
}

} // namespace

// m_floatingZone is the zone in which all-day dates, and times without a usable zone of their own,
// are read.
IcalCalendarStore::IcalCalendarStore(QString folder, QTimeZone floatingZone)
    : m_folder(std::move(folder))
    , m_floatingZone(std::move(floatingZone))
{
    // Malformed data must come back as an error code, never abort the process.
    icalerror_set_errors_are_fatal(0);
}

QString IcalCalendarStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/calendars");
}

QString IcalCalendarStore::defaultCalendarFileName() { return QStringLiteral("quenvara.ics"); }

bool IcalCalendarStore::requestFullAccess()
{
    // These are the app's own files.
    return true;
}

QString IcalCalendarStore::pathOf(const QString &calendarIdentifier) const
{
    // Undoes completeBaseName, which cuts only the last suffix: team.a.ics has the identifier
    // "team.a" and leads back to the same file.
    return m_folder + QLatin1Char('/') + calendarIdentifier + kSuffix;
}

void IcalCalendarStore::ensureFolder()
{
    // The mode is set on each call, so a folder that already existed is limited to its owner as
    // well.
    QDir dir(m_folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(m_folder))
            throw CalendarStoreError(QStringLiteral("The calendar folder could not be created."));
    }
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    const QString path = m_folder + QLatin1Char('/') + defaultCalendarFileName();
    if (QFileInfo::exists(path))
        return;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        throw CalendarStoreError(QStringLiteral("The calendar %1 is busy; try again.").arg(quotedName(path)));
    // Tested again under the lock: another process may have created the file since the first test,
    // and writing now would replace its events.
    if (!QFileInfo::exists(path))
        replaceFile(path, newCalendarText(QStringLiteral("Quenvara")));
}

QStringList IcalCalendarStore::calendarFiles()
{
    ensureFolder();
    QStringList paths;
    // Sorting by name fixes the order of all queries. If two files hold the same UID, event()
    // returns the one from the first file.
    const QFileInfoList entries = QDir(m_folder).entryInfoList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.fileName().startsWith(QLatin1Char('.')))
            paths.append(entry.absoluteFilePath());
    }
    return paths;
}

QList<CalendarInfo> IcalCalendarStore::calendars()
{
    QList<CalendarInfo> result;
    for (const QString &path : calendarFiles()) {
        const QFileInfo info(path);
        CalendarInfo calendar;
        calendar.identifier = info.completeBaseName();
        // One unreadable file doesn't stop the listing. event() and events() have no such catch,
        // so there the exception reaches the caller.
        try {
            Component root = readCalendar(path);
            calendar.title = calendarTitle(root.get(), path);
            calendar.allowsContentModifications = isWritableFile(info);
        } catch (const CalendarStoreError &) {
            // Shown by name, and never written.
            calendar.title = info.completeBaseName();
            calendar.allowsContentModifications = false;
        }
        result.append(calendar);
    }
    return result;
}

std::optional<CalendarInfo> IcalCalendarStore::defaultCalendarForNewEvents()
{
    // The default calendar is found through the listing, so it can come back marked as not
    // modifiable.
    const QString identifier = QFileInfo(defaultCalendarFileName()).completeBaseName();
    for (const CalendarInfo &calendar : calendars()) {
        if (calendar.identifier == identifier)
            return calendar;
    }
    return std::nullopt;
}

std::optional<CalendarStoreEvent> IcalCalendarStore::event(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    for (const QString &path : calendarFiles()) {
        // Files are read one at a time until a match, so an unreadable file stops the search only
        // if it comes before the event.
        Component root = readCalendar(path);
        for (const CalendarStoreEvent &item :
            eventsOf(root.get(), QFileInfo(path).completeBaseName(), m_floatingZone)) {
            if (item.identifier == identifier)
                return item;
        }
    }
    return std::nullopt;
}

QList<CalendarStoreEvent> IcalCalendarStore::events(const QDateTime &start, const QDateTime &end)
{
    QList<CalendarStoreEvent> result;
    for (const QString &path : calendarFiles()) {
        Component root = readCalendar(path);
        for (const CalendarStoreEvent &item :
            eventsOf(root.get(), QFileInfo(path).completeBaseName(), m_floatingZone)) {
            // For a range of 10:00 to 11:00, an event ending at 10:00 or starting at 11:00 is out.
            // A zero-length event at 10:00 fails the first end test and is let in by the second
            // clause. A series is judged by its first start alone.
            const bool overlaps = item.startDate < end
                && (item.endDate > start || (item.endDate == item.startDate && item.startDate >= start));
            if (overlaps)
                result.append(item);
        }
    }
    return result;
}

CalendarStoreEvent IcalCalendarStore::saveEvent(const CalendarStoreEvent &event)
{
    ensureFolder();
    CalendarStoreEvent saved = event;
    if (event.identifier.isEmpty()) {
        saved.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString path = pathOf(event.calendarIdentifier);
        // Tested here because changeFile would report a missing file as read-only.
        if (event.calendarIdentifier.isEmpty() || !QFileInfo(path).isFile())
            throw CalendarStoreError(QStringLiteral("The calendar for the new event does not exist."));
        changeFile(path, [&](icalcomponent *root) {
            icalcomponent *component = icalcomponent_new(ICAL_VEVENT_COMPONENT);
            icalcomponent_set_uid(component, saved.identifier.toUtf8().constData());
            applyEvent(component, saved, nullptr);
            // From here the root owns the component and frees it with the tree.
            icalcomponent_add_component(root, component);
            // changeFile keeps the callback's result in a variable, so the callback must return a
            // value; this one isn't used.
            return 0;
        });
        return saved;
    }

    // This lookup, made without the lock, finds the file that holds the event. The callback looks
    // again, since the event may be gone or changed by then.
    const std::optional<CalendarStoreEvent> existing = this->event(event.identifier);
    if (!existing)
        throw CalendarStoreError(QStringLiteral("The event no longer exists."));
    // The stored calendar and repeat flag replace the caller's, so saving doesn't move an event to
    // another calendar.
    saved.calendarIdentifier = existing->calendarIdentifier;
    saved.isRecurring = existing->isRecurring;
    changeFile(pathOf(existing->calendarIdentifier), [&](icalcomponent *root) {
        const QList<icalcomponent *> parts = eventsWithUid(root, event.identifier.toUtf8());
        if (parts.isEmpty())
            throw CalendarStoreError(QStringLiteral("The event no longer exists."));
        if (parts.size() > 1 || hasRecurrence(parts.first()))
            throw CalendarStoreError(
                QStringLiteral("\"%1\" is a repeating event; change it in your calendar app.").arg(existing->title));
        // Compare with what the file holds now, not with what was read earlier.
        const QList<CalendarStoreEvent> now = eventsOf(root, existing->calendarIdentifier, m_floatingZone);
        const auto current = std::find_if(now.begin(), now.end(),
            [&](const CalendarStoreEvent &item) { return item.identifier == event.identifier; });
        // Fields equal to the file's are left alone. The others take the caller's value, even
        // where another app changed them in the meantime.
        applyEvent(parts.first(), saved, current == now.end() ? nullptr : &*current);
        return 0;
    });
    return saved;
}

void IcalCalendarStore::removeEvent(const QString &identifier)
{
    // An empty identifier finds nothing, so it ends in the same error as an unknown one.
    const std::optional<CalendarStoreEvent> existing = event(identifier);
    if (!existing)
        throw CalendarStoreError(QStringLiteral("The event no longer exists."));
    changeFile(pathOf(existing->calendarIdentifier), [&](icalcomponent *root) {
        const QList<icalcomponent *> parts = eventsWithUid(root, identifier.toUtf8());
        if (parts.isEmpty())
            throw CalendarStoreError(QStringLiteral("The event no longer exists."));
        if (parts.size() > 1 || hasRecurrence(parts.first()))
            throw CalendarStoreError(
                QStringLiteral("\"%1\" is a repeating event; delete it in your calendar app.").arg(existing->title));
        // Detach first, then free: a freed component still in the tree would be used again when
        // the file is written.
        icalcomponent_remove_component(root, parts.first());
        icalcomponent_free(parts.first());
        return 0;
    });
}

} // namespace qv
