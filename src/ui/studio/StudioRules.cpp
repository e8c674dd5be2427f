/*
 * Turns an action draft into a corrected one and derives the studio's lists and texts, keeping no
 * state between calls. handleAppear, providerDidChange and destinationDidChange take the draft by
 * value, apply the change, run the normalizers and return the result, so the caller's own draft
 * stays untouched. Default models and connection lines come in as callbacks. Which format goes
 * with which engine and destination is stated twice, in normalizeOutputFormat and
 * isFormatAvailable, and the two have to agree.
 */
#include "ui/studio/StudioRules.h"

#include "model/BuiltInCatalog.h"
#include "model/PlatformWording.h"

namespace qv::ui::studio {

namespace {

// Both the format correction and the availability check ask this, so an engine added here loses
// Image in both at once.
bool makesNoImages(AIProvider provider) { return provider == AIProvider::gemini || provider == AIProvider::anthropic; }

} // namespace

QList<AIProvider> studioProviders() { return allAIProviders(); }

QList<ActionDestination> outputDestinationOptions()
{
    QList<ActionDestination> options;
    for (OutputDestination destination : allOutputDestinations())
        options.append(ActionDestination::output(destination));
    return options;
}

QList<ActionDestination> systemActionOptions()
{
    QList<ActionDestination> options;
    for (SystemDestinationKind kind : allSystemDestinationKinds()) {
        if (executionMode(kind) != SystemActionExecutionMode::hidden)
            options.append(ActionDestination::system(kind));
    }
    return options;
}

QStringList variableTokens()
{
    return { QStringLiteral("{User_Input}"), QStringLiteral("{Current_Date}"), QStringLiteral("{Clipboard}") };
}

void normalizeModelOverride(AIAction &draft, AIProvider provider, const DefaultModel &defaultModel)
{
    // The override is dropped, not set aside: going from a cloud engine to a non-cloud one and
    // back gives the default model, not the earlier id.
    if (!isCloudProvider(provider)) {
        draft.modelOverrideID.reset();
        return;
    }
    // A non-blank id stays as stored, spacing included, even one of another provider.
    if (draft.modelOverrideID && !draft.modelOverrideID->trimmed().isEmpty())
        return;
    // Stored as a concrete id, so a later change of the default does not reach a draft that
    // already has one.
    draft.modelOverrideID = defaultModel(provider);
}

void normalizeOutputFormat(AIAction &draft, AIProvider provider, const ActionDestination &destination)
{
    // A system destination decides alone: a format that isTextual rejects becomes text, and the
    // engine check below is skipped.
    if (destination.isSystem()) {
        if (!isTextual(draft.outputFormat))
            draft.outputFormat = OutputFormat::text;
        return;
    }
    // Only the named engine counts: useDefault keeps Image whatever the global default is.
    if (makesNoImages(provider) && draft.outputFormat == OutputFormat::image)
        draft.outputFormat = OutputFormat::text;
}

// Has to answer as normalizeOutputFormat does: a format offered here but rejected there would jump
// back to text at the next correction.
bool isFormatAvailable(OutputFormat format, AIProvider provider, const ActionDestination &destination)
{
    if (destination.isSystem())
        return isTextual(format);
    if (makesNoImages(provider))
        return format != OutputFormat::image;
    return true;
}

AppearResult handleAppear(AIAction draft, const DefaultModel &defaultModel)
{
    AppearResult result;
    result.showAdvancedModelSettings = draft.provider != AIProvider::useDefault;
    normalizeModelOverride(draft, draft.provider, defaultModel);
    normalizeOutputFormat(draft, draft.provider, draft.destination);
    // The move comes last because the draft's content is unspecified after it; whatever is read
    // from the draft has to be read above.
    result.draft = std::move(draft);
    return result;
}

AIAction providerDidChange(AIAction draft, AIProvider provider, const DefaultModel &defaultModel)
{
    draft.provider = provider;
    // The normalizers judge by the provider passed in and do not look at draft.provider, so both
    // must hold the same value.
    normalizeModelOverride(draft, provider, defaultModel);
    normalizeOutputFormat(draft, provider, draft.destination);
    return draft;
}

// The model override is left alone, since it depends on the engine and not on the destination. A
// format given up here is not remembered: once turned into text it stays text when the user goes
// back to the earlier destination.
AIAction destinationDidChange(AIAction draft, const ActionDestination &destination)
{
    draft.destination = destination;
    normalizeOutputFormat(draft, draft.provider, destination);
    return draft;
}

QString ModelIDBinding::read(const AIAction &draft, AIProvider provider, const DefaultModel &defaultModel)
{
    // value_or makes a missing override an empty string, so missing and blank ids both lead to the
    // default. The default is returned without being stored in the draft.
    const QString trimmed = draft.modelOverrideID.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? defaultModel(provider) : trimmed;
}

void ModelIDBinding::write(AIAction &draft, const QString &text)
{
    const QString trimmed = text.trimmed();
    // After a reset, read() returns the provider's default, so an emptied field has a model to
    // show again.
    if (trimmed.isEmpty())
        draft.modelOverrideID.reset();
    else
        draft.modelOverrideID = trimmed;
}

QString globalDefaultDescription(const ProviderSettings &settings, const DefaultModel &defaultModel)
{
    const AIProvider provider = settings.defaultProvider;
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a provider is added. The return after the switch covers values outside the enum.
    switch (provider) {
    case AIProvider::useDefault:
        return QStringLiteral("Global default is not set.");
    case AIProvider::onDevice:
        return wording::globalDefaultOnDevice();
    case AIProvider::openAI:
    case AIProvider::gemini:
    case AIProvider::anthropic:
        return QStringLiteral("Global default is ") + title(provider) + QStringLiteral(" (") + defaultModel(provider)
            + QStringLiteral("). New and default actions use this automatically.");
    case AIProvider::localFallback:
        return QStringLiteral("Global default is the Local Preview Engine.");
    }
    return {};
}

QString providerSubtitle(AIProvider provider, const StatusText &connectionStatus)
{
    switch (provider) {
    case AIProvider::useDefault:
        return QStringLiteral("Use Engine Room default");
    case AIProvider::onDevice:
    // The on-device model's status as the Engine Room shows it, like the clouds' connections.
    case AIProvider::openAI:
    case AIProvider::gemini:
    case AIProvider::anthropic:
        return connectionStatus(provider);
    case AIProvider::localFallback:
        return QStringLiteral("Always available");
    }
    return {};
}

QString engineBadgeText(AIProvider provider)
{
    return provider == AIProvider::useDefault ? QStringLiteral("Global Default") : QStringLiteral("Action Override");
}

QString modelOverrideCaption(AIProvider provider) { return title(provider) + QStringLiteral(" model"); }

QString modelOptionLabel(const ProviderModelOption &option)
{
    return option.title + QStringLiteral(" - ") + option.subtitle;
}

// Has to name the same engines as makesNoImages, or Image would be withheld without a reason
// given. No value, rather than an empty text, means there is no caption.
std::optional<QString> providerFormatCaption(AIProvider provider)
{
    if (provider == AIProvider::gemini)
        return QStringLiteral("Gemini supports text output only in this release. Choose Text, Markdown, JSON, or PDF.");
    if (provider == AIProvider::anthropic)
        return QStringLiteral("Claude supports text output only. Choose Text, Markdown, JSON, or PDF.");
    return std::nullopt;
}

std::optional<QString> destinationFormatCaption(const ActionDestination &destination)
{
    if (destination.isSystem())
        return QStringLiteral("App destinations support Text and Markdown output only.");
    return std::nullopt;
}

QString insertToken(const QString &prompt, const QString &token)
{
    // White space counts as text: only a prompt without any character takes the token alone.
    if (prompt.isEmpty())
        return token;
    // "Sum up" and "{Clipboard}" give two lines. A prompt that already ends in a line break gets a
    // second one, which leaves an empty line before the token.
    return prompt + QLatin1Char('\n') + token;
}

bool addSkill(QList<QString> &skills, QString &pendingSkill)
{
    const QString tag = pendingSkill.trimmed();
    if (tag.isEmpty())
        return false;
    // Duplicates are kept: adding "law" twice stores two entries, and removeSkill("law") then
    // takes out both.
    skills.append(tag);
    pendingSkill.clear();
    return true;
}

void removeSkill(QList<QString> &skills, const QString &skill) { skills.removeAll(skill); }

int colorPresetIndex(const QString &colorHex)
{
    const QList<ActionColorOption> &presets = ActionColorOption::presets();
    for (int i = 0; i < presets.size(); ++i) {
        // The comparison is case-sensitive, so "#ff0000" does not find "#FF0000". If two presets
        // shared a hex text, the first would win.
        if (presets[i].hex == colorHex)
            return i;
    }
    return -1;
}

} // namespace qv::ui::studio
