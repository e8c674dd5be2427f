#include "platform/settings/SettingsFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

class SettingsFileTest : public testing::Test
{
protected:
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/suite");
    const QString path = folder + QStringLiteral("/defaults.dat");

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
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST_F(SettingsFileTest, ValuesSurviveIntoAnotherInstance)
{
    {
        SettingsFileDefaults writer(path);
        writer.setData(QStringLiteral("quenvara.actions.v1"), QByteArray("[{\"name\":\"x\"}]"));
        writer.setBool(QStringLiteral("quenvara.feature.newRunExperienceEnabled.v1"), false);
        writer.setString(QStringLiteral("legacy"), QStringLiteral("value"));
        writer.setString(QStringLiteral("gone"), QStringLiteral("soon"));
        writer.remove(QStringLiteral("gone"));
    }
    SettingsFileDefaults reader(path);
    EXPECT_EQ(reader.data(QStringLiteral("quenvara.actions.v1")), QByteArray("[{\"name\":\"x\"}]"));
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
    EXPECT_FALSE(second.contains(QStringLiteral("shared"))) << "a stale cache brought a removed key back";
    EXPECT_TRUE(second.boolValue(QStringLiteral("first")));

    // Reads stay as last read until a reload.
    EXPECT_FALSE(first.contains(QStringLiteral("second")));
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
    out.setVersion(QDataStream::Qt_6_0);
    out << magic << version << quint64(12345);
    return bytes;
}

QByteArray record(const QString &key, quint8 tag, const QByteArray &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << key << tag << payload;
    return bytes;
}

TEST_F(SettingsFileTest, AFileThatIsNotValidReadsAsEmptyAndIsReplacedOnWrite)
{
    const QByteArray invalid[] = {
        "",
        "QV",
        "not a settings file at all",
        R"({"a": {"bool": true}})",
        fileHeader(0x12345678) + record(QStringLiteral("a"), 2, QByteArray(1, 1)),
        fileHeader(0x51564446, 2) + record(QStringLiteral("a"), 2, QByteArray(1, 1)),
    };
    for (const QByteArray &bytes : invalid) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        writeRaw(bytes);
        SettingsFileDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        defaults.setBool(QStringLiteral("b"), true);
        SettingsFileDefaults reread(path);
        EXPECT_TRUE(reread.boolValue(QStringLiteral("b")));
        EXPECT_FALSE(reread.contains(QStringLiteral("a")));
    }
}

TEST_F(SettingsFileTest, DamagedRecordsAreSkippedAndTheRestIsRead)
{
    const QByteArray truncated = record(QStringLiteral("cut"), 1, QByteArray(100, 'x'));
    writeRaw(fileHeader() + record(QStringLiteral("good"), 2, QByteArray(1, 1))
             + record(QStringLiteral("unknownTag"), 9, "future")
             + record(QStringLiteral("badBool"), 2, QByteArray(2, 1))
             + record(QStringLiteral("badText"), 3, "\xff\xfe")
             + record(QStringLiteral("bytes"), 1, QByteArray("\x00hi", 3))
             + record(QStringLiteral("text"), 3, "caf\xc3\xa9") + truncated.left(truncated.size() - 10));
    SettingsFileDefaults defaults(path);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("good")));
    EXPECT_EQ(defaults.data(QStringLiteral("bytes")), QByteArray("\x00hi", 3));
    EXPECT_EQ(defaults.string(QStringLiteral("text")), QStringLiteral("caf\u00e9"));
    for (const char *key : {"unknownTag", "badBool", "badText", "cut"})
        EXPECT_FALSE(defaults.contains(QString::fromLatin1(key))) << key;
}

TEST_F(SettingsFileTest, FileIsPrivateInAPrivateFolder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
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

    QByteArray seen(before.size() + 64, '\0');
    const ssize_t got = ::pread(held, seen.data(), seen.size(), 0);
    ::close(held);
    seen.truncate(got < 0 ? 0 : got);
    EXPECT_EQ(seen, before);
    EXPECT_EQ(SettingsFileDefaults(path).string(QStringLiteral("k")),
              QStringLiteral("new, and longer than the old value"));

    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("defaults.dat"), QStringLiteral("defaults.dat.lock")}));
}

TEST_F(SettingsFileTest, AChangeThatCouldNotBeWrittenIsWrittenWithTheNext)
{
    SettingsFileDefaults defaults(path);
    defaults.setString(QStringLiteral("first"), QStringLiteral("1"));
    // A folder where the lock file belongs makes the next write fail.
    ASSERT_TRUE(QFile::remove(path + QStringLiteral(".lock")));
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral(".lock")));
    defaults.setString(QStringLiteral("second"), QStringLiteral("2"));
    EXPECT_EQ(defaults.string(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_FALSE(SettingsFileDefaults(path).contains(QStringLiteral("second")));

    ASSERT_TRUE(QDir().rmdir(path + QStringLiteral(".lock")));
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
    EXPECT_FALSE(QFileInfo::exists(applicationDefaultsPath()));
}

TEST(SharedDefaultsTest, FallsBackToTheAppsOwnFileWhenTheSuiteCannotBeOpened)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const struct
    {
        const char *name;
        void (*block)(const QString &suiteFile);
    } cases[] = {
        {"folder is a file",
         [](const QString &suiteFile) {
             QFile file(QFileInfo(suiteFile).absolutePath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"file is a folder", [](const QString &suiteFile) { ASSERT_TRUE(QDir().mkpath(suiteFile)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        c.block(sharedDefaultsPath());
        const auto defaults = openSharedDefaults();
        defaults->setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(SettingsFileDefaults(applicationDefaultsPath()).string(QStringLiteral("k")), QStringLiteral("v"));
    }
}

// Two real processes write their own keys into one file at the same time;
// every last value must be there afterwards.
TEST(SharedDefaultsTest, TwoProcessesWritingAtOnceLoseNothing)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/shared/defaults.dat");
    constexpr int kRounds = 300;
    constexpr int kKeys = 7;
    const QString prefixes[] = {QStringLiteral("a."), QStringLiteral("b.")};

    QProcess writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[i].start(QString::fromUtf8(QV_SETTINGS_WRITER),
                         {path, prefixes[i], QString::number(kRounds), QString::number(kKeys)});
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

    SettingsFileDefaults result(path);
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

} // namespace
} // namespace qv
