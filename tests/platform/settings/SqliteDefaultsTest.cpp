#include "platform/settings/SqliteDefaults.h"

#include "platform/settings/LegacySettingsFile.h"
#include "support/SettingsDamage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

using test::Damage;
using test::damage;

class SqliteDefaultsTest : public testing::Test
{
protected:
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/suite");
    const QString path = folder + QStringLiteral("/defaults.db");

    void writeRaw(const QByteArray &bytes) const
    {
        QDir().mkpath(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readRaw() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST_F(SqliteDefaultsTest, ValuesSurviveIntoAnotherInstance)
{
    {
        SqliteDefaults writer(path);
        writer.setData(QStringLiteral("quenvara.actions.v1"), QByteArray("[{\"name\":\"x\"}]"));
        writer.setBool(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1"), false);
        writer.setString(QStringLiteral("legacy"), QStringLiteral("value"));
        writer.setString(QStringLiteral("gone"), QStringLiteral("soon"));
        writer.remove(QStringLiteral("gone"));
    }
    SqliteDefaults reader(path);
    EXPECT_EQ(reader.data(QStringLiteral("quenvara.actions.v1")), QByteArray("[{\"name\":\"x\"}]"));
    EXPECT_TRUE(reader.contains(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
    EXPECT_FALSE(reader.boolValue(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
    EXPECT_EQ(reader.string(QStringLiteral("legacy")), QStringLiteral("value"));
    EXPECT_FALSE(reader.contains(QStringLiteral("gone")));
}

TEST_F(SqliteDefaultsTest, WritersMergeOnlyTheirOwnChanges)
{
    SqliteDefaults first(path);
    SqliteDefaults second(path);
    first.setString(QStringLiteral("shared"), QStringLiteral("1"));
    second.reload();
    ASSERT_EQ(second.string(QStringLiteral("shared")), QStringLiteral("1"));

    // Each writer's view of the other's keys is stale now.
    first.setBool(QStringLiteral("first"), true);
    first.remove(QStringLiteral("shared"));
    second.setBool(QStringLiteral("second"), true);
    EXPECT_FALSE(second.contains(QStringLiteral("shared"))) << "a stale cache brought a removed key back";
    EXPECT_TRUE(second.boolValue(QStringLiteral("first")));

    // Reads stay as last read until a reload.
    EXPECT_FALSE(first.contains(QStringLiteral("second")));
    first.reload();
    EXPECT_TRUE(first.boolValue(QStringLiteral("second")));

    SqliteDefaults fresh(path);
    EXPECT_TRUE(fresh.boolValue(QStringLiteral("first")));
    EXPECT_TRUE(fresh.boolValue(QStringLiteral("second")));
    EXPECT_FALSE(fresh.contains(QStringLiteral("shared")));
}

// The damaged-file copies next to the settings file.
QStringList damagedCopies(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("defaults.db.damaged-*") }, QDir::Files | QDir::Hidden);
}

TEST_F(SqliteDefaultsTest, FileIsPrivateInAPrivateFolder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const mode_t oldMask = ::umask(0);
    SqliteDefaults defaults(path);
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST(SharedDefaultsTest, TheSuiteFileIsNamedByTheAppIdentity)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(sharedDefaultsPath(), config + QStringLiteral("/group.app.quenvara.Quenvara/defaults.db"));

    openSharedDefaults()->setBool(QStringLiteral("k"), true);
    EXPECT_TRUE(SqliteDefaults(sharedDefaultsPath()).boolValue(QStringLiteral("k")));
}

struct FileIdentity
{
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    QByteArray bytes;
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity identityOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QFile file(path);
    return { info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray() };
}

// A save of what is stored already must not touch the file at all: no new
// file, no new write token, no sync.
TEST_F(SqliteDefaultsTest, SavingTheStoredValueAgainLeavesTheFileUntouched)
{
    const QString key = QStringLiteral("k");
    const std::function<void(SqliteDefaults &)> saves[] = {
        [&](SqliteDefaults &d) { d.setData(key, QByteArray(100000, 'x')); },
        [&](SqliteDefaults &d) { d.setBool(key, true); },
        [&](SqliteDefaults &d) { d.setString(key, QStringLiteral("é text")); },
        [&](SqliteDefaults &d) { d.remove(QStringLiteral("absent")); },
        [&](SqliteDefaults &d) {
            d.atomically([&] {
                d.setBool(key, true);
                d.setBool(key, true);
            });
        },
    };
    for (size_t i = 0; i < std::size(saves); ++i) {
        SCOPED_TRACE(i);
        QDir(folder).removeRecursively();
        {
            SqliteDefaults first(path);
            first.setString(QStringLiteral("other"), QStringLiteral("1"));
            saves[i](first);
        }
        const FileIdentity before = identityOf(path);
        ASSERT_FALSE(before.bytes.isEmpty());
        // Both the writer that knows the file and a new process reading it afresh.
        SqliteDefaults fresh(path);
        saves[i](fresh);
        EXPECT_EQ(identityOf(path), before);
        fresh.reload();
        saves[i](fresh);
        EXPECT_EQ(identityOf(path), before);

        // A real change is written, once.
        fresh.setString(QStringLiteral("other"), QStringLiteral("2"));
        const FileIdentity after = identityOf(path);
        EXPECT_NE(after.bytes, before.bytes);
        EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("other")), QStringLiteral("2"));
        fresh.setString(QStringLiteral("other"), QStringLiteral("2"));
        EXPECT_EQ(identityOf(path), after);
    }
}

// Another process rewrote a key while this one held a stale value: writing
// back the stale one is a change and must reach the file.
TEST_F(SqliteDefaultsTest, AValueAnotherProcessChangedIsWrittenBackWhenSetAgain)
{
    SqliteDefaults window(path);
    window.setString(QStringLiteral("k"), QStringLiteral("mine"));
    SqliteDefaults(path).setString(QStringLiteral("k"), QStringLiteral("theirs"));
    window.setString(QStringLiteral("k"), QStringLiteral("mine"));
    EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("k")), QStringLiteral("mine"));
}

// A running process whose file is damaged behind its back writes its last
// good copy back with its change, keeps the damaged bytes where there are
// any, and reports it once.
TEST_F(SqliteDefaultsTest, AWriteOverADamagedEmptiedOrDeletedFilePutsBackEveryKeyItHeld)
{
    for (const test::DamageCase &c : test::kDamageCases) {
        SCOPED_TRACE(int(c.how));
        QDir(folder).removeRecursively();
        {
            SqliteDefaults seed(path);
            seed.atomically([&] {
                for (int i = 0; i < 20; ++i)
                    seed.setData(QStringLiteral("key.") + QString::number(i), QByteArray(200, char('a' + i)));
                seed.setString(QStringLiteral("written.later"), QStringLiteral("old"));
            });
        }
        SqliteDefaults window(path);
        // A key this process wrote itself counts as much as the ones it read.
        window.setString(QStringLiteral("written.later"), QStringLiteral("new"));
        QStringList reports;
        window.setRestoreObserver([&](const QString &keptAs) { reports << keptAs; });
        const QByteArray damagedBytes = (damage(path, c.how), readRaw());

        window.reload();
        window.setBool(QStringLiteral("auto.copy"), true);
        window.setBool(QStringLiteral("auto.copy.again"), true);

        SqliteDefaults reread(path);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(reread.data(QStringLiteral("key.") + QString::number(i)), QByteArray(200, char('a' + i))) << i;
        EXPECT_EQ(reread.string(QStringLiteral("written.later")), QStringLiteral("new"));
        EXPECT_TRUE(reread.boolValue(QStringLiteral("auto.copy")));
        EXPECT_TRUE(reread.boolValue(QStringLiteral("auto.copy.again")));

        ASSERT_EQ(reports.size(), 1) << "reported once, not on every later write";
        const QStringList copies = damagedCopies(folder);
        if (c.keepsACopy) {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(reports.first(), folder + u'/' + copies.first());
            QFile copy(reports.first());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), damagedBytes);
        } else {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_TRUE(reports.first().isEmpty());
        }
    }
}

// The share handoff removes its key from a file that reads whole: that is
// on purpose, and a stale copy must not bring it back.
TEST_F(SqliteDefaultsTest, AKeyRemovedFromAReadableFileIsNotBroughtBack)
{
    SqliteDefaults window(path);
    window.setString(QStringLiteral("handoff"), QStringLiteral("pending"));
    window.setString(QStringLiteral("kept"), QStringLiteral("1"));
    bool reported = false;
    window.setRestoreObserver([&](const QString &) { reported = true; });
    SqliteDefaults(path).remove(QStringLiteral("handoff"));
    window.setBool(QStringLiteral("change"), true);
    SqliteDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("handoff")));
    EXPECT_EQ(reread.string(QStringLiteral("kept")), QStringLiteral("1"));
    EXPECT_FALSE(reported);

    // Nor does a fresh home that was never read whole restore anything.
    QDir(folder).removeRecursively();
    writeRaw("garbage that is not a settings file");
    SqliteDefaults started(path);
    started.setRestoreObserver([&](const QString &) { reported = true; });
    started.setBool(QStringLiteral("change"), true);
    EXPECT_FALSE(reported);
}

// Holds the background writer just before it commits a write, with the
// database locked, until the test lets it go.
class SyncGate
{
public:
    explicit SyncGate(SqliteDefaults &defaults)
    {
        defaults.setBeforeCommitHook([this] {
            std::unique_lock lock(m_mutex);
            ++m_reached;
            m_changed.notify_all();
            // Bounded, so a fault shows as a failure rather than a hung test.
            if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_open; }))
                m_timedOut = true;
            return 0;
        });
    }
    // Whether a write reached the gate.
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_reached > 0; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The gate was opened by the test, not by its own time limit.
    bool openedInTime() const
    {
        std::lock_guard lock(m_mutex);
        return !m_timedOut;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_reached = 0;
    bool m_open = false;
    bool m_timedOut = false;
};

// However the background writer's work ends (waited for, the object going
// away, a combined change that reads the file afresh), the file holds the
// last value of every key.
TEST_F(SqliteDefaultsTest, BackgroundWritesEndWithTheLastValueOnDisk)
{
    const struct
    {
        const char *how;
        std::function<void(std::unique_ptr<SqliteDefaults> &)> end;
    } endings[] = {
        { "waitForWrites", [](auto &d) { d->waitForWrites(); } },
        { "destroyed", [](auto &d) { d.reset(); } },
        { "atomically",
            [](auto &d) {
                d->atomically([&] {
                    EXPECT_EQ(d->string(QStringLiteral("k")), QStringLiteral("3"));
                    d->setBool(QStringLiteral("seeded"), true);
                });
            } },
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.how);
        QDir(folder).removeRecursively();
        auto defaults = std::make_unique<SqliteDefaults>(path);
        defaults->writeInBackground();
        defaults->setString(QStringLiteral("gone"), QStringLiteral("soon"));
        for (int i = 1; i <= 3; ++i)
            defaults->setString(QStringLiteral("k"), QString::number(i));
        defaults->setData(QStringLiteral("big"), QByteArray(1 << 20, 'b'));
        defaults->remove(QStringLiteral("gone"));
        ending.end(defaults);

        SqliteDefaults reread(path);
        EXPECT_EQ(reread.string(QStringLiteral("k")), QStringLiteral("3"));
        EXPECT_EQ(reread.data(QStringLiteral("big")), QByteArray(1 << 20, 'b'));
        EXPECT_FALSE(reread.contains(QStringLiteral("gone")));
        if (std::string_view(ending.how) == "atomically") {
            EXPECT_TRUE(reread.boolValue(QStringLiteral("seeded")));
        }
    }
}

// While a write is held before its sync, changes, reads, reloads and
// combined changes all return; a key changed again during the write keeps
// its newer value pending, and the next write stores it.
TEST_F(SqliteDefaultsTest, ChangesAndReadsDoNotWaitForAWriteInFlight)
{
    SqliteDefaults(path).setString(QStringLiteral("k"), QStringLiteral("on disk"));
    SqliteDefaults defaults(path);
    defaults.writeInBackground();
    {
        // Only the key being written changes again: nothing else would bring its value along.
        SyncGate gate(defaults);
        defaults.setString(QStringLiteral("k"), QStringLiteral("in flight"));
        ASSERT_TRUE(gate.waitUntilHeld());
        defaults.setString(QStringLiteral("k"), QStringLiteral("latest"));
        defaults.reload();
        EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("latest"));
        // The held write has not replaced the file yet.
        EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("k")), QStringLiteral("on disk"));
        gate.open();
        defaults.waitForWrites();
        EXPECT_TRUE(gate.openedInTime()) << "a call waited for the held write";
        EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("k")), QStringLiteral("latest"));
    }
    {
        SyncGate gate(defaults);
        defaults.setString(QStringLiteral("k"), QStringLiteral("held again"));
        ASSERT_TRUE(gate.waitUntilHeld());
        defaults.setData(QStringLiteral("big"), QByteArray(1 << 20, 'x'));
        defaults.together([&] {
            defaults.setBool(QStringLiteral("a"), true);
            defaults.setBool(QStringLiteral("b"), true);
        });
        defaults.remove(QStringLiteral("k"));
        defaults.reload();
        EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
        EXPECT_EQ(defaults.data(QStringLiteral("big")), QByteArray(1 << 20, 'x'));
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("a")));
        EXPECT_TRUE(defaults.contains(QStringLiteral("b")));
        gate.open();
        defaults.waitForWrites();
        EXPECT_TRUE(gate.openedInTime()) << "a call waited for the held write";
    }
    SqliteDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("k")));
    EXPECT_EQ(reread.data(QStringLiteral("big")), QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(reread.boolValue(QStringLiteral("a")));
    EXPECT_TRUE(reread.boolValue(QStringLiteral("b")));
}

// Another process writes its own key while ours waits behind a write in
// flight: the lock orders the two, and neither loses the other's key.
TEST_F(SqliteDefaultsTest, AnotherWriterWhileOursIsQueuedKeepsBothKeys)
{
    SqliteDefaults defaults(path);
    defaults.writeInBackground();
    SyncGate gate(defaults);
    defaults.setString(QStringLiteral("mine"), QStringLiteral("1"));
    ASSERT_TRUE(gate.waitUntilHeld());
    defaults.setString(QStringLiteral("mine.queued"), QStringLiteral("2"));

    std::thread other([&] { SqliteDefaults(path).setString(QStringLiteral("theirs"), QStringLiteral("3")); });
    gate.open();
    other.join();
    defaults.waitForWrites();

    SqliteDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("mine")), QStringLiteral("1"));
    EXPECT_EQ(reread.string(QStringLiteral("mine.queued")), QStringLiteral("2"));
    EXPECT_EQ(reread.string(QStringLiteral("theirs")), QStringLiteral("3"));
    defaults.reload();
    EXPECT_EQ(defaults.string(QStringLiteral("theirs")), QStringLiteral("3"));
}

TEST_F(SqliteDefaultsTest, AnUnchangedSaveInTheBackgroundWritesNothing)
{
    {
        SqliteDefaults first(path);
        first.setString(QStringLiteral("k"), QStringLiteral("v"));
        first.setBool(QStringLiteral("flag"), true);
    }
    const FileIdentity before = identityOf(path);
    SqliteDefaults defaults(path);
    defaults.writeInBackground();
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    defaults.remove(QStringLiteral("absent"));
    defaults.together([&] {
        defaults.setBool(QStringLiteral("flag"), false);
        defaults.setBool(QStringLiteral("flag"), true);
    });
    defaults.waitForWrites();
    EXPECT_EQ(identityOf(path), before);

    defaults.setString(QStringLiteral("k"), QStringLiteral("changed"));
    defaults.waitForWrites();
    const FileIdentity after = identityOf(path);
    EXPECT_NE(after.bytes, before.bytes);
    EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("k")), QStringLiteral("changed"));
}

// The writer thread finds the damage; the report comes on the thread that
// switched the writer on, from its event loop, once.
TEST_F(SqliteDefaultsTest, ADamagedFileUnderTheBackgroundWriterIsKeptAndReportedOnTheOwnersThread)
{
    for (const test::DamageCase &c : test::kDamageCases) {
        SCOPED_TRACE(int(c.how));
        QDir(folder).removeRecursively();
        {
            SqliteDefaults seed(path);
            seed.atomically([&] {
                for (int i = 0; i < 5; ++i)
                    seed.setData(QStringLiteral("key.") + QString::number(i), QByteArray(200, char('a' + i)));
            });
        }
        SqliteDefaults window(path);
        window.writeInBackground();
        QStringList reports;
        QList<QThread *> threads;
        window.setRestoreObserver([&](const QString &keptAs) {
            reports << keptAs;
            threads << QThread::currentThread();
        });
        const QByteArray damagedBytes = (damage(path, c.how), readRaw());
        window.reload();
        window.setBool(QStringLiteral("auto.copy"), true);
        window.waitForWrites();
        EXPECT_TRUE(reports.isEmpty()) << "reported before the owner's event loop ran";
        QCoreApplication::processEvents();
        window.setBool(QStringLiteral("auto.copy.again"), true);
        window.waitForWrites();
        QCoreApplication::processEvents();

        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(threads.first(), QThread::currentThread());
        const QStringList copies = damagedCopies(folder);
        if (c.keepsACopy) {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(reports.first(), folder + u'/' + copies.first());
            QFile copy(reports.first());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), damagedBytes);
        } else {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_TRUE(reports.first().isEmpty());
        }
        SqliteDefaults reread(path);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(reread.data(QStringLiteral("key.") + QString::number(i)), QByteArray(200, char('a' + i))) << i;
        EXPECT_TRUE(reread.boolValue(QStringLiteral("auto.copy.again")));
    }
}

// A combined change over a file that can't be read falls back to one write
// per change; it must not wait for the lock it holds itself.
TEST_F(SqliteDefaultsTest, ACombinedChangeOverAnUnreadableFileReturns)
{
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "background writer" : "writes at once");
        QDir(folder).removeRecursively();
        QDir().mkpath(path); // a folder where the file should be
        auto finished = std::make_shared<std::promise<bool>>();
        std::future<bool> result = finished->get_future();
        std::thread([path = path, background, finished] {
            SqliteDefaults defaults(path);
            if (background)
                defaults.writeInBackground();
            defaults.atomically([&] { defaults.setBool(QStringLiteral("x"), true); });
            defaults.waitForWrites();
            finished->set_value(defaults.boolValue(QStringLiteral("x")));
        }).detach();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "it waited for itself";
        EXPECT_TRUE(result.get());
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

// Two real processes write their own keys into one file at the same time;
// every last value must be there afterwards.
// One of them may write through its background writer, re-reading the file
// as it goes.
TEST(SharedDefaultsTest, TwoProcessesWritingAtOnceLoseNothing)
{
    for (const bool firstInBackground : { false, true }) {
        SCOPED_TRACE(firstInBackground ? "first in background" : "both at once");
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/shared/defaults.db");
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        constexpr int kRounds = 300;
        constexpr int kKeys = 7;
        const QString prefixes[] = { QStringLiteral("a."), QStringLiteral("b.") };

        QProcess writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList arguments = { path, prefixes[i], QString::number(kRounds), QString::number(kKeys) };
            if (i == 0 && firstInBackground)
                arguments << QStringLiteral("background");
            writers[i].start(QString::fromUtf8(QV_SETTINGS_WRITER), arguments);
            ASSERT_TRUE(writers[i].waitForStarted()) << writers[i].errorString().toStdString();
        }
        // Both are waiting for their go; release them together.
        for (QProcess &writer : writers) {
            writer.write("go\n");
            ASSERT_TRUE(writer.waitForBytesWritten());
        }
        for (QProcess &writer : writers) {
            ASSERT_TRUE(writer.waitForFinished(120000));
            ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(writer.exitCode(), 0);
        }

        SqliteDefaults result(path);
        for (const QString &prefix : prefixes) {
            for (int key = 0; key < kKeys; ++key) {
                const QString name = prefix + QString::number(key);
                int last = key;
                while (last + kKeys < kRounds)
                    last += kKeys;
                SCOPED_TRACE(name.toStdString());
                switch (last % 3) {
                case 0:
                    EXPECT_EQ(result.data(name), QByteArray::number(last));
                    break;
                case 1:
                    EXPECT_EQ(result.string(name), QString::number(last));
                    break;
                default:
                    ASSERT_TRUE(result.contains(name));
                    EXPECT_EQ(result.boolValue(name), last % 2 == 0);
                    break;
                }
            }
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A path the store can't use: nothing is written anywhere else, nothing
// outside the folder changes, the change stays in memory, the user is told
// why, and it is saved once the path is usable again.
TEST(SqliteDefaultsProblemTest, AnUnusablePathKeepsTheChangeAndSaysWhy)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = config + QStringLiteral("/problem");
    const QString path = folder + QStringLiteral("/defaults.db");
    const QString outside = config + QStringLiteral("/outside.db");
    const struct
    {
        const char *name;
        std::function<void(SqliteDefaults &)> block;
        std::function<void(SqliteDefaults &)> unblock;
        QString message;
    } cases[] = {
        { "a directory", [&](SqliteDefaults &) { ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path)); },
            [&](SqliteDefaults &) { ASSERT_TRUE(QDir().rmdir(path)); },
            QStringLiteral("The settings can't be saved: %1 is a directory.").arg(path) },
        { "a symbolic link",
            [&](SqliteDefaults &) {
                QFile target(outside);
                ASSERT_TRUE(target.open(QIODevice::WriteOnly));
                target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
                target.close();
                ASSERT_TRUE(QFile::remove(path) && QFile::link(outside, path));
            },
            [&](SqliteDefaults &) { ASSERT_TRUE(QFile::remove(path)); },
            QStringLiteral("The settings can't be saved: %1 is a symbolic link.").arg(path) },
        { "not readable", [&](SqliteDefaults &) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0); },
            [&](SqliteDefaults &) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); },
            QStringLiteral("The settings can't be saved: %1 is not readable.").arg(path) },
        { "a full disk", [](SqliteDefaults &d) { d.setBeforeCommitHook([] { return SQLITE_FULL; }); },
            [](SqliteDefaults &d) { d.setBeforeCommitHook({}); },
            QStringLiteral("The settings can't be saved: the disk is full.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QFile::remove(outside);
        SqliteDefaults defaults(path);
        defaults.setString(QStringLiteral("kept"), QStringLiteral("before"));
        QStringList problems;
        defaults.setProblemObserver([&](const QString &message) { problems << message; });
        c.block(defaults);
        // Root reads anything: the unreadable case then has nothing to show.
        if (std::string_view(c.name) == "not readable" && ::access(QFile::encodeName(path).constData(), R_OK) == 0)
            continue;
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        defaults.setString(QStringLiteral("kept"), QStringLiteral("changed"));
        defaults.setBool(QStringLiteral("second"), true);
        EXPECT_EQ(defaults.string(QStringLiteral("kept")), QStringLiteral("changed"));
        EXPECT_EQ(problems, QStringList { c.message }) << "said once, not on every write";
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (QFileInfo::exists(outside)) {
            EXPECT_EQ(QFileInfo(outside).size(), 0) << "nothing written through the link";
            EXPECT_EQ(modeOf(outside), mode_t(0604)) << "its target's mode untouched";
        }

        c.unblock(defaults);
        defaults.setString(QStringLiteral("third"), QStringLiteral("3"));
        SqliteDefaults reread(path);
        EXPECT_EQ(reread.string(QStringLiteral("kept")), QStringLiteral("changed"));
        EXPECT_TRUE(reread.boolValue(QStringLiteral("second")));
        EXPECT_EQ(reread.string(QStringLiteral("third")), QStringLiteral("3"));
    }
    QFile::remove(outside);
}

// The window's writer tries again by itself: a change made while the path
// was unusable lands once it is usable, with no further change to carry it.
TEST(SqliteDefaultsProblemTest, TheBackgroundWriterSavesOnceThePathIsUsableAgain)
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/retry");
    const QString path = folder + QStringLiteral("/defaults.db");
    QDir(folder).removeRecursively();
    SqliteDefaults defaults(path);
    defaults.setString(QStringLiteral("kept"), QStringLiteral("before"));
    defaults.writeInBackground();
    ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
    defaults.setString(QStringLiteral("kept"), QStringLiteral("while blocked"));
    defaults.waitForWrites();
    ASSERT_TRUE(QDir().rmdir(path));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<QString> stored;
    while (std::chrono::steady_clock::now() < deadline) {
        stored = SqliteDefaults(path).string(QStringLiteral("kept"));
        if (stored == QStringLiteral("while blocked"))
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(stored, QStringLiteral("while blocked"));
}

// The file of earlier versions is carried over once, whole or damaged, and set aside.
TEST(SqliteDefaultsImportTest, AnEarlierVersionsFileIsImportedOnceAndKept)
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/import");
    const QString path = folder + QStringLiteral("/defaults.db");
    const struct
    {
        const char *fixture;
        QStringList present;
        QStringList absent;
    } cases[] = {
        { "defaults.dat",
            { "legacy.data", "legacy.flag", "legacy.string", "quenvara.actions.v1",
                "quenvara.feature.newRunExperienceEnabled.v1" },
            {} },
        { "defaults-damaged.dat", { "legacy.data", "legacy.string", "quenvara.actions.v1" },
            { "legacy.flag", "quenvara.feature.newRunExperienceEnabled.v1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString legacy = folder + QStringLiteral("/defaults.dat");
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SETTINGS_FIXTURES "/") + QLatin1String(c.fixture), legacy));
        {
            SqliteDefaults defaults(path);
            for (const QString &key : c.present)
                EXPECT_TRUE(defaults.contains(key)) << qPrintable(key);
            for (const QString &key : c.absent)
                EXPECT_FALSE(defaults.contains(key)) << qPrintable(key);
            EXPECT_EQ(defaults.string(QStringLiteral("legacy.string")), QStringLiteral("Grüße"));
            EXPECT_EQ(defaults.data(QStringLiteral("legacy.data")), QByteArray("\x00\x01\xff", 3));
            EXPECT_TRUE(defaults.data(QStringLiteral("quenvara.actions.v1"))->contains("Fixture action"));
            if (c.absent.isEmpty()) {
                EXPECT_TRUE(defaults.boolValue(QStringLiteral("legacy.flag")));
                EXPECT_TRUE(defaults.contains(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
                EXPECT_FALSE(defaults.boolValue(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
            }
            defaults.setString(QStringLiteral("legacy.string"), QStringLiteral("changed since"));
        }
        EXPECT_FALSE(QFileInfo::exists(legacy));
        const QStringList kept = QDir(folder).entryList({ QStringLiteral("defaults.dat.imported-*") }, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile original(QStringLiteral(QV_SETTINGS_FIXTURES "/") + QLatin1String(c.fixture));
        QFile copy(folder + u'/' + kept.first());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original.readAll());
        // Once: a later start reads the database, not the kept file.
        EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("legacy.string")), QStringLiteral("changed since"));
    }
}

// A crafted file framing a long record at every offset reads in time that grows with its size.
TEST(LegacySettingsFileTest, ACraftedFileIsReadInLinearTime)
{
    const QString path
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/crafted.dat");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes = QByteArray::fromHex("5156444600000001") + QByteArray(8, '\x01');
    const QByteArray pattern = QByteArray::fromHex("0000fffe");
    while (bytes.size() < 4 * 1024 * 1024)
        bytes += pattern;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Counted in work, not in time: the budget ends the scan, and what it read stands.
    const LegacySettings read = readLegacySettingsFile(path);
    EXPECT_TRUE(read.readable);
    EXPECT_FALSE(read.whole);
}

std::string integrityOf(const QString &path)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

// A writer killed at any point of its saves leaves a database that opens
// whole with every save it finished, and takes the next write.
TEST(SqliteDefaultsCrashTest, AWriterKilledDuringItsSavesLosesNothingItSaved)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/killed/defaults.db");
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QString::fromUtf8(QV_SETTINGS_WRITER),
            { path, QStringLiteral("k."), QStringLiteral("1000000"), QStringLiteral("100000") });
        ASSERT_TRUE(writer.waitForStarted());
        writer.write("go\n");
        ASSERT_TRUE(writer.waitForBytesWritten());
        // Killed once it has saved a number of keys that differs from round to round.
        const QString lastSeen = QStringLiteral("k.") + QString::number(7 * round);
        SqliteDefaults watcher(path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!watcher.contains(lastSeen) && std::chrono::steady_clock::now() < deadline) {
            QThread::yieldCurrentThread();
            watcher.reload();
        }
        ASSERT_TRUE(watcher.contains(lastSeen));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());

        EXPECT_EQ(integrityOf(path), "ok");
        SqliteDefaults after(path);
        for (int i = 0; i <= 7 * round; ++i)
            EXPECT_TRUE(after.contains(QStringLiteral("k.") + QString::number(i))) << i;
        after.setString(QStringLiteral("after"), QStringLiteral("written"));
        EXPECT_EQ(SqliteDefaults(path).string(QStringLiteral("after")), QStringLiteral("written"));
        EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("*.damaged-*") }).isEmpty());
    }
}

// Another process holding the database: a command-line write gives up after
// its limit, saying so, and keeps the change for the next write.
TEST(SqliteDefaultsBusyTest, AWriteThatWaitsPastItsLimitSaysSoAndKeepsTheChange)
{
    const QString path
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/busy/defaults.db");
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    SqliteDefaults defaults(path);
    defaults.setString(QStringLiteral("first"), QStringLiteral("1"));
    defaults.setBusyLimit(std::chrono::milliseconds(50));
    QStringList problems;
    defaults.setProblemObserver([&](const QString &message) { problems << message; });

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    defaults.setString(QStringLiteral("second"), QStringLiteral("2"));
    EXPECT_EQ(problems, QStringList { SqliteDefaults::busyMessage() });
    EXPECT_EQ(defaults.string(QStringLiteral("second")), QStringLiteral("2"));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    defaults.setString(QStringLiteral("third"), QStringLiteral("3"));
    EXPECT_EQ(problems, (QStringList { SqliteDefaults::busyMessage(), QString() })) << "and that it is over";
    SqliteDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_EQ(reread.string(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_EQ(reread.string(QStringLiteral("third")), QStringLiteral("3"));
}

// A damaged database found by a process with no copy of its own: the bytes
// are copied aside and every row that still reads goes into a new database.
TEST(SqliteDefaultsDamageTest, ADamagedDatabaseIsCopiedAsideAndWhatReadsIsCarried)
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/damaged");
    const QString path = folder + QStringLiteral("/defaults.db");
    const auto valueOf = [](int i) { return QByteArray(900, char('a' + i % 26)) + QByteArray::number(i); };
    // The key index's root page (no read of every row touches it, the check
    // after an unclean end does), and a page of rows.
    for (const qint64 pageToDamage : { 3, 12 }) {
        SCOPED_TRACE(pageToDamage);
        QDir(folder).removeRecursively();
        {
            SqliteDefaults seed(path);
            seed.atomically([&] {
                for (int i = 0; i < 120; ++i)
                    seed.setData(QStringLiteral("key.%1").arg(i, 3, 10, QLatin1Char('0')), valueOf(i));
            });
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.size(), pageToDamage * 4096);
        file.seek((pageToDamage - 1) * 4096);
        file.write(QByteArray(4096, '\xa5'));
        file.seek(0);
        const QByteArray damagedBytes = file.readAll();
        file.close();

        // Left by a writer that did not end cleanly: the damage is then looked for at once.
        QFile journal(path + QStringLiteral("-journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, '\0'));
        journal.close();
        SqliteDefaults reader(path);
        // The damaged file's copy (its journal is kept beside it as "<copy>-journal").
        const auto copiesOf = [&] {
            QStringList copies = QDir(folder).entryList({ QStringLiteral("defaults.db.damaged-*") }, QDir::Files);
            copies.removeIf([](const QString &name) { return name.endsWith(QLatin1String("-journal")); });
            return copies;
        };
        EXPECT_EQ(copiesOf().size(), 1) << "found before the first write";
        // Said once, to whoever listens first, though nobody listened when it happened.
        QStringList notices;
        reader.setNoticeObserver([&](const QString &notice) { notices << notice; });
        reader.setBool(QStringLiteral("after"), true);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(folder + u'/' + copiesOf().value(0))) << qPrintable(notices.first());
        const QStringList copies = copiesOf();
        ASSERT_EQ(copies.size(), 1);
        QFile copy(folder + u'/' + copies.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), damagedBytes) << "the bytes, not a link";
        EXPECT_EQ(integrityOf(path), "ok");
        int carried = 0;
        for (int i = 0; i < 120; ++i) {
            const std::optional<QByteArray> value
                = reader.data(QStringLiteral("key.%1").arg(i, 3, 10, QLatin1Char('0')));
            if (!value)
                continue;
            EXPECT_EQ(*value, valueOf(i)) << i;
            ++carried;
        }
        EXPECT_GE(carried, 100) << "one damaged page costs the rows on it";
        EXPECT_TRUE(SqliteDefaults(path).boolValue(QStringLiteral("after")));
    }
}

} // namespace
} // namespace qv
