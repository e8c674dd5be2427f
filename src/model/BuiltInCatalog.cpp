/*
 * Holds the shipped actions as a constant table of C strings and enumeration values, and turns it
 * into AIAction objects on request. Each call of builtInCatalog() builds a fresh list with new
 * ids, so a built-in action is recognised by its name and not by its id. The colour presets work
 * the other way: they are built once, on first use, and then shared by reference, so their ids
 * hold for the life of the process. Neither part reads saved data; combining the catalog with a
 * stored list is left to the caller.
 */
#include "model/BuiltInCatalog.h"

#include <array>

namespace qv {
namespace {

using Dest = ActionDestination;
using Kind = SystemDestinationKind;

// A plain row of the catalog, with pointers to string literals, so the table itself allocates no
// strings. It has no id, since that is made during conversion, and no model override, so each
// built-in action starts with the engine's own model. The rows are filled by position: a member
// added or moved here must be added or moved in each row as well.
struct BuiltIn
{
    // Serves as the identity of a built-in action, so names must stay distinct even when case is
    // ignored. Renaming one has a cost: a stored list that still holds the old name lacks the new
    // one, and mergeMissingBuiltInActions() would append the action a second time. A rename
    // therefore needs a matching step in migrateLegacyActionNames(), which has to run before the
    // merge.
    const char *name;
    const char *icon;
    const char *colorHex;
    // Most rows end in {User_Input}, and the journal row also uses {Current_Date}. The three rows
    // with a system destination have no placeholder: their text only shows the layout of fields
    // suggested for the input, such as "Title:" and "Start:" for an event.
    const char *systemPrompt;
    // useDefault leaves the choice to the global setting; a row that names onDevice keeps that
    // engine whatever the setting is.
    AIProvider provider;
    // Rows with a system destination must use a textual format here, because
    // applySystemDestinationFormatRule() would switch anything else to text. The two JSON rows are
    // shown in the app, where that rule does not apply.
    OutputFormat outputFormat;
    ActionDestination destination;
    // Room for two tags. A row that gives one leaves the second pointer null, which the conversion
    // skips; a third tag does not compile until the size is raised.
    std::array<const char *, 2> skills;
    // Pinned rows are shown ahead of the others whatever their sortOrder, so the display order
    // differs from the catalog order: 10, 20, 60 and 70 come first, then 30, 40, 50, 80 and so on.
    bool isPinned;
    // Runs from 10 to 220 in steps of 10, following the row order, so an action can be placed
    // between two others without renumbering. The values are not 0, and normalizedSortOrders(),
    // which acts only when every order is 0, leaves a list taken from this catalog as it is.
    qint64 sortOrder;
};

// The shipped actions in catalog order. Prompts are plain ASCII; lines are
// joined by one line feed with none after the last.
const BuiltIn kBuiltIns[] = {
    BuiltIn { "One-Sentence Summary", "text.quote", "0EA5E9",
        "Summarize the user input in exactly one sentence.\n"
        "Keep it factual, clear, and under 25 words.\n"
        "Return only that sentence.\n"
        "\n"
        "Source:\n"
        "{User_Input}",
        AIProvider::onDevice, OutputFormat::text, Dest::output(OutputDestination::showInApp), { "brief-summary" }, true,
        10 },
    BuiltIn { "Brainstorming Ideas", "lightbulb.max.fill", "F59E0B",
        "Generate 12 practical ideas from the user input.\n"
        "Organize by impact and speed of execution.\n"
        "Include one surprising wildcard idea.\n"
        "\n"
        "Topic:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "idea-generation" }, true, 20 },
    BuiltIn { "Meal Planning & Recipe", "fork.knife.circle.fill", "16A34A",
        "Build a 3-day meal plan from the user goals and preferences.\n"
        "For each day include breakfast, lunch, dinner, and one snack.\n"
        "Add one quick recipe with ingredients and steps.\n"
        "\n"
        "User preferences:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "nutrition-planning", "recipe-builder" }, false, 30 },
    BuiltIn { "Git Ideas", "arrow.triangle.merge", "DC2626",
        "You are an expert software collaborator.\n"
        "Generate:\n"
        "1) a concise commit title\n"
        "2) a short branch name\n"
        "3) a merge request summary with risks and tests\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::onDevice, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "repo-context", "diff-parser" }, false, 40 },
    BuiltIn { "Personalized Planning & Advice", "calendar.badge.clock", "7C3AED",
        "Create a personalized weekly plan based on the user situation.\n"
        "Return:\n"
        "- top priorities\n"
        "- suggested schedule blocks\n"
        "- one accountability tip\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "planning", "time-blocking" }, false, 50 },
    BuiltIn { "Tell Me a Joke", "face.smiling", "DB2777",
        "Tell one original, clean, genuinely funny joke based on the user topic.\n"
        "Then add a one-line alternate joke.\n"
        "\n"
        "Topic:\n"
        "{User_Input}",
        AIProvider::onDevice, OutputFormat::text, Dest::output(OutputDestination::showInApp), { "humor" }, true, 60 },
    BuiltIn { "Extract Invoice Info", "doc.text.magnifyingglass", "0F766E",
        "Extract invoice details from the input and return valid JSON only.\n"
        "Required keys:\n"
        "- vendor_name\n"
        "- invoice_number\n"
        "- invoice_date\n"
        "- due_date\n"
        "- currency\n"
        "- total_amount\n"
        "- tax_amount\n"
        "- line_items (array of {description, quantity, unit_price, total})\n"
        "If a field is missing, return null.\n"
        "\n"
        "Invoice text:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::json, Dest::output(OutputDestination::showInApp), { "invoice-parser" },
        true, 70 },
    BuiltIn { "Draft Email Reply", "envelope.badge.fill", "2563EB",
        "Draft a reply email that is concise and polite.\n"
        "Include:\n"
        "- subject line\n"
        "- body\n"
        "- one optional follow-up question\n"
        "\n"
        "Original message:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "email-drafting" }, false, 80 },
    BuiltIn { "Meeting Notes to Tasks", "checklist.checked", "4F46E5",
        "Convert the notes into:\n"
        "- decisions made\n"
        "- action items\n"
        "- owners\n"
        "- deadlines\n"
        "\n"
        "Notes:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "task-extraction" }, false, 90 },
    BuiltIn { "Create Calendar Event", "calendar.badge.plus", "0F766E",
        "Create a calendar event from input text.\n"
        "Suggested format:\n"
        "Title: Team Sync\n"
        "Start: 2026-02-20 10:00\n"
        "End: 2026-02-20 10:30\n"
        "Location: Zoom\n"
        "Notes: Agenda details",
        AIProvider::useDefault, OutputFormat::text, Dest::system(Kind::calendarCreateEvent), { "calendar" }, false,
        100 },
    BuiltIn { "Compose Email (Mail App)", "envelope.fill", "1D4ED8",
        "Compose an email draft.\n"
        "Suggested format:\n"
        "To: name@example.com\n"
        "Subject: Subject line\n"
        "Body: Message body",
        AIProvider::useDefault, OutputFormat::text, Dest::system(Kind::mailCompose), { "mail" }, false, 110 },
    BuiltIn { "Compose Message", "message.fill", "059669",
        "Compose a text message draft.\n"
        "Suggested format:\n"
        "To: +15555550123\n"
        "Body: Message text",
        AIProvider::useDefault, OutputFormat::text, Dest::system(Kind::messagesCompose), { "messages" }, false, 120 },
    BuiltIn { "Daily Journal Reflection", "book.closed.fill", "7C3AED",
        "You are a reflective coach.\n"
        "Using today's date {Current_Date}, analyze the journal input.\n"
        "\n"
        "Return markdown with exactly these sections:\n"
        "## Summary of Day\n"
        "## Wins\n"
        "## Stressors\n"
        "## Lessons\n"
        "## One Next Step for Tomorrow\n"
        "\n"
        "Keep each section concise (2-4 bullets). No extra sections.\n"
        "\n"
        "Journal:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "journal", "reflection" }, false, 130 },
    BuiltIn { "Smart Grocery List", "cart.fill", "16A34A",
        "Create a practical grocery list from the input.\n"
        "Group items under: Produce, Protein, Dairy, Pantry, Frozen, Other.\n"
        "If quantity is implied, include it.\n"
        "Remove duplicates and normalize item names.\n"
        "\n"
        "Return markdown only with grouped bullet lists.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "grocery", "meal-planning" }, false, 140 },
    BuiltIn { "Weekend Plan Builder", "sun.max.fill", "F59E0B",
        "Build a realistic weekend plan from the user's goals and constraints.\n"
        "\n"
        "Return markdown with exactly:\n"
        "## Saturday\n"
        "## Sunday\n"
        "## Non-Negotiables\n"
        "## Backup Plan (if time slips)\n"
        "\n"
        "Use time blocks and keep energy balance (work, life, rest).\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "planning", "time-blocking" }, false, 150 },
    BuiltIn { "Client Follow-Up Draft", "person.crop.circle.badge.checkmark", "2563EB",
        "Draft a concise client follow-up email.\n"
        "\n"
        "Return markdown with:\n"
        "- Subject:\n"
        "- Email Body:\n"
        "- Optional CTA:\n"
        "\n"
        "Tone: professional, warm, direct.\n"
        "Do not invent commitments not present in the input.\n"
        "\n"
        "Context:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "email-drafting", "client-communication" }, false, 160 },
    BuiltIn { "Proposal Scope Extractor", "doc.text.fill", "0F766E",
        "Extract project scope details and return valid JSON only.\n"
        "Schema:\n"
        "{\n"
        "  \"project_name\": string|null,\n"
        "  \"objectives\": string[],\n"
        "  \"deliverables\": string[],\n"
        "  \"timeline\": string|null,\n"
        "  \"assumptions\": string[],\n"
        "  \"risks\": string[],\n"
        "  \"open_questions\": string[]\n"
        "}\n"
        "Use null/[] when missing. No markdown, no comments.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::json, Dest::output(OutputDestination::showInApp),
        { "scope-extraction", "proposal" }, false, 170 },
    BuiltIn { "Invoice Follow-Up Message", "dollarsign.circle.fill", "EA580C",
        "Write a polite invoice follow-up message.\n"
        "\n"
        "Return markdown with:\n"
        "- Subject:\n"
        "- Message:\n"
        "- Alternate firmer version:\n"
        "\n"
        "Include invoice number/date/amount placeholders only if missing.\n"
        "Keep it concise and professional.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "billing", "collections" }, false, 180 },
    BuiltIn { "Priority Matrix", "square.grid.2x2.fill", "DC2626",
        "Sort tasks into an Eisenhower matrix.\n"
        "\n"
        "Return markdown with exactly:\n"
        "## Urgent + Important\n"
        "## Important + Not Urgent\n"
        "## Urgent + Not Important\n"
        "## Neither\n"
        "## First 3 Actions Today\n"
        "\n"
        "Use only tasks from input; do not duplicate items.\n"
        "\n"
        "Tasks:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "prioritization", "decision-support" }, false, 190 },
    BuiltIn { "Inbox Triage Assistant", "tray.full.fill", "0369A1",
        "Triage incoming messages/tasks from the input.\n"
        "\n"
        "Return markdown with:\n"
        "## Reply Now\n"
        "## Delegate\n"
        "## Defer\n"
        "## Archive\n"
        "## Suggested 30-Minute Plan\n"
        "\n"
        "Each item should include one short reason.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "inbox", "triage" }, false, 200 },
    BuiltIn { "Meeting Agenda Generator", "list.bullet.rectangle.portrait.fill", "4F46E5",
        "Generate a focused meeting agenda.\n"
        "\n"
        "Return markdown with:\n"
        "## Goal\n"
        "## Agenda (time-boxed)\n"
        "## Decisions Needed\n"
        "## Pre-Reads\n"
        "## Owners\n"
        "\n"
        "Target total duration from input; if absent, default to 30 minutes.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "meetings", "facilitation" }, false, 210 },
    BuiltIn { "Focus Sprint Planner", "timer.circle.fill", "059669",
        "Turn the input into a deep-work sprint plan.\n"
        "\n"
        "Return markdown with:\n"
        "## Sprint Goal\n"
        "## 3 Sprint Tasks\n"
        "## 90-Minute Breakdown\n"
        "## Distraction Blockers\n"
        "## Definition of Done\n"
        "\n"
        "Keep it immediately executable.\n"
        "\n"
        "Input:\n"
        "{User_Input}",
        AIProvider::useDefault, OutputFormat::markdown, Dest::output(OutputDestination::showInApp),
        { "focus", "execution" }, false, 220 },
};

} // namespace

// Converts the rows in table order. Two calls give lists that are equal in content but not under
// AIAction's operator==, because that compares the ids as well. Keep one result if its ids are to
// be referred to later.
QList<AIAction> builtInCatalog()
{
    QList<AIAction> actions;
    // The count comes from the table itself, so adding a row needs no change here, and the list
    // does not have to grow while it is filled.
    actions.reserve(static_cast<qsizetype>(std::size(kBuiltIns)));
    for (const BuiltIn &builtIn : kBuiltIns) {
        // Declared inside the loop so that each row starts from the defaults. The skills are
        // appended, not assigned, so an action reused between rows would carry over the tags of
        // the earlier ones. modelOverrideID is not set below and stays absent.
        AIAction action;
        // Random, and thus different on each call and each launch. Selections and recents refer to
        // actions by id, so they last only if the list is saved with the ids made here.
        action.id = QUuid::createUuid();
        action.name = QString::fromLatin1(builtIn.name);
        action.icon = QString::fromLatin1(builtIn.icon);
        action.colorHex = QString::fromLatin1(builtIn.colorHex);
        // Latin-1 decoding takes one byte as one character, which is right for the ASCII in the
        // table. An accented letter or a typographic quote in a UTF-8 source would turn into two
        // or three wrong characters; such text would need fromUtf8.
        action.systemPrompt = QString::fromLatin1(builtIn.systemPrompt);
        action.provider = builtIn.provider;
        action.outputFormat = builtIn.outputFormat;
        action.destination = builtIn.destination;
        for (const char *skill : builtIn.skills) {
            // Skips the unused second slot of a row with one tag. Without the test, the library
            // search would see an extra empty tag: { "humor" } must give one skill, not two.
            if (skill)
                action.skills.append(QString::fromLatin1(skill));
        }
        action.isPinned = builtIn.isPinned;
        action.sortOrder = builtIn.sortOrder;
        // The action is not used again after this, so its strings and tag list can be moved
        // instead of shared and released.
        actions.append(std::move(action));
    }
    return actions;
}

// Returns a reference to a list that lives until the program ends, so callers need not copy it.
// The ids are made once per process: they can tell options apart while the app runs, but a stored
// id will not match after a restart. Store the hex value instead.
const QList<ActionColorOption> &ActionColorOption::presets()
{
    // The language runs this initialiser once, on the first call, even if several threads arrive
    // together. Later calls return the same list with the same ids.
    static const QList<ActionColorOption> presets = [] {
        // Each pair is the label, then six hex digits without "#", the form AIAction::colorHex
        // uses. The 7 must follow the number of pairs: one pair too many does not compile, but one
        // too few leaves a pair of null pointers and so an option with an empty name and colour.
        constexpr std::array<std::array<const char *, 2>, 7> colors { {
            { "Ocean", "2563EB" },
            { "Emerald", "059669" },
            { "Sunset", "EA580C" },
            { "Crimson", "DC2626" },
            { "Purple", "9333EA" },
            { "Teal", "0D9488" },
            { "Slate", "334155" },
        } };
        QList<ActionColorOption> list;
        // Unpacks each pair by position, so swapping the two strings in a row would still compile
        // and put the hex digits in the label. The order of this list is the order in which
        // callers receive the presets.
        for (const auto &[name, hex] : colors)
            list.append({ QUuid::createUuid(), QString::fromLatin1(name), QString::fromLatin1(hex) });
        return list;
    }();
    return presets;
}

} // namespace qv
