/*
 * Writes files into a folder closed to other users. Both writers check the name, have the folder
 * made or checked again on each call, and give back the full path or nothing. One refuses an
 * existing name and removes a partial file; the other fills a temporary and renames it into place.
 */
#include "platform/files/PrivateFiles.h"

#include "model/BidiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::files {

namespace {

constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes `path` (and missing parents) and checks that the leaf is a real
// folder of ours before narrowing it to 0700.
bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // A single mkdir does when the parent exists, and mkpath steps in when it fails, as with a
    // missing parent. EEXIST doesn't tell what is there, so the checks below decide for old and
    // new folders alike.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (!QDir().mkpath(path))
            return false;
    }
    struct stat info
    {
    };
    // lstat doesn't follow a link, so a symlink at the leaf fails the folder test instead of
    // passing for its target.
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

bool isPlainFileName(const QString &name)
{
    // A slash or ".." could lead out of the folder, and a NUL would cut the name short in system
    // calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> pathInPrivateFolder(const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    const auto folder = privateFolder();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(fileName);
}

} // namespace

std::optional<QString> privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString path = QDir(runtime).filePath(QStringLiteral("quenvara"));
        if (ensurePrivateDirectory(path))
            return path;
    }
    // Reached when the runtime folder is unset, relative or missing, or when the subfolder was
    // refused. Here the cache location itself is narrowed to 0700.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (ensurePrivateDirectory(cache))
        return cache;
    return std::nullopt;
}

QString safeFileNameStem(const QString &text, qsizetype maxBytes)
{
    QString stem;
    stem.reserve(text.size());
    for (const QChar c : text) {
        // An override kept in a file name would show "exe.pdf" for "fdp.exe".
        if (bidi::isControl(c))
            continue;
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char(':') || c.category() == QChar::Other_Control;
        stem.append(unsafe ? QChar(QLatin1Char('-')) : c);
    }
    if (stem.toUtf8().size() <= maxBytes)
        return stem;

    // Cut at the last grapheme boundary that fits, so no character is split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype cut = 0;
    qsizetype bytes = 0;
    qsizetype previous = 0;
    // With maxBytes 4, "aéé" adds up to 1, 3 and then 5 bytes, so the cut stays at 2 and "aé"
    // remains. If the first grapheme alone is too long, the stem is empty.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        bytes += QStringView(stem).sliced(previous, next - previous).toUtf8().size();
        if (bytes > maxBytes)
            break;
        cut = next;
        previous = next;
    }
    return stem.left(cut);
}

std::optional<QString> writeNewPrivateFile(const QString &fileName, const QByteArray &bytes)
{
    const auto path = pathInPrivateFolder(fileName);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerReadWrite))
        return std::nullopt;
    // QFile buffers, so a full disk may show only at the flush; without it a partial file could be
    // reported as written.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    return path;
}

std::optional<QString> savePrivateFile(const QString &fileName, const QByteArray &bytes)
{
    const auto path = pathInPrivateFolder(fileName);
    if (!path)
        return std::nullopt;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // QSaveFile gives a new file 0666 minus umask; narrow the temporary before it is renamed into place.
    if (::fchmod(file.handle(), 0600) != 0 || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return std::nullopt;
    }
    // Only commit() renames the temporary over the name, so on the failures above an existing file
    // keeps its contents.
    if (!file.commit())
        return std::nullopt;
    return path;
}

} // namespace qv::files
