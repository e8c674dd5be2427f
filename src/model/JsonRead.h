#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

using Json = nlohmann::ordered_json;

// A stored value that cannot be read as a whole. Readers throw it; the
// byte-level decoders turn it into "no value".
class JsonReadError final : public Error
{
public:
    explicit JsonReadError(QString description);
    QString errorDescription() const override;

private:
    QString m_description;
};

// Strict readers over one JSON object. A key that holds null counts as absent;
// a present value of the wrong type throws JsonReadError. Numbers are integers
// when they have no fraction (10 and 10.0 are, 10.7 is not); Booleans only as
// JSON Booleans.
namespace json {

// The member, or nullptr when absent or null.
const Json *member(const Json &object, const char *key);
// Throws unless `value` is a JSON object.
void requireObject(const Json &value);

QString toQString(const Json &value);
Json fromQString(const QString &text);

std::optional<QString> optionalString(const Json &object, const char *key);
QString requiredString(const Json &object, const char *key);
std::optional<bool> optionalBool(const Json &object, const char *key);
bool requiredBool(const Json &object, const char *key);
std::optional<qint64> optionalInt64(const Json &object, const char *key);
qint64 requiredInt64(const Json &object, const char *key);
// The array under `key`, or nullptr when absent or null.
const Json *optionalArray(const Json &object, const char *key);
const Json &requiredArray(const Json &object, const char *key);
std::optional<QList<QString>> optionalStringList(const Json &object, const char *key);

// UUIDs: the 36-character hyphenated hex form, either case.
std::optional<QUuid> parseUuid(const QString &text);
QUuid uuidFromJson(const Json &value);
std::optional<QUuid> optionalUuid(const Json &object, const char *key);
std::optional<QList<QUuid>> optionalUuidList(const Json &object, const char *key);
// Upper case, without braces.
Json uuidToJson(const QUuid &id);

// Dates: seconds (with fraction) since 2001-01-01T00:00:00Z.
QDateTime dateFromJson(const Json &value);
std::optional<QDateTime> optionalDate(const Json &object, const char *key);
QDateTime requiredDate(const Json &object, const char *key);
Json dateToJson(const QDateTime &date);

// Enumerations stored as case names: `parse` maps a name to a case or nothing.
template <class E, class Parse> std::optional<E> optionalEnum(const Json &object, const char *key, Parse parse)
{
    const std::optional<QString> name = optionalString(object, key);
    if (!name)
        return std::nullopt;
    if (std::optional<E> value = parse(*name))
        return value;
    throw JsonReadError(QStringLiteral("Unknown value \"%1\" for \"%2\".").arg(*name, QString::fromUtf8(key)));
}

template <class E, class Parse> E requiredEnum(const Json &object, const char *key, Parse parse)
{
    if (std::optional<E> value = optionalEnum<E>(object, key, parse))
        return *value;
    throw JsonReadError(QStringLiteral("Missing \"%1\".").arg(QString::fromUtf8(key)));
}

// Bytes <-> JSON. Parsing fails on broken JSON and on nesting deeper than
// 512 levels; dumping fails on text that is not valid UTF-8. Both report
// failure as no value.
std::optional<Json> parse(const QByteArray &bytes);
std::optional<QByteArray> dump(const Json &value);

// Where the elements of a top-level array lie (start and end offsets), found
// by one scan without parsing them, so they can be parsed apart. Nothing when
// the text is not plainly an array nested within parse()'s limit; a range may
// still fail to parse, and only a text whose every range parses is a whole array.
using ByteRange = std::pair<qsizetype, qsizetype>;
std::optional<std::vector<ByteRange>> arrayElementRanges(const QByteArray &bytes);
// One element range parsed as a complete value, as parse() would read it inside the array.
std::optional<Json> parseElement(const QByteArray &bytes, ByteRange range);

// Parses `bytes` and runs `read` on it; any read error gives no value.
template <class Read>
auto decodeWith(const QByteArray &bytes, Read read) -> std::optional<decltype(read(std::declval<const Json &>()))>
{
    const std::optional<Json> value = parse(bytes);
    if (!value)
        return std::nullopt;
    try {
        return read(*value);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace json
} // namespace qv
