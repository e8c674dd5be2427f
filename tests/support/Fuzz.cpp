/*
 * Builds random test inputs in layers, all drawn from one seeded engine, so the order of draws
 * decides each case and an added or removed draw shifts those that follow. Byte-level mutation
 * splices in fragments from a table or built on the spot, while tree-level mutation parses a
 * sample, edits nodes picked from a flat list and writes it out again. jsonCase chooses between
 * these routes or plain noise, and falls back to bytes when a sample does not parse. Text pieces
 * feed both routes as strings, keys and raw fragments.
 */
#include "support/Fuzz.h"

#include <QUuid>
#include <iterator>
#include <limits>
#include <vector>

namespace qv::test {

namespace {

using Json = Fuzzer::Json;

// Pieces that break readers: JSON structure, numbers at and past every
// limit, escapes of lone surrogates and NUL, bytes that are not UTF-8.
const char *const kFragments[] = {
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "\\",
    "null",
    "true",
    "false",
    "0",
    "-0",
    "-",
    "1e",
    "0.5",
    "10.0",
    "1e308",
    "1e400",
    "-1e400",
    "1e-400",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "123456789012345678901234567890123456789",
    "999999999999.9996",
    "1e12",
    "\"\\u0000\"",
    "\"\\ud800\"",
    "\"\\udc00x\"",
    "\"\\uD83D\\uDE00\"",
    "\"\\u\"",
    "\"\"",
    "{}",
    "[]",
    "{\"\":null}",
    "\"6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F\"",
    "\"{6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f}\"",
    "\xC0\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xE2\x82",
    "\xFF",
    "\xFE\xFF",
    "\xEF\xBB\xBF",
    "\x7F",
    "\r\n",
    "\t",
    "\x01",
    "\x1F",
};

// Text pieces for strings inside records and for plain text inputs.
const char16_t *const kTextPieces[] = {
    u" ",
    u"  ",
    u"\n",
    u"\r\n",
    u"\r",
    u"\t",
    u"\u000B",
    u"\u000C",
    u"\u0085",
    u"\u2028",
    u"\u2029",
    u"\u00A0",
    u"\u3000",
    u"\u0001",
    u"\u001B",
    u"\u007F",
    u"\u200B",
    u"\u200D",
    u"\u202E",
    u"\uFEFF",
    u"\uFFFD",
    u"\uFFFF",
    u"\u0301",
    u"\u00E9",
    u"\u0663",
    u"\U0001F600",
    u"\U0001F1E9\U0001F1EA",
    u"\"",
    u"\\",
    u"'",
    u":",
    u",",
    u";",
    u"=",
    u"&",
    u"?",
    u"#",
    u"%",
    u"%00",
    u"%ZZ",
    u"/",
    u"..",
    u"@",
    u"-",
    u"+",
    u"{",
    u"}",
    u"[",
    u"]",
    u"<",
    u">",
    u"0",
    u"7",
    u"12",
    u"2026",
    u"99999999999999999999",
    u"a",
    u"word",
    u"Title",
    u"Z",
};

// Every string value in `sample`, so a mutation can move a valid enum name or
// identifier into another field.
void collectStrings(const Json &root, std::vector<std::string> &strings)
{
    // An explicit stack instead of recursion, so a deeply nested sample cannot exhaust the call
    // stack. Only values are gathered; member names are not.
    std::vector<const Json *> pending { &root };
    while (!pending.empty()) {
        const Json *node = pending.back();
        pending.pop_back();
        if (node->is_string())
            strings.push_back(node->get<std::string>());
        else if (node->is_structured())
            for (const Json &child : *node)
                pending.push_back(&child);
    }
}

// Lists the root and every node below it, so the result is never empty. The pointers lead into
// `root` itself and hold only until the tree is changed.
void collectNodes(Json &root, std::vector<Json *> &nodes)
{
    std::vector<Json *> pending { &root };
    while (!pending.empty()) {
        Json *node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        if (node->is_structured())
            for (Json &child : *node)
                pending.push_back(&child);
    }
}

} // namespace

// `n` must be at least 1: `n - 1` is unsigned and would wrap for 0. Both ends of the distribution
// are inclusive, so below(8) gives 0 to 7.
std::size_t Fuzzer::below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

QByteArray Fuzzer::noise(int maxSize)
{
    // The + 1 makes `maxSize` itself reachable and keeps the bound valid for 0. The bytes can
    // start uninitialized because the loop sets each one.
    QByteArray bytes(qsizetype(below(std::size_t(maxSize) + 1)), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(below(256));
    return bytes;
}

QByteArray Fuzzer::fragment()
{
    switch (below(12)) {
    case 0:
        // One time in four the nesting is 100000 deep, otherwise 1 to 600. The two brackets are
        // drawn separately, so '[' may be closed by '}'.
        return nested(
            int(below(4) == 0 ? 100000 : 1 + below(600)), oneIn(2), oneIn(2) ? '[' : '{', oneIn(2) ? ']' : '}');
    case 1:
        return QByteArray(qsizetype(1 + below(64)), char(below(32)));
    case 2: {
        // Unsigned, so a product past the signed range wraps instead of overflowing;
        // magnitudes past qint64 are worth feeding to number parsers too.
        const quint64 magnitude = quint64(m_random()) * quint64(m_random());
        return (oneIn(2) ? QByteArray() : QByteArray("-")) + QByteArray::number(magnitude);
    }
    case 3:
        return text(6).toUtf8();
    default:
        return QByteArray(kFragments[below(std::size(kFragments))]);
    }
}

QByteArray Fuzzer::mutate(QByteArray sample)
{
    const int count = 1 + int(below(4));
    for (int n = 0; n < count; ++n) {
        // Taken afresh each round, since the round before may have changed the length. An empty
        // sample gives position 0, where an insertion still works, so later rounds can fill it
        // again.
        const qsizetype size = sample.size();
        const qsizetype at = size > 0 ? qsizetype(below(std::size_t(size))) : 0;
        switch (below(8)) {
        case 0: // one bit flipped
            if (size > 0)
                sample[at] = char(sample[at] ^ char(1 << below(8)));
            break;
        case 1: // one byte replaced
            if (size > 0)
                sample[at] = char(below(256));
            break;
        case 2: // cut short
            sample.truncate(at);
            break;
        case 3: // a range removed
            sample.remove(at, qsizetype(1 + below(16)));
            break;
        case 4: // a range repeated
            sample.insert(at, sample.mid(at, qsizetype(1 + below(32))));
            break;
        default: // a fragment inserted or written over what was there
            // Removes 0 to 7 bytes first. If that reaches the end of the sample, `at` equals the
            // new size and the fragment is appended.
            if (oneIn(2))
                sample.remove(at, qsizetype(below(8)));
            sample.insert(at, fragment());
            break;
        }
    }
    return sample;
}

// A string that occurs twice in the sample is twice as likely to be drawn. The result is empty
// when the sample holds no string values.
std::string Fuzzer::stringFrom(const Json &sample)
{
    std::vector<std::string> strings;
    collectStrings(sample, strings);
    if (strings.empty())
        return {};
    return strings.at(below(strings.size()));
}

Json Fuzzer::value(int depth)
{
    // Cases 17 to 19 recurse with `depth - 1`. At depth 0 the draw stops at 16, which ends the
    // recursion, though empty containers can still come up.
    switch (below(depth > 0 ? 20 : 17)) {
    case 0:
        return nullptr;
    case 1:
        return oneIn(2);
    case 2:
        return std::numeric_limits<std::int64_t>::max();
    case 3:
        return std::numeric_limits<std::int64_t>::min();
    case 4:
        return std::numeric_limits<std::uint64_t>::max();
    case 5:
        // Each draw is below 2^32, so the difference fits easily in 64 bits and takes either sign.
        return std::int64_t(m_random()) - std::int64_t(m_random());
    case 6: {
        const double doubles[] = { 0.5, -0.0, 10.0, 1e12, -1e12, 1e12 + 1, 999999999999.9996, 1e300, -1e300, 5e-324,
            9.2233720368547758e18, -9.2233720368547758e18, 1.8446744073709552e19,
            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
        return doubles[below(std::size(doubles))];
    }
    case 7:
        return std::uniform_real_distribution<double>(-2e9, 2e9)(m_random);
    case 8:
        return "";
    case 9:
    case 10:
        return text(8).toStdString();
    case 11: {
        // Derived from a seeded draw, so the identifier repeats with the seed; QUuid::createUuid()
        // would give a new one on each run.
        const QString id = QUuid::createUuidV5(QUuid(), QString::number(m_random())).toString(QUuid::WithoutBraces);
        return (oneIn(2) ? id.toUpper() : id).toStdString();
    }
    case 12:
        return Json::array();
    case 13:
        return Json::object();
    case 14:
        return std::string(std::size_t(1 + below(300)), char('a' + below(26)));
    case 15:
    case 16:
        return Json(text(2).toStdString());
    case 17: {
        Json array = Json::array();
        for (std::size_t n = below(5); n > 0; --n)
            array.push_back(value(depth - 1));
        return array;
    }
    default: {
        Json object = Json::object();
        // Names may repeat, and a later value then replaces the earlier one, so the object can end
        // up with fewer members than were drawn.
        for (std::size_t n = below(5); n > 0; --n)
            object[text(2).toStdString()] = value(depth - 1);
        return object;
    }
    }
}

Json Fuzzer::mutateJson(Json sample)
{
    const int count = 1 + int(below(3));
    for (int n = 0; n < count; ++n) {
        // Collected again each round, because the previous change may have freed or moved nodes.
        // The root is among them, so a whole record can turn into a single scalar.
        std::vector<Json *> nodes;
        collectNodes(sample, nodes);
        Json &node = *nodes.at(below(nodes.size()));
        const std::size_t choice = below(10);
        if (choice < 3) {
            node = value();
        } else if (choice < 5) {
            node = stringFrom(sample);
        } else if (node.is_object() && !node.empty()) {
            // Of the ten choices, 5 and 6 erase and 7 to 9 add. Scalars and empty containers have
            // nothing to erase or copy and get a random value below.
            auto member = std::next(node.begin(), std::ptrdiff_t(below(node.size())));
            if (choice < 7) {
                node.erase(member);
            } else {
                // A member under a name taken from elsewhere in the record, or a new one.
                const std::string key = oneIn(2) ? stringFrom(sample) : member.key() + char('a' + below(26));
                // Copied before `node[key]` runs: ordered_json keeps members in a vector, so
                // inserting one may move the others and invalidate `member`.
                Json added = oneIn(2) ? value() : Json(*member);
                node[key] = std::move(added);
            }
        } else if (node.is_array() && !node.empty()) {
            const std::size_t index = below(node.size());
            if (choice < 7)
                node.erase(index);
            else {
                Json copy = node.at(index);
                node.push_back(std::move(copy));
            }
        } else {
            node = value();
        }
    }
    return sample;
}

QByteArray Fuzzer::jsonCase(const QList<QByteArray> &samples)
{
    const QByteArray &sample = pick(samples);
    // Out of ten: 0 is noise, 1 to 4 mutate bytes, 5 to 8 mutate the tree, and 9 does the tree and
    // then the bytes. `samples` must not be empty.
    const std::size_t kind = below(10);
    if (kind == 0)
        return noise(oneIn(4) ? 4096 : 64);
    if (kind < 5)
        return mutate(sample);
    // With exceptions turned off, a sample that is not JSON comes back as discarded instead of
    // throwing.
    Json parsed = Json::parse(sample.begin(), sample.end(), nullptr, false);
    if (parsed.is_discarded())
        return mutate(sample);
    // NaN and infinity dump as null, and text pieces are valid UTF-8, so dump() does not throw.
    const std::string mutated = mutateJson(std::move(parsed)).dump();
    QByteArray bytes = QByteArray::fromStdString(mutated);
    return kind == 9 ? mutate(bytes) : bytes;
}

QString Fuzzer::text(int maxPieces)
{
    QString text;
    for (std::size_t n = below(std::size_t(maxPieces) + 1); n > 0; --n) {
        // Three rolls in 40 give a special character, the rest a table piece. NUL needs its own
        // roll because fromUtf16 stops at the terminating NUL of a piece.
        const std::size_t roll = below(40);
        if (roll == 0)
            text += QChar(u'\0');
        else if (roll == 1)
            text += QChar(char16_t(0xD800 + below(0x800))); // a lone surrogate
        else if (roll == 2)
            text += QChar(char16_t(below(0x10000)));
        else
            text += QString::fromUtf16(kTextPieces[below(std::size(kTextPieces))]);
    }
    return text;
}

QByteArray Fuzzer::nested(int depth, bool closed, char open, char close)
{
    // nested(3) gives "[[[]]]", and "[[[" when not closed.
    QByteArray bytes(depth, open);
    if (closed)
        bytes += QByteArray(depth, close);
    return bytes;
}

std::string Fuzzer::hex(const QByteArray &bytes, int limit)
{
    // `limit` counts bytes, not digits: 200 bytes at the default 160 show 320 digits and then "...
    // (200 bytes)".
    std::string shown = bytes.left(limit).toHex().toStdString();
    if (bytes.size() > limit)
        shown += "... (" + std::to_string(bytes.size()) + " bytes)";
    return shown;
}

} // namespace qv::test
