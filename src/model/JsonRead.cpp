#include "model/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv {

JsonReadError::JsonReadError(QString description)
    : m_description(std::move(description))
{
}

QString JsonReadError::errorDescription() const { return m_description; }

namespace json {
namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of stored dates.
constexpr qint64 kReferenceDateOffsetMSecs = 978307200LL * 1000;
// Far beyond any real date, well inside what QDateTime and llround handle.
constexpr double kMaxDateSeconds = 1e12;

[[noreturn]] void throwWrongType(const char *key, const char *expected)
{
    throw JsonReadError(QStringLiteral("\"%1\" is not %2.").arg(QString::fromUtf8(key), QString::fromLatin1(expected)));
}

[[noreturn]] void throwMissing(const char *key)
{
    throw JsonReadError(QStringLiteral("Missing \"%1\".").arg(QString::fromUtf8(key)));
}

// The one place that decides what counts as an integer: JSON integers in
// range, and numbers written with a zero fraction (10.0), as the stored forms
// of earlier versions may hold them. 10.7, true and "10" are not integers.
std::optional<qint64> integerValue(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is exactly representable. -2^63 itself is left out: every
        // number a little below the range rounds to it, so a double can't tell
        // them apart (the integer form of -2^63 reads above).
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(d) && std::trunc(d) == d && d > -limit && d < limit)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

// Far deeper than any record or reply. The JSON library copies a member's
// whole tree, one call per level, when the object holding it grows, so a
// small body of nested brackets would otherwise overflow the stack.
constexpr int kMaxNesting = 512;

bool nestsDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void requireObject(const Json &value)
{
    if (!value.is_object())
        throw JsonReadError(QStringLiteral("Expected a JSON object."));
}

QString toQString(const Json &value)
{
    const auto &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Json fromQString(const QString &text) { return text.toStdString(); }

std::optional<QString> optionalString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwWrongType(key, "a string");
    return toQString(*value);
}

QString requiredString(const Json &object, const char *key)
{
    if (std::optional<QString> value = optionalString(object, key))
        return *value;
    throwMissing(key);
}

std::optional<bool> optionalBool(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throwWrongType(key, "a Boolean");
    return value->get<bool>();
}

bool requiredBool(const Json &object, const char *key)
{
    if (std::optional<bool> value = optionalBool(object, key))
        return *value;
    throwMissing(key);
}

std::optional<qint64> optionalInt64(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (std::optional<qint64> number = integerValue(*value))
        return number;
    throwWrongType(key, "an integer");
}

qint64 requiredInt64(const Json &object, const char *key)
{
    if (std::optional<qint64> value = optionalInt64(object, key))
        return *value;
    throwMissing(key);
}

const Json *optionalArray(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (value && !value->is_array())
        throwWrongType(key, "an array");
    return value;
}

const Json &requiredArray(const Json &object, const char *key)
{
    if (const Json *value = optionalArray(object, key))
        return *value;
    throwMissing(key);
}

std::optional<QList<QString>> optionalStringList(const Json &object, const char *key)
{
    const Json *value = optionalArray(object, key);
    if (!value)
        return std::nullopt;
    QList<QString> list;
    list.reserve(static_cast<qsizetype>(value->size()));
    for (const Json &element : *value) {
        if (!element.is_string())
            throwWrongType(key, "an array of strings");
        list.append(toQString(element));
    }
    return list;
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // QUuid::fromString also takes braces and gives the nil UUID on failure,
    // so the form is checked here first.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QUuid uuidFromJson(const Json &value)
{
    if (!value.is_string())
        throw JsonReadError(QStringLiteral("An identifier is not a string."));
    const QString text = toQString(value);
    if (std::optional<QUuid> id = parseUuid(text))
        return *id;
    throw JsonReadError(QStringLiteral("\"%1\" is not a UUID.").arg(text));
}

std::optional<QUuid> optionalUuid(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return uuidFromJson(*value);
}

std::optional<QList<QUuid>> optionalUuidList(const Json &object, const char *key)
{
    const Json *value = optionalArray(object, key);
    if (!value)
        return std::nullopt;
    QList<QUuid> list;
    list.reserve(static_cast<qsizetype>(value->size()));
    for (const Json &element : *value)
        list.append(uuidFromJson(element));
    return list;
}

Json uuidToJson(const QUuid &id) { return fromQString(id.toString(QUuid::WithoutBraces).toUpper()); }

QDateTime dateFromJson(const Json &value)
{
    if (!value.is_number())
        throw JsonReadError(QStringLiteral("A date is not a number."));
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
        throw JsonReadError(QStringLiteral("A date is out of range."));
    const qint64 msecs = std::llround(seconds * 1000.0) + kReferenceDateOffsetMSecs;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

std::optional<QDateTime> optionalDate(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return dateFromJson(*value);
}

QDateTime requiredDate(const Json &object, const char *key)
{
    if (std::optional<QDateTime> value = optionalDate(object, key))
        return *value;
    throwMissing(key);
}

Json dateToJson(const QDateTime &date)
{
    const qint64 msecs = date.isValid() ? date.toMSecsSinceEpoch() - kReferenceDateOffsetMSecs : 0;
    return static_cast<double>(msecs) / 1000.0;
}

std::optional<Json> parse(const QByteArray &bytes)
{
    if (nestsDeeperThan(bytes, kMaxNesting))
        return std::nullopt;
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::optional<std::vector<ByteRange>> arrayElementRanges(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size && isJsonSpace(data[at]))
        ++at;
    // A byte order mark or any other value goes the whole parse's way.
    if (at >= size || data[at] != '[')
        return std::nullopt;
    std::vector<ByteRange> ranges;
    qsizetype start = ++at;
    // Inside the list: the list itself is one level.
    int depth = 1;
    while (at < size) {
        const char c = data[at];
        switch (c) {
        case '"': {
            // Most of the bytes are in strings: jump from quote to quote. A quote ends the
            // string unless an odd run of backslashes stands before it.
            for (;;) {
                const void *quote = std::memchr(data + at + 1, '"', size_t(size - at - 1));
                if (!quote)
                    return std::nullopt;
                at = static_cast<const char *>(quote) - data;
                qsizetype backslashes = 0;
                while (data[at - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0)
                    break;
            }
            break;
        }
        case '[':
        case '{':
            if (++depth > kMaxNesting)
                return std::nullopt;
            break;
        case ',':
            if (depth == 1) {
                ranges.emplace_back(start, at);
                start = at + 1;
            }
            break;
        case ']':
        case '}':
            if (--depth > 0)
                break;
            if (c != ']')
                return std::nullopt;
            ranges.emplace_back(start, at);
            while (++at < size && isJsonSpace(data[at])) { }
            if (at != size)
                return std::nullopt;
            // "[]": the one range holds only white space.
            if (ranges.size() == 1 && std::all_of(data + ranges[0].first, data + ranges[0].second, isJsonSpace))
                ranges.clear();
            return ranges;
        default:
            break;
        }
        ++at;
    }
    return std::nullopt;
}

std::optional<Json> parseElement(const QByteArray &bytes, ByteRange range)
{
    const char *begin = bytes.constData() + range.first;
    const char *end = bytes.constData() + range.second;
    // The library skips a byte order mark at the start of its input, which inside an array is an error.
    if (begin == end || *begin == '\xEF')
        return std::nullopt;
    Json value = Json::parse(begin, end, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<QByteArray> dump(const Json &value)
{
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

} // namespace json
} // namespace qv
