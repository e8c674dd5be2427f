/*
 * Checks how home layout state, automation options and share records are read from JSON and
 * written back. Decoding is all or nothing: one value of the wrong type or form yields no result,
 * while a missing optional key falls back to its default or stays unset. Ids are read in either
 * letter case and written in upper case, and unset optional fields are left out. Most tests decode
 * literal text, check the fields, then encode and decode again to reach an equal value.
 */
#include "model/HomeState.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::keysOf;
using qv::test::parseJson;

namespace {

// Both ids are lower case here although some tests read or expect upper case. Parsed ids compare
// by value, so letter case plays no part.
const QUuid kFirst = QUuid::fromString(QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"));
const QUuid kSecond = QUuid::fromString(QStringLiteral("a0b1c2d3-e4f5-4607-8899-aabbccddeeff"));

} // namespace

TEST(HomeLayoutState, EveryKeyIsOptional)
{
    EXPECT_EQ(homeLayoutStateFromJson(parseJson("{}")), HomeLayoutState::defaults());
    // Null counts as missing for each of the four keys, and the unknown key is ignored.
    EXPECT_EQ(homeLayoutStateFromJson(parseJson(R"({"selectedActionID": null, "hintState": null,
        "lastEngineRoomSection": null, "recentActionIDs": null, "other": 1})")),
        HomeLayoutState::defaults());
    const HomeLayoutState defaults = HomeLayoutState::defaults();
    EXPECT_EQ(defaults.selectedActionID, std::nullopt);
    EXPECT_EQ(defaults.hintState, HomeHintState {});
    EXPECT_EQ(defaults.lastEngineRoomSection, EngineRoomSection::connections);
    EXPECT_TRUE(defaults.recentActionIDs.isEmpty());
}

TEST(HomeLayoutState, ReadsStoredValuesInEitherCase)
{
    const HomeLayoutState layout = homeLayoutStateFromJson(parseJson(R"({
        "selectedActionID": "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f",
        "hintState": {"hasSeenRunClipboardHint": true, "hasSeenMoreMenuHint": false, "hasSeenChangeActionHint": true},
        "lastEngineRoomSection": "defaultEngine",
        "recentActionIDs": ["A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF", "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"]})"));
    EXPECT_EQ(layout.selectedActionID, kFirst);
    // The flags are positional: run clipboard, more menu, change action.
    EXPECT_EQ(layout.hintState, (HomeHintState { true, false, true }));
    EXPECT_EQ(layout.lastEngineRoomSection, EngineRoomSection::defaultEngine);
    EXPECT_EQ(layout.recentActionIDs, (QList<QUuid> { kSecond, kFirst }));
}

TEST(HomeLayoutState, WritesUpperCaseIdsAndLeavesOutNoSelection)
{
    HomeLayoutState layout;
    layout.hintState.hasSeenMoreMenuHint = true;
    layout.lastEngineRoomSection = EngineRoomSection::advanced;
    layout.recentActionIDs = { kFirst, kSecond };
    Json written = toJson(layout);
    // An unset selection leaves no key at all, not a null, while the hint object carries all three
    // flags, even those not set here. The lists also fix the key order, which isn't alphabetical
    // for the flags.
    EXPECT_EQ(keysOf(written), (std::vector<std::string> { "hintState", "lastEngineRoomSection", "recentActionIDs" }));
    EXPECT_EQ(keysOf(written["hintState"]),
        (std::vector<std::string> { "hasSeenRunClipboardHint", "hasSeenMoreMenuHint", "hasSeenChangeActionHint" }));
    EXPECT_EQ(written["lastEngineRoomSection"], "advanced");
    // Qt's own text form of an id is lower case, so the writer has to convert it.
    EXPECT_EQ(written["recentActionIDs"][0], "6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F");
    std::optional<QByteArray> bytes = encode(layout);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decodeHomeLayoutState(*bytes), layout);

    layout.selectedActionID = kSecond;
    written = toJson(layout);
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> { "selectedActionID", "hintState", "lastEngineRoomSection", "recentActionIDs" }));
    EXPECT_EQ(written["selectedActionID"], "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF");
    bytes = encode(layout);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decodeHomeLayoutState(*bytes), layout);
}

TEST(HomeLayoutState, OneBadPartLosesTheWholeLayout)
{
    // The layout's keys may be missing, but a hintState that is present needs all three flags as
    // real booleans, so a missing flag, null or 1 fails. Section names are case-sensitive, and one
    // bad or null id spoils the whole recent list. Some rows also hold valid parts, such as a good
    // selection beside an unknown section, to show that nothing is salvaged.
    const char *cases[] = {
        R"({"selectedActionID": "6f1c2a4e", "recentActionIDs": []})",
        R"({"selectedActionID": 7})",
        R"({"lastEngineRoomSection": "usage", "selectedActionID": "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"})",
        R"({"lastEngineRoomSection": "Connections"})",
        R"({"lastEngineRoomSection": 0})",
        R"({"hintState": {"hasSeenRunClipboardHint": true, "hasSeenMoreMenuHint": true}})",
        R"({"hintState": {"hasSeenRunClipboardHint": true, "hasSeenMoreMenuHint": true, "hasSeenChangeActionHint": null}})",
        R"({"hintState": {"hasSeenRunClipboardHint": 1, "hasSeenMoreMenuHint": true, "hasSeenChangeActionHint": true}})",
        R"({"hintState": true})",
        R"({"recentActionIDs": ["not-a-uuid"]})",
        R"({"recentActionIDs": ["6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f", null]})",
        R"({"recentActionIDs": "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"})",
        R"([])",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeHomeLayoutState(QByteArray(text)), std::nullopt);
    }
}

TEST(EngineRoomSection, NamesAndTitles)
{
    QStringList shown;
    for (auto section :
        { EngineRoomSection::connections, EngineRoomSection::defaultEngine, EngineRoomSection::advanced }) {
        // The stored name and the title are separate strings, as in defaultEngine and Default
        // Engine, and only the stored name is parsed back.
        shown << storedName(section) + QLatin1Char('=') + title(section);
        EXPECT_EQ(parseEngineRoomSection(storedName(section)), section);
        EXPECT_EQ(engineRoomSectionFromJson(toJson(section)), section);
    }
    EXPECT_EQ(shown.join(u','), "connections=Connections,defaultEngine=Default Engine,advanced=Advanced");
    EXPECT_EQ(parseEngineRoomSection(QStringLiteral("DefaultEngine")), std::nullopt);
}

TEST(HomeAutomationOptions, DefaultsAndStrictTypes)
{
    struct Case
    {
        const char *json;
        std::optional<HomeAutomationOptions> expected;
    };
    // Each pair is auto-run first, auto-copy second. Setting one key leaves the other at its
    // default. A 0 or a quoted true isn't converted to a boolean but makes the whole decode fail.
    const Case cases[] = {
        { "{}", HomeAutomationOptions { true, false } },
        { R"({"autoRunOnPaste": null, "autoCopyResult": null})", HomeAutomationOptions { true, false } },
        { R"({"autoRunOnPaste": false})", HomeAutomationOptions { false, false } },
        { R"({"autoCopyResult": true})", HomeAutomationOptions { true, true } },
        { R"({"autoRunOnPaste": 0})", std::nullopt },
        { R"({"autoCopyResult": "true"})", std::nullopt },
        { R"(true)", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeHomeAutomationOptions(QByteArray(c.json)), c.expected);
    }
    EXPECT_EQ(
        toJson(HomeAutomationOptions { true, false }).dump(), R"({"autoRunOnPaste":true,"autoCopyResult":false})");
    // Both values are the opposite of the defaults, so a key lost on the way would come back as
    // its default and fail the comparison.
    const HomeAutomationOptions flipped { false, true };
    EXPECT_EQ(decodeHomeAutomationOptions(*encode(flipped)), flipped);
}

TEST(ShareRecords, HandoffRequestRequiresTextAndDate)
{
    const std::optional<ShareHandoffRequest> minimal
        = decodeShareHandoffRequest(R"({"inputText": "shared words", "createdAt": 793276215.25})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->actionID, std::nullopt);
    EXPECT_EQ(minimal->sourceApp, std::nullopt);
    EXPECT_EQ(minimal->inputText, "shared words");
    // The date counts seconds from the start of 2001 in UTC. 793276215.25 is 9181 days (793238400
    // s) plus 37815.25 s, which lands on 10:30:15.250.
    EXPECT_EQ(minimal->createdAt, QDateTime(QDate(2026, 2, 20), QTime(10, 30, 15, 250), Qt::UTC));

    const std::optional<ShareHandoffRequest> full = decodeShareHandoffRequest(
        R"({"actionID": "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f", "inputText": "", "sourceApp": "Safari", "createdAt": 0})");
    // An empty input text and a date of 0 are valid values, not signs of a missing key.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->actionID, kFirst);
    EXPECT_EQ(full->sourceApp, QStringLiteral("Safari"));
    const Json written = toJson(*full);
    EXPECT_EQ(keysOf(written), (std::vector<std::string> { "actionID", "inputText", "sourceApp", "createdAt" }));
    EXPECT_EQ(written["actionID"], "6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F");
    EXPECT_EQ(decodeShareHandoffRequest(*encode(*full)), full);
    EXPECT_EQ(keysOf(toJson(*minimal)), (std::vector<std::string> { "inputText", "createdAt" }));

    // Required keys can't be missing or null, and a date must be a number, not ISO text. Optional
    // fields may be absent but not malformed: a numeric source app or a bad id rejects the whole
    // request.
    for (const char *text : { R"({"createdAt": 1})", R"({"inputText": "x"})",
             R"({"inputText": "x", "createdAt": null})", R"({"inputText": "x", "createdAt": "2026-02-20T10:30:15Z"})",
             R"({"inputText": 5, "createdAt": 1})", R"({"inputText": "x", "createdAt": 1, "sourceApp": 2})",
             R"({"inputText": "x", "createdAt": 1, "actionID": "nope"})" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeShareHandoffRequest(QByteArray(text)), std::nullopt);
    }
}

TEST(ShareRecords, ResultRequiresNameOutputAndNumericDate)
{
    const std::optional<ShareResult> result = decodeShareResult(
        R"({"actionID": "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF", "actionName": "Summary", "output": "Done.", "createdAt": -1.5})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->actionID, kSecond);
    // Negative dates count back from the start of 2001, so -1.5 s falls in the last two seconds of
    // 2000.
    EXPECT_EQ(result->createdAt, QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58, 500), Qt::UTC));
    EXPECT_EQ(keysOf(toJson(*result)), (std::vector<std::string> { "actionID", "actionName", "output", "createdAt" }));
    EXPECT_EQ(decodeShareResult(*encode(*result)), result);
    // The first row has all three required keys and fails on the date's type alone; the others
    // each lack one key.
    for (const char *text :
        { R"({"actionName": "a", "output": "o", "createdAt": "yesterday"})", R"({"actionName": "a", "createdAt": 1})",
            R"({"output": "o", "createdAt": 1})", R"({"actionName": "a", "output": "o"})" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeShareResult(QByteArray(text)), std::nullopt);
    }
}
