/*
 * Pins how an AIAction is read from JSON, written back, compared and hashed. Single objects go
 * through aiActionFromJson and toJson, and whole lists through encode and decodeActions. Absent or
 * null keys take defaults, a present value of the wrong kind makes the object unreadable, and one
 * unreadable object fails its whole list. Older keys are still understood but are replaced by
 * actionDestination on writing. Reading also reports when it had to make an id, since such an id
 * differs on every read until the action is written back.
 */
#include "model/AIAction.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::keysOf;
using qv::test::parseJson;

namespace {

// Every field differs from its default, so a field lost on the way shows up as a mismatch. The
// strings hold quotes, a backslash, line breaks, an accented letter and outer spaces to exercise
// escaping and to catch trimming, and the skills are out of alphabetical order so that sorting
// them would be noticed.
AIAction sampleAction()
{
    AIAction action;
    action.id = QUuid::fromString(QStringLiteral("0e4a7c2d-11b3-4f6e-9a85-3c2d1e0f9b7a"));
    action.name = QStringLiteral("Résumé \"tips\"");
    action.icon = QStringLiteral("star.fill");
    action.colorHex = QStringLiteral("9333EA");
    action.systemPrompt = QStringLiteral("Line one\nLine \\two\n{User_Input}");
    action.provider = AIProvider::anthropic;
    action.outputFormat = OutputFormat::markdown;
    action.destination = ActionDestination::output(OutputDestination::copyToClipboard);
    action.modelOverrideID = QStringLiteral(" claude-x ");
    action.skills = { QStringLiteral("b"), QStringLiteral("a") };
    action.isPinned = true;
    action.sortOrder = -5;
    return action;
}

// Drops the note on whether an id was made, for tests that look only at the fields.
AIAction read(const char *text) { return aiActionFromJson(parseJson(text)).action; }

} // namespace

// A null id counts as a missing one: both get a new id and set madeNewID.
TEST(AIAction, EmptyObjectReadsWithEveryDefaultAndAFreshId)
{
    const AIActionReadResult first = aiActionFromJson(parseJson("{}"));
    const AIActionReadResult second = aiActionFromJson(parseJson(R"({"id": null})"));
    EXPECT_TRUE(first.madeNewID);
    EXPECT_TRUE(second.madeNewID);
    EXPECT_FALSE(first.action.id.isNull());
    // Made ids are not derived from the content, so two reads of equivalent objects still give
    // different actions.
    EXPECT_NE(first.action.id, second.action.id);

    AIAction expected;
    // The made id cannot be predicted, so it is copied over and the comparison covers the other
    // eleven fields.
    expected.id = first.action.id;
    expected.name = QStringLiteral("Untitled Action");
    expected.icon = QStringLiteral("bolt.fill");
    expected.colorHex = QStringLiteral("2563EB");
    expected.systemPrompt = QStringLiteral("{User_Input}");
    expected.provider = AIProvider::useDefault;
    expected.outputFormat = OutputFormat::text;
    expected.destination = ActionDestination::output(OutputDestination::showInApp);
    expected.modelOverrideID = std::nullopt;
    expected.skills = {};
    expected.isPinned = false;
    expected.sortOrder = 0;
    EXPECT_EQ(first.action, expected);
}

TEST(AIAction, StoredIdIsKeptInEitherCase)
{
    // Both spellings name the same id. Writing uses the upper-case form, as the key test below
    // shows, so a lower-case id changes its spelling once saved but not its value.
    const AIActionReadResult lower = aiActionFromJson(parseJson(R"({"id": "0e4a7c2d-11b3-4f6e-9a85-3c2d1e0f9b7a"})"));
    const AIActionReadResult upper = aiActionFromJson(parseJson(R"({"id": "0E4A7C2D-11B3-4F6E-9A85-3C2D1E0F9B7A"})"));
    EXPECT_FALSE(lower.madeNewID);
    EXPECT_EQ(lower.action.id, sampleAction().id);
    EXPECT_EQ(upper.action.id, sampleAction().id);
}

// Defaults stand in only for absent or null keys. An empty name stays empty, a blank model
// override stays set, and nothing is trimmed.
TEST(AIAction, PresentValuesAreTakenAsStored)
{
    const AIAction action = read(R"({"name": "", "modelOverrideID": "  ", "systemPrompt": " x ", "sortOrder": -5})");
    EXPECT_EQ(action.name, "");
    EXPECT_EQ(action.modelOverrideID, QStringLiteral("  "));
    EXPECT_EQ(action.systemPrompt, " x ");
    EXPECT_EQ(action.sortOrder, -5);
}

TEST(AIAction, WritesTwelveKeysInOrderWithNullOverride)
{
    AIAction action = sampleAction();
    Json written = toJson(action);
    // The order of the keys is part of the written form, so adding, removing or moving a field
    // changes this list.
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> { "id", "name", "icon", "colorHex", "systemPrompt", "provider", "outputFormat",
            "actionDestination", "modelOverrideID", "skills", "isPinned", "sortOrder" }));
    EXPECT_EQ(written["id"], "0E4A7C2D-11B3-4F6E-9A85-3C2D1E0F9B7A");
    EXPECT_EQ(written["modelOverrideID"], " claude-x ");
    EXPECT_EQ(written["sortOrder"], -5);
    // Equality with -5 does not show the kind of number, so the integer type is checked as well.
    EXPECT_TRUE(written["sortOrder"].is_number_integer());

    // An unset override is written as null and not left out, which keeps the count at twelve keys.
    action.modelOverrideID.reset();
    written = toJson(action);
    ASSERT_TRUE(written.contains("modelOverrideID"));
    EXPECT_TRUE(written["modelOverrideID"].is_null());
}

TEST(AIAction, RoundTripsThroughBytes)
{
    AIAction plain = sampleAction();
    AIAction system = sampleAction();
    system.id = QUuid::createUuid();
    system.destination = ActionDestination::system(SystemDestinationKind::messagesEditScheduled);
    system.modelOverrideID.reset();
    system.skills.clear();
    system.isPinned = false;
    // The largest 64-bit value, 9223372036854775807, has more digits than a double can hold
    // exactly, so it comes back intact only if it stays an integer all the way.
    system.sortOrder = std::numeric_limits<qint64>::max();
    const QList<AIAction> actions { plain, system };

    const std::optional<QByteArray> bytes = encode(actions);
    ASSERT_TRUE(bytes);
    const std::optional<AIActionListReadResult> decoded = decodeActions(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->actions, actions);
    // Both ids were written, so neither had to be made on reading.
    EXPECT_FALSE(decoded->madeNewIDs);
}

// Each case gives a JSON text with the destination and format expected from it. After reading, the
// action is written and read again to show that the older keys are gone and nothing else was lost.
TEST(AIAction, LegacyKeysAreReadAndNeverWritten)
{
    struct Case
    {
        const char *json;
        ActionDestination destination;
        OutputFormat format;
    };
    using Dest = ActionDestination;
    // A systemAction wins over both actionDestination and destination unless executionKind is
    // "llm", and actionDestination wins over destination. An executionKind of "system" without a
    // systemAction falls back to the default output. For a system destination only text and
    // markdown are kept: mailCompose with "image" reads as text, while calendarEditEvent keeps
    // markdown. An output destination keeps any format shown here, such as pdf with
    // copyToClipboard.
    const Case cases[] = {
        { R"({"destination": "copyToClipboard"})", Dest::output(OutputDestination::copyToClipboard),
            OutputFormat::text },
        { R"({"actionDestination": {"type": "output", "output": "shareImmediately"}, "destination": "copyToClipboard"})",
            Dest::output(OutputDestination::shareImmediately), OutputFormat::text },
        { R"({"executionKind": "system", "systemAction": {"kind": "calendarCreateEvent"}, "outputFormat": "markdown"})",
            Dest::system(SystemDestinationKind::calendarCreateEvent), OutputFormat::markdown },
        { R"({"systemAction": {"kind": "mailCompose"}, "outputFormat": "image"})",
            Dest::system(SystemDestinationKind::mailCompose), OutputFormat::text },
        { R"({"executionKind": "llm", "systemAction": {"kind": "mailCompose"}, "outputFormat": "json"})",
            Dest::output(OutputDestination::showInApp), OutputFormat::json },
        { R"({"actionDestination": {"type": "output", "output": "showInApp"}, "systemAction": {"kind": "mailCompose"}})",
            Dest::system(SystemDestinationKind::mailCompose), OutputFormat::text },
        { R"({"destination": "copyToClipboard", "executionKind": "system", "systemAction": {"kind": "messagesCompose"}})",
            Dest::system(SystemDestinationKind::messagesCompose), OutputFormat::text },
        { R"({"executionKind": "system"})", Dest::output(OutputDestination::showInApp), OutputFormat::text },
        { R"({"executionKind": "llm", "destination": "shareImmediately"})",
            Dest::output(OutputDestination::shareImmediately), OutputFormat::text },
        { R"({"actionDestination": {"type": "system", "system": "messagesCompose"}, "outputFormat": "json"})",
            Dest::system(SystemDestinationKind::messagesCompose), OutputFormat::text },
        { R"({"actionDestination": {"type": "system", "system": "calendarDeleteEvent"}, "outputFormat": "pdf"})",
            Dest::system(SystemDestinationKind::calendarDeleteEvent), OutputFormat::text },
        { R"({"actionDestination": "calendarEditEvent", "outputFormat": "markdown"})",
            Dest::system(SystemDestinationKind::calendarEditEvent), OutputFormat::markdown },
        { R"({"actionDestination": {"type": "output", "output": "copyToClipboard"}, "outputFormat": "pdf"})",
            Dest::output(OutputDestination::copyToClipboard), OutputFormat::pdf },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const AIAction action = read(c.json);
        EXPECT_EQ(action.destination, c.destination);
        EXPECT_EQ(action.outputFormat, c.format);
        const Json written = toJson(action);
        EXPECT_FALSE(written.contains("destination"));
        EXPECT_FALSE(written.contains("executionKind"));
        EXPECT_FALSE(written.contains("systemAction"));
        EXPECT_EQ(written["actionDestination"], toJson(c.destination));
        // The cases carry no id, but the made one is in the written object, so the second read
        // yields an equal action.
        EXPECT_EQ(aiActionFromJson(written).action, action);
    }
}

TEST(AIAction, AnyBadPresentKeyMakesTheActionUnreadable)
{
    // A key is checked even when its value would not be used: a bogus systemAction kind fails
    // beside "llm", and a bad destination fails beside a valid actionDestination. Names must match
    // in case, 1 is no boolean, 10.5 and true are no sort orders, and an id in braces is refused
    // although QUuid itself can parse that form.
    const char *cases[] = {
        R"([])",
        R"("action")",
        R"({"id": "not-a-uuid"})",
        R"({"id": "{0e4a7c2d-11b3-4f6e-9a85-3c2d1e0f9b7a}"})",
        R"({"id": 12})",
        R"({"name": 3})",
        R"({"icon": false})",
        R"({"colorHex": ["2563EB"]})",
        R"({"systemPrompt": {}})",
        R"({"provider": "OpenAI"})",
        R"({"provider": "apple"})",
        R"({"outputFormat": "Markdown"})",
        R"({"outputFormat": 1})",
        R"({"actionDestination": {}})",
        R"({"actionDestination": {"type": "system"}})",
        R"({"actionDestination": "Show in App"})",
        R"({"actionDestination": {"type": "output", "output": "showInApp"}, "destination": "mailCompose"})",
        R"({"destination": 1})",
        R"({"executionKind": "agent"})",
        R"({"executionKind": "llm", "systemAction": {"kind": "bogus"}})",
        R"({"systemAction": {}})",
        R"({"systemAction": "mailCompose"})",
        R"({"modelOverrideID": 4})",
        R"({"skills": "writing"})",
        R"({"skills": ["a", null]})",
        R"({"isPinned": "true"})",
        R"({"isPinned": 1})",
        R"({"sortOrder": "10"})",
        R"({"sortOrder": 10.5})",
        R"({"sortOrder": true})",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(aiActionFromJson(parseJson(text)), JsonReadError);
    }
}

// Null is accepted for every known key and means the same as leaving it out.
TEST(AIAction, NullsAndUnknownKeysAreIgnored)
{
    const AIAction action = read(R"({"name": null, "icon": null, "colorHex": null, "systemPrompt": null,
        "provider": null, "outputFormat": null, "actionDestination": null, "destination": null,
        "executionKind": null, "systemAction": null, "modelOverrideID": null, "skills": null,
        "isPinned": null, "sortOrder": null, "somethingNew": {"deep": [1, 2]}})");
    EXPECT_EQ(action.name, "Untitled Action");
    EXPECT_EQ(action.destination, ActionDestination::output(OutputDestination::showInApp));
    EXPECT_EQ(action.modelOverrideID, std::nullopt);
    // The unknown key is not carried along, so writing the action again loses it.
    EXPECT_EQ(toJson(action).size(), 12u);
}

TEST(AIAction, ListReportsMadeIdsAndFailsAsAWhole)
{
    const std::optional<AIActionListReadResult> withMissingID
        = decodeActions(R"([{"id": "0E4A7C2D-11B3-4F6E-9A85-3C2D1E0F9B7A"}, {"name": "No id"}])");
    ASSERT_TRUE(withMissingID);
    // One element without an id is enough to set the flag for the list.
    EXPECT_TRUE(withMissingID->madeNewIDs);
    ASSERT_EQ(withMissingID->actions.size(), 2);
    EXPECT_EQ(withMissingID->actions[1].name, "No id");

    const std::optional<AIActionListReadResult> allStored
        = decodeActions(R"([{"id": "0e4a7c2d-11b3-4f6e-9a85-3c2d1e0f9b7a"}])");
    ASSERT_TRUE(allStored);
    EXPECT_FALSE(allStored->madeNewIDs);

    // The first element is fine, yet the bad name in the second discards both. No partial list is
    // returned.
    EXPECT_EQ(decodeActions(R"([{"name": "ok"}, {"name": 1}])"), std::nullopt);
    EXPECT_EQ(decodeActions(R"({"name": "not a list"})"), std::nullopt);
    EXPECT_EQ(decodeActions("[{"), std::nullopt);
    const std::optional<AIActionListReadResult> empty = decodeActions("[]");
    // An empty list is a success with no actions and must stay distinct from the nullopt of a
    // failed read.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->actions.isEmpty());
}

// A big list is read element by element on several threads; whatever the bytes, the answer is the
// one-piece reader's. The names hold the characters the element scan must see through.
TEST(AIAction, ABigListReadsInPartsExactlyAsInOnePiece)
{
    QList<AIAction> actions;
    for (int i = 0; i < 1500; ++i) {
        AIAction action = sampleAction();
        action.id = QUuid::createUuid();
        action.name = QStringLiteral("Row %1 [x], {y} \"q\" \\").arg(i);
        action.sortOrder = i;
        actions.append(action);
    }
    const QByteArray whole = *encode(actions);
    // Makes sure the list is big enough for this test: 1500 rows must pass 524288 bytes, which
    // takes about 350 bytes a row.
    ASSERT_GT(whole.size(), 512 * 1024);
    // The place of one element late in the list, where a later part reads it.
    const qsizetype late = whole.indexOf(QByteArrayLiteral("Row 1200 "));
    // The id is the first key written, so searching backwards from the name finds the opening
    // brace of the same element.
    const qsizetype lateStart = whole.lastIndexOf("{\"id\"", late);
    // Finds the first match at or after that element's start, so each edit below lands in row 1200
    // and not in an earlier one.
    const auto lateKey = [&](const char *key) { return whole.indexOf(key, lateStart); };
    // Edits a copy, so every case starts from the same unchanged bytes. A length of 0 inserts
    // without removing anything.
    const auto replaced = [&](qsizetype at, qsizetype length, const QByteArray &with) {
        return QByteArray(whole).replace(at, length, with);
    };
    // 600 nested arrays under a key that the reader would otherwise ignore.
    const QByteArray deep = QByteArrayLiteral("\"deep\":") + QByteArray(600, '[') + QByteArray(600, ']') + ',';

    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool reads;
    };
    // The edits count on the compact written form. Removing an id takes 44 bytes: 5 for the key
    // and its colon, 38 for the quoted id and 1 for the comma. The number case replaces the quote
    // before "Row 1200", which turns the start of the name into "name":1,"x":"Row 1200 and leaves
    // the JSON itself valid, so only the type of the name is wrong.
    const Case cases[] = {
        { "as written", whole, true },
        { "white space around and between", " \n" + QByteArray(whole).replace("},{", "} ,\n\t{") + "\r\n", true },
        { "a byte order mark before the list", "\xEF\xBB\xBF" + whole, true },
        { "an element without an id", replaced(lateKey("\"id\""), 44, QByteArray()), true },
        { "an unknown engine", replaced(lateKey("\"anthropic\""), 11, "\"nope\""), false },
        { "a name that is a number", replaced(late - 1, 1, "1,\"x\":\""), false },
        { "a trailing comma", QByteArray(whole).insert(whole.size() - 1, ","), false },
        { "two commas", replaced(lateStart - 1, 1, ",,"), false },
        { "a byte order mark before an element", replaced(lateStart, 0, "\xEF\xBB\xBF"), false },
        { "an element closed by the wrong bracket", replaced(lateKey("\"sortOrder\""), 0, "]"), false },
        { "text after the list", whole + "x", false },
        { "the list never closed", whole.left(whole.size() - 1), false },
        { "an empty list padded with white space", "[" + QByteArray(whole.size(), ' ') + "]", true },
        { "nesting past the limit in an ignored key", replaced(lateStart + 1, 0, deep), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto inParts = decodeActions(c.bytes);
        // Reads the same bytes in a single pass as the reference, so the two readers are held to
        // each other as well as to the expected outcome.
        const auto inOnePiece = json::decodeWith(c.bytes, aiActionListFromJson);
        EXPECT_EQ(inParts.has_value(), c.reads);
        ASSERT_EQ(inParts.has_value(), inOnePiece.has_value());
        if (!inParts)
            continue;
        EXPECT_EQ(inParts->madeNewIDs, inOnePiece->madeNewIDs);
        ASSERT_EQ(inParts->actions.size(), inOnePiece->actions.size());
        for (qsizetype i = 0; i < inParts->actions.size(); ++i) {
            // Each reader makes its own id for an element without one, so the ids cannot agree. In
            // that case they are taken over from the reference and the other fields are compared.
            AIAction made = inParts->actions[i];
            if (inParts->madeNewIDs)
                made.id = inOnePiece->actions[i].id;
            ASSERT_EQ(made, inOnePiece->actions[i]) << i;
        }
    }
    EXPECT_EQ(decodeActions(whole)->actions, actions);
    // A stop set before or during the read gives nothing rather than a part of the list.
    const std::atomic_bool stop { true };
    EXPECT_EQ(decodeActions(whole, &stop), std::nullopt);
}

// Writing saves whatever format is held in memory, even one that a system destination does not
// keep. The rule is applied on reading, or by calling applySystemDestinationFormatRule.
TEST(AIAction, WrittenFormatIsKeptInMemoryAndMendedOnRead)
{
    AIAction action = sampleAction();
    action.destination = ActionDestination::system(SystemDestinationKind::mailCompose);
    action.outputFormat = OutputFormat::json;
    const Json written = toJson(action);
    EXPECT_EQ(written["outputFormat"], "json");
    EXPECT_EQ(aiActionFromJson(written).action.outputFormat, OutputFormat::text);

    // The result says whether the action was changed: true when json becomes text, and false on
    // the second call, when nothing is left to mend.
    EXPECT_TRUE(applySystemDestinationFormatRule(action));
    EXPECT_EQ(action.outputFormat, OutputFormat::text);
    EXPECT_FALSE(applySystemDestinationFormatRule(action));
}

TEST(AIAction, EqualityAndHashCoverEveryField)
{
    const AIAction base = sampleAction();
    QList<AIAction> variants;
    // Each pass alters a single field of a fresh copy, so a field left out of the comparison or
    // the hash fails under its own number. A new field needs its own case and a higher bound.
    for (int field = 0; field < 12; ++field) {
        AIAction changed = base;
        switch (field) {
        case 0:
            changed.id = QUuid::createUuid();
            break;
        case 1:
            changed.name += u'x';
            break;
        case 2:
            changed.icon += u'x';
            break;
        case 3:
            changed.colorHex += u'x';
            break;
        case 4:
            changed.systemPrompt += u'x';
            break;
        case 5:
            changed.provider = AIProvider::gemini;
            break;
        case 6:
            changed.outputFormat = OutputFormat::text;
            break;
        case 7:
            changed.destination = ActionDestination::output(OutputDestination::showInApp);
            break;
        case 8:
            changed.modelOverrideID.reset();
            break;
        case 9:
            // The same skills in another order make a different action.
            std::swap(changed.skills[0], changed.skills[1]);
            break;
        case 10:
            changed.isPinned = false;
            break;
        case 11:
            changed.sortOrder = 5;
            break;
        }
        SCOPED_TRACE(field);
        EXPECT_NE(changed, base);
        EXPECT_NE(qHash(changed), qHash(base));
    }
    // The two values are built separately with the same fixed id, so the hash depends on content
    // alone.
    EXPECT_EQ(qHash(sampleAction()), qHash(base));
}
