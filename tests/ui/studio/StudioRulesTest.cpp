/*
 * Checks the rules that keep an action draft consistent with its engine and destination, along
 * with the captions, option lists, token, skill and color helpers of the same screen. The draft
 * tests build an action with draftWith, pass it through one rule and compare the fields that
 * should or should not have changed. Default model ids come from fakeDefaultModel, which is handed
 * to the rules as a function. The tests share constants but no changing state, so they can run in
 * any order. Most are tables of cases, and the failure messages in their loops name the input that
 * broke.
 */
#include "ui/studio/StudioRules.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace qv::ui::studio {
namespace {

// Defaults unlike the built-in ones, so a test sees that the lookup is used.
QString fakeDefaultModel(AIProvider provider)
{
    // Only the three engines with a default model id here get one. The others fall through to a
    // null string, and the expected captions for them mention no model.
    switch (provider) {
    case AIProvider::openAI:
        return QStringLiteral("gpt-4o");
    case AIProvider::gemini:
        return QStringLiteral("gemini-2.5-pro");
    case AIProvider::anthropic:
        return QStringLiteral("claude-sonnet-4-5");
    default:
        return {};
    }
}

// Each call makes a new random id, so a comparison of whole drafts has to start from a copy and
// not from a second call with the same arguments. The default arguments describe a draft with no
// override, text output and an in-app result, which leaves a test to spell out just the fields it
// is about.
AIAction draftWith(AIProvider provider, std::optional<QString> modelOverride = std::nullopt,
    OutputFormat format = OutputFormat::text,
    ActionDestination destination = ActionDestination::output(OutputDestination::showInApp))
{
    AIAction draft;
    draft.id = QUuid::createUuid();
    draft.name = QStringLiteral("Draft");
    draft.provider = provider;
    draft.modelOverrideID = std::move(modelOverride);
    draft.outputFormat = format;
    draft.destination = destination;
    return draft;
}

// One destination of each kind: this one belongs to the output destinations, the calendar one to
// the app destinations, where the format rules are stricter.
const ActionDestination kShowInApp = ActionDestination::output(OutputDestination::showInApp);
const ActionDestination kCalendar = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);

// The override has three outcomes: dropped, filled with the engine's default, or left alone. The
// engine decides first, and the stored text matters only for OpenAI, Gemini and Anthropic.
TEST(StudioRules, ModelOverrideFollowsTheEngine)
{
    struct Case
    {
        AIProvider provider;
        std::optional<QString> before;
        std::optional<QString> after;
    };
    // The first three engines end without an override, even where an id was stored. For OpenAI, an
    // absent value and a present but empty string both become "gpt-4o", and whitespace alone
    // counts as blank for Gemini too. The last two rows guard against a trim or a check of the
    // id's provider slipping into the rule.
    const QList<Case> cases = {
        { AIProvider::useDefault, QStringLiteral("gpt-5"), std::nullopt },
        { AIProvider::onDevice, QStringLiteral("gpt-5-mini"), std::nullopt },
        { AIProvider::localFallback, std::nullopt, std::nullopt },
        { AIProvider::openAI, std::nullopt, QStringLiteral("gpt-4o") },
        { AIProvider::openAI, QString(), QStringLiteral("gpt-4o") },
        { AIProvider::gemini, QStringLiteral(" \n\t "), QStringLiteral("gemini-2.5-pro") },
        // A non-blank id stays exactly as stored, spacing and provider notwithstanding.
        { AIProvider::openAI, QStringLiteral(" gpt-5-mini "), QStringLiteral(" gpt-5-mini ") },
        { AIProvider::anthropic, QStringLiteral("gpt-5"), QStringLiteral("gpt-5") },
    };
    for (const Case &c : cases) {
        AIAction draft = draftWith(c.provider, c.before);
        normalizeModelOverride(draft, c.provider, fakeDefaultModel);
        // Comparing the optionals keeps "no override" apart from "an empty override". The message
        // prints a marker for the absent case for the same reason.
        EXPECT_EQ(draft.modelOverrideID, c.after) << storedName(c.provider).toStdString() << " / "
                                                  << c.before.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Two functions answer related questions: one says whether a format may be chosen, the other
// repairs a draft that holds a forbidden one. If they drifted apart, the editor could offer a
// format that the correction then takes away, so both are held to one expected value here.
TEST(StudioRules, FormatAvailabilityAndCorrectionAgreeForEveryCombination)
{
    // Three output destinations, five app destinations and the one appended below make nine per
    // engine and format.
    QList<ActionDestination> destinations = outputDestinationOptions() + systemActionOptions();
    // A hidden kind still counts as an app destination.
    destinations.append(ActionDestination::system(SystemDestinationKind::mailSearchMessages));
    for (AIProvider provider : allAIProviders()) {
        for (const ActionDestination &destination : destinations) {
            for (OutputFormat format : allOutputFormats()) {
                // The assertions sit three loops deep, so the message has to carry the engine,
                // destination and format to identify a failing combination.
                const std::string where = storedName(provider).toStdString() + " / " + destination.id().toStdString()
                    + " / " + storedName(format).toStdString();
                // The rule is written out again instead of being taken from the code under test,
                // starting from "available" and narrowing.
                bool expected = true;
                // The destination is tested before the engine because its limit is the tighter
                // one. Gemini with JSON is fine for an in-app result, but the same pair with a
                // calendar event must be refused. With the branches swapped, JSON would wrongly be
                // expected to pass there.
                if (destination.isSystem())
                    expected = format == OutputFormat::text || format == OutputFormat::markdown;
                else if (provider == AIProvider::gemini || provider == AIProvider::anthropic)
                    expected = format != OutputFormat::image;
                EXPECT_EQ(isFormatAvailable(format, provider, destination), expected) << where;

                // The correction keeps an available format and replaces any other with text.
                AIAction draft = draftWith(provider, std::nullopt, format, destination);
                // The correction works in place, so the draft is built anew for each format and no
                // earlier result leaks into the next check.
                normalizeOutputFormat(draft, provider, destination);
                EXPECT_EQ(draft.outputFormat, expected ? format : OutputFormat::text) << where;
            }
        }
    }
}

TEST(StudioRules, CorrectionsLookOnlyAtTheNamedEngine)
{
    // useDefault and the Local Preview Engine keep Image whatever the global default is.
    for (AIProvider provider : { AIProvider::useDefault, AIProvider::localFallback, AIProvider::openAI }) {
        // Image is the format to try because it is the one Gemini and Anthropic refuse. Keeping it
        // shows that no limit was applied to these three engines.
        AIAction draft = draftWith(provider, std::nullopt, OutputFormat::image);
        normalizeOutputFormat(draft, provider, kShowInApp);
        EXPECT_EQ(draft.outputFormat, OutputFormat::image) << storedName(provider).toStdString();
    }
    // Only the format is ever touched.
    AIAction draft = draftWith(AIProvider::gemini, QStringLiteral("x"), OutputFormat::image, kCalendar);
    // A filled skills list makes the whole-draft comparison below sensitive to a correction that
    // clears or resets other fields.
    draft.skills = { QStringLiteral("a") };
    // Copied before the correction, so both drafts carry the same random id and differ only in the
    // format that is then set by hand.
    AIAction expected = draft;
    expected.outputFormat = OutputFormat::text;
    normalizeOutputFormat(draft, AIProvider::gemini, kCalendar);
    EXPECT_EQ(draft, expected);
}

// Opening the editor applies both corrections in one call and also decides whether the advanced
// model settings start expanded.
TEST(StudioRules, AppearOpensTheDisclosureAndCorrectsTheDraft)
{
    struct Case
    {
        AIAction draft;
        bool expanded;
        std::optional<QString> modelOverride;
        OutputFormat format;
    };
    // The disclosure stays closed only in the useDefault row. It opens for onDevice and
    // localFallback although both end without an override, so it follows the engine and not the
    // presence of a model id. The Anthropic row needs both repairs: the missing id becomes
    // "claude-sonnet-4-5" and Image becomes Text. In the OpenAI calendar row the destination alone
    // rules out PDF, since OpenAI accepts it for in-app output.
    const QList<Case> cases = {
        { draftWith(AIProvider::useDefault, QStringLiteral("gpt-5"), OutputFormat::image), false, std::nullopt,
            OutputFormat::image },
        { draftWith(AIProvider::openAI), true, QStringLiteral("gpt-4o"), OutputFormat::text },
        { draftWith(AIProvider::onDevice, QStringLiteral("gpt-5")), true, std::nullopt, OutputFormat::text },
        { draftWith(AIProvider::anthropic, std::nullopt, OutputFormat::image), true,
            QStringLiteral("claude-sonnet-4-5"), OutputFormat::text },
        { draftWith(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::pdf, kCalendar), true,
            QStringLiteral("gpt-5"), OutputFormat::text },
        { draftWith(AIProvider::localFallback, std::nullopt, OutputFormat::markdown, kCalendar), true, std::nullopt,
            OutputFormat::markdown },
    };
    for (const Case &c : cases) {
        // The corrected draft comes back inside the result while the case's own draft is const,
        // which is why its provider can still serve as the reference below.
        const AppearResult result = handleAppear(c.draft, fakeDefaultModel);
        const std::string where = storedName(c.draft.provider).toStdString();
        EXPECT_EQ(result.showAdvancedModelSettings, c.expanded) << where;
        EXPECT_EQ(result.draft.modelOverrideID, c.modelOverride) << where;
        EXPECT_EQ(result.draft.outputFormat, c.format) << where;
        // Corrections adapt the override and format to the engine, never the engine to them.
        EXPECT_EQ(result.draft.provider, c.draft.provider) << where;
    }
}

// The steps form a chain: each change starts from the draft the previous one returned, as
// successive choices in the editor would.
TEST(StudioRules, ChangingTheEngineCorrectsOverrideThenFormat)
{
    // OpenAI "gpt-5" to Anthropic keeps the override (another provider's id is not replaced).
    AIAction draft = providerDidChange(draftWith(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::image),
        AIProvider::anthropic, fakeDefaultModel);
    EXPECT_EQ(draft.provider, AIProvider::anthropic);
    EXPECT_EQ(draft.modelOverrideID, QStringLiteral("gpt-5"));
    EXPECT_EQ(draft.outputFormat, OutputFormat::text);

    // Moving to the global default drops "gpt-5". The last step depends on this, because an
    // override still present would be kept and Gemini's default would not be filled in.
    draft = providerDidChange(draft, AIProvider::useDefault, fakeDefaultModel);
    EXPECT_EQ(draft.modelOverrideID, std::nullopt);

    // The move to Anthropic had already turned the format into Text. Image is put back by hand so
    // that the move to Gemini has something to correct.
    draft.outputFormat = OutputFormat::image;
    draft = providerDidChange(draft, AIProvider::gemini, fakeDefaultModel);
    EXPECT_EQ(draft.modelOverrideID, QStringLiteral("gemini-2.5-pro"));
    EXPECT_EQ(draft.outputFormat, OutputFormat::text);
}

TEST(StudioRules, ChangingTheDestinationCorrectsTheFormatOnly)
{
    // JSON suits OpenAI with an in-app result but not an app destination, so only the change of
    // destination can force the correction.
    AIAction draft = draftWith(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::json);
    draft = destinationDidChange(draft, kCalendar);
    EXPECT_EQ(draft.destination, kCalendar);
    EXPECT_EQ(draft.outputFormat, OutputFormat::text);
    EXPECT_EQ(draft.modelOverrideID, QStringLiteral("gpt-5"));

    // Back to an output destination: text stays text.
    draft = destinationDidChange(draft, kShowInApp);
    // The earlier JSON is not remembered: once corrected, a format does not come back when the
    // destination would allow it again.
    EXPECT_EQ(draft.outputFormat, OutputFormat::text);

    // Markdown is the other format app destinations take, so the move to an email must leave it
    // alone.
    draft.outputFormat = OutputFormat::markdown;
    draft = destinationDidChange(draft, ActionDestination::system(SystemDestinationKind::mailCompose));
    EXPECT_EQ(draft.outputFormat, OutputFormat::markdown);
}

// The binding sits between the stored override and the text field. It is more lenient than the
// draft correction: a stored id with outer spaces is left as it is there, but shown trimmed here.
TEST(StudioRules, ModelIDBindingReadsTrimmedOrDefaultAndWritesTrimmed)
{
    struct ReadCase
    {
        std::optional<QString> stored;
        QString shown;
    };
    // Absent and blank overrides both show the engine's default, so the field is not empty for
    // them. An id outside the known models, such as "my-finetune", is shown as stored.
    for (const ReadCase &c : QList<ReadCase> { { std::nullopt, QStringLiteral("gpt-4o") },
             { QStringLiteral("   "), QStringLiteral("gpt-4o") },
             { QStringLiteral(" gpt-5-mini\n"), QStringLiteral("gpt-5-mini") },
             { QStringLiteral("my-finetune"), QStringLiteral("my-finetune") } }) {
        EXPECT_EQ(ModelIDBinding::read(draftWith(AIProvider::openAI, c.stored), AIProvider::openAI, fakeDefaultModel),
            c.shown);
    }

    struct WriteCase
    {
        QString typed;
        std::optional<QString> stored;
    };
    // Clearing the field, or typing only spaces, stores no override instead of an empty string,
    // and the next read then shows the default. Only the outer spaces go: " custom id " is stored
    // as "custom id".
    for (const WriteCase &c : QList<WriteCase> { { QString(), std::nullopt }, { QStringLiteral(" \t"), std::nullopt },
             { QStringLiteral("gpt-5-nano "), QStringLiteral("gpt-5-nano") },
             { QStringLiteral(" custom id "), QStringLiteral("custom id") } }) {
        // Starting with an override in place proves that blank input removes it and that other
        // input replaces it.
        AIAction draft = draftWith(AIProvider::openAI, QStringLiteral("gpt-5"));
        ModelIDBinding::write(draft, c.typed);
        EXPECT_EQ(draft.modelOverrideID, c.stored) << c.typed.toStdString();
    }
}

TEST(StudioRules, CaptionsAndStatusLines)
{
    ProviderSettings settings;
    // A global default of useDefault would point to itself, so it is described as not set. The
    // three captions with a model id also show that the lookup function is asked for the name in
    // brackets.
    const QList<std::pair<AIProvider, QString>> captions = {
        { AIProvider::useDefault, QStringLiteral("Global default is not set.") },
        { AIProvider::onDevice, QStringLiteral("Global default is the on-device model for private generation.") },
        { AIProvider::openAI,
            QStringLiteral("Global default is OpenAI (gpt-4o). New and default actions use this automatically.") },
        { AIProvider::gemini,
            QStringLiteral(
                "Global default is Gemini (gemini-2.5-pro). New and default actions use this automatically.") },
        { AIProvider::anthropic,
            QStringLiteral("Global default is Anthropic (claude-sonnet-4-5). New and default "
                           "actions use this automatically.") },
        { AIProvider::localFallback, QStringLiteral("Global default is the Local Preview Engine.") },
    };
    for (const auto &[provider, caption] : captions) {
        // One settings object serves all the rows, and just its default provider changes between
        // them.
        settings.defaultProvider = provider;
        EXPECT_EQ(globalDefaultDescription(settings, fakeDefaultModel), caption);
    }

    // A recognizable suffix shows which subtitles come from the callback. The four in the middle
    // do, while useDefault and localFallback have fixed texts that need no connection.
    const auto connection = [](AIProvider provider) { return title(provider) + QStringLiteral(" status"); };
    const QStringList subtitles = { QStringLiteral("Use Engine Room default"),
        title(AIProvider::onDevice) + QStringLiteral(" status"), QStringLiteral("OpenAI status"),
        QStringLiteral("Gemini status"), QStringLiteral("Anthropic status"), QStringLiteral("Always available") };
    QStringList shown;
    for (AIProvider provider : studioProviders())
        shown.append(providerSubtitle(provider, connection));
    // Comparing whole lists checks the number and order of the engines as well as the texts.
    EXPECT_EQ(shown, subtitles);

    EXPECT_EQ(engineBadgeText(AIProvider::useDefault), QStringLiteral("Global Default"));
    // The badge depends on whether the action names an engine of its own, so even the Local
    // Preview Engine counts as an override.
    EXPECT_EQ(engineBadgeText(AIProvider::localFallback), QStringLiteral("Action Override"));
    EXPECT_EQ(modelOverrideCaption(AIProvider::anthropic), QStringLiteral("Anthropic model"));
    // The label joins the second and third fields and leaves out the model id.
    EXPECT_EQ(modelOptionLabel({ QStringLiteral("gpt-5"), QStringLiteral("GPT-5"), QStringLiteral("Highest quality") }),
        QStringLiteral("GPT-5 - Highest quality"));
    // No value means there is no restriction to explain, so there is no caption to show.
    EXPECT_EQ(providerFormatCaption(AIProvider::openAI), std::nullopt);
    EXPECT_EQ(providerFormatCaption(AIProvider::anthropic),
        QStringLiteral("Claude supports text output only. Choose Text, Markdown, JSON, or PDF."));
    EXPECT_EQ(destinationFormatCaption(kShowInApp), std::nullopt);
    EXPECT_EQ(
        destinationFormatCaption(kCalendar), QStringLiteral("App destinations support Text and Markdown output only."));
}

// These lists are compared in order, so adding, removing or moving an option fails here until the
// expectation is changed too.
TEST(StudioRules, OptionListsInOrder)
{
    EXPECT_EQ(studioProviders(),
        (QList<AIProvider> { AIProvider::useDefault, AIProvider::onDevice, AIProvider::openAI, AIProvider::gemini,
            AIProvider::anthropic, AIProvider::localFallback }));
    QStringList outputs;
    for (const ActionDestination &destination : outputDestinationOptions())
        outputs.append(destination.title());
    EXPECT_EQ(outputs,
        (QStringList {
            QStringLiteral("Show in App"), QStringLiteral("Copy to Clipboard"), QStringLiteral("Share Immediately") }));
    QStringList apps;
    for (const ActionDestination &destination : systemActionOptions())
        apps.append(destination.title());
    EXPECT_EQ(apps,
        (QStringList { QStringLiteral("Create Calendar Event"), QStringLiteral("Edit Calendar Event"),
            QStringLiteral("Delete Calendar Event"), QStringLiteral("Compose Email"),
            QStringLiteral("Compose Message") }));
    EXPECT_EQ(variableTokens(),
        (QStringList {
            QStringLiteral("{User_Input}"), QStringLiteral("{Current_Date}"), QStringLiteral("{Clipboard}") }));
}

// A newline separates the token from whatever precedes it, and only a truly empty prompt goes
// without. Three spaces count as content, and a prompt that already ends in a newline gets
// another, which leaves a blank line before the token.
TEST(StudioRules, TokensGoToTheEnd)
{
    struct Case
    {
        QString prompt;
        QString token;
        QString result;
    };
    for (const Case &c : QList<Case> {
             { QString(), QStringLiteral("{User_Input}"), QStringLiteral("{User_Input}") },
             { QStringLiteral("word"), QStringLiteral("{Clipboard}"), QStringLiteral("word\n{Clipboard}") },
             { QStringLiteral("   "), QStringLiteral("{Current_Date}"), QStringLiteral("   \n{Current_Date}") },
             { QStringLiteral("line\n"), QStringLiteral("{User_Input}"), QStringLiteral("line\n\n{User_Input}") },
         }) {
        EXPECT_EQ(insertToken(c.prompt, c.token), c.result) << c.prompt.toStdString();
    }
}

// The pending text is passed by reference: a successful add empties it for the next entry, while a
// refused one leaves it as typed.
TEST(StudioRules, SkillsAreTrimmedBlankIgnoredAndRemovedByValue)
{
    QList<QString> skills;
    QString pending = QStringLiteral("  Research \n");
    EXPECT_TRUE(addSkill(skills, pending));
    EXPECT_EQ(skills, QList<QString> { QStringLiteral("Research") });
    EXPECT_TRUE(pending.isEmpty());

    // Both the return value and the untouched text matter here, and the size shows that "Research"
    // is still the only entry.
    for (const QString &blank : { QString(), QStringLiteral(" \t\n ") }) {
        pending = blank;
        EXPECT_FALSE(addSkill(skills, pending));
        EXPECT_EQ(pending, blank);
        EXPECT_EQ(skills.size(), 1);
    }

    // No duplicate check, no case folding; removal takes every equal entry, exactly.
    for (const char *tag : { "Writing", "research", "Writing" }) {
        pending = QString::fromLatin1(tag);
        addSkill(skills, pending);
    }
    EXPECT_EQ(skills,
        (QList<QString> { QStringLiteral("Research"), QStringLiteral("Writing"), QStringLiteral("research"),
            QStringLiteral("Writing") }));
    removeSkill(skills, QStringLiteral("Writing"));
    EXPECT_EQ(skills, (QList<QString> { QStringLiteral("Research"), QStringLiteral("research") }));
    // Neither "Research" nor "research" equals the upper-case form, so removing a value that is
    // not in the list changes nothing.
    removeSkill(skills, QStringLiteral("RESEARCH"));
    EXPECT_EQ(skills.size(), 2);
}

// The result is a position in the preset list, or -1 when no preset has that exact text.
// Lower-case digits or a leading "#" are enough to miss, so callers have to pass the stored form.
TEST(StudioRules, ColorPresetsMatchByExactText)
{
    EXPECT_EQ(colorPresetIndex(QStringLiteral("2563EB")), 0);
    EXPECT_EQ(colorPresetIndex(QStringLiteral("334155")), 6);
    EXPECT_EQ(colorPresetIndex(QStringLiteral("2563eb")), -1);
    EXPECT_EQ(colorPresetIndex(QStringLiteral("#2563EB")), -1);
    EXPECT_EQ(colorPresetIndex(QStringLiteral("123ABC")), -1);
}

} // namespace
} // namespace qv::ui::studio
