#pragma once

// The action studio's rules over a draft, free of widgets so they can be
// checked on their own: the automatic corrections, what each control offers
// and the texts that follow from the draft. The studio applies them and writes
// each corrected draft back to the view model once.

#include "model/AIAction.h"
#include "model/ProviderSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv::ui::studio {

// A provider's default model as the view model resolves it (empty for the
// providers without model choices).
using DefaultModel = std::function<QString(AIProvider)>;
// A provider's connection line as the view model words it.
using StatusText = std::function<QString(AIProvider)>;

// The engine cards: all six providers in declaration order.
QList<AIProvider> studioProviders();
// The "Output" group of the destination picker.
QList<ActionDestination> outputDestinationOptions();
// The "Apps" group: every system kind that is not hidden, in declaration order.
QList<ActionDestination> systemActionOptions();
// The placeholders the variable buttons append to the prompt.
QStringList variableTokens();

// A cloud provider always carries a model id (its default when it has none or
// only white space; a non-blank id is kept as typed); any other carries none.
void normalizeModelOverride(AIAction &draft, AIProvider provider, const DefaultModel &defaultModel);
// App destinations keep only textual formats; Gemini and Anthropic make no images.
void normalizeOutputFormat(AIAction &draft, AIProvider provider, const ActionDestination &destination);
bool isFormatAvailable(OutputFormat format, AIProvider provider, const ActionDestination &destination);

// What the studio does with a draft when it opens.
struct AppearResult
{
    // The draft after the opening corrections.
    AIAction draft;
    // The engine disclosure opens when the draft names an engine.
    bool showAdvancedModelSettings = false;
};
AppearResult handleAppear(AIAction draft, const DefaultModel &defaultModel);
// The draft with `provider` chosen and corrected for it.
AIAction providerDidChange(AIAction draft, AIProvider provider, const DefaultModel &defaultModel);
// The draft with `destination` chosen and its format corrected.
AIAction destinationDidChange(AIAction draft, const ActionDestination &destination);

// The one value the model picker and the "Custom model ID" field share.
struct ModelIDBinding
{
    // The override trimmed, or the provider's default when there is none.
    static QString read(const AIAction &draft, AIProvider provider, const DefaultModel &defaultModel);
    // Trims `text`; an empty result clears the override.
    static void write(AIAction &draft, const QString &text);
};

// The caption under the engine badge, by the global default engine.
QString globalDefaultDescription(const ProviderSettings &settings, const DefaultModel &defaultModel);
// A card's status line; the on-device model and the cloud providers show their status.
QString providerSubtitle(AIProvider provider, const StatusText &connectionStatus);
// "Global Default" for useDefault, "Action Override" otherwise.
QString engineBadgeText(AIProvider provider);
// "OpenAI model" and the like, above the model picker.
QString modelOverrideCaption(AIProvider provider);
// A picker row: the title, " - " and the subtitle.
QString modelOptionLabel(const ProviderModelOption &option);
// Why Image is unavailable for the engine, if it is.
std::optional<QString> providerFormatCaption(AIProvider provider);
// Why only text formats are offered for the destination, if so.
std::optional<QString> destinationFormatCaption(const ActionDestination &destination);

// The token alone for an empty prompt, else the prompt, a line break and the token.
QString insertToken(const QString &prompt, const QString &token);
// Appends the trimmed pending text and empties it; a blank text changes nothing.
// Returns whether a tag was added.
bool addSkill(QList<QString> &skills, QString &pendingSkill);
// Removes every entry equal to `skill` (exact text).
void removeSkill(QList<QString> &skills, const QString &skill);

// The position of the colour preset with exactly this hex text, or -1.
int colorPresetIndex(const QString &colorHex);

} // namespace qv::ui::studio
