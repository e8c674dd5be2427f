#include "platform/settings/SettingsFile.h"

#include "platform/AppIdentity.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// One record as framed in the file: where it ends, its key, its tag and where
// its payload lies. A length of 0xFFFFFFFF is the stream's null: no bytes.
struct FramedRecord
{
    qsizetype end = 0;
    QString key;
    quint8 tag = 0;
    qsizetype payloadOffset = 0;
    qsizetype payloadSize = 0;
    QByteArray payload(const QByteArray &bytes) const { return bytes.mid(payloadOffset, payloadSize); }
};

constexpr quint32 kNullLength = 0xFFFFFFFF;
// Keys are short names; a longer one is damage, and looking for records past
// damage never decodes megabytes of "key".
constexpr qsizetype kMaxKeyBytes = 65536;

std::optional<qsizetype> lengthAt(const QByteArray &bytes, qsizetype at)
{
    if (bytes.size() - at < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
    const qsizetype size = length == kNullLength ? 0 : qsizetype(length);
    if (size > bytes.size() - at - 4)
        return std::nullopt;
    return size;
}

std::optional<FramedRecord> frameAt(const QByteArray &bytes, qsizetype at)
{
    const std::optional<qsizetype> keyBytes = lengthAt(bytes, at);
    if (!keyBytes || *keyBytes % 2 != 0 || *keyBytes > kMaxKeyBytes)
        return std::nullopt;
    at += 4;
    const qsizetype tagAt = at + *keyBytes;
    if (tagAt >= bytes.size())
        return std::nullopt;
    const std::optional<qsizetype> payloadSize = lengthAt(bytes, tagAt + 1);
    if (!payloadSize)
        return std::nullopt;
    FramedRecord record;
    record.key.resize(*keyBytes / 2);
    for (qsizetype i = 0; i < record.key.size(); ++i)
        record.key[i] = QChar(qFromBigEndian<quint16>(bytes.constData() + at + 2 * i));
    record.tag = quint8(bytes.at(tagAt));
    record.payloadOffset = tagAt + 5;
    record.payloadSize = *payloadSize;
    record.end = record.payloadOffset + record.payloadSize;
    return record;
}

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

// Keys are printable, well-formed text; control characters or a lone
// surrogate mean the key's bytes were damaged.
bool isReadableKey(const QString &key)
{
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            return false;
        if (c.isHighSurrogate() && (i + 1 == key.size() || !key.at(i + 1).isLowSurrogate()))
            return false;
        if (c.isLowSurrogate() && (i == 0 || !key.at(i - 1).isHighSurrogate()))
            return false;
    }
    return true;
}

// Whether a framed record is one this app wrote: a readable key and a value
// that reads. Bytes inside a damaged region hardly ever pass.
bool isPlausible(const QByteArray &bytes, const std::optional<FramedRecord> &record)
{
    if (!record || !isReadableKey(record->key))
        return false;
    // Any bytes make a data value; no need to copy them to know.
    return Tag(record->tag) == Tag::data || parseValue(record->tag, record->payload(bytes)).has_value();
}

// Where records start again after damage, searching from `from`; -1 when
// nowhere. A plausible record followed by another one (or by the end) is a
// sure restart; a lone plausible record before it is taken too when it ends
// by then, so a record between two damaged ones survives.
qsizetype nextRecordStart(const QByteArray &bytes, qsizetype from)
{
    const auto plausibleAt = [&](qsizetype at) { return isPlausible(bytes, frameAt(bytes, at)); };
    qsizetype sure = bytes.size();
    for (qsizetype at = from; at < bytes.size(); ++at) {
        const std::optional<FramedRecord> record = frameAt(bytes, at);
        if (isPlausible(bytes, record) && (record->end == bytes.size() || plausibleAt(record->end))) {
            sure = at;
            break;
        }
    }
    for (qsizetype at = from; at < sure; ++at) {
        const std::optional<FramedRecord> record = frameAt(bytes, at);
        if (isPlausible(bytes, record) && record->end <= sure)
            return at;
    }
    return sure < bytes.size() ? sure : -1;
}

struct ParsedFile
{
    QMap<QString, DefaultsValue> values;
    // Every byte was accounted for: nothing would be lost by replacing the file.
    bool whole = true;
};

// Reads every record it can. Records follow each other without gaps, so one
// whose end is neither the file's end nor the start of another record marks
// damage; the reader then looks for the next place where records start
// again. A cut or damaged record is lost, the ones around it are kept. A
// header of which both the magic and the version are wrong is another kind
// of file: nothing is read from it.
ParsedFile parseFile(const QByteArray &bytes)
{
    ParsedFile file;
    if (bytes.isEmpty())
        return file;
    if (bytes.size() < kHeaderSize) {
        file.whole = false;
        return file;
    }
    const bool magicMatches = qFromBigEndian<quint32>(bytes.constData()) == kMagic;
    const bool versionMatches = qFromBigEndian<quint32>(bytes.constData() + 4) == kFormatVersion;
    if (!magicMatches || !versionMatches) {
        file.whole = false;
        if (!magicMatches && !versionMatches)
            return file;
    }
    // A record that doesn't make sense (an unknown tag, a damaged key or value) is skipped.
    const auto take = [&](const FramedRecord &record) {
        std::optional<DefaultsValue> value
            = isReadableKey(record.key) ? parseValue(record.tag, record.payload(bytes)) : std::nullopt;
        if (value)
            file.values.insert(record.key, std::move(*value));
        else
            file.whole = false;
    };
    qsizetype at = kHeaderSize;
    while (at < bytes.size()) {
        const std::optional<FramedRecord> record = frameAt(bytes, at);
        if (record && (record->end == bytes.size() || isPlausible(bytes, frameAt(bytes, record->end)))) {
            take(*record);
            at = record->end;
            continue;
        }
        file.whole = false;
        const qsizetype next = nextRecordStart(bytes, at + 1);
        // Records starting again only past this one's end: the damage lies after it.
        if (record && (next < 0 || next >= record->end))
            take(*record);
        if (next < 0)
            break;
        at = next;
    }
    return file;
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
    FileDescriptor fd(
        ::open(nativePath(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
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
    return { info.st_dev, info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * nanoseconds + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * nanoseconds + info.st_ctim.tv_nsec, writeToken };
}

// What one look at the file found.
struct SettingsFileDefaults::FileRead
{
    enum class Kind { unchanged, failed, read } kind = Kind::failed;
    Stamp stamp;
    Values values;
    bool damaged = false;
    // Nothing whole to trust: damaged, empty or gone.
    bool lost = false;
};

// Reads the file unless its stamp is still `known`. Touches nothing shared.
SettingsFileDefaults::FileRead SettingsFileDefaults::readFile(
    const QString &path, const std::optional<Stamp> &known, quint64 ownToken)
{
    using Kind = FileRead::Kind;
    FileRead read;
    FileDescriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) {
        struct stat info
        {
        };
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return read;
        read.stamp = Stamp::of(info, writeTokenOf(fd.get()));
        if (known == read.stamp || (ownToken != 0 && read.stamp.writeToken == ownToken)) {
            read.kind = Kind::unchanged;
            return read;
        }
        const std::optional<QByteArray> bytes = readAll(fd.get(), size_t(info.st_size));
        if (!bytes)
            return read;
        ParsedFile parsed = parseFile(*bytes);
        read.values = std::move(parsed.values);
        read.damaged = !parsed.whole;
        read.lost = !parsed.whole || bytes->isEmpty();
    } else if (errno != ENOENT) {
        return read;
    } else if (known == read.stamp) {
        read.kind = Kind::unchanged;
        return read;
    } else {
        read.lost = true;
    }
    read.kind = Kind::read;
    return read;
}

SettingsFileDefaults::SettingsFileDefaults(QString filePath)
    : m_path(std::move(filePath))
{
    removeStaleTemporaries(m_path);
    if (!refresh())
        warn("cannot be read", m_path);
}

SettingsFileDefaults::~SettingsFileDefaults()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_writer.join();
    }
    // Drops reports not yet delivered; on the thread it lives on.
    m_reportContext.reset();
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
    if (!refresh())
        warn("cannot be read", m_path);
}

void SettingsFileDefaults::change(const QString &key, std::optional<DefaultsValue> value)
{
    {
        std::lock_guard guard(m_mutex);
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
        m_pending.insert(key, { std::move(value), ++m_lastSerial });
        if (m_deferWrites)
            return;
        if (m_writer.joinable()) {
            requestWriteLocked();
            return;
        }
    }
    writeNow();
}

void SettingsFileDefaults::writeNow()
{
    {
        if (!ensureFolder(QFileInfo(m_path).absolutePath())) {
            warn("cannot create its folder", m_path);
            return;
        }
        const FileDescriptor lock = lockFile(m_path);
        if (lock.get() < 0) {
            warn("cannot lock", m_path);
            return;
        }
        if (!refresh()) {
            warn("cannot be read", m_path);
            return;
        }
        writePending();
    }
    reportRestore();
}

void SettingsFileDefaults::atomically(const std::function<void()> &change)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_deferWrites) {
            change();
            return;
        }
    }
    // The fresh read below must see what this process queued.
    waitForWrites();
    {
        // The file lock before the mutex, as every writer takes them.
        const bool haveFolder = ensureFolder(QFileInfo(m_path).absolutePath());
        FileDescriptor lock = haveFolder ? lockFile(m_path) : FileDescriptor();
        if (lock.get() < 0 || !refresh()) {
            // Each write then tries, and reports, on its own; each takes the lock itself.
            if (lock.get() >= 0)
                ::close(lock.release());
            warn("cannot be locked and read for a combined change", m_path);
            change();
            return;
        }
        std::lock_guard guard(m_mutex);
        runDeferringWritesLocked(change);
        if (!m_pending.isEmpty())
            writePending();
    }
    reportRestore();
}

void SettingsFileDefaults::runDeferringWritesLocked(const std::function<void()> &change)
{
    m_deferWrites = true;
    try {
        change();
    } catch (...) {
        // What it changed so far goes out with the next write.
        m_deferWrites = false;
        throw;
    }
    m_deferWrites = false;
}

void SettingsFileDefaults::together(const std::function<void()> &change)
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

void SettingsFileDefaults::requestWriteLocked()
{
    ++m_requested;
    m_wake.notify_one();
}

void SettingsFileDefaults::waitForWrites()
{
    std::unique_lock guard(m_mutex);
    // Inside atomically() or together() on this thread: nothing of theirs is queued yet.
    if (m_deferWrites)
        return;
    const quint64 target = m_requested;
    m_written.wait(guard, [&] { return m_completed >= target; });
}

void SettingsFileDefaults::writeInBackground()
{
    std::lock_guard guard(m_mutex);
    if (m_writer.joinable())
        return;
    m_reportContext = std::make_unique<QObject>();
    m_writer = std::thread([this] { writerLoop(); });
}

void SettingsFileDefaults::writerLoop()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        m_wake.wait(guard, [&] { return m_stopping || m_requested != m_completed; });
        if (m_requested == m_completed)
            return;
        // Everything asked for so far goes into this write.
        const quint64 target = m_requested;
        guard.unlock();
        writeNow();
        guard.lock();
        m_completed = target;
        m_written.notify_all();
    }
}

void SettingsFileDefaults::setBeforeSyncHook(std::function<void()> hook)
{
    std::lock_guard guard(m_mutex);
    m_beforeSync = std::move(hook);
}

void SettingsFileDefaults::setRestoreObserver(RestoreObserver observer)
{
    std::lock_guard guard(m_mutex);
    m_restoreObserver = std::move(observer);
}

void SettingsFileDefaults::reportRestore()
{
    RestoreObserver observer;
    std::optional<QString> keptAs;
    QObject *context = nullptr;
    {
        std::lock_guard guard(m_mutex);
        keptAs = std::exchange(m_unreportedRestore, std::nullopt);
        if (keptAs)
            observer = m_restoreObserver;
        context = m_reportContext.get();
    }
    if (!keptAs || !observer)
        return;
    if (context)
        QMetaObject::invokeMethod(
            context, [observer, keptAs = *keptAs] { observer(keptAs); }, Qt::QueuedConnection);
    else
        observer(*keptAs);
}

// Skips the parse when the file is the one read or written last. Returns
// false, and keeps the cache, when the file is there but can't be read: a
// write must not then replace what other processes stored.
bool SettingsFileDefaults::refresh()
{
    for (;;) {
        std::optional<Stamp> known;
        quint64 generation = 0;
        quint64 placing = 0;
        {
            std::lock_guard guard(m_mutex);
            known = m_stamp;
            generation = m_generation;
            placing = m_placingToken;
        }
        FileRead read = readFile(m_path, known, placing);
        if (read.kind == FileRead::Kind::failed)
            return false;
        if (read.kind == FileRead::Kind::unchanged)
            return true;
        std::lock_guard guard(m_mutex);
        // A write or another read landed meanwhile and may be newer than these bytes.
        if (m_generation != generation)
            continue;
        adoptLocked(std::move(read));
        return true;
    }
}

// A file found damaged, empty or gone after a whole one gets back, in the
// cache, the keys of the last whole copy it lacks; the next write stores them
// again. A key missing from a file that reads whole was removed on purpose
// and stays so.
void SettingsFileDefaults::adoptLocked(FileRead read)
{
    Values values = std::move(read.values);
    m_damaged = read.damaged;
    m_disk = values;
    m_restoring = false;
    if (!read.lost) {
        m_lastGood = values;
    } else if (m_lastGood) {
        for (auto it = m_lastGood->cbegin(); it != m_lastGood->cend(); ++it) {
            if (!values.contains(it.key())) {
                values.insert(it.key(), it.value());
                m_restoring = true;
            }
        }
    }
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->value)
            values.insert(it.key(), *it->value);
        else
            values.remove(it.key());
    }
    m_values = std::move(values);
    m_stamp = read.stamp;
    ++m_generation;
}

bool SettingsFileDefaults::writePending()
{
    Values values;
    Values disk;
    Pending pending;
    bool damaged = false;
    bool restoring = false;
    {
        std::lock_guard guard(m_mutex);
        if (m_pending.isEmpty())
            return true;
        values = m_values;
        disk = m_disk;
        pending = m_pending;
        damaged = m_damaged;
        restoring = m_restoring;
    }
    // A damaged file or keys to put back always need a write.
    bool unchanged = !damaged && !restoring;
    for (auto it = pending.cbegin(); unchanged && it != pending.cend(); ++it) {
        const auto stored = disk.constFind(it.key());
        unchanged = it->value ? stored != disk.cend() && *stored == *it->value : stored == disk.cend();
    }
    if (!unchanged) {
        // The damaged file is kept before anything replaces it, or not replaced at all.
        QString keptAs;
        if (damaged) {
            const std::optional<QString> kept = keepDamagedFile();
            if (!kept)
                return false;
            keptAs = *kept;
            std::lock_guard guard(m_mutex);
            m_damaged = false;
        }
        std::optional<Stamp> stamp;
        if (!writeFile(values, stamp))
            return false;
        std::lock_guard guard(m_mutex);
        m_placingToken = 0;
        m_stamp = stamp;
        m_disk = values;
        m_lastGood = values;
        ++m_generation;
        if (restoring) {
            qWarning(
                "Settings file %s was damaged, emptied or removed; this process's copy of its keys is written back",
                qPrintable(m_path));
            m_unreportedRestore = keptAs;
            m_restoring = false;
        }
    }
    // Changes made since the snapshot stay for the next write.
    std::lock_guard guard(m_mutex);
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto now = m_pending.constFind(it.key());
        if (now != m_pending.cend() && now->serial == it->serial)
            m_pending.erase(now);
    }
    return true;
}

// Gives the damaged file a second name next to it, so replacing the file
// keeps its bytes for recovery. A hard link leaves the file in place for
// readers meanwhile; where links don't work, the bytes are copied. Returns
// the copy's path.
std::optional<QString> SettingsFileDefaults::keepDamagedFile() const
{
    const QString stem = m_path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    const QByteArray source = nativePath(m_path);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString backup = attempt == 0 ? stem : stem + u'-' + QString::number(attempt);
        const QByteArray target = nativePath(backup);
        bool kept = ::link(source.constData(), target.constData()) == 0;
        if (!kept && errno == EEXIST)
            continue;
        if (kept) {
            kept = ::chmod(target.constData(), kFileMode) == 0;
        } else {
            FileDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
            FileDescriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
            if (out.get() < 0 && errno == EEXIST)
                continue;
            const std::optional<QByteArray> bytes = in.get() >= 0 ? readAll(in.get(), 0) : std::nullopt;
            kept = out.get() >= 0 && bytes && writeAll(out.get(), *bytes) && ::fdatasync(out.get()) == 0;
            if (!kept && out.get() >= 0)
                ::unlink(target.constData());
        }
        if (!kept)
            break;
        qWarning("Settings file %s could not be read whole; its old contents are kept in %s", qPrintable(m_path),
            qPrintable(backup));
        return backup;
    }
    warn("could not be read whole and cannot be kept aside; it is left as it is", m_path);
    return std::nullopt;
}

// Replaces the file with `values`; `stamp` becomes the new file's, or
// nothing when it can't be told.
bool SettingsFileDefaults::writeFile(const Values &values, std::optional<Stamp> &stamp)
{
    // Never 0, which stands for "no header".
    const quint64 token = QRandomGenerator::global()->generate64() | 1;
    const QByteArray text = serialize(values, token);
    QByteArray temporary = nativePath(m_path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        warn("cannot create a temporary file", m_path);
        return false;
    }
    // Marks the temporary as in use, so a start-up clean-up leaves it alone.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    bool written = ::fchmod(fd.get(), kFileMode) == 0 && writeAll(fd.get(), text);
    if (written) {
        std::function<void()> beforeSync;
        {
            std::lock_guard guard(m_mutex);
            beforeSync = m_beforeSync;
        }
        if (beforeSync)
            beforeSync();
        written = ::fdatasync(fd.get()) == 0;
    }
    if (written) {
        std::lock_guard guard(m_mutex);
        m_placingToken = token;
    }
    if (!written || ::close(fd.release()) != 0
        || ::rename(temporary.constData(), nativePath(m_path).constData()) != 0) {
        warn("cannot be written", m_path);
        ::unlink(temporary.constData());
        std::lock_guard guard(m_mutex);
        m_placingToken = 0;
        return false;
    }
    struct stat info
    {
    };
    if (::stat(nativePath(m_path).constData(), &info) == 0)
        stamp = Stamp::of(info, token);
    else
        stamp.reset();
    return true;
}

int SettingsFileDefaults::removeStaleTemporaries(const QString &filePath, qint64 minimumAgeSeconds)
{
    const QFileInfo file(filePath);
    // A writer at work holds the lock; its temporary is not stale.
    FileDescriptor lock(::open(nativePath(filePath + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC));
    if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return 0;
    const QString prefix = file.fileName() + u'.';
    const QStringList names = file.absoluteDir().entryList(
        { prefix + QStringLiteral("??????") }, QDir::Files | QDir::Hidden | QDir::System);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString &name : names) {
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(),
                [](QChar c) { return c.unicode() < 0x80 && std::isalnum(static_cast<unsigned char>(c.unicode())); }))
            continue;
        const QByteArray path = nativePath(file.absoluteDir().filePath(name));
        FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info
        {
        };
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)
            || now - qint64(info.st_mtim.tv_sec) < minimumAgeSeconds || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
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
