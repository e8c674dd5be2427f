/*
 * Keeps the built-in model table and converts provider settings and connection states to JSON
 * bytes and back. Encoding builds a JSON object with toJson and dumps it; decoding hands the
 * matching FromJson reader to json::decodeWith. The settings and state readers start from a
 * default-constructed record and overwrite just the fields they find, so a missing key keeps its
 * default. Those defaults lead back here, because the model fields of ProviderSettings are
 * initialized through builtInDefaultModelID, which reads the table.
 */
#include "model/ProviderSettings.h"

#include "model/StoredNames.h"

#include <array>

namespace qv {

namespace {

// One row per model a picker offers; the one marked is the provider's built-in default.
struct ModelRow
{
    AIProvider provider;
    const char *id;
    const char *title;
    const char *subtitle;
    // Set on one row per provider. The lookup stops at the first marked row, and a provider with
    // no marked row gets an empty default model id.
    bool builtInDefault;
};

// Row order within a provider is the picker order. Keep the array size equal to the row count:
// extra rows don't compile, while missing ones leave trailing rows with null strings. Texts are
// read as Latin-1, so keep them to plain ASCII.
constexpr std::array<ModelRow, 10> kModelTable { {
    { AIProvider::openAI, "gpt-5", "GPT-5", "Highest quality", true },
    { AIProvider::openAI, "gpt-5-mini", "GPT-5 mini", "Balanced", false },
    { AIProvider::openAI, "gpt-5-nano", "GPT-5 nano", "Lowest cost", false },
    { AIProvider::openAI, "gpt-4o", "GPT-4o", "General multimodal", false },
    { AIProvider::gemini, "gemini-2.5-pro", "Gemini 2.5 Pro", "Highest quality", false },
    { AIProvider::gemini, "gemini-2.5-flash", "Gemini 2.5 Flash", "Balanced", true },
    { AIProvider::gemini, "gemini-2.5-flash-lite", "Gemini 2.5 Flash-Lite", "Lowest cost", false },
    { AIProvider::anthropic, "claude-opus-4-1-20250805", "Claude Opus 4.1", "Highest quality", true },
    { AIProvider::anthropic, "claude-sonnet-4-5", "Claude Sonnet 4.5", "Balanced", false },
    { AIProvider::anthropic, "claude-3-5-haiku-latest", "Claude Haiku 3.5", "Lowest cost", false },
} };

} // namespace

// The default need not be the first row: gemini passes over "gemini-2.5-pro" and returns
// "gemini-2.5-flash".
QString builtInDefaultModelID(AIProvider provider)
{
    for (const ModelRow &row : kModelTable) {
        if (row.provider == provider && row.builtInDefault)
            return QString::fromLatin1(row.id);
    }
    return {};
}

QList<ProviderModelOption> providerModelOptions(AIProvider provider)
{
    QList<ProviderModelOption> options;
    for (const ModelRow &row : kModelTable) {
        if (row.provider == provider)
            options.append(
                { QString::fromLatin1(row.id), QString::fromLatin1(row.title), QString::fromLatin1(row.subtitle) });
    }
    return options;
}

// The pointer refers to a member of this object, so writing through it changes the state, and it
// must not outlive the state.
ProviderConnectionInfo *ProviderConnectionState::info(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return &openAI;
    case AIProvider::gemini:
        return &gemini;
    case AIProvider::anthropic:
        return &anthropic;
    // Named one by one instead of using a default label, so the compiler can warn when a new
    // provider isn't handled.
    case AIProvider::useDefault:
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
    return nullptr;
}

const ProviderConnectionInfo *ProviderConnectionState::info(AIProvider provider) const
{
    // Dropping const is allowed here because the other overload merely picks a member's address
    // and writes nothing; the caller gets it back as const.
    return const_cast<ProviderConnectionState *>(this)->info(provider);
}

Json toJson(const ProviderSettings &settings)
{
    // legacyOpenAIAPIKey lives only until start-up moves it to the keychain; never written.
    Json object = Json::object();
    object["defaultProvider"] = json::fromQString(storedName(settings.defaultProvider));
    // Model ids are written even when they equal the built-in default, so a later change to the
    // table doesn't reach settings already saved.
    object["defaultOpenAIModelID"] = json::fromQString(settings.defaultOpenAIModelID);
    object["defaultGeminiModelID"] = json::fromQString(settings.defaultGeminiModelID);
    object["defaultAnthropicModelID"] = json::fromQString(settings.defaultAnthropicModelID);
    object[stored::onDeviceEnabledKey] = settings.enableOnDevice;
    object[stored::onDeviceUseCaseKey] = json::fromQString(settings.onDeviceUseCase);
    return object;
}

ProviderSettings providerSettingsFromJson(const Json &value)
{
    json::requireObject(value);
    ProviderSettings settings;
    if (const auto provider = json::optionalEnum<AIProvider>(value, "defaultProvider", parseAIProvider))
        settings.defaultProvider = *provider;
    // Fallback for records that hold the OpenAI model under "defaultModel". With that key alone,
    // "gpt-4o" becomes the OpenAI model; when "defaultOpenAIModelID" is present too, it wins. The
    // next write uses the newer key only.
    const std::optional<QString> legacyModel = json::optionalString(value, "defaultModel");
    if (const auto model = json::optionalString(value, "defaultOpenAIModelID"))
        settings.defaultOpenAIModelID = *model;
    else if (legacyModel)
        settings.defaultOpenAIModelID = *legacyModel;
    if (const auto model = json::optionalString(value, "defaultGeminiModelID"))
        settings.defaultGeminiModelID = *model;
    if (const auto model = json::optionalString(value, "defaultAnthropicModelID"))
        settings.defaultAnthropicModelID = *model;
    if (const auto enabled = json::optionalBool(value, stored::onDeviceEnabledKey))
        settings.enableOnDevice = *enabled;
    if (const auto useCase = json::optionalString(value, stored::onDeviceUseCaseKey))
        settings.onDeviceUseCase = *useCase;
    // Kept even when trimming leaves nothing, so start-up still clears the stored key.
    if (const auto key = json::optionalString(value, "openAIAPIKey"))
        settings.legacyOpenAIAPIKey = key->trimmed();
    return settings;
}

Json toJson(const ProviderConnectionInfo &info)
{
    Json object = Json::object();
    object["isConnected"] = info.isConnected;
    // An absent date leaves the key out instead of writing null.
    if (info.lastVerifiedAt)
        object["lastVerifiedAt"] = json::dateToJson(*info.lastVerifiedAt);
    return object;
}

ProviderConnectionInfo providerConnectionInfoFromJson(const Json &value)
{
    json::requireObject(value);
    return { json::requiredBool(value, "isConnected"), json::optionalDate(value, "lastVerifiedAt") };
}

Json toJson(const ProviderConnectionState &state)
{
    Json object = Json::object();
    object["openAI"] = toJson(state.openAI);
    object["gemini"] = toJson(state.gemini);
    object["anthropic"] = toJson(state.anthropic);
    return object;
}

ProviderConnectionState providerConnectionStateFromJson(const Json &value)
{
    json::requireObject(value);
    ProviderConnectionState state;
    // A missing entry stays disconnected, but a malformed one throws out of the whole read, so the
    // other providers' entries are lost with it.
    const auto read = [&value](const char *key, ProviderConnectionInfo &info) {
        if (const Json *stored = json::member(value, key))
            info = providerConnectionInfoFromJson(*stored);
    };
    read("openAI", state.openAI);
    read("gemini", state.gemini);
    read("anthropic", state.anthropic);
    return state;
}

// Not a full round trip: legacyOpenAIAPIKey is dropped, so settings that carry one compare unequal
// after decoding.
std::optional<QByteArray> encode(const ProviderSettings &settings) { return json::dump(toJson(settings)); }

std::optional<QByteArray> encode(const ProviderConnectionState &state) { return json::dump(toJson(state)); }

std::optional<ProviderSettings> decodeProviderSettings(const QByteArray &bytes)
{
    return json::decodeWith(bytes, providerSettingsFromJson);
}

std::optional<ProviderConnectionState> decodeProviderConnectionState(const QByteArray &bytes)
{
    return json::decodeWith(bytes, providerConnectionStateFromJson);
}

} // namespace qv
