/*
 * Checks where private files are put, who may access them and how they are named, using real files
 * and real permission bits. The folder tests cover the runtime folder and the fallback to the
 * cache, and the file tests then write inside whichever folder privateFolder() returns.
 * XDG_RUNTIME_DIR must name a folder that holds no "quenvara" entry when a folder test begins,
 * since two of them create that entry themselves.
 */
#include "platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace qv::files;

// Uses lstat, so a symlink would be reported with its own mode and not that of its target. The
// mask drops the file type bits and leaves only the permissions.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

QString runtimeDir() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(PrivateFolder, LivesInTheRuntimeFolderWithOwnerOnlyAccess)
{
    const auto folder = privateFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, QDir(runtimeDir()).filePath("quenvara"));
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(PrivateFolder, NarrowsAnExistingOpenFolder)
{
    const QString path = QDir(runtimeDir()).filePath("quenvara");
    // The umask narrows the mode given to mkdir, so the chmod after it is what really opens the
    // folder to everyone.
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0777), 0);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    ASSERT_EQ(privateFolder(), path);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST(PrivateFolder, FallsBackToTheCacheWithoutARuntimeFolder)
{
    // The variable is put back before the first assertion, because a failing ASSERT returns at
    // once and would leave the rest of the process without a runtime folder.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto folder = privateFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    EXPECT_TRUE(folder->startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(PrivateFolder, RefusesASymlinkPlantedInItsPlace)
{
    QDir(runtimeDir()).mkdir("elsewhere");
    const QString target = QDir(runtimeDir()).filePath("elsewhere");
    ::chmod(QFile::encodeName(target).constData(), 0755);
    ASSERT_TRUE(QFile::link(target, QDir(runtimeDir()).filePath("quenvara")));
    const auto folder = privateFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // The mode is still 0755, so the link was not followed to narrow the folder behind it.
    EXPECT_EQ(modeOf(target), 0755u);
}

TEST(SafeFileNameStem, ReplacesSeparatorsAndControlCharacters)
{
    struct Case
    {
        QString text;
        QString stem;
    };
    // Separators and control characters turn into one dash each, so the trailing DEL and NUL give
    // two dashes. Bidi controls vanish without a dash, and spaces and other non-ASCII characters
    // stay.
    const Case cases[] = {
        { "Summary", "Summary" },
        { "a/b:c d", "a-b-c d" },
        { QString("tab\there\nnew") + QChar(0x7f) + QChar(0), "tab-here-new--" },
        { "über ✓", "über ✓" },
        // Bidi controls go: the name reads in the order it was typed.
        { QString("Report ") + QChar(0x202E) + "fdp.exe", "Report fdp.exe" },
        { QString(QChar(0x2067)) + "a" + QChar(0x2069) + QChar(0x200F) + "b" + QChar(0x061C), "ab" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(safeFileNameStem(c.text), c.stem) << c.text.toStdString();
}

TEST(SafeFileNameStem, CutsLongTextAtACharacterBoundary)
{
    // Two-byte letters and a flag (two code points, eight bytes) that must not be split.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    // 196 letters of two bytes make 392, and the flag brings it to exactly 400. With a limit of
    // 399 the first half of the flag would still fit, ending at 396, but the flag has to go as a
    // whole.
    const QString text = QString(196, QChar(0xE9)) + flag + "tail";
    EXPECT_EQ(safeFileNameStem(text, 400), QString(196, QChar(0xE9)) + flag);
    EXPECT_EQ(safeFileNameStem(text, 399), QString(196, QChar(0xE9)));

    EXPECT_LE(safeFileNameStem(QString(1000, 'x')).toUtf8().size(), kDefaultStemBytes);
    // The cut may waste at most four bytes, so a stem that is far too short fails as well.
    EXPECT_GE(safeFileNameStem(QString(1000, 'x')).size(), kDefaultStemBytes - 4);
}

TEST(PrivateFile, IsCreatedExclusivelyForTheOwnerOnly)
{
    const auto path = writeNewPrivateFile("quenvara-result-1234ABCD.txt", "first");
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), *privateFolder());
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_EQ(readAll(*path), "first");

    // A name that is taken is an error here, and the file already there keeps its contents.
    EXPECT_FALSE(writeNewPrivateFile("quenvara-result-1234ABCD.txt", "second"));
    EXPECT_EQ(readAll(*path), "first");
}

TEST(PrivateFile, SavedAtomicallyForTheOwnerOnly)
{
    const auto path = savePrivateFile("Report-1234ABCD.pdf", "one");
    ASSERT_TRUE(path);
    EXPECT_EQ(modeOf(*path), 0600u);
    // Unlike writeNewPrivateFile, saving under the same name replaces the contents and returns the
    // same path.
    ASSERT_EQ(savePrivateFile("Report-1234ABCD.pdf", "two"), path);
    EXPECT_EQ(readAll(*path), "two");
    // Counting hidden files too shows that no temporary file is left beside the saved one.
    EXPECT_EQ(QDir(*privateFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PrivateFile, RefusesNamesThatLeaveTheFolder)
{
    for (const QString &name : { QString("../escape.txt"), QString("a/b.txt"), QString(".."), QString() }) {
        EXPECT_FALSE(writeNewPrivateFile(name, "x")) << name.toStdString();
        EXPECT_FALSE(savePrivateFile(name, "x")) << name.toStdString();
    }
    // From inside the private folder, "../escape.txt" would land here, one level up.
    EXPECT_FALSE(QFile::exists(QDir(runtimeDir()).filePath("escape.txt")));
}

} // namespace
