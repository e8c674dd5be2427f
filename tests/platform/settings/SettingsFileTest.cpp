/*
 * Tests SettingsFileDefaults, a key-value store kept in one file that several instances and
 * processes may write. A typical test changes values through one instance and reads them through a
 * second one over the same path, which can know only what reached the disk. The damage tests build
 * headers and records by hand, or split a real file into byte ranges, and then check what is still
 * read, written back and kept aside. Later tests switch on the background writer and use SyncGate
 * to hold a write just before its sync, and the last one lets two child processes write one file
 * together.
 */
#include "platform/settings/SettingsFile.h"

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
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

using test::Damage;
using test::damage;

class SettingsFileTest : public testing::Test
{
protected:
    // The path is the same for each test of this fixture, so loops that need a clean start remove
    // the folder themselves. Otherwise copies kept aside in one round would be counted in the
    // next.
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/suite");
    const QString path = folder + QStringLiteral("/defaults.dat");

    void writeRaw(const QByteArray &bytes) const
    {
        QDir().mkpath(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file object closes the file on return, which flushes the bytes, so an instance
        // opened afterwards sees them.
        file.write(bytes);
    }
    QByteArray readRaw() const
    {
        QFile file(path);
        // A file that can't be opened gives the same empty result as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    // A missing file gives 0, which equals neither 0600 nor 0700, so the permission checks fail
    // for it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type bits and keeps the permissions along with the setuid, setgid and sticky
    // bits.
    return info.st_mode & 07777;
}

TEST_F(SettingsFileTest, ValuesSurviveIntoAnotherInstance)
{
    {
        // The inner block destroys the writer before the reader is opened, so the values can only
        // come from the file.
        SettingsFileDefaults writer(path);
        writer.setData(QStringLiteral("quenvara.actions.v1"), QByteArray("[{\"name\":\"x\"}]"));
        writer.setBool(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1"), false);
        writer.setString(QStringLiteral("legacy"), QStringLiteral("value"));
        writer.setString(QStringLiteral("gone"), QStringLiteral("soon"));
        writer.remove(QStringLiteral("gone"));
    }
    SettingsFileDefaults reader(path);
    EXPECT_EQ(reader.data(QStringLiteral("quenvara.actions.v1")), QByteArray("[{\"name\":\"x\"}]"));
    // The stored value is false, so boolValue alone wouldn't show that anything was stored;
    // contains does.
    EXPECT_TRUE(reader.contains(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
    EXPECT_FALSE(reader.boolValue(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1")));
    EXPECT_EQ(reader.string(QStringLiteral("legacy")), QStringLiteral("value"));
    EXPECT_FALSE(reader.contains(QStringLiteral("gone")));
}

TEST_F(SettingsFileTest, WritersMergeOnlyTheirOwnChanges)
{
    SettingsFileDefaults first(path);
    SettingsFileDefaults second(path);
    first.setString(QStringLiteral("shared"), QStringLiteral("1"));
    second.reload();
    ASSERT_EQ(second.string(QStringLiteral("shared")), QStringLiteral("1"));

    // Each writer's view of the other's keys is stale now.
    first.setBool(QStringLiteral("first"), true);
    first.remove(QStringLiteral("shared"));
    second.setBool(QStringLiteral("second"), true);
    // Writing one key also brought second up to date with the file: the removal and the new key
    // made by first show without a reload.
    EXPECT_FALSE(second.contains(QStringLiteral("shared"))) << "a stale cache brought a removed key back";
    EXPECT_TRUE(second.boolValue(QStringLiteral("first")));

    // Reads stay as last read until a reload.
    EXPECT_FALSE(first.contains(QStringLiteral("second")));
    // first made no write after second did, so it needs this reload to see the new key.
    first.reload();
    EXPECT_TRUE(first.boolValue(QStringLiteral("second")));

    SettingsFileDefaults fresh(path);
    EXPECT_TRUE(fresh.boolValue(QStringLiteral("first")));
    EXPECT_TRUE(fresh.boolValue(QStringLiteral("second")));
    EXPECT_FALSE(fresh.contains(QStringLiteral("shared")));
}

// The file's layout: magic, version, write token, then (key, tag, bytes) records.
QByteArray fileHeader(quint32 magic = 0x51564446, quint32 version = 1)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding the same whichever Qt runs the test.
    out.setVersion(QDataStream::Qt_6_0);
    // Comes to 4 + 4 + 8 = 16 bytes, the length recordSpans skips to reach the first record.
    out << magic << version << quint64(12345);
    return bytes;
}

// The stream writes the key as a 4-byte length and UTF-16 text, the tag as one byte, and the
// payload as a 4-byte length and its bytes. For the key "a" with a one-byte payload that makes 4 +
// 2 + 1 + 4 + 1 = 12 bytes. The tests use tag 1 for data, 2 for a bool and 3 for a string.
QByteArray record(const QString &key, quint8 tag, const QByteArray &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << key << tag << payload;
    return bytes;
}

// The damaged-file copies next to the settings file.
QStringList damagedCopies(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("defaults.dat.damaged-*") }, QDir::Files | QDir::Hidden);
}

TEST_F(SettingsFileTest, AFileThatIsNotValidReadsAsEmptyAndIsKeptAsideBeforeTheWrite)
{
    // The last input holds a well-formed record for "a" behind a header with another magic and
    // version. Since "a" must not be found, a record counts only behind a header that is accepted.
    const QByteArray invalid[] = {
        "",
        "QV",
        "not a settings file at all",
        R"({"a": {"bool": true}})",
        fileHeader(0x12345678, 7) + record(QStringLiteral("a"), 2, QByteArray(1, 1)),
    };
    for (const QByteArray &bytes : invalid) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        // Starts each input with no copies in the folder, so the counts below belong to this input
        // alone.
        QDir(folder).removeRecursively();
        writeRaw(bytes);
        SettingsFileDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        defaults.setBool(QStringLiteral("b"), true);
        SettingsFileDefaults reread(path);
        EXPECT_TRUE(reread.boolValue(QStringLiteral("b")));
        EXPECT_FALSE(reread.contains(QStringLiteral("a")));

        // An empty file holds nothing to lose; anything else is kept as it was.
        const QStringList copies = damagedCopies(folder);
        if (bytes.isEmpty()) {
            EXPECT_TRUE(copies.isEmpty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1);
        QFile copy(folder + u'/' + copies.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
        // The copy holds the user's settings too, so it must be as private as the file itself.
        EXPECT_EQ(modeOf(copy.fileName()), mode_t(0600));
        // Once replaced, the file reads whole: later writes keep no more copies.
        reread.setBool(QStringLiteral("c"), true);
        // Still the one copy from the first write: the file was valid again when this write read
        // it.
        EXPECT_EQ(damagedCopies(folder).size(), 1);
    }
}

TEST_F(SettingsFileTest, DamagedRecordsAreSkippedAndTheRestIsRead)
{
    // The whole record is 4 + 6 + 1 + 4 + 100 = 115 bytes. Without the last 10, its value claims
    // 100 bytes and only 90 follow.
    const QByteArray truncated = record(QStringLiteral("cut"), 1, QByteArray(100, 'x'));
    // The unknown tag, the two-byte bool and the text that isn't UTF-8 all have correct lengths,
    // so the reader can step over them and still find the good records behind. The cut record has
    // to come last, since nothing after it could be located.
    writeRaw(fileHeader() + record(QStringLiteral("good"), 2, QByteArray(1, 1))
        + record(QStringLiteral("unknownTag"), 9, "future") + record(QStringLiteral("badBool"), 2, QByteArray(2, 1))
        + record(QStringLiteral("badText"), 3, "\xff\xfe") + record(QStringLiteral("bytes"), 1, QByteArray("\x00hi", 3))
        + record(QStringLiteral("text"), 3, "caf\xc3\xa9") + truncated.left(truncated.size() - 10));
    SettingsFileDefaults defaults(path);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("good")));
    EXPECT_EQ(defaults.data(QStringLiteral("bytes")), QByteArray("\x00hi", 3));
    EXPECT_EQ(defaults.string(QStringLiteral("text")), QStringLiteral("caf\u00e9"));
    for (const char *key : { "unknownTag", "badBool", "badText", "cut" })
        EXPECT_FALSE(defaults.contains(QString::fromLatin1(key))) << key;
}

// The byte ranges of one record of a real file.
struct RecordSpan
{
    QString key;
    qsizetype start = 0; // the key's length
    qsizetype keyText = 0;
    qsizetype tag = 0;
    qsizetype valueLength = 0;
    qsizetype value = 0;
    // One past the last byte of the record, so it is also the start of the next one.
    qsizetype end = 0;
};

// Walks a settings file with the same stream encoding the records are written in, noting where
// each part begins. It has no checks of its own for a damaged file, so what it returns is only as
// good as the lengths it reads.
QList<RecordSpan> recordSpans(const QByteArray &file)
{
    QList<RecordSpan> spans;
    QDataStream in(file);
    in.setVersion(QDataStream::Qt_6_0);
    in.skipRawData(16);
    while (!in.atEnd()) {
        RecordSpan span;
        span.start = qsizetype(in.device()->pos());
        quint8 tag = 0;
        QByteArray value;
        in >> span.key >> tag >> value;
        // The stream gives only the positions before and after a record, so those between are
        // worked out. For the key "flag" starting at 16, the text is at 20, the tag at 20 + 8 =
        // 28, the value's length at 29 and the value at 33; a one-byte bool then ends at 34.
        span.keyText = span.start + 4;
        span.tag = span.keyText + 2 * span.key.size();
        span.valueLength = span.tag + 1;
        span.value = span.valueLength + 4;
        span.end = qsizetype(in.device()->pos());
        spans.append(span);
    }
    return spans;
}

// Which part of the file an offset falls in, for the trace.
QString offsetClass(const QList<RecordSpan> &spans, qsizetype offset)
{
    if (offset < 4)
        return QStringLiteral("header magic");
    if (offset < 8)
        return QStringLiteral("header version");
    if (offset < 16)
        return QStringLiteral("header write token");
    for (const RecordSpan &span : spans) {
        // The records follow one another in file order, so the first one that ends after the
        // offset is the one that contains it.
        if (offset >= span.end)
            continue;
        // The parts are tested from front to back, so each comparison needs just the start of the
        // next part.
        const QString part = offset < span.keyText ? QStringLiteral("key length")
            : offset < span.tag                    ? QStringLiteral("key")
            : offset < span.valueLength            ? QStringLiteral("tag")
            : offset < span.value                  ? QStringLiteral("value length")
                                                   : QStringLiteral("value");
        return part + QStringLiteral(" of ") + span.key;
    }
    return QStringLiteral("past the end");
}

// A real file cut or damaged at every offset: every record the damage didn't
// touch is read as it was, a write keeps them, and whenever anything could
// not be read the old file is first kept aside, byte for byte, with one log
// line that says where.
TEST_F(SettingsFileTest, DamageAnywhereCostsOnlyTheRecordItHitsAndTheFileIsKeptAside)
{
    struct Value
    {
        const char *key;
        DefaultsValue value;
    };
    // Below, values[i] is compared with spans[i], so this list must have the order the records
    // have in the file. It is sorted by key and also written in that order; a new entry should
    // keep to both.
    const Value values[] = {
        { "actions", DefaultsValue(QByteArray(R"([{"name":"Mine"}])")) },
        { "flag", DefaultsValue(true) },
        { "layout", DefaultsValue(QByteArray(R"({"recent":[]})")) },
        { "name", DefaultsValue(QStringLiteral("caf\u00e9")) },
        { "zone", DefaultsValue(QByteArray("Europe/Berlin")) },
    };
    QDir().mkpath(folder);
    {
        SettingsFileDefaults writer(path);
        for (const Value &v : values) {
            if (const auto *bytes = std::get_if<QByteArray>(&v.value))
                writer.setData(QString::fromLatin1(v.key), *bytes);
            else if (const auto *flag = std::get_if<bool>(&v.value))
                writer.setBool(QString::fromLatin1(v.key), *flag);
            else
                writer.setString(QString::fromLatin1(v.key), std::get<QString>(v.value));
        }
    }
    const QByteArray good = readRaw();
    const QList<RecordSpan> spans = recordSpans(good);
    ASSERT_EQ(spans.size(), 5);
    // Shows that the parser covered the file exactly, with no bytes left over that the offsets
    // below would put in the wrong place.
    ASSERT_EQ(spans.last().end, good.size());

    // The message handler is a plain function pointer, so the lambda can't capture anything; a
    // static list is what it can still reach.
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
    // Gets a key's value without knowing its type. Data and string come back empty for a value of
    // another type, so what is left after both is a bool. A missing key is sorted out first, or it
    // would be taken for a false flag.
    const auto readAs = [](const SettingsFileDefaults &defaults, const QString &key) -> std::optional<DefaultsValue> {
        if (!defaults.contains(key))
            return std::nullopt;
        if (const auto bytes = defaults.data(key))
            return DefaultsValue(*bytes);
        if (const auto text = defaults.string(key))
            return DefaultsValue(*text);
        return DefaultsValue(defaults.boolValue(key));
    };

    int keptAside = 0;
    for (const bool cut : { true, false }) {
        for (qsizetype offset = 0; offset < good.size(); ++offset) {
            QByteArray damaged = good;
            // Keeps the bytes before the offset, so a cut at 0 leaves an empty file.
            if (cut)
                damaged.truncate(offset);
            else
                damaged[offset] = char(damaged[offset] ^ 0xff);
            SCOPED_TRACE(QStringLiteral("%1 at %2 (%3)")
                             .arg(cut ? QStringLiteral("cut") : QStringLiteral("damage"))
                             .arg(offset)
                             .arg(offsetClass(spans, offset))
                             .toStdString());
            QDir(folder).removeRecursively();
            writeRaw(damaged);
            // Drops messages from the previous round, since the count below is for this offset
            // alone.
            messages.clear();

            SettingsFileDefaults reader(path);
            QMap<QString, std::optional<DefaultsValue>> survived;
            for (int i = 0; i < spans.size(); ++i) {
                const QString key = QString::fromLatin1(values[i].key);
                const std::optional<DefaultsValue> read = readAs(reader, key);
                // Records what was read even if it is wrong or missing: the check after the write
                // is that nothing changed from this state.
                survived.insert(key, read);
                // Hit: the damaged byte lies in this record, or the cut goes through or before it.
                const bool hit = cut ? offset < spans[i].end : offset >= spans[i].start && offset < spans[i].end;
                // A cut exactly at a record's end leaves that record whole, so it must still be
                // read. For a changed byte inside a record there is no fixed expectation, since a
                // changed value byte can still give a readable value.
                if (!hit) {
                    EXPECT_EQ(read, values[i].value) << key.toStdString();
                } else if (cut) {
                    EXPECT_EQ(read, std::nullopt) << key.toStdString();
                }
            }
            // Damage to the magic, the version or a length is always noticed.
            const QString where = offsetClass(spans, offset);
            // Keys have no part in this test: it works on the names from offsetClass, where
            // "length" occurs for key lengths and value lengths. A key with that word in its name
            // would be counted here by mistake.
            const bool framing = where.startsWith(QStringLiteral("header magic"))
                || where.startsWith(QStringLiteral("header version")) || where.contains(QStringLiteral("length"));

            reader.setString(QStringLiteral("written"), QStringLiteral("after damage"));
            SettingsFileDefaults next(path);
            EXPECT_EQ(next.string(QStringLiteral("written")), QStringLiteral("after damage"));
            // Keys that could not be read must still be missing after the write, and the others
            // must have the value the first reader saw.
            for (auto it = survived.cbegin(); it != survived.cend(); ++it)
                EXPECT_EQ(readAs(next, it.key()), it.value()) << it.key().toStdString();

            // Noticed damage keeps the old file aside first; damage that went
            // unnoticed (a value's bytes, a key still readable) cost nothing
            // more than it changed: every record is written back.
            const QStringList copies = damagedCopies(folder);
            // A cut at 0, at 16 just after the header, or where a record ends leaves an empty or
            // shorter file with nothing visibly wrong. Any other cut, one inside the header
            // included, leaves something half there and must be noticed.
            const bool cutInsideARecord = cut && offset > 0
                && std::none_of(spans.cbegin(), spans.cend(),
                    [&](const RecordSpan &span) { return span.end == offset || span.start == offset; });
            if ((!cut && framing) || cutInsideARecord) {
                EXPECT_EQ(copies.size(), 1);
            }
            if (copies.isEmpty()) {
                // With no copy made, the damage went unnoticed, so the file must hold as many
                // records as before plus the one just written, and nothing may have been logged.
                EXPECT_EQ(recordSpans(readRaw()).size(), recordSpans(damaged).size() + 1);
                EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
                continue;
            }
            ASSERT_EQ(copies.size(), 1);
            const QString copyPath = folder + u'/' + copies.first();
            QFile copy(copyPath);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), damaged);
            EXPECT_EQ(modeOf(copyPath), mode_t(0600));
            ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
            EXPECT_TRUE(messages.first().contains(copyPath)) << messages.first().toStdString();
            ++keptAside;
        }
    }
    // The handler is set for the whole process, so the earlier one has to be put back for the
    // tests that follow.
    qInstallMessageHandler(previous);
    // Each of the two passes can add at most good.size() copies, so this needs copies from both
    // the cuts and the changed bytes. It also guards against a run where the checks on copies were
    // skipped.
    EXPECT_GT(keptAside, good.size());
}

TEST_F(SettingsFileTest, FileIsPrivateInAPrivateFolder)
{
    QDir().mkpath(folder);
    // The folder starts out as 0755, so the check for 0700 shows that an existing folder is
    // tightened, not just a new one created privately.
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // With the mask at 0 nothing is taken away from the requested modes, so 0600 and 0700 must
    // come from the code itself. The mask belongs to the whole process and is restored straight
    // after the write.
    const mode_t oldMask = ::umask(0);
    SettingsFileDefaults defaults(path);
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(path + QStringLiteral(".lock")), mode_t(0600));
}

TEST_F(SettingsFileTest, WritesReplaceTheFileRatherThanRewriteIt)
{
    SettingsFileDefaults defaults(path);
    defaults.setString(QStringLiteral("k"), QStringLiteral("old"));
    const QByteArray before = readRaw();

    // A reader that opened the old file keeps seeing it whole: the new
    // content goes to a new file that takes the old one's name at once.
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    defaults.setString(QStringLiteral("k"), QStringLiteral("new, and longer than the old value"));

    // The extra 64 bytes leave room to see a file that grew: had the longer value been written in
    // place, more than the old content would come back.
    QByteArray seen(before.size() + 64, '\0');
    const ssize_t got = ::pread(held, seen.data(), seen.size(), 0);
    ::close(held);
    // A failed read gives -1, which is turned into an empty result and then fails the comparison.
    seen.truncate(got < 0 ? 0 : got);
    EXPECT_EQ(seen, before);
    EXPECT_EQ(
        SettingsFileDefaults(path).string(QStringLiteral("k")), QStringLiteral("new, and longer than the old value"));

    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Only the file and its lock may remain, so the temporary file used for the replacement is
    // gone too.
    EXPECT_EQ(left, (QStringList { QStringLiteral("defaults.dat"), QStringLiteral("defaults.dat.lock") }));
}

TEST_F(SettingsFileTest, AChangeThatCouldNotBeWrittenIsWrittenWithTheNext)
{
    SettingsFileDefaults defaults(path);
    defaults.setString(QStringLiteral("first"), QStringLiteral("1"));
    // A folder where the lock file belongs makes the next write fail.
    ASSERT_TRUE(QFile::remove(path + QStringLiteral(".lock")));
    // A folder can't be opened for writing as a lock file, so the write has no lock to take.
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral(".lock")));
    defaults.setString(QStringLiteral("second"), QStringLiteral("2"));
    // The instance that made the change keeps it in memory although the file doesn't have it.
    EXPECT_EQ(defaults.string(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_FALSE(SettingsFileDefaults(path).contains(QStringLiteral("second")));

    ASSERT_TRUE(QDir().rmdir(path + QStringLiteral(".lock")));
    // Once the lock can be taken again, this one change must carry the failed one along with it.
    defaults.setString(QStringLiteral("third"), QStringLiteral("3"));
    SettingsFileDefaults fresh(path);
    EXPECT_EQ(fresh.string(QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_EQ(fresh.string(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_EQ(fresh.string(QStringLiteral("third")), QStringLiteral("3"));
}

TEST(SharedDefaultsTest, TheSuiteFileIsNamedByTheAppIdentity)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(sharedDefaultsPath(), config + QStringLiteral("/group.app.quenvara.Quenvara/defaults.dat"));
    EXPECT_EQ(applicationDefaultsPath(), config + QStringLiteral("/Quenvara/quenvara/defaults.dat"));

    openSharedDefaults()->setBool(QStringLiteral("k"), true);
    EXPECT_TRUE(SettingsFileDefaults(sharedDefaultsPath()).boolValue(QStringLiteral("k")));
    // Opening the shared file must not create the application's own file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(applicationDefaultsPath()));
}

TEST(SharedDefaultsTest, FallsBackToTheAppsOwnFileWhenTheSuiteCannotBeOpened)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const struct
    {
        const char *name;
        // Puts an obstacle in the way of the suite file. A plain function pointer is enough, since
        // the lambdas capture nothing.
        void (*block)(const QString &suiteFile);
    } cases[] = {
        { "folder is a file",
            [](const QString &suiteFile) {
                // Opening for writing creates a file where the suite's folder should be, so the
                // folder can't be made.
                QFile file(QFileInfo(suiteFile).absolutePath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } },
        { "file is a folder", [](const QString &suiteFile) { ASSERT_TRUE(QDir().mkpath(suiteFile)); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole config folder, so a fallback file from the first case can't satisfy the
        // second.
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        c.block(sharedDefaultsPath());
        const auto defaults = openSharedDefaults();
        defaults->setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(SettingsFileDefaults(applicationDefaultsPath()).string(QStringLiteral("k")), QStringLiteral("v"));
    }
}

// Tells whether a file was touched at all. A replacement changes the inode, a write in place
// changes the modification time, and the bytes include the write token.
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
    // Two missing files would compare as equal, so a caller should first check that the bytes
    // aren't empty.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QFile file(path);
    // Joins seconds and nanoseconds into one number, so 2 s and 5 ns become 2000000005.
    return { info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray() };
}

// A save of what is stored already must not touch the file at all: no new
// file, no new write token, no sync.
TEST_F(SettingsFileTest, SavingTheStoredValueAgainLeavesTheFileUntouched)
{
    const QString key = QStringLiteral("k");
    const std::function<void(SettingsFileDefaults &)> saves[] = {
        [&](SettingsFileDefaults &d) { d.setData(key, QByteArray(100000, 'x')); },
        [&](SettingsFileDefaults &d) { d.setBool(key, true); },
        [&](SettingsFileDefaults &d) { d.setString(key, QStringLiteral("é text")); },
        [&](SettingsFileDefaults &d) { d.remove(QStringLiteral("absent")); },
        [&](SettingsFileDefaults &d) {
            // Sets the key twice in one combined change, which still ends at the value already
            // stored.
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
            SettingsFileDefaults first(path);
            // Makes sure there is a file to compare, since the case that removes an absent key
            // wouldn't write one.
            first.setString(QStringLiteral("other"), QStringLiteral("1"));
            saves[i](first);
        }
        const FileIdentity before = identityOf(path);
        ASSERT_FALSE(before.bytes.isEmpty());
        // Both the writer that knows the file and a new process reading it afresh.
        SettingsFileDefaults fresh(path);
        saves[i](fresh);
        EXPECT_EQ(identityOf(path), before);
        // After the reload the instance has just read the file, so the second save is compared
        // with current content instead of what it read when it was opened.
        fresh.reload();
        saves[i](fresh);
        EXPECT_EQ(identityOf(path), before);

        // A real change is written, once.
        fresh.setString(QStringLiteral("other"), QStringLiteral("2"));
        const FileIdentity after = identityOf(path);
        // The old file still exists while the new one is written, so the new one can't have been
        // given the same inode number.
        EXPECT_NE(after.inode, before.inode);
        EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("other")), QStringLiteral("2"));
        fresh.setString(QStringLiteral("other"), QStringLiteral("2"));
        EXPECT_EQ(identityOf(path), after);
    }
}

// Another process rewrote a key while this one held a stale value: writing
// back the stale one is a change and must reach the file.
TEST_F(SettingsFileTest, AValueAnotherProcessChangedIsWrittenBackWhenSetAgain)
{
    SettingsFileDefaults window(path);
    window.setString(QStringLiteral("k"), QStringLiteral("mine"));
    // A temporary second instance plays the other process; window isn't told and goes on holding
    // "mine".
    SettingsFileDefaults(path).setString(QStringLiteral("k"), QStringLiteral("theirs"));
    window.setString(QStringLiteral("k"), QStringLiteral("mine"));
    EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("k")), QStringLiteral("mine"));
}

// A running process whose file is damaged behind its back writes its last
// good copy back with its change, keeps the damaged bytes where there are
// any, and reports it once.
TEST_F(SettingsFileTest, AWriteOverADamagedEmptiedOrDeletedFilePutsBackEveryKeyItHeld)
{
    for (const test::DamageCase &c : test::kDamageCases) {
        SCOPED_TRACE(int(c.how));
        QDir(folder).removeRecursively();
        {
            SettingsFileDefaults seed(path);
            // Groups the 21 changes into one combined change, so the file isn't written for each
            // key.
            seed.atomically([&] {
                for (int i = 0; i < 20; ++i)
                    seed.setData(QStringLiteral("key.") + QString::number(i), QByteArray(200, char('a' + i)));
                seed.setString(QStringLiteral("written.later"), QStringLiteral("old"));
            });
        }
        SettingsFileDefaults window(path);
        // A key this process wrote itself counts as much as the ones it read.
        window.setString(QStringLiteral("written.later"), QStringLiteral("new"));
        QStringList reports;
        // The observer gets the path of the copy kept aside, or an empty string when there were no
        // bytes to keep.
        window.setRestoreObserver([&](const QString &keptAs) { reports << keptAs; });
        // The comma runs the damage first and then reads what it left, so these are the bytes the
        // copy must hold.
        const QByteArray damagedBytes = (damage(path, c.how), readRaw());

        // Reading the damaged file must not make the instance forget the good values it holds,
        // since the next write needs them.
        window.reload();
        window.setBool(QStringLiteral("auto.copy"), true);
        // By now the file is whole again, so this write must not restore or report anything.
        window.setBool(QStringLiteral("auto.copy.again"), true);

        SettingsFileDefaults reread(path);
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
TEST_F(SettingsFileTest, AKeyRemovedFromAReadableFileIsNotBroughtBack)
{
    SettingsFileDefaults window(path);
    window.setString(QStringLiteral("handoff"), QStringLiteral("pending"));
    window.setString(QStringLiteral("kept"), QStringLiteral("1"));
    bool reported = false;
    window.setRestoreObserver([&](const QString &) { reported = true; });
    // Another instance removes the key, so the file stays valid while window still holds
    // "pending".
    SettingsFileDefaults(path).remove(QStringLiteral("handoff"));
    window.setBool(QStringLiteral("change"), true);
    SettingsFileDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("handoff")));
    EXPECT_EQ(reread.string(QStringLiteral("kept")), QStringLiteral("1"));
    EXPECT_FALSE(reported);

    // Nor does a fresh home that was never read whole restore anything.
    QDir(folder).removeRecursively();
    writeRaw("garbage that is not a settings file");
    // This instance has only seen the garbage and has no good copy to put back, so its write is no
    // restore.
    SettingsFileDefaults started(path);
    started.setRestoreObserver([&](const QString &) { reported = true; });
    started.setBool(QStringLiteral("change"), true);
    EXPECT_FALSE(reported);
}

void setAge(const QString &path, qint64 seconds)
{
    // Counts back from now, so an age of 3600 gives a file last changed an hour ago.
    const timespec when = { time(nullptr) - seconds, 0 };
    const timespec times[2] = { when, when };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A writer killed mid-save leaves "<file>.XXXXXX"; the next start clears the
// old ones but not one a live writer holds, a fresh one, or anyone else's.
TEST_F(SettingsFileTest, StartUpRemovesOldTemporariesThatNoWriterHolds)
{
    QDir().mkpath(folder);
    const auto make = [&](const QString &name, qint64 age) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.close();
        // Set after the file is closed, because writing would bring the time back to now.
        setAge(file.fileName(), age);
    };
    // The ages 61 and 5 lie on either side of the limit. The name ending in a-b_cd has six
    // characters too, but "-" and "_" don't fit the pattern; the damaged copy and the file of
    // another name must stay as well.
    make(QStringLiteral("defaults.dat.Ab3xY9"), 3600);
    make(QStringLiteral("defaults.dat.Zz0000"), 61);
    make(QStringLiteral("defaults.dat.fresh1"), 5);
    make(QStringLiteral("defaults.dat.locked"), 3600);
    make(QStringLiteral("defaults.dat.damaged-20260101T000000.000Z"), 3600);
    make(QStringLiteral("defaults.dat.a-b_cd"), 3600);
    make(QStringLiteral("other.dat.Ab3xY9"), 3600);
    const int held = ::open(QFile::encodeName(folder + QStringLiteral("/defaults.dat.locked")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the opened file, not the process, so the lock is respected even though
    // the cleanup runs in this same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Opening an instance is what does the cleanup; no value is set.
    SettingsFileDefaults defaults(path);
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The order must match the expected list below, which is sorted the same way.
    left.sort();
    EXPECT_EQ(left,
        (QStringList { QStringLiteral("defaults.dat.a-b_cd"),
            QStringLiteral("defaults.dat.damaged-20260101T000000.000Z"), QStringLiteral("defaults.dat.fresh1"),
            QStringLiteral("defaults.dat.locked"), QStringLiteral("other.dat.Ab3xY9") }));

    // While a writer holds the settings lock, nothing is removed at all.
    ::close(held);
    const int lock = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The file named locked is old and no longer held, so it could go now; the settings lock alone
    // keeps the count at 0.
    EXPECT_EQ(SettingsFileDefaults::removeStaleTemporaries(path), 0);
    ::close(lock);
    EXPECT_EQ(SettingsFileDefaults::removeStaleTemporaries(path), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/defaults.dat.locked")));
}

// Holds the background writer just before it syncs a write, with the file
// lock held, until the test lets it go.
class SyncGate
{
public:
    explicit SyncGate(SettingsFileDefaults &defaults)
    {
        // The hook runs on the writer's thread and uses this object, so the gate must live until
        // the writes are done. Tests call waitForWrites before the gate goes out of scope.
        defaults.setBeforeSyncHook([this] {
            std::unique_lock lock(m_mutex);
            // Counted and announced before the wait, so waitUntilHeld returns while the write is
            // still standing here.
            ++m_reached;
            m_changed.notify_all();
            // Bounded, so a fault shows as a failure rather than a hung test.
            if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_open; }))
                m_timedOut = true;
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
        // Stays true, so later writes pass the gate without stopping.
        m_open = true;
        m_changed.notify_all();
    }
    // The gate was opened by the test, not by its own time limit.
    bool openedInTime() const
    {
        // If a call on the test's thread had waited for the held write, the gate couldn't have
        // been opened until the 60 seconds ran out. This is how the tests tell a blocked call from
        // one that returned. Ask only after waitForWrites, when the hook has finished.
        std::lock_guard lock(m_mutex);
        return !m_timedOut;
    }

private:
    // Mutable because openedInTime is const and still has to take the lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_reached = 0;
    bool m_open = false;
    bool m_timedOut = false;
};

// However the background writer's work ends (waited for, the object going
// away, a combined change that reads the file afresh), the file holds the
// last value of every key.
TEST_F(SettingsFileTest, BackgroundWritesEndWithTheLastValueOnDisk)
{
    const struct
    {
        const char *how;
        // Takes the pointer by reference, so that one of the endings can destroy the object.
        std::function<void(std::unique_ptr<SettingsFileDefaults> &)> end;
    } endings[] = {
        { "waitForWrites", [](auto &d) { d->waitForWrites(); } },
        { "destroyed", [](auto &d) { d.reset(); } },
        { "atomically",
            [](auto &d) {
                d->atomically([&] {
                    // The combined change reads the file afresh, yet must already see the last
                    // value set, even if the writer hadn't stored it yet.
                    EXPECT_EQ(d->string(QStringLiteral("k")), QStringLiteral("3"));
                    d->setBool(QStringLiteral("seeded"), true);
                });
            } },
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.how);
        QDir(folder).removeRecursively();
        auto defaults = std::make_unique<SettingsFileDefaults>(path);
        defaults->writeInBackground();
        defaults->setString(QStringLiteral("gone"), QStringLiteral("soon"));
        // Sets the key three times in a row without waiting. How many writes that makes is left
        // open; just the last value counts.
        for (int i = 1; i <= 3; ++i)
            defaults->setString(QStringLiteral("k"), QString::number(i));
        defaults->setData(QStringLiteral("big"), QByteArray(1 << 20, 'b'));
        defaults->remove(QStringLiteral("gone"));
        ending.end(defaults);

        SettingsFileDefaults reread(path);
        EXPECT_EQ(reread.string(QStringLiteral("k")), QStringLiteral("3"));
        EXPECT_EQ(reread.data(QStringLiteral("big")), QByteArray(1 << 20, 'b'));
        EXPECT_FALSE(reread.contains(QStringLiteral("gone")));
        // Compares the text; comparing the two char pointers would compare addresses.
        if (std::string_view(ending.how) == "atomically") {
            EXPECT_TRUE(reread.boolValue(QStringLiteral("seeded")));
        }
    }
}

// While a write is held before its sync, changes, reads, reloads and
// combined changes all return; a key changed again during the write keeps
// its newer value pending, and the next write stores it.
TEST_F(SettingsFileTest, ChangesAndReadsDoNotWaitForAWriteInFlight)
{
    SettingsFileDefaults(path).setString(QStringLiteral("k"), QStringLiteral("on disk"));
    SettingsFileDefaults defaults(path);
    defaults.writeInBackground();
    {
        // Only the key being written changes again: nothing else would bring its value along.
        SyncGate gate(defaults);
        defaults.setString(QStringLiteral("k"), QStringLiteral("in flight"));
        ASSERT_TRUE(gate.waitUntilHeld());
        defaults.setString(QStringLiteral("k"), QStringLiteral("latest"));
        // The file still says "on disk" at this point, so a reload that simply took over its
        // content would lose the newer value.
        defaults.reload();
        EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("latest"));
        // The held write has not replaced the file yet.
        EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("k")), QStringLiteral("on disk"));
        gate.open();
        defaults.waitForWrites();
        EXPECT_TRUE(gate.openedInTime()) << "a call waited for the held write";
        EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("k")), QStringLiteral("latest"));
    }
    {
        SyncGate gate(defaults);
        defaults.setString(QStringLiteral("k"), QStringLiteral("held again"));
        ASSERT_TRUE(gate.waitUntilHeld());
        defaults.setData(QStringLiteral("big"), QByteArray(1 << 20, 'x'));
        // These changes are grouped while the writer holds the file lock, so together must return
        // without waiting for it.
        defaults.together([&] {
            defaults.setBool(QStringLiteral("a"), true);
            defaults.setBool(QStringLiteral("b"), true);
        });
        // The write being held sets this very key. The removal is newer, so it must win both in
        // memory and in the file.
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
    SettingsFileDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("k")));
    EXPECT_EQ(reread.data(QStringLiteral("big")), QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(reread.boolValue(QStringLiteral("a")));
    EXPECT_TRUE(reread.boolValue(QStringLiteral("b")));
}

// Another process writes its own key while ours waits behind a write in
// flight: the lock orders the two, and neither loses the other's key.
TEST_F(SettingsFileTest, AnotherWriterWhileOursIsQueuedKeepsBothKeys)
{
    SettingsFileDefaults defaults(path);
    defaults.writeInBackground();
    SyncGate gate(defaults);
    defaults.setString(QStringLiteral("mine"), QStringLiteral("1"));
    ASSERT_TRUE(gate.waitUntilHeld());
    defaults.setString(QStringLiteral("mine.queued"), QStringLiteral("2"));

    // This write needs the file lock that the held write has, so it runs on a thread of its own;
    // on the test's thread it could keep the gate from being opened.
    std::thread other([&] { SettingsFileDefaults(path).setString(QStringLiteral("theirs"), QStringLiteral("3")); });
    // Must come before the join, or the other thread would wait for the lock until the gate's time
    // limit.
    gate.open();
    other.join();
    defaults.waitForWrites();

    SettingsFileDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("mine")), QStringLiteral("1"));
    EXPECT_EQ(reread.string(QStringLiteral("mine.queued")), QStringLiteral("2"));
    EXPECT_EQ(reread.string(QStringLiteral("theirs")), QStringLiteral("3"));
    // Their key was written by another instance, so ours may need to read the file again to know
    // it.
    defaults.reload();
    EXPECT_EQ(defaults.string(QStringLiteral("theirs")), QStringLiteral("3"));
}

TEST_F(SettingsFileTest, AnUnchangedSaveInTheBackgroundWritesNothing)
{
    {
        SettingsFileDefaults first(path);
        first.setString(QStringLiteral("k"), QStringLiteral("v"));
        first.setBool(QStringLiteral("flag"), true);
    }
    const FileIdentity before = identityOf(path);
    SettingsFileDefaults defaults(path);
    defaults.writeInBackground();
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    defaults.remove(QStringLiteral("absent"));
    // The flag goes to false and back to true, so the group as a whole changes nothing and must
    // not cause a write.
    defaults.together([&] {
        defaults.setBool(QStringLiteral("flag"), false);
        defaults.setBool(QStringLiteral("flag"), true);
    });
    defaults.waitForWrites();
    EXPECT_EQ(identityOf(path), before);

    defaults.setString(QStringLiteral("k"), QStringLiteral("changed"));
    defaults.waitForWrites();
    const FileIdentity after = identityOf(path);
    EXPECT_NE(after.inode, before.inode);
    EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("k")), QStringLiteral("changed"));
}

// The writer thread finds the damage; the report comes on the thread that
// switched the writer on, from its event loop, once.
TEST_F(SettingsFileTest, ADamagedFileUnderTheBackgroundWriterIsKeptAndReportedOnTheOwnersThread)
{
    for (const test::DamageCase &c : test::kDamageCases) {
        SCOPED_TRACE(int(c.how));
        QDir(folder).removeRecursively();
        {
            SettingsFileDefaults seed(path);
            seed.atomically([&] {
                for (int i = 0; i < 5; ++i)
                    seed.setData(QStringLiteral("key.") + QString::number(i), QByteArray(200, char('a' + i)));
            });
        }
        SettingsFileDefaults window(path);
        window.writeInBackground();
        QStringList reports;
        QList<QThread *> threads;
        window.setRestoreObserver([&](const QString &keptAs) {
            // The locals captured here must outlive the reports, which come during processEvents
            // below.
            reports << keptAs;
            threads << QThread::currentThread();
        });
        const QByteArray damagedBytes = (damage(path, c.how), readRaw());
        window.reload();
        window.setBool(QStringLiteral("auto.copy"), true);
        // Waits until the writer has found the damage and restored the file, so the report is
        // already on its way when the next check runs.
        window.waitForWrites();
        EXPECT_TRUE(reports.isEmpty()) << "reported before the owner's event loop ran";
        // The report is queued for this thread and is delivered here. The second call, after
        // another write, would deliver a repeated report if there were one.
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
        SettingsFileDefaults reread(path);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(reread.data(QStringLiteral("key.") + QString::number(i)), QByteArray(200, char('a' + i))) << i;
        EXPECT_TRUE(reread.boolValue(QStringLiteral("auto.copy.again")));
    }
}

// A combined change over a file that can't be read falls back to one write
// per change; it must not wait for the lock it holds itself.
TEST_F(SettingsFileTest, ACombinedChangeOverAnUnreadableFileReturns)
{
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "background writer" : "writes at once");
        QDir(folder).removeRecursively();
        QDir().mkpath(path); // a folder where the file should be
        // Shared with the thread, because after a timeout the test ends while the thread may still
        // be running and using it.
        auto finished = std::make_shared<std::promise<bool>>();
        std::future<bool> result = finished->get_future();
        // Detached so that a deadlock shows as a failed wait; joining would hang the test too. The
        // path is copied because the fixture may be gone before the thread is.
        std::thread([path = path, background, finished] {
            SettingsFileDefaults defaults(path);
            if (background)
                defaults.writeInBackground();
            defaults.atomically([&] { defaults.setBool(QStringLiteral("x"), true); });
            defaults.waitForWrites();
            // The value can come only from memory, since the path is a folder and nothing could be
            // stored there.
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
            + QStringLiteral("/shared/defaults.dat");
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        // 300 rounds over 7 keys make the two processes meet often in the file. Both numbers are
        // passed to the writers, and the expected values below are worked out from them.
        constexpr int kRounds = 300;
        constexpr int kKeys = 7;
        // Each process has its own prefix, so a missing key means that one process overwrote the
        // other's work.
        const QString prefixes[] = { QStringLiteral("a."), QStringLiteral("b.") };

        QProcess writers[2];
        for (int i = 0; i < 2; ++i) {
            // Passes on what a writer prints as an error, so it shows in the test's output.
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
            // Must be checked before the file is read, since a writer that stopped early would
            // leave older values behind.
            ASSERT_TRUE(writer.waitForFinished(120000));
            ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(writer.exitCode(), 0);
        }

        SettingsFileDefaults result(path);
        for (const QString &prefix : prefixes) {
            for (int key = 0; key < kKeys; ++key) {
                const QString name = prefix + QString::number(key);
                int last = key;
                // Finds the last round that wrote this key, stepping by 7 while staying below 300.
                // Key 0 ends at 294 and key 6 at 293, because 300 is no longer a round.
                while (last + kKeys < kRounds)
                    last += kKeys;
                SCOPED_TRACE(name.toStdString());
                // The round number also decides the type. 294 % 3 is 0, so key 0 ends as data
                // "294"; 295 % 3 is 1, so key 1 ends as a string; 296 % 3 is 2, so key 2 ends as a
                // bool, true because 296 is even.
                switch (last % 3) {
                case 0:
                    EXPECT_EQ(result.data(name), QByteArray::number(last));
                    break;
                case 1:
                    EXPECT_EQ(result.string(name), QString::number(last));
                    break;
                default:
                    // Key 5 ends at 299 and is stored as false, so contains is needed to tell it
                    // from a key that was lost.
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
