/*
 * Checks the offline engine, which answers from fixed text templates instead of a model. respond
 * looks for keywords in an action's name, hands the input to the matching builder, and echoes the
 * input when no keyword fits. The routing tests compare respond with a direct call to the expected
 * builder, which proves something only while the builders' outputs for probeInput differ; the
 * first test guards that. The other tests pin the builders' text and the splitting and regex
 * helpers, so a reworded template needs the same change here.
 */
#include "engines/local-preview/LocalPreviewEngine.h"

#include "model/AIAction.h"
#include "model/BuiltInCatalog.h"

#include <gtest/gtest.h>
#include <map>

namespace qv {
namespace {

using namespace LocalPreviewEngine;
using Builder = QString (*)(const QString &);

// Only the name is set and the other fields keep their defaults, so cases built on this can be
// routed by nothing but the name.
AIAction actionNamed(const QString &name)
{
    AIAction action;
    action.name = name;
    return action;
}

// The name goes in as stored, with its spaces and case. The caller has to pass a body that is
// already trimmed; probeInput has no outer whitespace and can be used as it is.
QString fallbackText(const QString &name, const QString &body)
{
    return QStringLiteral("[Local Preview Response]\nAction: ") + name + QStringLiteral("\n\n") + body;
}

// An input for which every builder writes something different.
const QString probeInput = QStringLiteral("Alpha line. Beta!\nInvoice #: A-17\nTotal: $5.00");

// Pairs a builder with a printable name, since a function pointer has none to show in a failure
// message.
struct NamedBuilder
{
    const char *name;
    Builder builder;
};

// A builder missing from this list is not checked for a distinct output, and a routing case that
// expects it could then pass by accident. A new builder belongs here and in the blank-input table.
const NamedBuilder allBuilders[] = {
    { "oneSentenceSummary", oneSentenceSummary },
    { "brainstormIdeas", brainstormIdeas },
    { "mealPlan", mealPlan },
    { "keyPointsSummary", keyPointsSummary },
    { "mergeRequestDraft", mergeRequestDraft },
    { "weeklyPlan", weeklyPlan },
    { "joke", joke },
    { "invoiceJSON", invoiceJSON },
    { "meetingActionItems", meetingActionItems },
    { "followUpEmail", followUpEmail },
    { "translationJSON", translationJSON },
    { "visualConceptPrompt", visualConceptPrompt },
};

TEST(LocalPreviewEngineRouting, BuildersAreTellApartByTheProbeInput)
{
    // Maps each output to the builder that first wrote it. On a clash emplace keeps the old entry
    // and returns it, so it->second names the earlier builder. For the probe, oneSentenceSummary
    // gives "Alpha line." while meetingActionItems lists three tasks, one for each line.
    std::map<QString, const char *> seen;
    for (const auto &entry : allBuilders) {
        const auto [it, inserted] = seen.emplace(entry.builder(probeInput), entry.name);
        EXPECT_TRUE(inserted) << entry.name << " writes the same text as " << it->second;
    }
}

// A name is routed by the keyword it contains, not by its sense: "Invoice Follow-Up Message"
// yields the invoice JSON and not an email, and "Meeting Agenda Generator" yields action items.
// "Client Follow-Up Draft" and "Weekend Plan Builder" match nothing and are echoed.
TEST(LocalPreviewEngineRouting, EveryBuiltInActionNameChoosesItsBuilder)
{
    // nullptr: the echo fallback.
    const std::map<QString, Builder> expected = {
        { "One-Sentence Summary", oneSentenceSummary },
        { "Brainstorming Ideas", brainstormIdeas },
        { "Meal Planning & Recipe", mealPlan },
        { "Git Ideas", mergeRequestDraft },
        { "Personalized Planning & Advice", weeklyPlan },
        { "Tell Me a Joke", joke },
        { "Extract Invoice Info", invoiceJSON },
        { "Draft Email Reply", followUpEmail },
        { "Meeting Notes to Tasks", meetingActionItems },
        { "Create Calendar Event", nullptr },
        { "Compose Email (Mail App)", followUpEmail },
        { "Compose Message", nullptr },
        { "Daily Journal Reflection", nullptr },
        { "Smart Grocery List", nullptr },
        { "Weekend Plan Builder", nullptr },
        { "Client Follow-Up Draft", nullptr },
        { "Proposal Scope Extractor", nullptr },
        { "Invoice Follow-Up Message", invoiceJSON },
        { "Priority Matrix", nullptr },
        { "Inbox Triage Assistant", nullptr },
        { "Meeting Agenda Generator", meetingActionItems },
        { "Focus Sprint Planner", nullptr },
    };
    const QList<AIAction> catalog = builtInCatalog();
    // The map above has 22 entries too, and names are looked up exactly. An added action fails
    // here and a renamed one at the ASSERT_NE below, so either needs an expected builder before
    // the test passes again.
    ASSERT_EQ(catalog.size(), 22);
    for (const AIAction &action : catalog) {
        const auto found = expected.find(action.name);
        ASSERT_NE(found, expected.end()) << "no expectation for " << action.name.toStdString();
        const QString want = found->second ? found->second(probeInput) : fallbackText(action.name, probeInput);
        EXPECT_EQ(respond(action, probeInput), want) << action.name.toStdString();
    }
}

TEST(LocalPreviewEngineRouting, KeywordsMatchInAnyCaseInsideWordsAndInTableOrder)
{
    // When a name contains several keywords, their order in the engine's table decides, not their
    // position in the name: "Email the invoice" mentions email first and still goes to
    // invoiceJSON. Reordering the table can therefore move an action to another builder without
    // any change to its name.
    const struct
    {
        const char *name;
        Builder builder;
    } cases[] = {
        { "Digital Notes", mergeRequestDraft }, // "git" inside a word
        { "MEETING minutes", meetingActionItems },
        { "one sentence please", oneSentenceSummary },
        { "Summarize in one-sentence", oneSentenceSummary }, // keyword 1 before "summar"
        { "Recipe summary", mealPlan }, // "recipe" before "summar"
        { "Summary of git log", keyPointsSummary }, // "summar" before "git"
        { "Translator", translationJSON },
        { "App Icon Artist", visualConceptPrompt },
        { "Artistry", visualConceptPrompt },
        { "open tasks", meetingActionItems },
        { "Email the invoice", invoiceJSON }, // "invoice" before "email"
        { "Retirement advice", weeklyPlan },
        { "Brainstorm", brainstormIdeas },
        { "Joke of the day", joke },
    };
    // The expected text comes from the builder itself, so these cases survive a change of wording
    // in a template.
    for (const auto &c : cases)
        EXPECT_EQ(respond(actionNamed(QString::fromUtf8(c.name)), probeInput), c.builder(probeInput)) << c.name;
}

TEST(LocalPreviewEngineRouting, FallbackEchoesTheStoredNameAndTheTrimmedInput)
{
    // The name keeps its two spaces on each side, which together with the template's own space
    // makes three after the colon. The input loses its outer line breaks, spaces and tab.
    EXPECT_EQ(respond(actionNamed(QStringLiteral("  Weekend PLAN  ")), QStringLiteral("\n  go hiking \t\n")),
        QStringLiteral("[Local Preview Response]\nAction:   Weekend PLAN  \n\ngo hiking"));
    // U+2003, an em space, counts as whitespace, so nothing is left after trimming and the
    // placeholder sentence takes its place.
    EXPECT_EQ(respond(actionNamed(QStringLiteral("Priority Matrix")), QStringLiteral(" \n\u2003")),
        QStringLiteral("[Local Preview Response]\nAction: Priority Matrix\n\nNo input provided."));
    // An empty name contains no keyword and reaches the fallback as well.
    EXPECT_EQ(respond(actionNamed(QString()), QString()),
        QStringLiteral("[Local Preview Response]\nAction: \n\nNo input provided."));
}

// Whole outputs, byte for byte, for blank input (every builder) and for a topic.
TEST(LocalPreviewEngineTemplates, BlankInputGivesEachBuildersDefaultOutput)
{
    // Templates with a slot for the topic fill it with a stock phrase when the input is blank:
    // "the current goal" in brainstormIdeas, "balanced and quick meals" in mealPlan, "AI" in joke,
    // "your message" in followUpEmail. The invoice output still names USD as its currency while
    // the other values are null or an empty list.
    const struct
    {
        const char *name;
        Builder builder;
        const char *expected;
    } cases[] = {
        { "oneSentenceSummary", oneSentenceSummary, "No content provided to summarize." },
        { "brainstormIdeas", brainstormIdeas,
            "## Brainstorm Ideas for the current goal\n- Quick win: create a minimal first version and test with one "
            "real user.\n- Time saver: automate repetitive steps with templates.\n- Team boost: share a one-page brief "
            "before execution.\n- Growth move: turn one output into three distribution formats.\n- Cost control: run a "
            "low-risk pilot before full rollout.\n- Quality move: define one success metric before starting.\n- "
            "Wildcard: pair this idea with a niche audience and premium positioning." },
        { "mealPlan", mealPlan,
            "## 3-Day Meal Plan (balanced and quick meals)\n### Day 1\n- Breakfast: Greek yogurt, berries, granola\n- "
            "Lunch: Chicken quinoa bowl\n- Dinner: Salmon, rice, roasted broccoli\n- Snack: Apple + peanut "
            "butter\n\n### "
            "Day 2\n- Breakfast: Oatmeal with banana and nuts\n- Lunch: Turkey wrap + side salad\n- Dinner: Stir-fry "
            "tofu with vegetables\n- Snack: Cottage cheese + pineapple\n\n### Day 3\n- Breakfast: Eggs + whole grain "
            "toast\n- Lunch: Lentil soup + sourdough\n- Dinner: Shrimp pasta + spinach\n- Snack: Mixed nuts\n\n## "
            "Quick "
            "Recipe: 15-Minute Veggie Stir-Fry\nIngredients: mixed vegetables, tofu/chicken, soy sauce, garlic, sesame "
            "oil.\nSteps: saute protein, add vegetables, season, cook 6-8 min, serve over rice." },
        { "keyPointsSummary", keyPointsSummary, "- No text detected to summarize." },
        { "mergeRequestDraft", mergeRequestDraft,
            "## Merge Request Title\nUpdate codebase\n\n## Description\n### Context\nThis change updates the code "
            "based "
            "on the provided diff/snippet.\n\n### What Changed\n- Parsed the provided changes.\n- Drafted a clear MR "
            "title and body.\n\n### Testing\n- [ ] Add/update tests relevant to this change.\n- [ ] Validate behavior "
            "in local environment." },
        { "weeklyPlan", weeklyPlan,
            "## Personalized Weekly Plan\n### Top Priorities\n- Define one measurable target for your current goal\n- "
            "Break work into 3 milestones\n- Reserve time for review and iteration\n\n### Suggested Schedule Blocks\n- "
            "Monday: strategy and planning (60 min)\n- Tue-Thu: execution sprints (2 x 45 min per day)\n- Friday: "
            "review results and adjust next week\n\n### Accountability Tip\nShare your top 3 tasks each morning with a "
            "partner or notes app." },
        { "joke", joke,
            "I asked my AI assistant for a break, and it replied, \"Great idea, should I schedule your procrastination "
            "too?\"\n\nAlternate: Why did the smart fridge join therapy? Too many unresolved leftovers." },
        { "invoiceJSON", invoiceJSON,
            "{\n  \"vendor_name\": null,\n  \"invoice_number\": null,\n  \"invoice_date\": null,\n  \"due_date\": "
            "null,\n  \"currency\": \"USD\",\n  \"total_amount\": null,\n  \"tax_amount\": null,\n  \"line_items\": "
            "[]\n}" },
        { "meetingActionItems", meetingActionItems,
            "## Decisions\n- Team aligned on next deliverables.\n\n## Action Items\n- [ ] Add actionable next "
            "steps\n\n## Owners & Deadlines\n- Assign one owner and due date to each item." },
        { "followUpEmail", followUpEmail,
            "Subject: Quick Follow-Up\n\nHi,\n\nThanks for the update. I reviewed your message and suggest we align on "
            "priorities and next steps this week.\n\nOptional follow-up question: Would tomorrow afternoon work for a "
            "20-minute sync?\n\nBest," },
        { "translationJSON", translationJSON, "{\n  \"empty_input\": \"\"\n}" },
        { "visualConceptPrompt", visualConceptPrompt,
            "## Concept\nCreate an expressive, distinctive visual around: a modern product concept\n\n## Style "
            "Notes\n- "
            "Strong silhouette and clear focal point\n- High contrast palette with one accent color\n- Minimal visual "
            "noise, high recognizability at small sizes\n\n## Final Prompt\n\"Design a premium-quality visual for a "
            "modern product concept, with dramatic lighting, clean geometry, tactile texture, and a polished "
            "finish.\"" },
    };
    // A null string and a string of whitespace must give the same output. The second one includes
    // a no-break space and a line separator, so trimming that knew only ASCII whitespace would
    // leave characters behind and treat them as a topic.
    for (const QString &blank : { QString(), QStringLiteral(" \n\t\r\n\u00A0\u2028") }) {
        for (const auto &c : cases)
            EXPECT_EQ(c.builder(blank), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(LocalPreviewEngineTemplates, TopicTemplatesUseTheTrimmedInput)
{
    EXPECT_EQ(joke(QStringLiteral("\n  cat \n")),
        QStringLiteral("I asked my cat assistant for a break, and it replied, \"Great idea, should I schedule "
                       "your procrastination too?\"\n\nAlternate: Why did the smart fridge join therapy? Too "
                       "many unresolved leftovers."));
    // The topic goes into this template twice, under Concept and inside the quoted prompt, and
    // both places must get the trimmed form.
    EXPECT_EQ(visualConceptPrompt(QStringLiteral(" a red fox\n")),
        QStringLiteral("## Concept\nCreate an expressive, distinctive visual around: a red fox\n\n## Style "
                       "Notes\n- Strong silhouette and clear focal point\n- High contrast palette with one accent "
                       "color\n- Minimal visual noise, high recognizability at small sizes\n\n## Final "
                       "Prompt\n\"Design a premium-quality visual for a red fox, with dramatic lighting, clean "
                       "geometry, tactile texture, and a polished finish.\""));
    // Multi-line input stays whole inside the template.
    EXPECT_TRUE(mealPlan(QStringLiteral("vegan\nno nuts"))
                    .startsWith(QStringLiteral("## 3-Day Meal Plan (vegan\nno nuts)\n### Day 1\n")));
    // The fixed wording of these templates is already pinned by the blank-input table, so here it
    // is enough to check the text around the inserted topic.
    EXPECT_TRUE(
        brainstormIdeas(QStringLiteral("x")).startsWith(QStringLiteral("## Brainstorm Ideas for x\n- Quick win")));
    EXPECT_TRUE(weeklyPlan(QStringLiteral("run a 10k")).contains(QStringLiteral("target for run a 10k\n- Break work")));
    EXPECT_TRUE(
        followUpEmail(QStringLiteral("the Q3 deck")).contains(QStringLiteral("I reviewed the Q3 deck and suggest")));
}

TEST(LocalPreviewEngineSummaries, OneSentenceSummaryTakesTheFirstSentenceUpTo24Words)
{
    QStringList thirty;
    for (int i = 1; i <= 30; ++i)
        thirty.append(QStringLiteral("w%1").arg(i));
    // The words w1 to w24 joined by single spaces, plus the full stop that the summary adds. The
    // remaining six words, w25 to w30, are cut.
    const QString first24 = thirty.mid(0, 24).join(u' ') + u'.';

    // A sentence ends at the first full stop, even inside a number, so "Version 2.5 is out" is cut
    // after the 2. Pieces that are blank are passed over: in the third case the text before
    // "Hello" yields nothing. A line break does not end a sentence but turns into a space, runs of
    // spaces shrink to one, and whatever mark ended the sentence is replaced by a full stop.
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        { thirty.join(u' ') + QStringLiteral(". Second sentence."), first24 },
        { QStringLiteral("Version 2.5 is out"), QStringLiteral("Version 2.") },
        { QStringLiteral("  ... !? Hello   there\nworld? Next."), QStringLiteral("Hello there world.") },
        { QStringLiteral("line one\nline two"), QStringLiteral("line one line two.") },
        // Only single spaces separate words; a tab stays inside its word.
        { QStringLiteral("a\tb  c"), QStringLiteral("a\tb c.") },
        { QStringLiteral("...!?"), QStringLiteral("No content provided to summarize.") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(oneSentenceSummary(c.input), c.expected) << c.input.toStdString();
}

TEST(LocalPreviewEngineSummaries, KeyPointsKeepFiveSentencesWithoutEndPunctuation)
{
    // Splitting gives One, Two, Three, Four, a blank piece, Five, Six and Seven. The blank one is
    // dropped before the limit of five applies; if it were counted, Five would be missing from the
    // list.
    EXPECT_EQ(keyPointsSummary(QStringLiteral("One. Two! Three?\nFour.  . Five. Six. Seven.")),
        QStringLiteral("## Key Points\n- One\n- Two\n- Three\n- Four\n- Five\n\n## Risks / Caveats\n- Local "
                       "fallback is active, so output is heuristic.\n\n## Recommended Next Actions\n- Connect "
                       "OpenAI, Gemini, or Anthropic in Engine Room for model-based responses."));
    // Text without an end mark still counts as one sentence, and the two closing sections do not
    // depend on how many points there are.
    EXPECT_EQ(keyPointsSummary(QStringLiteral("Only one")),
        QStringLiteral("## Key Points\n- Only one\n\n## Risks / Caveats\n- Local fallback is active, so output "
                       "is heuristic.\n\n## Recommended Next Actions\n- Connect OpenAI, Gemini, or Anthropic in "
                       "Engine Room for model-based responses."));
    // These pieces hold nothing but whitespace, so the result is the same sentence as for blank
    // input, without any headings.
    EXPECT_EQ(keyPointsSummary(QStringLiteral(" . ! \n ?")), QStringLiteral("- No text detected to summarize."));
}

TEST(LocalPreviewEngineDrafts, MergeRequestTitleComesFromTheFirstNonBlankLine)
{
    // The part after the title is the same for each input below, so the cases need to spell out
    // only the title.
    const QString tail = QStringLiteral(
        "\n\n## Description\n### Context\nThis change updates the code based on the provided diff/snippet.\n\n### "
        "What Changed\n- Parsed the provided changes.\n- Drafted a clear MR title and body.\n\n### Testing\n- [ ] "
        "Add/update tests relevant to this change.\n- [ ] Validate behavior in local environment.");
    const QString long80 = QString(80, u'x');
    // "e" + combining acute is one character; a flag is one character of four code units.
    const QString combined = QString(71, u'a') + QStringLiteral("e\u0301tail");
    // Both flags count as one character each, so 70 letters and two flags fill the limit of 72
    // while taking 70 + 8 = 78 code units. A cut at 72 code units would split the first flag in
    // half.
    const QString flags = QString(70, u'a') + QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7zz");
    // The title is the first line that is not blank, trimmed and limited to 72 characters. A
    // leading "diff --git" turns into "Refactor", in that exact case only, and with nothing behind
    // it the title is the bare word without a trailing space. In the combined case 71 letters and
    // the accented e make 72 characters, so the accent must stay with its letter.
    const struct
    {
        QString input;
        QString title;
    } cases[] = {
        { QStringLiteral("\n   \n  diff --git a/x.cpp b/x.cpp\nindex 1..2"),
            QStringLiteral("Refactor a/x.cpp b/x.cpp") },
        { QStringLiteral("Fix login  \nmore"), QStringLiteral("Fix login") },
        { QStringLiteral("DIFF --GIT stays"), QStringLiteral("DIFF --GIT stays") },
        { QStringLiteral("diff --git"), QStringLiteral("Refactor") },
        { long80, QString(72, u'x') },
        { combined, QString(71, u'a') + QStringLiteral("e\u0301") },
        { flags, QString(70, u'a') + QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") },
    };
    // The whole draft is compared, so extra text between the title and the first section would
    // fail too.
    for (const auto &c : cases)
        EXPECT_EQ(mergeRequestDraft(c.input), QStringLiteral("## Merge Request Title\n") + c.title + tail)
            << c.input.toStdString();
}

TEST(LocalPreviewEngineDrafts, MeetingItemsNumberTheFirstFiveNonBlankLines)
{
    // Blank lines neither appear nor use up a number: b stands on the fourth line but becomes Task
    // 2. Each item is trimmed, and f and g fall outside the limit of five.
    EXPECT_EQ(meetingActionItems(QStringLiteral("a\n\n  \nb \n c\nd\ne\nf\ng")),
        QStringLiteral("## Decisions\n- Team aligned on next deliverables.\n\n## Action Items\n- [ ] Task 1: a\n- "
                       "[ ] Task 2: b\n- [ ] Task 3: c\n- [ ] Task 4: d\n- [ ] Task 5: e\n\n## Owners & "
                       "Deadlines\n- Assign one owner and due date to each item."));
    // Windows line endings must not leave a carriage return in the item or produce an empty task.
    EXPECT_EQ(meetingActionItems(QStringLiteral("\r\nShip it\r\n")),
        QStringLiteral("## Decisions\n- Team aligned on next deliverables.\n\n## Action Items\n- [ ] Task 1: "
                       "Ship it\n\n## Owners & Deadlines\n- Assign one owner and due date to each item."));
}

TEST(LocalPreviewEngineHelpers, SplitSentencesDropsSeparatorsAndEmptyPieces)
{
    // Neighbouring separators have an empty piece between them, which is dropped, so the result is
    // three pieces and no gaps.
    EXPECT_EQ(splitSentences(QStringLiteral("a..b!?c")), QStringList({ "a", "b", "c" }));
    // Only empty pieces are dropped. A piece made of a space is kept, and nothing is trimmed, so
    // whoever uses the result has to deal with blank pieces.
    EXPECT_EQ(splitSentences(QStringLiteral(" . x ")), QStringList({ " ", " x " }));
    EXPECT_EQ(splitSentences(QStringLiteral("...")), QStringList());
    EXPECT_EQ(splitSentences(QString()), QStringList());
}

// The result has two kinds of nothing: an empty string when the group took part in the match but
// captured no text, and nullopt when there is no such capture at all.
TEST(LocalPreviewEngineHelpers, FirstRegexCaptureGivesNothingOrTheTrimmedGroup)
{
    const QString text = QStringLiteral("key:  value  \nnext");
    // The group captures "value" with two spaces on each side, because the character class stops
    // at the line break; trimming then removes the spaces.
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(key):([a-z ]*)"), 2, text), QStringLiteral("value"));
    // x* matches zero characters, so the group took part and the result is an empty string, not
    // nullopt.
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(key):(x*)"), 2, text), QString());
    // The first alternative matches, which leaves group 2 unused. That must not be mistaken for an
    // empty capture.
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(key)|(nothing)"), 2, text), std::nullopt);
    // The pattern has one group, so asking for the third gives nullopt even though the text
    // matches.
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(key)"), 3, text), std::nullopt);
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(absent)"), 1, text), std::nullopt);
    // An invalid pattern behaves like one that does not match: the caller gets nullopt and no
    // exception.
    EXPECT_EQ(firstRegexCapture(QStringLiteral("(unclosed"), 1, text), std::nullopt);
}

} // namespace
} // namespace qv
