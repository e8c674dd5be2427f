#include "platform/settings/SettingsFile.h"
#include "support/Fuzz.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

// What one instance reads for a key, in every type.
struct Reading
{
    bool contains = false;
    std::optional<QByteArray> data;
    std::optional<QString> string;
    bool flag = false;

    bool operator==(const Reading &) const = default;
};

class SettingsFileFuzzTest : public testing::Test
{
protected:
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/suite");
    const QString path = folder + QStringLiteral("/defaults.dat");
    const QStringList keys { QStringLiteral("quenvara.actions.v1"), QStringLiteral("flag"), QStringLiteral("text"),
        QStringLiteral("empty"), QStringLiteral("\u00e9\U0001F600"), QStringLiteral("large"), QString() };

    void writeRaw(const QByteArray &bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray readRaw() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<Reading> read(const SettingsFileDefaults &defaults) const
    {
        QList<Reading> readings;
        for (const QString &key : keys)
            readings.append(
                { defaults.contains(key), defaults.data(key), defaults.string(key), defaults.boolValue(key) });
        return readings;
    }

    // A file with one value of each type, written by the defaults themselves.
    QByteArray validFile()
    {
        QFile::remove(path);
        {
            SettingsFileDefaults writer(path);
            writer.setData(keys[0], QByteArray(R"([{"name":"x"}])"));
            writer.setBool(keys[1], true);
            writer.setString(keys[2], QStringLiteral("v\u00e4lue\nline"));
            writer.setString(keys[3], QString());
            writer.setData(keys[4], QByteArray("\0\1\2", 3));
            writer.setData(keys[5], QByteArray(70000, 'x'));
        }
        return readRaw();
    }
};

// A file another process, an old version or a damaged disk left: whatever its
// bytes, it reads as empty or as the records that can be read, and a later
// write keeps those and adds its own.
TEST_F(SettingsFileFuzzTest, DamagedFilesReadAsWhatSurvivesAndStayWritable)
{
    const QByteArray sample = validFile();
    ASSERT_GT(sample.size(), 70000);
    const QByteArray header = sample.left(16);
    Fuzzer fuzz(201);
    int partial = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes;
        switch (fuzz.below(8)) {
        case 0:
            bytes = fuzz.noise(fuzz.oneIn(2) ? 64 : 4096);
            break;
        case 1: // a good header over noise: every record length is random
            bytes = header + fuzz.noise(512);
            break;
        case 2: // cut anywhere
            bytes = sample.left(qsizetype(fuzz.below(std::size_t(sample.size()))));
            break;
        default:
            bytes = fuzz.mutate(sample);
            break;
        }
        SCOPED_TRACE(Fuzzer::hex(bytes));
        writeRaw(bytes);
        SettingsFileDefaults reader(path);
        const QList<Reading> before = read(reader);
        partial += before.at(0).contains || before.at(1).contains ? 1 : 0;

        // Writing is slow (it syncs the file): one case in four goes on to write.
        if (round % 4 != 0)
            continue;
        reader.setString(QStringLiteral("written"), QStringLiteral("after damage"));
        SettingsFileDefaults next(path);
        ASSERT_EQ(next.string(QStringLiteral("written")), QStringLiteral("after damage"));
        ASSERT_EQ(read(next), before);
    }
    // Most mutations leave some records readable.
    EXPECT_GT(partial, 300);
}

// An instance that already read a good file, then finds it damaged on reload.
TEST_F(SettingsFileFuzzTest, ReloadingADamagedFileKeepsWorking)
{
    const QByteArray sample = validFile();
    SettingsFileDefaults defaults(path);
    Fuzzer fuzz(202);
    for (int round = 0; round < 300; ++round) {
        const QByteArray bytes = fuzz.oneIn(4) ? fuzz.noise(256) : fuzz.mutate(sample);
        SCOPED_TRACE(Fuzzer::hex(bytes));
        writeRaw(bytes);
        defaults.reload();
        read(defaults);
        if (round % 10 == 0) {
            defaults.setBool(QStringLiteral("after"), true);
            ASSERT_TRUE(SettingsFileDefaults(path).boolValue(QStringLiteral("after")));
        }
    }
}

// Record lengths that claim gigabytes must not make the reader allocate them.
// (All ones is no length: it stands for a null string or value.)
TEST_F(SettingsFileFuzzTest, HugeClaimedLengthsReadAsEmpty)
{
    const QByteArray header = validFile().left(16);
    const QByteArray lengths[] = { "\xff\xff\xff\xfe", "\x7f\xff\xff\xfe", "\x80\x00\x00\x00" };
    for (const QByteArray &length : lengths) {
        SCOPED_TRACE(length.toHex().toStdString());
        // As the key's length, then as the value's length after a short key.
        const QByteArray shortKey = QByteArray("\x00\x00\x00\x02\x00k", 6) + '\x01';
        for (const QByteArray &bytes : { header + length + "abc", header + shortKey + length + "abc" }) {
            writeRaw(bytes);
            SettingsFileDefaults reader(path);
            EXPECT_FALSE(reader.contains(QStringLiteral("k")));
            for (const QString &key : keys)
                EXPECT_FALSE(reader.contains(key));
        }
    }
}

} // namespace
} // namespace qv
