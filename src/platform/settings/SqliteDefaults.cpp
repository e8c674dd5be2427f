/*
 * Keeps settings as rows of one SQLite table and answers reads from an in-memory cache of them. A
 * change goes into the cache and a map of pending changes first; writeNow() then carries the
 * pending ones to disk in one transaction, on the calling thread or on the object's own writer
 * thread. Reads and writes both compare the file's identity and SQLite change counter with those
 * last seen and re-read the rows when they differ, and adoptLocked() lays the pending changes over
 * the result. A damaged or emptied file goes through rebuildDamaged(), after which the read or
 * write is tried again. The reader and writer connections each have a mutex; where both are needed
 * the read mutex is taken first, and m_mutex guards the shared state.
 */
#include "platform/settings/SqliteDefaults.h"

#include "platform/AppIdentity.h"
#include "platform/settings/LegacySettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {
namespace {

constexpr char kFileName[] = "defaults.db";
constexpr char kLegacyFileName[] = "defaults.dat";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// "QVDB": tells this file from other SQLite databases.
constexpr int kApplicationID = 0x51564442;
constexpr int kSchemaVersion = 1;
// Which keys the database's maker carried over; kept beside the values, never shown as one.
constexpr char kOriginKey[] = "quenvara.store.origin.v1";

// The pointer from constData() lives only as long as this array. Calls that use it inline rely on
// the temporary lasting to the end of the full expression.
QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

// Fixed-width fields from year down to millisecond, so file names that differ only in the stamp
// sort by time. Two stamps within one millisecond are equal, which is why copyAside() can try
// further names.
QString utcStamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")); }

// Owns one descriptor and closes it on scope exit; a negative value means there is none. Copying
// is off because two owners would close the same number twice, and by the second time it may
// belong to another file.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A prepared statement, finalized on scope exit; finalizing the null left by a failed prepare does
// nothing. It must go out of scope before its connection is closed, because sqlite3_close()
// refuses with SQLITE_BUSY while a statement is alive.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    int rc() const { return m_rc; }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

// Runs every statement in `sql` in turn and stops at the first that fails, returning its code.
// Result rows are dropped.
int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Extended result codes keep the primary code in their low byte, so the mask catches the variants
// too: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The inverse of bindValue(): the column's storage class picks the kind of value, so a blob, a
// flag and a text come back as what they were stored as. NULL and floating-point columns give
// nothing, and the callers skip such rows.
std::optional<DefaultsValue> columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_BLOB: {
        // The bytes are fetched before their length is asked for, so the length belongs to the
        // form just returned. They are copied here because SQLite's buffer is only valid until the
        // next step, reset or conversion.
        const void *bytes = sqlite3_column_blob(statement, column);
        return DefaultsValue(QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_INTEGER:
        return DefaultsValue(sqlite3_column_int64(statement, column) != 0);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return DefaultsValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    default:
        return std::nullopt;
    }
}

// Stores bytes as a blob, a flag as integer 0 or 1 and a string as UTF-8 text. columnValue() tells
// them apart by storage class alone, so two kinds must not share one.
int bindValue(sqlite3_stmt *statement, int index, const DefaultsValue &value)
{
    if (const auto *bytes = std::get_if<QByteArray>(&value))
        // A zero-length blob must stay a blob, not turn into NULL.
        return bytes->isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                : sqlite3_bind_blob64(statement, index, bytes->constData(),
                                    sqlite3_uint64(bytes->size()), SQLITE_TRANSIENT);
    if (const bool *flag = std::get_if<bool>(&value))
        return sqlite3_bind_int(statement, index, *flag ? 1 : 0);
    // `text` is gone before the caller steps the statement, so SQLITE_TRANSIENT is needed to make
    // SQLite take its own copy.
    const QByteArray text = std::get<QString>(value).toUtf8();
    return sqlite3_bind_text64(
        statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bindKey(sqlite3_stmt *statement, int index, const QString &key)
{
    const QByteArray text = key.toUtf8();
    return sqlite3_bind_text64(
        statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The database's change counter, read through SQLite's own handle (opening the
// file ourselves would drop the process's locks on it when closed). Bumped by
// every transaction that changed the file.
std::optional<quint32> changeCounter(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    unsigned char bytes[4];
    // The counter is the four big-endian bytes at offset 24 of the database header: 00 00 01 02
    // gives 258. A file too short to have them returns a short-read code, so the result is empty,
    // and the callers treat that as "unknown, read again".
    if (file->pMethods->xRead(file, bytes, sizeof bytes, 24) != SQLITE_OK)
        return std::nullopt;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

// Context of waitWhileBusy() for one connection. SQLite keeps only a pointer to it, so it must
// outlive the handler's registration: declare it before the scope guard that unregisters the
// handler. Without a limit the wait never gives up.
struct BusyWait
{
    std::optional<std::chrono::milliseconds> limit;
    std::chrono::steady_clock::time_point started;
};

// Waits for another process's transaction; gives up only past the limit.
int waitWhileBusy(void *context, int attempt)
{
    auto *wait = static_cast<BusyWait *>(context);
    const auto now = std::chrono::steady_clock::now();
    // SQLite starts again at attempt 0 for each new lock it waits for, so the limit applies to
    // each wait, not to the whole transaction.
    if (attempt == 0)
        wait->started = now;
    // Returning 0 makes SQLite stop retrying and fail the call with SQLITE_BUSY.
    if (wait->limit && now - wait->started >= *wait->limit)
        return 0;
    // The pauses grow from 2 ms by one millisecond per attempt and stay at 25 ms from attempt 23
    // on.
    sqlite3_sleep(std::min(2 + attempt, 25));
    return 1;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped: of 10 bytes,
// 6 may go in the first call and 4 in the next. An interrupted call is repeated; any other error
// ends it with false. Empty input succeeds without a call.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *cursor = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= size_t(written);
    }
    return true;
}

// A rename or link survives a power loss only once the folder holding the name is synced as well.
// A failure is ignored: by then the file is already in place.
void syncFolder(const QString &folder)
{
    FileDescriptor fd(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Copies the bytes of `source` to a new file beside it (never a link); the copy's path.
std::optional<QString> copyAside(const QString &source, const QString &stem)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    // Tries `stem`, then "stem-1" up to "stem-99". Only a name that is already taken leads to the
    // next one; any other error ends the attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString copy = attempt == 0 ? stem : stem + u'-' + QString::number(attempt);
        // O_EXCL keeps an earlier copy from being overwritten, and the mode keeps the copied
        // settings private to the user from the moment the file exists.
        FileDescriptor out(
            ::open(nativePath(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
        if (out.get() < 0 && errno == EEXIST)
            continue;
        // The copy must have reached the disk before its path is returned: the caller goes on to
        // replace the original, and a crash could otherwise leave neither. A partial copy is
        // removed.
        if (out.get() < 0 || !writeAll(out.get(), bytes) || ::fsync(out.get()) != 0) {
            ::unlink(nativePath(copy).constData());
            return std::nullopt;
        }
        return copy;
    }
    return std::nullopt;
}

// The folder, made 0700 when this process makes it or owns it as a real folder.
bool ensureFolder(const QString &folder)
{
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return false;
    struct stat info
    {
    };
    // lstat() looks at the entry itself, so a symbolic link to a folder is left as it is, and so
    // is a folder of another user. A folder of our own with mode 0755 becomes 0700. The result of
    // chmod() is not part of the answer; being a directory is.
    if (::lstat(nativePath(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 07777) != kFolderMode)
        ::chmod(nativePath(folder).constData(), kFolderMode);
    return QFileInfo(folder).isDir();
}

// An exclusive lock on the folder, for the rare steps that replace the file
// as a whole (import, rebuild), so two processes never do them at once.
class FolderLock
{
public:
    // The folder is locked rather than the database because the database is replaced by rename: a
    // lock on the old file would not keep out a process that opens the new one.
    explicit FolderLock(const QString &folder)
        : m_fd(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // flock() blocks until the other holder lets go; a signal can end the wait early, and then
        // it is simply asked again.
        if (m_fd.get() >= 0)
            while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) { }
    }

private:
    // Closing this releases the lock, so the lock lasts exactly as long as the object.
    FileDescriptor m_fd;
};

// Builds the JSON note stored under kOriginKey in each new database. Its fresh id makes two
// databases differ even when they hold the same settings, which is how adoptLocked() notices a
// replacement. "carried" names the keys the maker took over, so that other processes do not put
// those back.
QString originRecord(const QString &madeFrom, const QStringList &carried, const QString &keptAs = {})
{
    QJsonObject origin;
    if (!keptAs.isEmpty())
        origin.insert(QStringLiteral("keptAs"), keptAs);
    origin.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    origin.insert(QStringLiteral("made"), utcStamp());
    origin.insert(QStringLiteral("from"), madeFrom);
    origin.insert(QStringLiteral("carried"), QJsonArray::fromStringList(carried));
    return QString::fromUtf8(QJsonDocument(origin).toJson(QJsonDocument::Compact));
}

// Where the maker kept the damaged file it replaced; empty when it kept none.
QString keptCopy(const QString &origin)
{
    // Text that is not valid JSON parses to an empty object, so a missing or unreadable note gives
    // an empty path rather than an error.
    return QJsonDocument::fromJson(origin.toUtf8()).object().value(QStringLiteral("keptAs")).toString();
}

// A missing or unreadable note gives an empty list. adoptLocked() then treats no key as carried
// over and may put back every key of its last whole copy.
QStringList carriedKeys(const QString &origin)
{
    QStringList keys;
    const QJsonArray carried
        = QJsonDocument::fromJson(origin.toUtf8()).object().value(QStringLiteral("carried")).toArray();
    for (const QJsonValue &key : carried)
        keys.append(key.toString());
    return keys;
}

using Values = QMap<QString, DefaultsValue>;

// Makes a new database of `values` in a temporary file beside `path` and puts
// it in place: over the file when `replace`, else only where no file is yet.
// False when it could not be made or another process put one there first.
bool placeNewDatabase(const QString &path, const Values &values, const QString &origin, bool replace)
{
    // The temporary file sits in the target's own folder because rename() and link() work only
    // within one file system. mkostemp() replaces the six X characters in this very array.
    QByteArray temporary = nativePath(path) + ".new-XXXXXX";
    {
        // This descriptor is closed before SQLite opens the file: closing any descriptor of a file
        // drops the POSIX locks the process holds on it, SQLite's included.
        FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (fd.get() < 0 || ::fchmod(fd.get(), kFileMode) != 0) {
            ::unlink(temporary.constData());
            return false;
        }
    }
    sqlite3 *db = nullptr;
    bool made = sqlite3_open_v2(temporary.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
        == SQLITE_OK;
    // Nobody sees the file before it is in place: no journal, and one sync of the whole file below.
    const QByteArray schema = QByteArrayLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                                                "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, value ANY "
                                                "NOT NULL) STRICT; PRAGMA application_id=")
        + QByteArray::number(kApplicationID) + "; PRAGMA user_version=" + QByteArray::number(kSchemaVersion) + ";";
    // The script leaves its transaction open for the inserts below. In a STRICT table an ANY
    // column keeps each value in the type it was bound with, which columnValue() depends on.
    made = made && exec(db, schema.constData()) == SQLITE_OK;
    if (made) {
        Statement insert(db, "INSERT INTO defaults (key, value) VALUES (?1, ?2)");
        made = insert.ok();
        Values all = values;
        // Put in last, so the new note replaces any row of that name among `values`.
        all.insert(QString::fromLatin1(kOriginKey), DefaultsValue(origin));
        for (auto it = all.cbegin(); made && it != all.cend(); ++it) {
            made = bindKey(insert.get(), 1, it.key()) == SQLITE_OK
                && bindValue(insert.get(), 2, it.value()) == SQLITE_OK && sqlite3_step(insert.get()) == SQLITE_DONE;
            // A statement that has been stepped accepts new bindings only after a reset; without
            // it the second row would fail.
            sqlite3_reset(insert.get());
        }
    }
    made = made && exec(db, "COMMIT") == SQLITE_OK;
    // The close is the left operand so that it also runs after a failed step. `insert` is already
    // finalized here, or the close would be refused.
    made = sqlite3_close(db) == SQLITE_OK && made;
    if (made) {
        // With synchronous=OFF SQLite has synced nothing itself. The whole file must be on disk
        // before its name is, or a crash could leave a good name on incomplete contents.
        FileDescriptor fd(::open(temporary.constData(), O_RDONLY | O_CLOEXEC));
        made = fd.get() >= 0 && ::fsync(fd.get()) == 0;
    }
    const QByteArray target = nativePath(path);
    if (made) {
        if (replace) {
            // rename() swaps the file in one step, so other processes see either the old database
            // or the new one.
            made = ::rename(temporary.constData(), target.constData()) == 0;
        } else {
            // Unlike rename(), link() fails when the target exists, so a database that another
            // process placed a moment earlier is not overwritten. The file then has two names, and
            // the temporary one is dropped.
            made = ::link(temporary.constData(), target.constData()) == 0;
            ::unlink(temporary.constData());
        }
    }
    if (!made)
        ::unlink(temporary.constData());
    else
        syncFolder(QFileInfo(path).absolutePath());
    return made;
}

// Every row of the damaged database at `path` that still reads: forwards to
// the first damage, then backwards from the end to the last.
Values salvageRows(const QString &path)
{
    Values rows;
    sqlite3 *db = nullptr;
    // Percent-encoding keeps a '?', '#' or '%' in the path from being read as URI syntax.
    // immutable=1 makes SQLite read the file without locking it or checking it for changes.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        // Say rows 1 to 100 are stored and the page with rows 40 to 45 is damaged: the first query
        // yields 1 to 39 and stops with an error, the second yields 100 down to 46. Rows met by
        // both are simply inserted twice with the same value.
        for (const char *sql : { "SELECT key, value FROM defaults ORDER BY rowid",
                 "SELECT key, value FROM defaults ORDER BY rowid DESC" }) {
            Statement select(db, sql);
            while (select.ok() && sqlite3_step(select.get()) == SQLITE_ROW) {
                const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
                std::optional<DefaultsValue> value = columnValue(select.get(), 1);
                // Rows with a null key or an unsupported type are skipped. The origin row is
                // returned with the others; rebuildDamaged() takes it out.
                if (key && value)
                    rows.insert(QString::fromUtf8(key), std::move(*value));
            }
        }
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(db);
    return rows;
}

} // namespace

// What one read of the database found, before any pending change is laid over it. readInto() and
// writeTransaction() fill it and adoptLocked() consumes it.
struct SqliteDefaults::Snapshot
{
    Values values;
    QString origin;
    Identity identity;
    // Empty when the counter could not be read; the next look at the file then reads all rows
    // again instead of skipping them.
    std::optional<quint32> counter;
    // The file is gone: nothing read is to be trusted as what the user kept.
    bool missing = false;
};

// Reads and writes share this one text, so reportProblem() sees a repeat from either side as the
// same problem and stays quiet.
QString SqliteDefaults::busyMessage()
{
    return QStringLiteral("The settings are in use by another Quenvara process; try again.");
}

// Works in a fixed order: import an old settings file, check the database if a journal was left,
// then fill the cache. A database that does not exist is not created here unless there is
// something to import; prepareWriter() makes it on the first write. If the first read fails, the
// object starts with an empty cache.
SqliteDefaults::SqliteDefaults(QString filePath)
    : m_path(std::move(filePath))
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString legacy = QDir(folder).filePath(QString::fromLatin1(kLegacyFileName));
    struct stat info
    {
    };
    // Only ENOENT counts as "no database". Another error, such as a folder without access, must
    // not start an import.
    const bool noDatabase = ::lstat(nativePath(m_path).constData(), &info) != 0 && errno == ENOENT;
    if (noDatabase && QFileInfo(legacy).isFile() && !QFileInfo(legacy).isSymLink() && ensureFolder(folder)) {
        // The settings of an earlier version: read once into a new database, then set aside.
        const FolderLock lock(folder);
        // Both files are looked at again under the lock: another process may have done the import,
        // and moved the old file away, while this one waited.
        if (::lstat(nativePath(m_path).constData(), &info) != 0 && errno == ENOENT && QFileInfo::exists(legacy)) {
            const LegacySettings old = readLegacySettingsFile(legacy);
            if (old.readable
                && placeNewDatabase(
                    m_path, old.values, originRecord(QStringLiteral("import"), old.values.keys()), false)) {
                // The old file is moved only after the new database is synced and in place. A
                // crash in between leaves both, and the next start imports nothing because the
                // database exists.
                const QString kept = legacy + QStringLiteral(".imported-") + utcStamp();
                if (::rename(nativePath(legacy).constData(), nativePath(kept).constData()) == 0)
                    qWarning("Settings of an earlier version were carried into %s; the old file is kept as %s",
                        qPrintable(m_path), qPrintable(kept));
            }
        }
    }
    // A journal left behind means the last writer did not end cleanly: SQLite
    // rolls it back, and a check tells whether what it left is whole.
    if (QFileInfo(m_path + QStringLiteral("-journal")).size() > 0) {
        std::lock_guard read(m_readMutex);
        if (ensureOpen(m_reader, false)) {
            bool damage = false;
            {
                // The inner scope finalizes the statement before closeConnection() below; with the
                // statement alive the close would be refused.
                Statement check(m_reader.db, "PRAGMA quick_check");
                // quick_check gives a single row "ok" for a whole database and rows describing the
                // trouble otherwise. On worse damage the statement itself fails, so both the code
                // and the first row are looked at.
                const int rc = check.ok() ? sqlite3_step(check.get()) : check.rc();
                damage = isDamage(rc)
                    || (rc == SQLITE_ROW
                        && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)), "ok") != 0);
            }
            if (damage) {
                const Identity damaged = m_reader.identity;
                closeConnection(m_reader);
                std::lock_guard write(m_writeMutex);
                rebuildDamaged(damaged);
            }
        }
    }
    if (!refresh())
        qWarning("Settings database %s cannot be read", qPrintable(m_path));
}

SqliteDefaults::~SqliteDefaults()
{
    // The writer leaves its loop only when every requested write has been attempted, so join()
    // also waits for queued changes.
    if (m_writer.joinable()) {
        {
            std::lock_guard guard(m_mutex);
            // Set under the mutex so that the writer can't check its condition, miss the change
            // and then sleep through the wake-up.
            m_stopping = true;
        }
        m_wake.notify_all();
        m_writer.join();
    }
    // Only after the join, since the writer thread posts reports to this object. Reports still
    // queued for it are dropped along with it.
    m_reportContext.reset();
    closeConnection(m_reader);
    closeConnection(m_writerConnection);
}

// Clearing the pointer makes a second call do nothing, and makes ensureOpen() open anew. The
// identity is left as it was.
void SqliteDefaults::closeConnection(Connection &connection)
{
    if (connection.db) {
        sqlite3_close(connection.db);
        connection.db = nullptr;
    }
}

// Returns a copy, because another thread may change the cache as soon as the mutex is released.
// Getters read only the cache and never touch the file.
std::optional<DefaultsValue> SqliteDefaults::value(const QString &key) const
{
    std::lock_guard guard(m_mutex);
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> SqliteDefaults::data(const QString &key) const
{
    const auto stored = value(key);
    return valueOfType<QByteArray>(stored ? &*stored : nullptr);
}

void SqliteDefaults::setData(const QString &key, const QByteArray &value) { change(key, DefaultsValue(value)); }

bool SqliteDefaults::boolValue(const QString &key) const
{
    const auto stored = value(key);
    // A missing key reads as false.
    return stored && booleanReading(*stored);
}

void SqliteDefaults::setBool(const QString &key, bool value) { change(key, DefaultsValue(value)); }

std::optional<QString> SqliteDefaults::string(const QString &key) const
{
    const auto stored = value(key);
    return valueOfType<QString>(stored ? &*stored : nullptr);
}

void SqliteDefaults::setString(const QString &key, const QString &value) { change(key, DefaultsValue(value)); }

bool SqliteDefaults::contains(const QString &key) const
{
    std::lock_guard guard(m_mutex);
    return m_values.contains(key);
}

// A removal is queued like any other change, with nothing as its value, so that it reaches the
// database as a DELETE instead of being undone by the next read.
void SqliteDefaults::remove(const QString &key) { change(key, std::nullopt); }

void SqliteDefaults::reload()
{
    if (!refresh())
        qWarning("Settings database %s cannot be read", qPrintable(m_path));
}

// Updates the cache first, so a read on any thread sees the change at once, then records it as
// pending. Who writes it depends on the state: inside atomically() or together() the outer call
// does, with a background writer that thread does, otherwise this call does before it returns.
void SqliteDefaults::change(const QString &key, std::optional<DefaultsValue> value)
{
    {
        std::lock_guard guard(m_mutex);
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
        // Replaces an earlier pending change of the same key. The serial lets finishWriteLocked()
        // tell the change it wrote from a newer one. `value` is moved only here because the cache
        // above still had to copy it.
        m_pending.insert(key, { std::move(value), ++m_lastSerial });
        if (m_deferWrites)
            return;
        if (m_writer.joinable()) {
            requestWriteLocked();
            return;
        }
    }
    // Called with m_mutex released: the write does file work and takes the connection mutexes,
    // which come before m_mutex.
    writeNow();
}

// Gives the reason the path can't be used, ready to show, or an empty string. A file that does not
// exist is no problem, since the writer creates it.
QString SqliteDefaults::pathProblem(bool forWriting) const
{
    const QString cannot = QStringLiteral("The settings can't be saved: %1 %2.");
    const QByteArray native = nativePath(m_path);
    struct stat info
    {
    };
    // lstat() does not follow links, so a symbolic link is seen, and refused below, as a link.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return cannot.arg(m_path, QStringLiteral("is not readable"));
    }
    if (S_ISDIR(info.st_mode))
        return cannot.arg(m_path, QStringLiteral("is a directory"));
    if (S_ISLNK(info.st_mode))
        return cannot.arg(m_path, QStringLiteral("is a symbolic link"));
    if (!S_ISREG(info.st_mode))
        return cannot.arg(m_path, QStringLiteral("is not a regular file"));
    if (::access(native.constData(), R_OK) != 0)
        return cannot.arg(m_path, QStringLiteral("is not readable"));
    if (forWriting && ::access(native.constData(), W_OK) != 0)
        return cannot.arg(m_path, QStringLiteral("is not writable"));
    return {};
}

// Leaves `connection` open on the file that is at the path now. It never creates the file; that is
// left to placeNewDatabase(), so a database appears at the path only with its table.
bool SqliteDefaults::ensureOpen(Connection &connection, bool forWriting)
{
    const QByteArray native = nativePath(m_path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        closeConnection(connection);
        return false;
    }
    const Identity identity { info.st_dev, info.st_ino };
    // A rebuild renames a new file over the path. A connection opened earlier would go on reading
    // the old, now nameless file, so it is kept only while device and inode still match.
    if (connection.db && connection.identity == identity)
        return true;
    closeConnection(connection);
    // Asked beforehand because SQLite quietly falls back to read-only when a read-write open meets
    // a write-protected file; a writer would notice only at its first change.
    if (::access(native.constData(), forWriting ? R_OK | W_OK : R_OK) != 0)
        return false;
    sqlite3 *db = nullptr;
    // The reader opens for writing too: rolling back a journal left by a writer that crashed
    // changes the file.
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // This setting belongs to the connection, not the file, so it is made again at each open.
    exec(db, "PRAGMA synchronous=FULL");
    connection.db = db;
    connection.identity = identity;
    return true;
}

// `done` with a snapshot means new contents to adopt; `done` without one means the cache is
// current, or that there was and is no file. `damaged` asks the caller to rebuild and try again.
// The caller holds the mutex of `connection`.
SqliteDefaults::Outcome SqliteDefaults::readInto(Connection &connection, std::optional<Snapshot> &snapshot)
{
    snapshot.reset();
    BusyWait wait;
    {
        // Reads on the window's thread never wait long: past the limit the cache stands.
        std::lock_guard guard(m_mutex);
        // With no limit set, a read still gives up after 10 seconds, whereas writeTransaction()
        // then waits as long as it takes.
        wait.limit = m_busyLimit ? m_busyLimit : std::chrono::milliseconds(10000);
    }
    struct stat info
    {
    };
    if (::lstat(nativePath(m_path).constData(), &info) != 0 && errno == ENOENT) {
        closeConnection(connection);
        std::lock_guard guard(m_mutex);
        // Gone since this process last saw it; never having been there changes nothing.
        if (m_diskIdentity) {
            snapshot = Snapshot {};
            snapshot->missing = true;
        }
        return Outcome::done;
    }
    if (!ensureOpen(connection, false))
        return Outcome::failed;
    sqlite3_busy_handler(connection.db, waitWhileBusy, &wait);
    const auto unbusy = qScopeGuard([&] { sqlite3_busy_handler(connection.db, nullptr, nullptr); });
    {
        const std::optional<quint32> counter = changeCounter(connection.db);
        std::lock_guard guard(m_mutex);
        // An equal counter alone proves nothing, since a replacement database can have reached the
        // same count; the file's identity must match as well.
        if (counter && m_diskCounter == counter && m_diskIdentity == connection.identity)
            return Outcome::done;
    }
    // SQLite accepts an empty file as a valid database without tables. Databases are put in place
    // here with their table already made, so an empty one has lost its contents.
    if (info.st_size == 0)
        return Outcome::damaged;
    // One transaction around the rows and the counter keeps other processes from committing in
    // between. Otherwise a counter newer than the rows could be remembered, and the change that
    // moved it would never be read.
    exec(connection.db, "BEGIN");
    Snapshot read;
    read.identity = connection.identity;
    const int rc = readRows(connection.db, read);
    if (rc == SQLITE_DONE)
        read.counter = changeCounter(connection.db);
    exec(connection.db, "COMMIT");
    if (rc == SQLITE_DONE) {
        snapshot = std::move(read);
        return Outcome::done;
    }
    const char *message = sqlite3_errmsg(connection.db);
    // A file of ours without the table: emptied or not a database of ours.
    if (isDamage(rc) || (rc == SQLITE_ERROR && std::strstr(message, "no such table")))
        return Outcome::damaged;
    if ((rc & 0xff) == SQLITE_BUSY)
        reportProblem(busyMessage());
    qWarning("Settings database %s cannot be read: %s", qPrintable(m_path), message);
    return Outcome::failed;
}

// Skips the read when the database is the one read or written last. Returns
// false, and keeps the cache, when it can't be read.
bool SqliteDefaults::refresh()
{
    {
        // Inside atomically() the transaction has just read it, and holds it.
        std::lock_guard guard(m_mutex);
        if (m_transactionThread == std::this_thread::get_id())
            return true;
    }
    // Another round follows when a damaged file was rebuilt, or when the cache moved on during the
    // read. After three rounds it gives up and the cache stays as it is.
    for (int attempt = 0; attempt < 3; ++attempt) {
        quint64 generation = 0;
        {
            std::lock_guard guard(m_mutex);
            generation = m_generation;
        }
        std::optional<Snapshot> snapshot;
        Outcome outcome = Outcome::failed;
        {
            std::lock_guard read(m_readMutex);
            outcome = readInto(m_reader, snapshot);
            if (outcome == Outcome::damaged) {
                // Noted before closing, because rebuildDamaged() uses it to see whether the file
                // at the path is still the damaged one.
                const Identity damaged = m_reader.identity;
                closeConnection(m_reader);
                std::lock_guard write(m_writeMutex);
                // Both connections must be closed before the rebuild: copying the file opens and
                // closes it, which would drop SQLite's locks, and a connection left open would
                // point at the replaced file.
                closeConnection(m_writerConnection);
                if (!rebuildDamaged(damaged))
                    return false;
                continue;
            }
        }
        if (outcome == Outcome::failed)
            return false;
        if (snapshot) {
            std::lock_guard guard(m_mutex);
            // The read ran without m_mutex. If the generation was 4 before it and a write finished
            // meanwhile, it is now 5 and the snapshot may be older than the cache, so it is
            // dropped and the file read again.
            if (m_generation != generation)
                continue;
            adoptLocked(std::move(*snapshot));
        }
        reportRestore();
        return true;
    }
    return false;
}

// A database made anew by another process (or gone) after this one read it
// whole gets back, in the cache and in the next write, every key of the last
// whole copy that the maker did not carry over. A key missing from the same
// database was removed on purpose and stays so.
void SqliteDefaults::adoptLocked(Snapshot snapshot)
{
    Values values = std::move(snapshot.values);
    // Kept without pending or restored keys: writeChanges() compares with this to decide what
    // really needs writing.
    m_disk = values;
    m_diskIdentity = snapshot.missing ? std::nullopt : std::optional(snapshot.identity);
    m_diskCounter = snapshot.counter;
    m_diskOrigin = snapshot.origin;
    const bool replaced = m_lastGood && (snapshot.missing || snapshot.origin != m_lastGoodOrigin);
    if (replaced) {
        const QStringList carried = snapshot.missing ? QStringList() : carriedKeys(snapshot.origin);
        // Another process kept the damaged file: the note names its copy.
        if (const QString kept = keptCopy(snapshot.origin); !kept.isEmpty() && m_damagedCopy.isEmpty())
            m_damagedCopy = kept;
        // Say the last whole copy was a=1, b=2, c=3, the new database carried over only a, and a
        // removal of c is pending. Then a is left to the new database, b is put back and made
        // pending, and c stays removed. A pending change is newer than the old copy, so it wins.
        for (auto it = m_lastGood->cbegin(); it != m_lastGood->cend(); ++it) {
            if (carried.contains(it.key()) || m_pending.contains(it.key()))
                continue;
            const auto now = values.constFind(it.key());
            if (now != values.cend() && *now == it.value())
                continue;
            values.insert(it.key(), it.value());
            m_pending.insert(it.key(), { it.value(), ++m_lastSerial });
            m_restoring = true;
        }
        if (m_restoring && m_writer.joinable())
            requestWriteLocked();
    } else if (!snapshot.missing) {
        // Reached only when the database was not replaced, or on the first read. After a
        // replacement the old copy is kept until finishWriteLocked() has stored the restored keys.
        m_lastGood = values;
        m_lastGoodOrigin = snapshot.origin;
    }
    // Pending changes go on top last, so a read of the file can't take back what this process has
    // changed but not yet saved.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->value)
            values.insert(it.key(), *it->value);
        else
            values.remove(it.key());
    }
    m_values = std::move(values);
    // Makes a refresh() that started reading before this point discard its result.
    ++m_generation;
}

// Replaces the file identified by `damaged` with a new database of the rows that still read. True
// means that trying again makes sense, also when another process has already done the rebuild. The
// caller holds both connection mutexes, except that the constructor's and the other callers alike
// close their connections first.
bool SqliteDefaults::rebuildDamaged(Identity damaged)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const FolderLock lock(folder);
    struct stat info
    {
    };
    if (::lstat(nativePath(m_path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Another process may have rebuilt it while this one waited for the lock.
    if (Identity { info.st_dev, info.st_ino } != damaged)
        return true;
    const QString stem = m_path + QStringLiteral(".damaged-") + utcStamp();
    QString keptAs;
    // An emptied file has no contents worth copying, so keptAs stays empty and the new database
    // starts with no settings.
    if (info.st_size > 0) {
        const std::optional<QString> copy = copyAside(m_path, stem);
        // Without a copy the damaged file is the only one there is, so it is not replaced.
        if (!copy) {
            qWarning(
                "Settings database %s is damaged and can't be copied aside; it is left as it is", qPrintable(m_path));
            return false;
        }
        keptAs = *copy;
    }
    // A journal left by the damaged file must not be rolled into the new one.
    const QString journal = m_path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        ::rename(nativePath(journal).constData(),
            nativePath((keptAs.isEmpty() ? stem : keptAs) + QStringLiteral("-journal")).constData());
    const Values rows = keptAs.isEmpty() ? Values() : salvageRows(keptAs);
    Values values = rows;
    // The old origin note must not come along as a setting or be listed as a carried key; the new
    // database gets its own.
    values.remove(QString::fromLatin1(kOriginKey));
    if (!placeNewDatabase(m_path, values, originRecord(QStringLiteral("damaged"), values.keys(), keptAs), true))
        return false;
    const QString notice = keptAs.isEmpty()
        ? QStringLiteral("The settings file %1 was emptied; a new one was made.").arg(m_path)
        : QStringLiteral("The settings file %1 was damaged; %2 settings that could be read were carried into a new "
                         "one. The damaged file is kept as %3.")
              .arg(m_path)
              .arg(values.size())
              .arg(keptAs);
    qWarning("%s", qPrintable(notice));
    std::function<void(const QString &)> observer;
    {
        std::lock_guard guard(m_mutex);
        // Kept for finishWriteLocked(), which passes it on in the restore report.
        m_damagedCopy = keptAs;
        // A process with its own copy says so once that copy is back (the restore note); one
        // without, now, or to whoever listens first.
        if (!m_lastGood) {
            observer = m_noticeObserver;
            // With no observer yet, the text waits for setNoticeObserver().
            if (!observer)
                m_pendingNotice = notice;
        }
    }
    if (observer)
        deliver([observer, notice] { observer(notice); });
    return true;
}

// Runs `change` inside the write transaction, after the fresh read. What it reads is the latest
// state of all processes, and none of them can write before its result is committed, so a
// read-then-update such as a counter loses no step.
void SqliteDefaults::atomically(const std::function<void()> &change)
{
    {
        std::lock_guard guard(m_mutex);
        // Already inside an outer atomically() or together(): the change joins it and is written
        // at its end.
        if (m_deferWrites) {
            change();
            return;
        }
    }
    // The fresh read inside the transaction must see what this process queued.
    waitForWrites();
    bool ran = false;
    writeNow([&] {
        std::lock_guard guard(m_mutex);
        ran = true;
        // Tells refresh() that this thread is inside the transaction, so a reload() in `change`
        // returns at once.
        m_transactionThread = std::this_thread::get_id();
        const auto done = qScopeGuard([&] { m_transactionThread = {}; });
        runDeferringWritesLocked(change);
    });
    if (!ran) {
        // No transaction to be had: the change still lands in the cache and goes out with a later write.
        std::lock_guard guard(m_mutex);
        runDeferringWritesLocked(change);
    }
}

// `change` runs with m_mutex held and locks it again through the setters, so the mutex has to
// allow nested locking by one thread. The flag is also cleared on an exception; left set, later
// changes would never be written.
void SqliteDefaults::runDeferringWritesLocked(const std::function<void()> &change)
{
    m_deferWrites = true;
    try {
        change();
    } catch (...) {
        m_deferWrites = false;
        throw;
    }
    m_deferWrites = false;
}

// Groups the writes of `change` into one but, unlike atomically(), neither reads the file first
// nor keeps other processes out while it runs.
void SqliteDefaults::together(const std::function<void()> &change)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_deferWrites) {
            change();
            return;
        }
        runDeferringWritesLocked(change);
        if (m_pending.isEmpty())
            return;
        if (m_writer.joinable()) {
            requestWriteLocked();
            return;
        }
    }
    writeNow();
}

// The counter, not the wake-up, carries the request, so one made while the writer is busy is not
// lost. One notification is enough because only the writer thread waits on m_wake.
void SqliteDefaults::requestWriteLocked()
{
    ++m_requested;
    m_wake.notify_one();
}

void SqliteDefaults::waitForWrites()
{
    std::unique_lock guard(m_mutex);
    // Inside a deferral this thread holds m_mutex more than once. The wait would release it only
    // once, and the writer could never get in to finish.
    if (m_deferWrites)
        return;
    // The target is fixed now, so requests made later by other threads don't prolong the wait.
    // With no background writer both counters are zero and it returns at once.
    const quint64 target = m_requested;
    m_written.wait(guard, [&] { return m_completed >= target; });
}

void SqliteDefaults::writeInBackground()
{
    std::lock_guard guard(m_mutex);
    if (m_writer.joinable())
        return;
    // The writer thread blocks nobody's window, so it may wait for other processes without a
    // limit.
    m_busyLimit.reset();
    // Created here because a QObject belongs to the thread that makes it, and deliver() sends
    // reports to that thread. It exists before the writer starts, which blocks on m_mutex until
    // this method returns.
    m_reportContext = std::make_unique<QObject>();
    m_writer = std::thread([this] { writerLoop(); });
}

void SqliteDefaults::writerLoop()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        // A failed write is tried again while changes wait, so they land once the path is usable.
        const auto due = [&] { return m_stopping || m_requested != m_completed; };
        if (m_lastWriteFailed && !m_pending.isEmpty()) {
            // False means a second passed with nothing requested and no stop. The failed write is
            // then retried without touching the counters, as nobody asked for it anew.
            if (!m_wake.wait_for(guard, std::chrono::seconds(1), due)) {
                guard.unlock();
                writeNow();
                guard.lock();
                continue;
            }
        } else {
            m_wake.wait(guard, due);
        }
        // Nothing is left to write, so only m_stopping can have ended the wait.
        if (m_requested == m_completed)
            return;
        // Read before the write so that later requests get a round of their own: with target 5 and
        // two more changes during the write, 5 is marked complete and the loop runs again for 7.
        const quint64 target = m_requested;
        guard.unlock();
        writeNow();
        guard.lock();
        // Marked complete after a failed write as well, so that waitForWrites() does not hang
        // while the disk can't be written.
        m_completed = target;
        m_written.notify_all();
    }
}

// The hook runs inside the transaction, just before a commit that changes something. A result
// other than SQLITE_OK makes the write fail with that code.
void SqliteDefaults::setBeforeCommitHook(std::function<int()> hook)
{
    std::lock_guard guard(m_mutex);
    m_beforeCommit = std::move(hook);
}

void SqliteDefaults::setNoticeObserver(std::function<void(const QString &)> observer)
{
    QString pending;
    {
        std::lock_guard guard(m_mutex);
        m_noticeObserver = std::move(observer);
        // The stored notice is taken only when there is someone to hear it, and taking it out
        // means it is told once.
        if (m_noticeObserver)
            pending = std::exchange(m_pendingNotice, QString());
    }
    if (!pending.isEmpty())
        deliver([observer = m_noticeObserver, pending] { observer(pending); });
}

// Nothing means no limit for writes and the built-in ten seconds for reads. It takes effect with
// the next read or write.
void SqliteDefaults::setBusyLimit(std::optional<std::chrono::milliseconds> limit)
{
    std::lock_guard guard(m_mutex);
    m_busyLimit = limit;
}

void SqliteDefaults::setRestoreObserver(RestoreObserver observer)
{
    std::lock_guard guard(m_mutex);
    m_restoreObserver = std::move(observer);
}

void SqliteDefaults::setProblemObserver(ProblemObserver observer)
{
    QString problem;
    {
        std::lock_guard guard(m_mutex);
        m_problemObserver = std::move(observer);
        problem = m_problem;
    }
    // A problem found before anyone listened is still news.
    if (!problem.isEmpty() && m_problemObserver)
        deliver([observer = m_problemObserver, problem] { observer(problem); });
}

// With a background writer the call is queued to the thread that switched it on; without one it
// runs right here, before this returns. An observer may call back into the settings, so the mutex
// is released first.
void SqliteDefaults::deliver(std::function<void()> call)
{
    QObject *context = nullptr;
    {
        std::lock_guard guard(m_mutex);
        context = m_reportContext.get();
    }
    if (context)
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    else
        call();
}

void SqliteDefaults::reportProblem(const QString &message)
{
    ProblemObserver observer;
    {
        std::lock_guard guard(m_mutex);
        m_lastWriteFailed = true;
        // The writer retries every second while a write fails. The same text is therefore logged
        // and reported only the first time, until a successful write clears it.
        if (m_problem == message)
            return;
        m_problem = message;
        observer = m_problemObserver;
    }
    qWarning("%s", qPrintable(message));
    if (observer)
        deliver([observer, message] { observer(message); });
}

void SqliteDefaults::clearProblem()
{
    std::lock_guard guard(m_mutex);
    m_lastWriteFailed = false;
    m_problem.clear();
}

void SqliteDefaults::reportRestore()
{
    RestoreObserver observer;
    std::optional<QString> keptAs;
    {
        std::lock_guard guard(m_mutex);
        // Taken out whether or not anyone listens, so one restore is reported at most once.
        keptAs = std::exchange(m_unreportedRestore, std::nullopt);
        if (keptAs)
            observer = m_restoreObserver;
    }
    if (keptAs && observer)
        deliver([observer, keptAs = *keptAs] { observer(keptAs); });
}

// Tries the transaction up to three times, going round again only after a damaged file was
// rebuilt. A success or an ordinary failure ends it; after a failure the changes stay pending for
// a later write. Returns whether a transaction completed, even if it had nothing to store.
bool SqliteDefaults::writeNow(const std::function<void()> &insideTransaction)
{
    bool written = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Outcome outcome = Outcome::failed;
        Identity damaged;
        {
            // This scope releases the write mutex before both are taken below, since the read
            // mutex has to come first.
            std::lock_guard write(m_writeMutex);
            outcome = writeTransaction(insideTransaction);
            damaged = m_writerConnection.identity;
        }
        if (outcome == Outcome::done)
            written = true;
        if (outcome != Outcome::damaged)
            break;
        // Both connections let go of the damaged file; the read lock first, as reload() takes them.
        std::lock_guard read(m_readMutex);
        std::lock_guard write(m_writeMutex);
        closeConnection(m_reader);
        closeConnection(m_writerConnection);
        if (!rebuildDamaged(damaged))
            break;
    }
    // Reports go out after the loop, with both connection mutexes released, because an observer
    // may run directly and read or write settings.
    reportRestore();
    ProblemObserver observer;
    {
        std::lock_guard guard(m_mutex);
        if (std::exchange(m_problemOver, false))
            observer = m_problemObserver;
    }
    // An empty message tells the observer that the earlier problem is over.
    if (observer)
        deliver([observer] { observer(QString()); });
    return written;
}

// The folder, the file and the writer's connection, made where missing; false
// (the problem reported) when the settings can't be written.
bool SqliteDefaults::prepareWriter()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!ensureFolder(folder)) {
        reportProblem(QStringLiteral("The settings can't be saved: %1 is not a usable folder.").arg(folder));
        return false;
    }
    if (const QString problem = pathProblem(true); !problem.isEmpty()) {
        reportProblem(problem);
        return false;
    }
    // Creation can fail simply because another process placed a database first. The second look at
    // the path tells that case apart, and their file is then used.
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()
        && !placeNewDatabase(m_path, {}, originRecord(QStringLiteral("new"), {}), false)
        && !QFileInfo::exists(m_path)) {
        reportProblem(QStringLiteral("The settings can't be saved: %1 can't be created.").arg(m_path));
        return false;
    }
    if (!ensureOpen(m_writerConnection, true)) {
        // The path passed the check a moment ago, so it is asked again for a precise reason before
        // the general message is used.
        const QString problem = pathProblem(true);
        reportProblem(problem.isEmpty() ? QStringLiteral("The settings can't be saved: %1 can't be opened.").arg(m_path)
                                        : problem);
        return false;
    }
    return true;
}

// Ends a write that failed with `rc`: rolled back, the problem reported.
SqliteDefaults::Outcome SqliteDefaults::failWrite(sqlite3 *db, int rc)
{
    // When BEGIN itself failed there is nothing to roll back, and the error of this call is
    // ignored. The messages below are built from `rc` alone, so it does not disturb them.
    exec(db, "ROLLBACK");
    const int primary = rc & 0xff;
    // Damage is not reported as a problem here, because writeNow() rebuilds the file and tries
    // again.
    if (isDamage(rc))
        return Outcome::damaged;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        reportProblem(busyMessage());
    else if (primary == SQLITE_FULL)
        reportProblem(QStringLiteral("The settings can't be saved: the disk is full."));
    else if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN)
        reportProblem(QStringLiteral("The settings can't be saved: %1 is not writable.").arg(m_path));
    else
        reportProblem(
            QStringLiteral("The settings can't be saved: %1 (%2).").arg(m_path, QString::fromUtf8(sqlite3_errstr(rc))));
    return Outcome::failed;
}

// Every row into `read`; SQLITE_DONE when all were read, the failing code otherwise
// (a missing table counts as damage).
int SqliteDefaults::readRows(sqlite3 *db, Snapshot &read)
{
    Statement select(db, "SELECT key, value FROM defaults");
    int rc = select.rc();
    while (select.ok() && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
        std::optional<DefaultsValue> value = columnValue(select.get(), 1);
        // An unusable row is skipped instead of failing the read, so one odd value does not make
        // all the settings unavailable.
        if (!key || !value)
            continue;
        QString name = QString::fromUtf8(key);
        // The note is kept apart from the values, so it never shows up as a setting.
        if (name == QLatin1String(kOriginKey)) {
            if (const QString *text = std::get_if<QString>(&*value))
                read.origin = *text;
            continue;
        }
        read.values.insert(std::move(name), std::move(*value));
    }
    // SQLite reports a missing table with the general SQLITE_ERROR, and only the text tells it
    // apart. Turned into SQLITE_CORRUPT, it passes isDamage() and leads to a rebuild.
    if (rc == SQLITE_ERROR && std::strstr(sqlite3_errmsg(db), "no such table"))
        rc = SQLITE_CORRUPT;
    return rc;
}

// The pending keys that differ from `disk` written, `disk` kept in step and
// `changed` counting them; SQLITE_OK or the failing code.
int SqliteDefaults::writeChanges(sqlite3 *db, const Pending &pending, Values &disk, int &changed)
{
    Statement upsert(db,
        "INSERT INTO defaults (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    Statement erase(db, "DELETE FROM defaults WHERE key = ?1");
    if (!upsert.ok() || !erase.ok())
        return upsert.ok() ? erase.rc() : upsert.rc();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto stored = disk.constFind(it.key());
        // Skips a value the database already holds and the removal of a key it lacks. With a=1
        // stored and a=1, b removed and c=2 pending, only c is written and `changed` ends at 1.
        if (it->value ? stored != disk.cend() && *stored == *it->value : stored == disk.cend())
            continue;
        sqlite3_stmt *statement = it->value ? upsert.get() : erase.get();
        int rc = bindKey(statement, 1, it.key());
        if (rc == SQLITE_OK && it->value)
            rc = bindValue(statement, 2, *it->value);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        // Done before the error check, so the statement is ready for the next key whether or not
        // this one succeeded.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_OK)
            return rc;
        if (it->value)
            disk.insert(it.key(), *it->value);
        else
            disk.remove(it.key());
        ++changed;
    }
    return SQLITE_OK;
}

// After a commit: what the disk holds now, the pending keys it took dropped
// (unless changed again since), any restore and problem over. `ours`: the
// change counter moved by this write alone.
void SqliteDefaults::finishWriteLocked(
    const Pending &pending, const Values &disk, bool ours, std::optional<quint32> after)
{
    // If another process may have written too, the counter is forgotten, so the next refresh()
    // reads the rows instead of trusting the cache.
    m_diskCounter = ours ? after : std::nullopt;
    m_diskIdentity = m_writerConnection.identity;
    m_disk = disk;
    // The database now holds everything this process knows, restored keys included, so it becomes
    // the copy to restore from. With its origin noted, a key that later disappears from this same
    // database counts as removed on purpose.
    m_lastGood = disk;
    m_lastGoodOrigin = m_diskOrigin;
    ++m_generation;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto now = m_pending.constFind(it.key());
        // If a key was written with serial 7 and changed again as serial 8 during the write, the
        // serials differ and the newer change stays pending.
        if (now != m_pending.cend() && now->serial == it->serial)
            m_pending.erase(now);
    }
    if (m_restoring) {
        qWarning("Settings database %s was lost or made anew; this process's copy of its keys is written back",
            qPrintable(m_path));
        // Set even when the path is empty: that still means keys were restored, only with no
        // damaged copy kept.
        m_unreportedRestore = std::exchange(m_damagedCopy, QString());
        m_restoring = false;
    }
    m_lastWriteFailed = false;
    // The problem is over: who showed it may take it down, once the locks are let go.
    m_problemOver = m_problemOver || !m_problem.isEmpty();
    m_problem.clear();
}

// One transaction: the fresh read where another process wrote meanwhile, the
// caller's change, then the pending keys that differ from what the database holds.
SqliteDefaults::Outcome SqliteDefaults::writeTransaction(const std::function<void()> &insideTransaction)
{
    {
        std::lock_guard guard(m_mutex);
        // atomically() goes on even with nothing pending, because its change has yet to run.
        if (m_pending.isEmpty() && !insideTransaction)
            return Outcome::done;
    }
    if (!prepareWriter())
        return Outcome::failed;
    sqlite3 *db = m_writerConnection.db;
    BusyWait wait;
    {
        std::lock_guard guard(m_mutex);
        wait.limit = m_busyLimit;
    }
    sqlite3_busy_handler(db, waitWhileBusy, &wait);
    const auto unbusy = qScopeGuard([&] { sqlite3_busy_handler(db, nullptr, nullptr); });

    const auto fail = [&](int rc) { return failWrite(db, rc); };

    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it only at the first
    // change, and another process could commit between the read below and that point.
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return fail(rc);
    // Read with the write lock held, so no other process can move it before the commit.
    const std::optional<quint32> before = changeCounter(db);
    bool current = false;
    {
        std::lock_guard guard(m_mutex);
        current = before && m_diskCounter == before && m_diskIdentity == m_writerConnection.identity;
    }
    if (!current) {
        // Another process wrote since this one looked: read it all, inside this transaction.
        Snapshot read;
        read.identity = m_writerConnection.identity;
        rc = readRows(db, read);
        if (rc != SQLITE_DONE)
            return fail(rc);
        read.counter = before;
        std::lock_guard guard(m_mutex);
        // Brings in the other process's changes under our pending ones, so the write below adds to
        // them and does not undo them.
        adoptLocked(std::move(read));
    }
    if (insideTransaction)
        insideTransaction();

    Pending pending;
    Values disk;
    std::function<int()> beforeCommit;
    {
        std::lock_guard guard(m_mutex);
        // Copies, so that the file work runs without m_mutex. Changes that other threads make
        // meanwhile stay in m_pending and go out with the next write.
        pending = m_pending;
        disk = m_disk;
        beforeCommit = m_beforeCommit;
    }
    int changed = 0;
    rc = writeChanges(db, pending, disk, changed);
    if (rc != SQLITE_OK)
        return fail(rc);
    if (changed > 0 && beforeCommit)
        if (const int forced = beforeCommit(); forced != SQLITE_OK)
            return fail(forced);
    // With nothing changed the transaction is dropped, so neither the file nor its counter moves
    // and other processes have no reason to read again.
    rc = exec(db, changed > 0 ? "COMMIT" : "ROLLBACK");
    if (rc != SQLITE_OK)
        return fail(rc);
    // Ours is the next count unless another process wrote right after.
    const std::optional<quint32> after = changeCounter(db);
    std::lock_guard guard(m_mutex);
    // With a count of 41 before, our commit makes it 42. Finding 43 means another process has
    // committed since, and its rows are not in `disk`.
    finishWriteLocked(pending, disk, changed == 0 || (before && after == *before + 1), after);
    return Outcome::done;
}

QString sharedDefaultsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(identity::kSharedSuiteName) + QLatin1Char('/') + QLatin1String(kFileName);
}

// Reads one stored value through a connection of its own, so it sees what is committed and not
// what a running store still has pending. It gives nothing for a missing key, for a flag or text,
// and on any error.
std::optional<QByteArray> peekStoredData(const QString &filePath, const QString &key)
{
    sqlite3 *db = nullptr;
    const auto close = qScopeGuard([&db] { sqlite3_close(db); });
    // Read only and never created: nothing of the store's own start-up (import, repair) runs here.
    if (sqlite3_open_v2(
            QFile::encodeName(filePath).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
        != SQLITE_OK)
        return std::nullopt;
    sqlite3_stmt *statement = nullptr;
    // Declared after the guard that closes the connection, so it runs before it; a live statement
    // would stop the close.
    const auto finish = qScopeGuard([&statement] { sqlite3_finalize(statement); });
    if (sqlite3_prepare_v2(db, "SELECT value FROM defaults WHERE key = ?1", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    const QByteArray utf8 = key.toUtf8();
    sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_type(statement, 0) != SQLITE_BLOB)
        return std::nullopt;
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, 0));
    return QByteArray(bytes, sqlite3_column_bytes(statement, 0));
}

// The old file is looked for beside the database, in the same place as the constructor's import.
QString legacyDefaultsPath(const QString &filePath)
{
    return QFileInfo(filePath).dir().filePath(QString::fromLatin1(kLegacyFileName));
}

// The constructor has already imported, checked and read before any observer is set. A problem or
// notice from that time is kept and delivered as soon as the observer is attached, so a command
// still hears of it.
std::unique_ptr<UserDefaults> openSharedDefaults(SettingsUser user)
{
    auto defaults = std::make_unique<SqliteDefaults>(sharedDefaultsPath());
    if (user == SettingsUser::commandLine) {
        // A command that can't save what it changed must not report success.
        defaults->setProblemObserver([](const QString &message) {
            // An empty message only says that an earlier problem is over.
            if (message.isEmpty())
                return;
            std::fprintf(stderr, "quenvara: %s\n", qPrintable(message));
            // _exit() skips the flushing of stdio buffers that a normal exit does, so output the
            // command has already printed is pushed out here.
            std::fflush(nullptr);
            ::_exit(1);
        });
        defaults->setNoticeObserver(
            [](const QString &notice) { std::fprintf(stderr, "quenvara: %s\n", qPrintable(notice)); });
    }
    return defaults;
}

} // namespace qv
