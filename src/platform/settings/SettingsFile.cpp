#include "platform/settings/SettingsFile.h"

#include "platform/AppIdentity.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtEndian>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

constexpr char kFileName[] = "defaults.dat";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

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
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(other.release())
    {
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor &operator=(FileDescriptor &&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

void warn(const char *what, const QString &path)
{
    qWarning("Settings file %s: %s (%s)", qPrintable(path), what, std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &text)
{
    const char *cursor = text.data();
    size_t left = text.size();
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

std::optional<QByteArray> readAll(int fd, size_t sizeHint)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeHint) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

// The file: the magic, a format version, a token that is new on every write
// (so a reader tells a changed file from the one it knows by its first
// bytes, whatever the file system reuses), then one record per key until the
// end: the key, a type tag and the value's bytes (raw data, one byte 0/1 for a
// Boolean, UTF-8 for a string). Binary, so a large data value costs a copy
// rather than an encoding; each value carries its length, so a reader skips
// tags it doesn't know.
constexpr quint32 kMagic = 0x51564446; // "QVDF"
constexpr quint32 kFormatVersion = 1;
constexpr qsizetype kHeaderSize = 16;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
enum class Tag : quint8 { data = 1, boolean = 2, string = 3 };

std::optional<DefaultsValue> parseValue(quint8 tag, QByteArray payload)
{
    switch (Tag(tag)) {
    case Tag::data:
        return DefaultsValue(std::move(payload));
    case Tag::boolean:
        if (payload.size() != 1 || (payload[0] != 0 && payload[0] != 1))
            return std::nullopt;
        return DefaultsValue(payload[0] == 1);
    case Tag::string: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(payload);
        if (decoder.hasError())
            return std::nullopt;
        return DefaultsValue(std::move(text));
    }
    }
    return std::nullopt;
}

// A file of another kind or version reads as empty; a damaged tail loses only
// the records it cut; a record that doesn't make sense is skipped.
QMap<QString, DefaultsValue> parseFile(const QByteArray &bytes)
{
    QMap<QString, DefaultsValue> values;
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    quint64 token = 0;
    in >> magic >> version >> token;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kFormatVersion)
        return values;
    while (!in.atEnd()) {
        QString key;
        quint8 tag = 0;
        QByteArray payload;
        in >> key >> tag >> payload;
        if (in.status() != QDataStream::Ok)
            break;
        if (auto value = parseValue(tag, std::move(payload)))
            values.insert(key, std::move(*value));
    }
    return values;
}

QByteArray serialize(const QMap<QString, DefaultsValue> &values, quint64 token)
{
    qsizetype size = kHeaderSize;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        size += 9 + 2 * it.key().size();
        if (const auto *bytes = std::get_if<QByteArray>(&it.value()))
            size += bytes->size();
    }
    QByteArray file;
    file.reserve(size + 1024);
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMagic << kFormatVersion << token;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        out << it.key();
        if (const auto *bytes = std::get_if<QByteArray>(&it.value()))
            out << quint8(Tag::data) << *bytes;
        else if (const auto *flag = std::get_if<bool>(&it.value()))
            out << quint8(Tag::boolean) << QByteArray(1, *flag ? 1 : 0);
        else
            out << quint8(Tag::string) << std::get<QString>(it.value()).toUtf8();
    }
    return file;
}

// The write token of the file's header; 0 when there is no header.
quint64 writeTokenOf(int fd)
{
    char header[kHeaderSize];
    if (::pread(fd, header, sizeof header, 0) != kHeaderSize)
        return 0;
    return qFromBigEndian<quint64>(header + 8);
}

bool ensureFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // Tighten a folder someone made with the default umask; fails harmlessly when it isn't ours.
    ::chmod(nativePath(folder).constData(), kFolderMode);
    return QFileInfo(folder).isDir();
}

// Exclusive advisory lock on "<file>.lock", held for one read-merge-write.
FileDescriptor lockFile(const QString &path)
{
    FileDescriptor fd(::open(nativePath(path + QStringLiteral(".lock")).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
    if (fd.get() < 0)
        return fd;
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return FileDescriptor();
    }
    return fd;
}

} // namespace

SettingsFileDefaults::Stamp SettingsFileDefaults::Stamp::of(const struct stat &info, quint64 writeToken)
{
    constexpr qint64 nanoseconds = 1000000000;
    return {info.st_dev,
            info.st_ino,
            info.st_size,
            qint64(info.st_mtim.tv_sec) * nanoseconds + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * nanoseconds + info.st_ctim.tv_nsec,
            writeToken};
}

SettingsFileDefaults::SettingsFileDefaults(QString filePath)
    : m_path(std::move(filePath))
{
    if (!refreshFromDiskLocked())
        warn("cannot be read", m_path);
}

std::optional<DefaultsValue> SettingsFileDefaults::value(const QString &key) const
{
    std::lock_guard guard(m_mutex);
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> SettingsFileDefaults::data(const QString &key) const
{
    const auto stored = value(key);
    return valueOfType<QByteArray>(stored ? &*stored : nullptr);
}

void SettingsFileDefaults::setData(const QString &key, const QByteArray &value) { change(key, DefaultsValue(value)); }

bool SettingsFileDefaults::boolValue(const QString &key) const
{
    const auto stored = value(key);
    return stored && booleanReading(*stored);
}

void SettingsFileDefaults::setBool(const QString &key, bool value) { change(key, DefaultsValue(value)); }

std::optional<QString> SettingsFileDefaults::string(const QString &key) const
{
    const auto stored = value(key);
    return valueOfType<QString>(stored ? &*stored : nullptr);
}

void SettingsFileDefaults::setString(const QString &key, const QString &value) { change(key, DefaultsValue(value)); }

bool SettingsFileDefaults::contains(const QString &key) const
{
    std::lock_guard guard(m_mutex);
    return m_values.contains(key);
}

void SettingsFileDefaults::remove(const QString &key) { change(key, std::nullopt); }

void SettingsFileDefaults::reload()
{
    std::lock_guard guard(m_mutex);
    if (!refreshFromDiskLocked())
        warn("cannot be read", m_path);
}

void SettingsFileDefaults::change(const QString &key, std::optional<DefaultsValue> value)
{
    std::lock_guard guard(m_mutex);
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    m_pending.insert(key, std::move(value));

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!ensureFolder(folder)) {
        warn("cannot create its folder", m_path);
        return;
    }
    const FileDescriptor lock = lockFile(m_path);
    if (lock.get() < 0) {
        warn("cannot lock", m_path);
        return;
    }
    if (!refreshFromDiskLocked()) {
        warn("cannot be read", m_path);
        return;
    }
    if (flushLocked())
        m_pending.clear();
}

// Makes the cache what the file holds, with our unwritten changes on top.
// Skips the parse when the file is the one read or written last. Returns
// false, and keeps the cache, when the file is there but can't be read: a
// write must not then replace what other processes stored.
bool SettingsFileDefaults::refreshFromDiskLocked()
{
    FileDescriptor fd(::open(nativePath(m_path).constData(), O_RDONLY | O_CLOEXEC));
    Stamp stamp;
    Values values;
    if (fd.get() >= 0) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        stamp = Stamp::of(info, writeTokenOf(fd.get()));
        if (m_stamp == stamp)
            return true;
        const std::optional<QByteArray> bytes = readAll(fd.get(), size_t(info.st_size));
        if (!bytes)
            return false;
        values = parseFile(*bytes);
    } else if (errno != ENOENT) {
        return false;
    } else if (m_stamp == stamp) {
        return true;
    }
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value())
            values.insert(it.key(), *it.value());
        else
            values.remove(it.key());
    }
    m_values = std::move(values);
    m_stamp = stamp;
    return true;
}

bool SettingsFileDefaults::flushLocked()
{
    // Never 0, which stands for "no header".
    const quint64 token = QRandomGenerator::global()->generate64() | 1;
    const QByteArray text = serialize(m_values, token);
    QByteArray temporary = nativePath(m_path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        warn("cannot create a temporary file", m_path);
        return false;
    }
    const bool written = ::fchmod(fd.get(), kFileMode) == 0 && writeAll(fd.get(), text) && ::fdatasync(fd.get()) == 0;
    if (!written || ::close(fd.release()) != 0 || ::rename(temporary.constData(), nativePath(m_path).constData()) != 0) {
        warn("cannot be written", m_path);
        ::unlink(temporary.constData());
        return false;
    }
    struct stat info {};
    if (::stat(nativePath(m_path).constData(), &info) == 0)
        m_stamp = Stamp::of(info, token);
    else
        m_stamp.reset();
    return true;
}

bool SettingsFileDefaults::canOpen(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    if (!ensureFolder(folder))
        return false;
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isReadable() || !folderInfo.isWritable() || !folderInfo.isExecutable())
        return false;
    if (!file.exists() && !file.isSymLink())
        return true;
    return file.isFile() && !file.isSymLink() && file.isReadable() && file.isWritable();
}

QString sharedDefaultsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(identity::kSharedSuiteName) + QLatin1Char('/') + QLatin1String(kFileName);
}

// Built from the identity constants rather than the application's names, so
// every process agrees even if one resolved it before setting them.
QString applicationDefaultsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(identity::kOrganizationName) + QLatin1Char('/') + QLatin1String(identity::kApplicationName)
        + QLatin1Char('/') + QLatin1String(kFileName);
}

std::unique_ptr<UserDefaults> openSharedDefaults()
{
    const QString shared = sharedDefaultsPath();
    if (SettingsFileDefaults::canOpen(shared))
        return std::make_unique<SettingsFileDefaults>(shared);
    qWarning("Shared settings file %s cannot be opened; using the app's own", qPrintable(shared));
    return std::make_unique<SettingsFileDefaults>(applicationDefaultsPath());
}

} // namespace qv
