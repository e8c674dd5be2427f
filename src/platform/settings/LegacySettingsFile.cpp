#include "platform/settings/LegacySettingsFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

namespace qv {
namespace {

// (so a reader tells a changed file from the one it knows by its first
// bytes, whatever the file system reuses), then one record per key until the
// end: the key, a type tag and the value's bytes (raw data, one byte 0/1 for a
// Boolean, UTF-8 for a string). Binary, so a large data value costs a copy
// rather than an encoding; each value carries its length, so a reader skips
// tags it doesn't know.
constexpr quint32 kMagic = 0x51564446; // "QVDF"
constexpr quint32 kFormatVersion = 1;
constexpr qsizetype kHeaderSize = 16;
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

// What is left of the bytes a read may look at: framing costs what it decodes,
// so a crafted file that frames a long record at every offset can't make the
// salvage take time that grows with the square of its size.
thread_local qint64 t_workLeft = 0;

bool spend(qint64 bytes)
{
    t_workLeft -= bytes;
    return t_workLeft >= 0;
}

std::optional<FramedRecord> frameAt(const QByteArray &bytes, qsizetype at)
{
    const std::optional<qsizetype> keyBytes = lengthAt(bytes, at);
    if (!keyBytes || *keyBytes % 2 != 0 || *keyBytes > kMaxKeyBytes || !spend(16 + *keyBytes))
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
    return Tag(record->tag) == Tag::data
        || (spend(record->payloadSize) && parseValue(record->tag, record->payload(bytes)).has_value());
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
        if (t_workLeft < 0)
            return -1;
        const std::optional<FramedRecord> record = frameAt(bytes, at);
        if (isPlausible(bytes, record) && (record->end == bytes.size() || plausibleAt(record->end))) {
            sure = at;
            break;
        }
    }
    for (qsizetype at = from; at < sure && t_workLeft >= 0; ++at) {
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
    t_workLeft = 64 * qint64(bytes.size()) + 1024 * 1024;
    qsizetype at = kHeaderSize;
    while (at < bytes.size()) {
        if (t_workLeft < 0) {
            // Past the budget only damage remains to be scanned; what was read stands.
            file.whole = false;
            break;
        }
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

} // namespace

LegacySettings readLegacySettingsFile(const QString &path)
{
    LegacySettings settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return settings;
    ParsedFile parsed = parseFile(bytes);
    settings.readable = true;
    settings.whole = parsed.whole;
    settings.values = std::move(parsed.values);
    return settings;
}

} // namespace qv
