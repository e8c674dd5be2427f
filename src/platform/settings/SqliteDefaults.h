#pragma once

#include "platform/settings/DefaultsValue.h"
#include "platform/settings/UserDefaults.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

struct sqlite3;

namespace qv {

// Defaults kept in one SQLite database that every process of the app shares:
//   CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT
// with data as a BLOB, a Boolean as an INTEGER 0/1 and a string as TEXT. Each
// write is one transaction of only the keys this process changed, so writers
// of different keys lose nothing of each other's; a write that would store
// what the database holds writes nothing. A rollback journal with full syncs:
// a crash leaves the old or the new values, and a home on a network file
// system works. The file is 0600 in a 0700 folder.
//
// Nothing a process held is ever taken as removed because the file was lost:
// a database found damaged is copied aside as "defaults.db.damaged-<UTC>" and
// rebuilt from every row that still reads, and every database this store
// makes records which keys it carried over. A process that read the database
// whole before (the window) puts back its own copy of every key the new one
// did not carry. A path it can't use (a directory, a symbolic link, a file it
// may not read or write, a full disk) gets nothing written anywhere else; the
// change stays in memory and is written once the path is usable again.
//
// Writes happen on the calling thread unless writeInBackground() is called:
// then one thread of the object does every write, in order, and a change
// returns as soon as every read sees it.
class SqliteDefaults final : public UserDefaults
{
public:
    explicit SqliteDefaults(QString filePath);
    // Waits for the writes still queued.
    ~SqliteDefaults() override;
    SqliteDefaults(const SqliteDefaults &) = delete;
    SqliteDefaults &operator=(const SqliteDefaults &) = delete;

    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QString &key, const QByteArray &value) override;
    bool boolValue(const QString &key) const override;
    void setBool(const QString &key, bool value) override;
    std::optional<QString> string(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    bool contains(const QString &key) const override;
    void remove(const QString &key) override;
    void reload() override;
    // Waits for the queued writes first; then reads and writes in one transaction.
    void atomically(const std::function<void()> &change) override;
    void together(const std::function<void()> &change) override;
    // Inside atomically() or together() it returns at once: their writes come at their end.
    void waitForWrites() override;
    void setRestoreObserver(RestoreObserver observer) override;

    // Called with a sentence for the user when the settings can't be saved
    // (once per cause, until a write succeeds again) or when another process
    // holds the database longer than the wait limit, and with an empty one
    // when a write succeeds after that. Same thread rules as the restore
    // observer.
    using ProblemObserver = std::function<void(const QString &message)>;
    void setProblemObserver(ProblemObserver observer);

    // Told, once, what the store did that the user should know of (a damaged
    // file copied aside and rebuilt by a process with no copy of its own; one
    // with a copy says so through the restore observer once it is put back).
    // A notice from before it was set comes when it is set.
    void setNoticeObserver(std::function<void(const QString &)> observer);

    // How long one write waits for another process's transaction before it
    // counts as failed (and is tried again with the next write); the window's
    // writer waits for as long as it takes.
    void setBusyLimit(std::optional<std::chrono::milliseconds> limit);

    // From now on changes are written by a thread of this object, coalesced
    // while a write is under way, with no limit on waiting for other
    // processes; a failed write is tried again every second while changes
    // wait. The observers are then called on the thread that calls this,
    // from its event loop. Once only; the object must be destroyed on that
    // thread.
    void writeInBackground();

    // For tests: called by every write before it commits; a non-zero SQLite
    // result code makes the commit fail with it.
    void setBeforeCommitHook(std::function<int()> hook);

    QString filePath() const { return m_path; }

    // The message for a write that waited longer than the limit.
    static QString busyMessage();

private:
    using Values = QMap<QString, DefaultsValue>;
    struct PendingChange
    {
        std::optional<DefaultsValue> value;
        quint64 serial = 0;
    };
    using Pending = QMap<QString, PendingChange>;
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity &) const = default;
    };
    // One connection and what it last saw of the file.
    struct Connection
    {
        sqlite3 *db = nullptr;
        Identity identity;
    };
    struct Snapshot;
    enum class Outcome { done, failed, damaged };

    std::optional<DefaultsValue> value(const QString &key) const;
    void change(const QString &key, std::optional<DefaultsValue> value);
    // Opens `connection` on the file the path names now, unless it is open on it.
    bool ensureOpen(Connection &connection, bool forWriting);
    // Reads the whole database, unless its change counter is the one last seen.
    Outcome readInto(Connection &connection, std::optional<Snapshot> &snapshot);
    // Every row into `read`, the origin record apart; SQLITE_DONE once all are read
    // (a missing table counts as damage).
    static int readRows(sqlite3 *db, Snapshot &read);
    bool refresh();
    void adoptLocked(Snapshot snapshot);
    // One write of the pending changes on this thread (damage handled, problems reported).
    bool writeNow(const std::function<void()> &insideTransaction = {});
    Outcome writeTransaction(const std::function<void()> &insideTransaction);
    // The steps of writeTransaction.
    bool prepareWriter();
    Outcome failWrite(sqlite3 *db, int rc);
    static int writeChanges(sqlite3 *db, const Pending &pending, Values &disk, int &changed);
    void finishWriteLocked(const Pending &pending, const Values &disk, bool ours, std::optional<quint32> after);
    // Replaces a damaged or emptied database with one of every row that still reads.
    // Both connections closed, the read and write mutexes held. `damaged` is
    // the file found damaged; another one in its place was rebuilt already.
    bool rebuildDamaged(Identity damaged);
    // What is wrong with the path for a write; empty when it may be used.
    QString pathProblem(bool forWriting) const;
    void reportProblem(const QString &message);
    void clearProblem();
    void reportRestore();
    void deliver(std::function<void()> call);
    void requestWriteLocked();
    void runDeferringWritesLocked(const std::function<void()> &change);
    void writerLoop();
    void closeConnection(Connection &connection);

    QString m_path;
    // Guards the cache and the bookkeeping below; never held over file work
    // except inside atomically(). Recursive: a change inside atomically() or
    // together() reads and writes through the same calls.
    mutable std::recursive_mutex m_mutex;
    Values m_values;
    Pending m_pending;
    quint64 m_lastSerial = 0;
    // Bumped whenever the cache adopts a read or a write, so a read that raced
    // with a write is not adopted over it.
    quint64 m_generation = 0;
    // The database as last read or written: its values, its file, its change counter.
    Values m_disk;
    std::optional<Identity> m_diskIdentity;
    std::optional<quint32> m_diskCounter;
    // Which keys the database's maker carried over; nothing for one made before records of it.
    QString m_diskOrigin;
    // The values as last read whole, what a write over a lost database puts back.
    std::optional<Values> m_lastGood;
    QString m_lastGoodOrigin;
    bool m_restoring = false;
    std::optional<QString> m_unreportedRestore;
    QString m_damagedCopy;
    bool m_deferWrites = false;
    // The thread inside atomically()'s transaction.
    std::thread::id m_transactionThread;
    std::function<int()> m_beforeCommit;
    RestoreObserver m_restoreObserver;
    ProblemObserver m_problemObserver;
    std::function<void(const QString &)> m_noticeObserver;
    // A notice from before anyone listened.
    QString m_pendingNotice;
    QString m_problem;
    bool m_problemOver = false;
    std::optional<std::chrono::milliseconds> m_busyLimit = std::chrono::seconds(10);

    // Reads (reload()) and writes each have a connection of their own, so a
    // read on the window's thread never waits for the writer thread's lock.
    std::mutex m_readMutex;
    Connection m_reader;
    std::mutex m_writeMutex;
    Connection m_writerConnection;

    std::thread m_writer;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_written;
    quint64 m_requested = 0;
    quint64 m_completed = 0;
    bool m_stopping = false;
    bool m_lastWriteFailed = false;
    std::unique_ptr<QObject> m_reportContext;
};

// The settings database of the app's shared suite, in the XDG config folder.
QString sharedDefaultsPath();

// The data value under `key`, read without opening the store (no import, no
// repair, nothing created); nothing when the database or the key can't be read.
std::optional<QByteArray> peekStoredData(const QString &filePath, const QString &key);
// The earlier settings file beside `filePath`, which the store imports once.
QString legacyDefaultsPath(const QString &filePath);

enum class SettingsUser { commandLine, window };
// Opens the shared suite's defaults. On the command line a problem that keeps
// the settings from being saved ends the process with status 1 and the
// problem on stderr, so no command reports success over a lost change.
std::unique_ptr<UserDefaults> openSharedDefaults(SettingsUser user = SettingsUser::commandLine);

} // namespace qv
