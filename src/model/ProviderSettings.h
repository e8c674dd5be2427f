#pragma once

#include "model/ActionEnums.h"
#include "model/JsonRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// The built-in model id of a cloud provider (read from the model table
// below); empty for the other providers.
QString builtInDefaultModelID(AIProvider provider);

// The global default engine, each cloud provider's default model and the
// on-device model's switch and use case. Default-constructed = the defaults.
struct ProviderSettings
{
    // Engine of every action that says useDefault.
    AIProvider defaultProvider = AIProvider::onDevice;
    // OpenAI model without an override; stored untrimmed.
    QString defaultOpenAIModelID = builtInDefaultModelID(AIProvider::openAI);
    // Gemini model without an override.
    QString defaultGeminiModelID = builtInDefaultModelID(AIProvider::gemini);
    // Anthropic model without an override.
    QString defaultAnthropicModelID = builtInDefaultModelID(AIProvider::anthropic);
    // Whether runs may use the on-device model.
    bool enableOnDevice = true;
    // "general" or "contentTagging".
    QString onDeviceUseCase = QStringLiteral("general");
    // An OpenAI key from an earlier version's stored value; read, never written.
    std::optional<QString> legacyOpenAIAPIKey;

    static ProviderSettings defaults() { return {}; }

    bool operator==(const ProviderSettings &) const = default;
};

// Connection of one cloud provider.
struct ProviderConnectionInfo
{
    // A key is stored and counts as connected.
    bool isConnected = false;
    // Last successful verification (or key move-in); absent otherwise.
    std::optional<QDateTime> lastVerifiedAt;

    bool operator==(const ProviderConnectionInfo &) const = default;
};

// One connection per cloud provider. Default-constructed = disconnected.
struct ProviderConnectionState
{
    // OpenAI's connection.
    ProviderConnectionInfo openAI;
    // Gemini's connection.
    ProviderConnectionInfo gemini;
    // Anthropic's connection.
    ProviderConnectionInfo anthropic;

    static ProviderConnectionState disconnected() { return {}; }
    // The entry of a cloud provider; nullptr for the others.
    ProviderConnectionInfo *info(AIProvider provider);
    const ProviderConnectionInfo *info(AIProvider provider) const;

    bool operator==(const ProviderConnectionState &) const = default;
};

// One selectable model of a cloud provider.
struct ProviderModelOption
{
    // Model identifier sent to the service.
    QString id;
    // Name shown in pickers.
    QString title;
    // Short description under the title.
    QString subtitle;

    bool operator==(const ProviderModelOption &) const = default;
};

// The models the pickers offer for a provider, in picker order; empty for the
// providers without model choices. Built in, never stored.
QList<ProviderModelOption> providerModelOptions(AIProvider provider);

Json toJson(const ProviderSettings &settings);
Json toJson(const ProviderConnectionInfo &info);
Json toJson(const ProviderConnectionState &state);
// Throw JsonReadError.
ProviderSettings providerSettingsFromJson(const Json &value);
ProviderConnectionInfo providerConnectionInfoFromJson(const Json &value);
ProviderConnectionState providerConnectionStateFromJson(const Json &value);

std::optional<QByteArray> encode(const ProviderSettings &settings);
std::optional<QByteArray> encode(const ProviderConnectionState &state);
std::optional<ProviderSettings> decodeProviderSettings(const QByteArray &bytes);
std::optional<ProviderConnectionState> decodeProviderConnectionState(const QByteArray &bytes);

} // namespace qv
