/*
 * Checks the action list that builtInCatalog() returns, and the colour presets beside it. Prompts
 * are compared with a JSON fixture and the other fields with a table in the test; both are matched
 * to the catalog by position, so the order of the rows is part of what is checked. Further tests
 * call the function twice to compare ids, and send the list through encode and decodeActions. Each
 * test fetches its own catalog, so they can run in whatever order.
 */
#include "model/BuiltInCatalog.h"

#include "ModelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The expected prompts, kept apart from the catalog's own literals.
Json expectedPrompts()
{
    // QV_TESTS_DIR has to be a macro for a string literal, because it is joined to the path by
    // literal concatenation.
    QFile file(QStringLiteral(QV_TESTS_DIR "/model/fixtures/builtin-prompts.json"));
    // An unreadable fixture gives a null Json, which fails the is_array() assertion in the prompt
    // test instead of passing with no rows compared.
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString());
}

// Works on its own copy, so the caller's list keeps its ids. With each id set to the null QUuid,
// two lists compare equal when all their other fields do.
QList<AIAction> withoutIDs(QList<AIAction> actions)
{
    for (AIAction &action : actions)
        action.id = QUuid();
    return actions;
}

} // namespace

TEST(BuiltInCatalog, PromptsMatchTheShippedTextsByteForByte)
{
    const Json expected = expectedPrompts();
    ASSERT_TRUE(expected.is_array());
    const QList<AIAction> catalog = builtInCatalog();
    // Both sizes are fatal checks because the loop reads the two lists with one index; a shorter
    // list would be read past its end.
    ASSERT_EQ(catalog.size(), 22);
    ASSERT_EQ(expected.size(), 22u);
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        const Json &row = expected[static_cast<std::size_t>(i)];
        SCOPED_TRACE(row["name"].get<std::string>());
        EXPECT_EQ(catalog[i].name.toStdString(), row["name"].get<std::string>());
        EXPECT_EQ(catalog[i].systemPrompt.toUtf8().toStdString(), row["systemPrompt"].get<std::string>());
        // The remaining checks are rules for the text itself, and would still catch a slip made in
        // both the catalog and the fixture.
        const QByteArray prompt = catalog[i].systemPrompt.toUtf8();
        EXPECT_FALSE(prompt.endsWith('\n'));
        EXPECT_FALSE(prompt.contains(" \n"));
        EXPECT_FALSE(prompt.contains('\r'));
        // Only line feeds and printable ASCII may appear, so a tab (0x09) or a curly quote fails.
        // The bytes of a non-ASCII character fail whether char is signed (they are negative, below
        // 0x20) or unsigned (they are above 0x7f). The failure prints the byte as a number, since
        // the character may not be visible.
        for (char c : prompt)
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
    }
}

TEST(BuiltInCatalog, ComposeEmailPromptHasFiveLinesWithARecipientExample)
{
    const QList<AIAction> catalog = builtInCatalog();
    // Index 10 is the "Compose Email (Mail App)" row of the table in the next test; moving rows in
    // the catalog means changing it here too. split() keeps empty parts, so five lines means
    // exactly four line feeds, with blank lines counted.
    const QStringList lines = catalog[10].systemPrompt.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Compose an email draft.");
    EXPECT_EQ(lines[1], "Suggested format:");
    // The address is not pinned: whatever follows "To: " passes as long as the line has an @.
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("To: ")) && lines[2].contains(u'@')) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Subject: Subject line");
    EXPECT_EQ(lines[4], "Body: Message body");
}

TEST(BuiltInCatalog, RowsCarryTheirFixedFields)
{
    // One expected catalog row. Fields that follow a rule instead of varying by row, such as the
    // sort order, are checked in the loop below.
    struct Row
    {
        const char *name;
        const char *icon;
        const char *colorHex;
        AIProvider provider;
        OutputFormat format;
        ActionDestination destination;
        QStringList skills;
        bool pinned;
    };
    using P = AIProvider;
    using F = OutputFormat;
    const auto show = ActionDestination::output(OutputDestination::showInApp);
    // Three rows hand their result to a system destination, and these three also have the text
    // format; the round-trip test runs the format rule over them.
    const auto system = [](SystemDestinationKind kind) { return ActionDestination::system(kind); };
    const Row rows[] = {
        { "One-Sentence Summary", "text.quote", "0EA5E9", P::onDevice, F::text, show, { "brief-summary" }, true },
        { "Brainstorming Ideas", "lightbulb.max.fill", "F59E0B", P::useDefault, F::markdown, show,
            { "idea-generation" }, true },
        { "Meal Planning & Recipe", "fork.knife.circle.fill", "16A34A", P::useDefault, F::markdown, show,
            { "nutrition-planning", "recipe-builder" }, false },
        { "Git Ideas", "arrow.triangle.merge", "DC2626", P::onDevice, F::markdown, show,
            { "repo-context", "diff-parser" }, false },
        { "Personalized Planning & Advice", "calendar.badge.clock", "7C3AED", P::useDefault, F::markdown, show,
            { "planning", "time-blocking" }, false },
        { "Tell Me a Joke", "face.smiling", "DB2777", P::onDevice, F::text, show, { "humor" }, true },
        { "Extract Invoice Info", "doc.text.magnifyingglass", "0F766E", P::useDefault, F::json, show,
            { "invoice-parser" }, true },
        { "Draft Email Reply", "envelope.badge.fill", "2563EB", P::useDefault, F::markdown, show, { "email-drafting" },
            false },
        { "Meeting Notes to Tasks", "checklist.checked", "4F46E5", P::useDefault, F::markdown, show,
            { "task-extraction" }, false },
        { "Create Calendar Event", "calendar.badge.plus", "0F766E", P::useDefault, F::text,
            system(SystemDestinationKind::calendarCreateEvent), { "calendar" }, false },
        { "Compose Email (Mail App)", "envelope.fill", "1D4ED8", P::useDefault, F::text,
            system(SystemDestinationKind::mailCompose), { "mail" }, false },
        { "Compose Message", "message.fill", "059669", P::useDefault, F::text,
            system(SystemDestinationKind::messagesCompose), { "messages" }, false },
        { "Daily Journal Reflection", "book.closed.fill", "7C3AED", P::useDefault, F::markdown, show,
            { "journal", "reflection" }, false },
        { "Smart Grocery List", "cart.fill", "16A34A", P::useDefault, F::markdown, show, { "grocery", "meal-planning" },
            false },
        { "Weekend Plan Builder", "sun.max.fill", "F59E0B", P::useDefault, F::markdown, show,
            { "planning", "time-blocking" }, false },
        { "Client Follow-Up Draft", "person.crop.circle.badge.checkmark", "2563EB", P::useDefault, F::markdown, show,
            { "email-drafting", "client-communication" }, false },
        { "Proposal Scope Extractor", "doc.text.fill", "0F766E", P::useDefault, F::json, show,
            { "scope-extraction", "proposal" }, false },
        { "Invoice Follow-Up Message", "dollarsign.circle.fill", "EA580C", P::useDefault, F::markdown, show,
            { "billing", "collections" }, false },
        { "Priority Matrix", "square.grid.2x2.fill", "DC2626", P::useDefault, F::markdown, show,
            { "prioritization", "decision-support" }, false },
        { "Inbox Triage Assistant", "tray.full.fill", "0369A1", P::useDefault, F::markdown, show, { "inbox", "triage" },
            false },
        { "Meeting Agenda Generator", "list.bullet.rectangle.portrait.fill", "4F46E5", P::useDefault, F::markdown, show,
            { "meetings", "facilitation" }, false },
        { "Focus Sprint Planner", "timer.circle.fill", "059669", P::useDefault, F::markdown, show,
            { "focus", "execution" }, false },
    };
    const QList<AIAction> catalog = builtInCatalog();
    // Must be fatal: rows[i] is a plain array access with no bounds check.
    ASSERT_EQ(catalog.size(), static_cast<qsizetype>(std::size(rows)));
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        const Row &row = rows[i];
        const AIAction &action = catalog[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(action.name, row.name);
        EXPECT_EQ(action.icon, row.icon);
        EXPECT_EQ(action.colorHex, row.colorHex);
        EXPECT_EQ(action.provider, row.provider);
        EXPECT_EQ(action.outputFormat, row.format);
        EXPECT_EQ(action.destination, row.destination);
        EXPECT_EQ(action.skills, row.skills);
        EXPECT_EQ(action.isPinned, row.pinned);
        // Sort orders go up in tens from 10: index 0 gives 10 and index 21 gives 220. Inserting a
        // row therefore shifts the value of each row after it.
        EXPECT_EQ(action.sortOrder, (i + 1) * 10);
        EXPECT_EQ(action.modelOverrideID, std::nullopt);
        EXPECT_FALSE(action.id.isNull());
    }
    // Index 12 is "Daily Journal Reflection". Its placeholder has to be in the catalog text as
    // written, not already replaced by a date.
    EXPECT_TRUE(catalog[12].systemPrompt.contains(QLatin1String("{Current_Date}")));
}

TEST(BuiltInCatalog, EveryCallMakesNewIdsAndNothingElseChanges)
{
    const QList<AIAction> first = builtInCatalog();
    const QList<AIAction> second = builtInCatalog();
    // Ids are stripped first because they are meant to differ between the calls.
    EXPECT_EQ(withoutIDs(first), withoutIDs(second));
    QSet<QUuid> ids;
    for (const AIAction &action : first + second)
        ids.insert(action.id);
    // Two lists of 22 make 44 ids. One repeated within a list or across the two would leave the
    // set smaller.
    EXPECT_EQ(ids.size(), 44);
}

TEST(BuiltInCatalog, WritesAndReadsBackUnchanged)
{
    const QList<AIAction> catalog = builtInCatalog();
    const std::optional<QByteArray> bytes = encode(catalog);
    ASSERT_TRUE(bytes);
    // Parsed without the action reader, to see what was really written: the key must be present
    // with a null value, as at() throws when it is missing.
    const Json stored = Json::parse(bytes->toStdString());
    for (const Json &action : stored)
        EXPECT_TRUE(action.at("modelOverrideID").is_null());
    const std::optional<AIActionListReadResult> decoded = decodeActions(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->actions, catalog);
    // Takes each action by value, so the rule works on a copy and the catalog stays as it was.
    for (AIAction action : catalog)
        EXPECT_FALSE(applySystemDestinationFormatRule(action)) << action.name.toStdString();
}

TEST(ActionColorOption, SevenPresetsInOrderBuiltOnce)
{
    // Held by reference so that the address can be compared further down.
    const QList<ActionColorOption> &presets = ActionColorOption::presets();
    QStringList shown;
    QSet<QString> hexes;
    QSet<QUuid> ids;
    for (const ActionColorOption &preset : presets) {
        shown << preset.name + QLatin1Char('=') + preset.hex;
        hexes.insert(preset.hex);
        ids.insert(preset.id);
    }
    // One joined string checks names, colours and order together, and a failure shows the whole
    // list.
    EXPECT_EQ(shown.join(u','),
        "Ocean=2563EB,Emerald=059669,Sunset=EA580C,Crimson=DC2626,Purple=9333EA,Teal=0D9488,Slate=334155");
    EXPECT_EQ(hexes.size(), 7);
    EXPECT_EQ(ids.size(), 7);
    EXPECT_FALSE(ids.contains(QUuid()));
    // The same address shows that a second call returns the same list, so preset ids stay the same
    // between calls.
    EXPECT_EQ(&ActionColorOption::presets(), &presets);
    EXPECT_EQ(ActionColorOption::presets(), presets);
}
