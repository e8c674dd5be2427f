#pragma once

#include "platform/settings/DefaultsValue.h"
#include "platform/settings/UserDefaults.h"

#include <QMap>
#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

namespace qv {

// Defaults kept in one file that several processes share. Every change is
// written at once under an advisory lock: the writer re-reads the file when
// another process changed it, applies only its own changed keys and replaces
// the file atomically, so concurrent writers of different keys lose nothing
// and a crash leaves the old or the new file, never a torn one. The file is
// 0600 in a 0700 folder. A damaged file gives every record that can still be
// read, and before a write replaces it, it is kept next to it as
// "defaults.dat.damaged-<UTC time>" so nothing is lost for good. A write over
// a file found damaged, emptied or deleted after this process had read or
// written it whole also puts back every key of that last good copy that the
// fresh read lacks. A write that would store what the file already holds
// writes nothing.
//
// Writes happen on the calling thread unless writeInBackground() is called:
// then one thread of the object does every write, in order, and a change
// returns as soon as every read sees it.
class SettingsFileDefaults final : public UserDefaults
{
public:
    explicit SettingsFileDefaults(QString filePath);
    // Waits for the writes still queued.
    ~SettingsFileDefaults() override;
    SettingsFileDefaults(const SettingsFileDefaults &) = delete;
    SettingsFileDefaults &operator=(const SettingsFileDefaults &) = delete;

    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QString &key, const QByteArray &value) override;
    bool boolValue(const QString &key) const override;
    void setBool(const QString &key, bool value) override;
    std::optional<QString> string(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    bool contains(const QString &key) const override;
    void remove(const QString &key) override;
    void reload() override;
    // Waits for the queued writes first; then as without the background writer.
    void atomically(const std::function<void()> &change) override;
    void together(const std::function<void()> &change) override;
    // Inside atomically() or together() it returns at once: their writes come at their end.
    void waitForWrites() override;
    void setRestoreObserver(RestoreObserver observer) override;

    // From now on changes are written by a thread of this object, coalesced
    // while a write is under way; the file lock, the merge with other
    // processes' writes and the damaged-file rules stay the same. The restore
    // observer is then called on the thread that calls this, from its event
    // loop. Once only; the object must be destroyed on that thread.
    void writeInBackground();

    // For tests: called by every write after the new file's bytes are
    // written and before they are synced, with the file lock held.
    void setBeforeSyncHook(std::function<void()> hook);

    QString filePath() const { return m_path; }

    // Whether the file can serve as defaults: its folder is (or can be made) a
    // usable directory and the file, when present, is a readable, writable
    // regular file. May create the folder.
    static bool canOpen(const QString &filePath);

    // Removes temporary files a killed writer left beside `filePath` (ours are
    // "<file name>.XXXXXX") once they are older than `minimumAgeSeconds` and no
    // writer holds the lock. Returns how many it removed.
    static int removeStaleTemporaries(const QString &filePath, qint64 minimumAgeSeconds = 60);

private:
    // Identity of the file as last read or written; a different one means
    // another process replaced it. The token alone would do; the rest saves
    // reading it when the file plainly changed.
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 writeToken = 0;
        static Stamp of(const struct stat &info, quint64 writeToken);
        bool operator==(const Stamp &) const = default;
    };
    using Values = QMap<QString, DefaultsValue>;
    // A change not yet on disk (nothing = removed) and when it was made, so a
    // write takes out only the changes it wrote, not newer ones of the key.
    struct PendingChange
    {
        std::optional<DefaultsValue> value;
        quint64 serial = 0;
    };
    using Pending = QMap<QString, PendingChange>;
    struct FileRead;

    std::optional<DefaultsValue> value(const QString &key) const;
    void change(const QString &key, std::optional<DefaultsValue> value);
    // Makes the cache what the file holds, with our pending changes on top.
    // The file is read without the mutex held.
    bool refresh();
    static FileRead readFile(const QString &path, const std::optional<Stamp> &known, quint64 ownToken);
    void adoptLocked(FileRead read);
    // One locked read-modify-write of the pending changes, on this thread.
    void writeNow();
    // Writes the pending changes unless the file already holds them; the file lock is held.
    bool writePending();
    bool writeFile(const Values &values, std::optional<Stamp> &stamp);
    std::optional<QString> keepDamagedFile() const;
    void reportRestore();
    void requestWriteLocked();
    // Runs `change` with its writes held for the caller to make in one; the mutex is held.
    void runDeferringWritesLocked(const std::function<void()> &change);
    void writerLoop();

    QString m_path;
    // Guards the members below; never held over file work except inside
    // atomically(). Recursive: a change inside atomically() or together()
    // reads and writes through the same calls.
    mutable std::recursive_mutex m_mutex;
    Values m_values;
    // Kept until a write stores them (or finds them stored).
    Pending m_pending;
    quint64 m_lastSerial = 0;
    // Counts what the cache adopted from the file or wrote to it, so a read
    // that raced with another one looks again instead of adopting older bytes.
    quint64 m_generation = 0;
    std::optional<Stamp> m_stamp;
    // The write token of the file this process is putting in place: a read
    // that finds it leaves it to the writer rather than parse our own bytes.
    quint64 m_placingToken = 0;
    // The values as the file holds them (last read or written), without our pending changes.
    Values m_disk;
    // The file as last read or written whole; what a write over a damaged,
    // emptied or deleted file puts back.
    std::optional<Values> m_lastGood;
    // Keys of m_lastGood put back in m_values because the fresh read lacked them.
    bool m_restoring = false;
    // The file as last read could not be read whole.
    bool m_damaged = false;
    RestoreObserver m_restoreObserver;
    // A restore written and not yet reported: where the damaged file was kept.
    std::optional<QString> m_unreportedRestore;
    // Inside atomically() or together(): changes wait for its end to be written.
    bool m_deferWrites = false;
    std::function<void()> m_beforeSync;

    // The background writer: changes requested, requests done (written or
    // failed), and whether the object is going away.
    std::thread m_writer;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_written;
    quint64 m_requested = 0;
    quint64 m_completed = 0;
    bool m_stopping = false;
    // Lives on the thread that switched the writer on; restore reports go there.
    std::unique_ptr<QObject> m_reportContext;
};

// The settings file of the app's shared suite, in the XDG config folder.
QString sharedDefaultsPath();
// The app's own settings file, used when the suite's can't be opened.
QString applicationDefaultsPath();
// Opens the shared suite's defaults, falling back to the app's own.
std::unique_ptr<UserDefaults> openSharedDefaults();

} // namespace qv
