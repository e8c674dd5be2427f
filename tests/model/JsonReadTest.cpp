/*
 * Checks the strict JSON readers at the edges of what they accept: whole numbers at the limits of
 * qint64, nulls, wrong types, identifiers, dates and damaged bytes. Failure takes two forms here.
 * Functions that read a value out of parsed JSON throw JsonReadError, while parse, dump, parseUuid
 * and decodeWith answer with an empty optional. decodeWith joins the two, parsing bytes and then
 * running a reader whose exception it absorbs.
 */
#include "model/JsonRead.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using qv::Json;
using qv::JsonReadError;
using qv::test::parseJson;
namespace json = qv::json;

TEST(JsonRead, IntegersAreStrict)
{
    struct Case
    {
        const char *value;
        std::optional<qint64> expected; // nullopt: read error
    };
    // A number with a zero fraction counts as whole, so 10.0 gives 10 while 10.7 is refused.
    // Doubles just above -2^63 lie 1024 apart, and -9223372036854774784 is the first of them. A
    // double equal to -2^63 may have been rounded from a lower number, so only the integer
    // spelling of the minimum is accepted.
    const Case cases[] = {
        { "10", 10 },
        { "-5", -5 },
        { "10.0", 10 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9223372036854775808", std::nullopt },
        // Below the range: these parse as doubles that round to -2^63.
        { "-9223372036854775809", std::nullopt },
        { "-9223372036854775808.0", std::nullopt },
        { "-9223372036854776000", std::nullopt },
        { "-9.3e18", std::nullopt },
        { "-9223372036854774784.0", -9223372036854774784LL },
        { "9.3e18", std::nullopt },
        { "10.7", std::nullopt },
        { "true", std::nullopt },
        { "\"10\"", std::nullopt },
        { "[1]", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const Json object = Json::object({ { "n", Json::parse(c.value) } });
        if (c.expected)
            EXPECT_EQ(json::requiredInt64(object, "n"), *c.expected);
        else
            EXPECT_THROW(json::requiredInt64(object, "n"), JsonReadError);
    }
}

TEST(JsonRead, NullCountsAsAbsentAndWrongTypesThrow)
{
    const Json object = parseJson(R"({"s": null, "b": null, "n": null, "x": 1, "t": "yes"})");
    EXPECT_EQ(json::optionalString(object, "s"), std::nullopt);
    EXPECT_EQ(json::optionalBool(object, "b"), std::nullopt);
    EXPECT_EQ(json::optionalInt64(object, "n"), std::nullopt);
    EXPECT_EQ(json::optionalString(object, "missing"), std::nullopt);
    EXPECT_THROW(json::requiredString(object, "s"), JsonReadError);
    EXPECT_THROW(json::optionalString(object, "x"), JsonReadError);
    EXPECT_THROW(json::optionalBool(object, "x"), JsonReadError);
    EXPECT_THROW(json::optionalBool(object, "t"), JsonReadError);
    // One element of the wrong type refuses the whole list; the good "a" is not returned alone.
    EXPECT_THROW(json::optionalStringList(parseJson(R"({"l": ["a", 1]})"), "l"), JsonReadError);
    EXPECT_THROW(json::optionalStringList(parseJson(R"({"l": "a"})"), "l"), JsonReadError);
}

TEST(JsonRead, UuidsAcceptOnlyTheHyphenatedFormInEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"));
    EXPECT_EQ(json::parseUuid(QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f")), id);
    EXPECT_EQ(json::parseUuid(QStringLiteral("6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F")), id);
    // All zeros is well-formed text, so the result holds a null QUuid, which differs from the
    // empty optional given for bad text.
    EXPECT_EQ(json::parseUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    for (const char *bad : { "{6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f}", "6f1c2a4e8d3b4c5a9e7f0a1b2c3d4e5f",
             "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5g", "6f1c2a4e-8d3b-4c5a-9e7f_0a1b2c3d4e5f", "",
             " 6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(json::parseUuid(QString::fromLatin1(bad)), std::nullopt);
    }
    // Writing uses upper case, although this id was built from lower-case text.
    EXPECT_EQ(json::uuidToJson(id), Json("6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F"));
    EXPECT_THROW(json::uuidFromJson(Json(5)), JsonReadError);
}

TEST(JsonRead, DatesAreSecondsSince2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(json::dateFromJson(Json(0)), reference);
    EXPECT_EQ(json::dateFromJson(Json(1.5)), reference.addMSecs(1500));
    EXPECT_EQ(json::dateFromJson(Json(-86400)), reference.addDays(-1));
    const QDateTime date(QDate(2026, 2, 20), QTime(10, 30, 15, 250), Qt::UTC);
    // From 1 January 2001 to 20 February 2026 is 9181 days, or 793238400 seconds; 10:30:15.250
    // adds 37815.25.
    EXPECT_EQ(json::dateToJson(date).get<double>(), 793276215.25);
    EXPECT_EQ(json::dateFromJson(json::dateToJson(date)), date);
    EXPECT_THROW(json::dateFromJson(Json("2026-02-20")), JsonReadError);
    EXPECT_THROW(json::dateFromJson(Json(true)), JsonReadError);
    // A finite number can still lie far outside the dates a QDateTime can hold; it is an error,
    // not a clamped date.
    EXPECT_THROW(json::dateFromJson(Json(1e300)), JsonReadError);
}

TEST(JsonRead, BytesThatAreNotJsonOrNotUtf8GiveNoValue)
{
    EXPECT_EQ(json::parse("{\"a\": "), std::nullopt);
    EXPECT_EQ(json::parse(""), std::nullopt);
    EXPECT_EQ(json::parse("\"\xff\""), std::nullopt);
    EXPECT_EQ(json::parse("{\"a\": 1}"), parseJson(R"({"a": 1})"));
    // A Json string can hold bytes that are not UTF-8, and the problem surfaces only on writing,
    // so dump needs a failure result too.
    EXPECT_EQ(json::dump(Json(std::string("\xff"))), std::nullopt);
    EXPECT_EQ(json::dump(Json::object({ { "a", "\xc3\xa9" } })), QByteArray("{\"a\":\"\xc3\xa9\"}"));
}

TEST(JsonRead, DecodeWithTurnsReadErrorsIntoNoValue)
{
    const auto read = [](const Json &value) { return json::requiredString(value, "k"); };
    EXPECT_EQ(json::decodeWith("{\"k\": \"v\"}", read), QStringLiteral("v"));
    EXPECT_EQ(json::decodeWith("{\"k\": 1}", read), std::nullopt);
    EXPECT_EQ(json::decodeWith("[", read), std::nullopt);
}
