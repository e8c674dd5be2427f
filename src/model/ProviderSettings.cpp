#include "model/ProviderSettings.h"

namespace qv {

ProviderConnectionInfo *ProviderConnectionState::info(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return &openAI;
    case AIProvider::gemini:
        return &gemini;
    case AIProvider::anthropic:
        return &anthropic;
    case AIProvider::useDefault:
    case AIProvider::appleIntelligence:
    case AIProvider::localFallback:
        break;
    }
    return nullptr;
}

const ProviderConnectionInfo *ProviderConnectionState::info(AIProvider provider) const
{
    return const_cast<ProviderConnectionState *>(this)->info(provider);
}

Json toJson(const ProviderSettings &settings)
{
    // legacyOpenAIAPIKey lives only until start-up moves it to the keychain; never written.
    Json object = Json::object();
    object["defaultProvider"] = json::fromQString(storedName(settings.defaultProvider));
    object["defaultOpenAIModelID"] = json::fromQString(settings.defaultOpenAIModelID);
    object["defaultGeminiModelID"] = json::fromQString(settings.defaultGeminiModelID);
    object["defaultAnthropicModelID"] = json::fromQString(settings.defaultAnthropicModelID);
    object["enableAppleIntelligence"] = settings.enableAppleIntelligence;
    object["appleUseCase"] = json::fromQString(settings.appleUseCase);
    return object;
}

ProviderSettings providerSettingsFromJson(const Json &value)
{
    json::requireObject(value);
    ProviderSettings settings;
    if (const auto provider = json::optionalEnum<AIProvider>(value, "defaultProvider", parseAIProvider))
        settings.defaultProvider = *provider;
    const std::optional<QString> legacyModel = json::optionalString(value, "defaultModel");
    if (const auto model = json::optionalString(value, "defaultOpenAIModelID"))
        settings.defaultOpenAIModelID = *model;
    else if (legacyModel)
        settings.defaultOpenAIModelID = *legacyModel;
    if (const auto model = json::optionalString(value, "defaultGeminiModelID"))
        settings.defaultGeminiModelID = *model;
    if (const auto model = json::optionalString(value, "defaultAnthropicModelID"))
        settings.defaultAnthropicModelID = *model;
    if (const auto enabled = json::optionalBool(value, "enableAppleIntelligence"))
        settings.enableAppleIntelligence = *enabled;
    if (const auto useCase = json::optionalString(value, "appleUseCase"))
        settings.appleUseCase = *useCase;
    // Kept even when trimming leaves nothing, so start-up still clears the stored key.
    if (const auto key = json::optionalString(value, "openAIAPIKey"))
        settings.legacyOpenAIAPIKey = key->trimmed();
    return settings;
}

Json toJson(const ProviderConnectionInfo &info)
{
    Json object = Json::object();
    object["isConnected"] = info.isConnected;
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
    const auto read = [&value](const char *key, ProviderConnectionInfo &info) {
        if (const Json *stored = json::member(value, key))
            info = providerConnectionInfoFromJson(*stored);
    };
    read("openAI", state.openAI);
    read("gemini", state.gemini);
    read("anthropic", state.anthropic);
    return state;
}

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
