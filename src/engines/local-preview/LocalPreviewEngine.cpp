/*
 * Answers actions without a model or a network by filling fixed templates with pieces of the
 * input. respond picks a builder from keywords in the action's name and falls back to echoing the
 * input when none fits. The builders draw on shared helpers that take the input as one topic, as
 * non-blank lines, as sentences or through regular expressions. No state changes between calls, so
 * the same action and input give the same text.
 */
#include "engines/local-preview/LocalPreviewEngine.h"

#include "model/AIAction.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace qv::LocalPreviewEngine {

namespace {

// White space alone counts as no topic. Line breaks inside the topic are kept, so a long paste
// goes into the template whole.
QString topicOr(const QString &input, QStringView defaultTopic)
{
    const QString topic = input.trimmed();
    return topic.isEmpty() ? defaultTopic.toString() : topic;
}

// The input's lines that hold something, each trimmed, in order.
QStringList nonBlankLines(const QString &input)
{
    QStringList lines;
    // The pieces are views into `input` and are copied only when kept. Trimming also removes the
    // "\r" of Windows line ends, so "a\r\n\r\n b" gives "a" and "b".
    for (const auto line : QStringView(input).split(u'\n', Qt::SkipEmptyParts)) {
        const auto trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed.toString());
    }
    return lines;
}

// The trimmed, non-empty sentences of the input with line breaks read as spaces.
QStringList trimmedSentences(const QString &input, qsizetype limit)
{
    QString text = input;
    text.replace(u'\n', u' ');
    QStringList sentences;
    for (const QString &sentence : splitSentences(text)) {
        // The limit counts kept sentences only; blank pieces between two end marks don't use it
        // up.
        if (sentences.size() >= limit)
            break;
        const QString trimmed = sentence.trimmed();
        if (!trimmed.isEmpty())
            sentences.append(trimmed);
    }
    return sentences;
}

// A JSON string literal. Quotes, backslashes and every control character are
// escaped, so a tab or a carriage return in the input still gives valid JSON.
QString jsonString(const QString &value)
{
    QString out;
    // Room for the two quotes; escapes may still make the text grow beyond this.
    out.reserve(value.size() + 2);
    out += u'"';
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Gives the bare word null, without quotes, for an absent or blank value. Other values are written
// as they are, not trimmed.
QString jsonStringOrNull(const std::optional<QString> &value)
{
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("null");
    return jsonString(*value);
}

// The first `count` user-perceived characters of the text.
QString firstCharacters(const QString &text, int count)
{
    // Cutting by QChar could split an emoji or part a letter from its accent. The finder steps
    // over whole graphemes, while `end` stays an index in QChars, as left() needs.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // The text has fewer than `count` characters: `end` is already at its end and the whole
        // text is returned.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// Adds no spacing of its own: head and tail must bring the blanks, brackets or line breaks that
// surround the topic.
QString topicTemplate(const QString &input, QStringView defaultTopic, QStringView head, QStringView tail)
{
    QString output = head.toString();
    output += topicOr(input, defaultTopic);
    output += tail;
    return output;
}

// The invoice patterns. Written plainly, e.g.
//   (?i)(total|amount due)\s*[:$]?\s*([$]?\d[\d,]*(\.\d{2})?)
// their runs of \s* side by side backtrack quadratically over a long run of
// white space that leads nowhere, and a large paste would freeze the run.
// These forms give the same capture at every position: the runs are
// possessive, and the few captures that backtracking would still find after
// the plain path fails get branches of their own ((?| keeps them group 2).
// The tests hold them against the plain patterns.
const QString invoiceNumberPattern = QStringLiteral(
    R"((?i)(?|(invoice[\s_-]*+number)\s*+[:#]?+\s*+([A-Z0-9-]+)|(invoice[\s_-]*+#)\s*+[:#]?+\s*+([A-Z0-9-]+))"
    R"(|(inv[\s_-]*+#?+)\s*+[:#]?+\s*+([A-Z0-9-]+)|(inv[\s_-]*?)(-)))");
// Group 1 is the label, group 2 the amount, group 3 the cents. "Total: $1,250.00" captures
// "$1,250.00", but "Total $5" captures "5", because the optional separator takes the dollar sign
// and, being possessive, doesn't give it back.
const QString totalAmountPattern = QStringLiteral(R"((?i)(total|amount due)\s*+[:$]?+\s*+([$]?\d[\d,]*(\.\d{2})?))");
// Must follow exactly one capturing group, so that the value is group 2 in each branch. "Due date:
// March 3, 2025" captures "March 3, 2025" and stops at a line break, which isn't in the character
// set. When only a blank follows the colon, the capture is that blank, which ends up as null in
// the JSON.
const QString dateValuePattern
    = QStringLiteral(R"((?|\s*+[:\-]\s*+([A-Za-z0-9,\-/ ]+)|\s*+[:\-]\s*?( )|\s*+([A-Za-z0-9,\-/ ]+)|\s*?( )))");
// These strings are initialised from top to bottom, so dateValuePattern has to stay above the two
// patterns built from it.
const QString dueDatePattern = QStringLiteral("(?i)(due date)") + dateValuePattern;
// The longer label stands first, so it is tried before "date" at the same position; across the
// text, the leftmost match wins.
const QString invoiceDatePattern = QStringLiteral("(?i)(invoice date|date)") + dateValuePattern;

using Builder = QString (*)(const QString &);

struct KeywordRoute
{
    // Must be lower case, since it is looked up in a lower-cased name.
    const char *keyword;
    Builder builder;
};

// Tested in this order; the first keyword the lower-cased name contains wins.
constexpr KeywordRoute keywordRoutes[] = {
    { "one-sentence", oneSentenceSummary },
    { "one sentence", oneSentenceSummary },
    { "brainstorm", brainstormIdeas },
    { "meal", mealPlan },
    { "recipe", mealPlan },
    { "summar", keyPointsSummary },
    { "git", mergeRequestDraft },
    { "planning", weeklyPlan },
    { "advice", weeklyPlan },
    { "joke", joke },
    { "invoice", invoiceJSON },
    { "meeting", meetingActionItems },
    { "tasks", meetingActionItems },
    { "email", followUpEmail },
    { "translat", translationJSON },
    { "icon", visualConceptPrompt },
    { "artist", visualConceptPrompt },
};

} // namespace

namespace {

// A null result means that no keyword fits. Keywords also match inside longer words and table
// order decides: "Summarize meeting" goes to keyPointsSummary, because "summar" stands before
// "meeting". A new short keyword can take over names that a later row used to handle.
Builder builderFor(const AIAction &action)
{
    const QString name = action.name.toLower();
    for (const auto &route : keywordRoutes) {
        if (name.contains(QLatin1String(route.keyword)))
            return route.builder;
    }
    return nullptr;
}

} // namespace

// Uses the same lookup as respond, so the two can't disagree about which actions are merely
// echoed.
bool echoesInput(const AIAction &action) { return builderFor(action) == nullptr; }

QString respond(const AIAction &action, const QString &input)
{
    // Builders get the input untrimmed and deal with blank input themselves.
    if (const Builder builder = builderFor(action))
        return builder(input);
    const QString trimmed = input.trimmed();
    return QStringLiteral("[Local Preview Response]\nAction: ") + action.name + QStringLiteral("\n\n")
        + (trimmed.isEmpty() ? QStringLiteral("No input provided.") : trimmed);
}

// Takes at most 24 words of the first sentence and closes with a full stop, since splitSentences
// has removed the original mark: "Is it on? Yes." gives "Is it on.". Longer sentences are cut
// without an ellipsis, and runs of spaces shrink to one.
QString oneSentenceSummary(const QString &input)
{
    const QStringList sentences = trimmedSentences(input, 1);
    // The default has no full stop for the same reason: one is added below.
    const QString chosen = sentences.isEmpty() ? QStringLiteral("No content provided to summarize") : sentences.first();
    const QStringList words = chosen.split(u' ', Qt::SkipEmptyParts);
    return words.mid(0, 24).join(u' ') + u'.';
}

// The topic ends the heading, so the tail has to start with a line break to keep the first bullet
// out of it.
QString brainstormIdeas(const QString &input)
{
    return topicTemplate(input, u"the current goal", u"## Brainstorm Ideas for ",
        u"\n- Quick win: create a minimal first version and test with one real user."
        u"\n- Time saver: automate repetitive steps with templates."
        u"\n- Team boost: share a one-page brief before execution."
        u"\n- Growth move: turn one output into three distribution formats."
        u"\n- Cost control: run a low-risk pilot before full rollout."
        u"\n- Quality move: define one success metric before starting."
        u"\n- Wildcard: pair this idea with a niche audience and premium positioning.");
}

// The tail starts with the bracket that closes the one opened in the head.
QString mealPlan(const QString &input)
{
    return topicTemplate(input, u"balanced and quick meals", u"## 3-Day Meal Plan (",
        u")\n### Day 1"
        u"\n- Breakfast: Greek yogurt, berries, granola"
        u"\n- Lunch: Chicken quinoa bowl"
        u"\n- Dinner: Salmon, rice, roasted broccoli"
        u"\n- Snack: Apple + peanut butter"
        u"\n\n### Day 2"
        u"\n- Breakfast: Oatmeal with banana and nuts"
        u"\n- Lunch: Turkey wrap + side salad"
        u"\n- Dinner: Stir-fry tofu with vegetables"
        u"\n- Snack: Cottage cheese + pineapple"
        u"\n\n### Day 3"
        u"\n- Breakfast: Eggs + whole grain toast"
        u"\n- Lunch: Lentil soup + sourdough"
        u"\n- Dinner: Shrimp pasta + spinach"
        u"\n- Snack: Mixed nuts"
        u"\n\n## Quick Recipe: 15-Minute Veggie Stir-Fry"
        u"\nIngredients: mixed vegetables, tofu/chicken, soy sauce, garlic, sesame oil."
        u"\nSteps: saute protein, add vegetables, season, cook 6-8 min, serve over rice.");
}

// Quotes up to five sentences as bullets, without their end marks. Input that yields no sentence
// gets a single line and none of the headings.
QString keyPointsSummary(const QString &input)
{
    const QStringList sentences = trimmedSentences(input, 5);
    if (sentences.isEmpty())
        return QStringLiteral("- No text detected to summarize.");
    QStringList bullets;
    for (const QString &sentence : sentences)
        bullets.append(QStringLiteral("- ") + sentence);
    return QStringLiteral("## Key Points\n") + bullets.join(u'\n')
        + QStringLiteral("\n\n## Risks / Caveats"
                         "\n- Local fallback is active, so output is heuristic."
                         "\n\n## Recommended Next Actions"
                         "\n- Connect OpenAI, Gemini, or Anthropic in Engine Room for model-based responses.");
}

// Only the title depends on the input, and it comes from the first non-blank line; the description
// and testing sections are fixed.
QString mergeRequestDraft(const QString &input)
{
    const QStringList lines = nonBlankLines(input);
    QString title = lines.isEmpty() ? QStringLiteral("Update codebase") : lines.first();
    // The first line of a pasted diff becomes readable this way: "diff --git a/x.cpp b/x.cpp"
    // turns into "Refactor a/x.cpp b/x.cpp". Other lines stay as they are.
    title.replace(QLatin1String("diff --git"), QLatin1String("Refactor"));
    // Shortened after the replacement, so the 72 characters are counted on the title as shown.
    title = firstCharacters(title.trimmed(), 72);
    return QStringLiteral("## Merge Request Title\n") + title
        + QStringLiteral("\n\n## Description"
                         "\n### Context"
                         "\nThis change updates the code based on the provided diff/snippet."
                         "\n\n### What Changed"
                         "\n- Parsed the provided changes."
                         "\n- Drafted a clear MR title and body."
                         "\n\n### Testing"
                         "\n- [ ] Add/update tests relevant to this change."
                         "\n- [ ] Validate behavior in local environment.");
}

// The topic completes the first bullet, so blank input reads "Define one measurable target for
// your current goal".
QString weeklyPlan(const QString &input)
{
    return topicTemplate(input, u"your current goal",
        u"## Personalized Weekly Plan\n### Top Priorities\n- Define one measurable target for ",
        u"\n- Break work into 3 milestones"
        u"\n- Reserve time for review and iteration"
        u"\n\n### Suggested Schedule Blocks"
        u"\n- Monday: strategy and planning (60 min)"
        u"\n- Tue-Thu: execution sprints (2 x 45 min per day)"
        u"\n- Friday: review results and adjust next week"
        u"\n\n### Accountability Tip"
        u"\nShare your top 3 tasks each morning with a partner or notes app.");
}

QString joke(const QString &input)
{
    return topicTemplate(input, u"AI", u"I asked my ",
        u" assistant for a break, and it replied, \"Great idea, should I schedule your "
        u"procrastination too?\"\n\nAlternate: Why did the smart fridge join therapy? Too many "
        u"unresolved leftovers.");
}

// Extracts by pattern and position only. A field that isn't found becomes null, while the
// currency, tax amount and line items are constants. The total stays a string, so a currency sign
// and thousands commas survive.
QString invoiceJSON(const QString &input)
{
    const QStringList lines = nonBlankLines(input);
    // The vendor is simply the first non-blank line, whatever it says.
    const std::optional<QString> vendor = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.first());
    // Group 2 is the value in each of these patterns; group 1 is the label. "Invoice Number:
    // INV-42" gives "INV-42". The search runs over the raw input, so a label and its value may
    // stand on different lines.
    const auto invoiceNumber = firstRegexCapture(invoiceNumberPattern, 2, input);
    const auto totalAmount = firstRegexCapture(totalAmountPattern, 2, input);
    const auto dueDate = firstRegexCapture(dueDatePattern, 2, input);
    const auto invoiceDate = firstRegexCapture(invoiceDatePattern, 2, input);

    return QStringLiteral("{\n  \"vendor_name\": ") + jsonStringOrNull(vendor)
        + QStringLiteral(",\n  \"invoice_number\": ") + jsonStringOrNull(invoiceNumber)
        + QStringLiteral(",\n  \"invoice_date\": ") + jsonStringOrNull(invoiceDate)
        + QStringLiteral(",\n  \"due_date\": ") + jsonStringOrNull(dueDate)
        + QStringLiteral(",\n  \"currency\": \"USD\",\n  \"total_amount\": ") + jsonStringOrNull(totalAmount)
        + QStringLiteral(",\n  \"tax_amount\": null,\n  \"line_items\": []\n}");
}

// Turns the first five non-blank lines into checkboxes and drops the rest.
QString meetingActionItems(const QString &input)
{
    const QStringList lines = nonBlankLines(input);
    QStringList items;
    // The line is appended after arg() has run, so a "%1" in the user's text isn't taken for a
    // placeholder.
    for (qsizetype i = 0; i < lines.size() && i < 5; ++i)
        items.append(QStringLiteral("- [ ] Task %1: ").arg(i + 1) + lines.at(i));
    if (items.isEmpty())
        items.append(QStringLiteral("- [ ] Add actionable next steps"));
    return QStringLiteral("## Decisions\n- Team aligned on next deliverables.\n\n## Action Items\n") + items.join(u'\n')
        + QStringLiteral("\n\n## Owners & Deadlines\n- Assign one owner and due date to each item.");
}

// The topic sits in the middle of a sentence, hence the default "your message" and the blanks
// around it.
QString followUpEmail(const QString &input)
{
    return topicTemplate(input, u"your message",
        u"Subject: Quick Follow-Up\n\nHi,\n\nThanks for the update. I reviewed ",
        u" and suggest we align on priorities and next steps this week.\n\nOptional follow-up "
        u"question: Would tomorrow afternoon work for a 20-minute sync?\n\nBest,");
}

// Lays the lines out as JSON but leaves their text as it is. Numbering skips blank lines: "Hi", an
// empty line and "Bye" give text_1 and text_2.
QString translationJSON(const QString &input)
{
    const QStringList lines = nonBlankLines(input);
    // Blank input still gives a valid JSON object, with one marker member.
    if (lines.isEmpty())
        return QStringLiteral("{\n  \"empty_input\": \"\"\n}");
    QStringList members;
    members.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        members.append(QStringLiteral("  \"text_%1\": ").arg(i + 1) + jsonString(lines.at(i)));
    // Joining puts commas only between members, so none trails after the last one.
    return QStringLiteral("{\n") + members.join(QLatin1String(",\n")) + QStringLiteral("\n}");
}

QString visualConceptPrompt(const QString &input)
{
    // Kept in a variable because the topic appears twice, which topicTemplate can't do.
    const QString topic = topicOr(input, u"a modern product concept");
    return QStringLiteral("## Concept\nCreate an expressive, distinctive visual around: ") + topic
        + QStringLiteral("\n\n## Style Notes"
                         "\n- Strong silhouette and clear focal point"
                         "\n- High contrast palette with one accent color"
                         "\n- Minimal visual noise, high recognizability at small sizes"
                         "\n\n## Final Prompt"
                         "\n\"Design a premium-quality visual for ")
        + topic + QStringLiteral(", with dramatic lighting, clean geometry, tactile texture, and a polished finish.\"");
}

// Cuts at ".", "!" and "?" and drops the marks. Pieces aren't trimmed and empty ones are left out:
// "Hi... Ok?" gives "Hi" and " Ok". A full stop inside a number splits as well, so "3.5" becomes
// "3" and "5".
QStringList splitSentences(const QString &text)
{
    QStringList sentences;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // Runs one step past the last character so that the end of the text closes the final piece;
    // testing i == size first keeps at() from reading out of range.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || text.at(i) == u'.' || text.at(i) == u'!' || text.at(i) == u'?') {
            if (i > start)
                sentences.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return sentences;
}

// Gives the trimmed group of the first match. Nothing comes back for an invalid pattern, no match
// or a group that took no part, whereas a group that matched only blanks gives an empty string.
std::optional<QString> firstRegexCapture(const QString &pattern, int group, const QString &text)
{
    // Unicode \s and \d, as the patterns were written for.
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    // capturedStart is -1 when the group took no part in the match, which captured() alone would
    // not tell apart from an empty capture in this code.
    if (!match.hasMatch() || match.capturedStart(group) < 0)
        return std::nullopt;
    return match.captured(group).trimmed();
}

} // namespace qv::LocalPreviewEngine
