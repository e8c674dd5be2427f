/*
 * Connects and disconnects the providers that need an API key, and keeps the settings that go with
 * them: the default provider, a default model for each cloud provider and the state of each
 * connection. Connecting tests the key with one small request and only then stores the key, the
 * model and the connection state, in that order. Changes are made on a copy of a member, which is
 * then handed to its setter; saving is a separate step after that. The status texts further down
 * read the same members, so they show a change once the setter has run.
 */
#include "engines/anthropic/AnthropicService.h"
#include "engines/cloud/CloudConventions.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "platform/clock/Clock.h"
#include "run/AppViewModel.h"
#include "run/RelativeAge.h"
#include "storage/CredentialStore.h"
#include "storage/LocalStore.h"

#include <type_traits>

namespace qv {

namespace {

// The reply is thrown away, so prompt and token limits are kept small; Gemini's request is given
// no limit here.
constexpr char kConnectPrompt[] = "Reply with OK.";
constexpr qint64 kOpenAIConnectTokens = 64;
constexpr qint64 kAnthropicConnectTokens = 24;

// The settings field holding a cloud provider's default model; nullptr for the others.
template <typename Settings> auto *defaultModelField(Settings &settings, AIProvider provider)
{
    using Field = std::conditional_t<std::is_const_v<Settings>, const QString, QString>;
    // The providers are listed without a default label, so a compiler that warns about unhandled
    // enumerators points here when one is added.
    switch (provider) {
    case AIProvider::openAI:
        return &settings.defaultOpenAIModelID;
    case AIProvider::gemini:
        return &settings.defaultGeminiModelID;
    case AIProvider::anthropic:
        return &settings.defaultAnthropicModelID;
    case AIProvider::useDefault:
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
    // A bare nullptr would not compile: the deduced return type needs a real pointer type, the
    // same one the cases above return.
    return static_cast<Field *>(nullptr);
}

// Gives the text connectProvider and disconnectProvider hand back. The program's own errors carry
// a description for the user; others only have what(), read as UTF-8.
QString describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->errorDescription();
    return QString::fromUtf8(error.what());
}

// gpt-5 may spend a small output budget on reasoning alone and answer 200
// with no text; the key worked, so the connection test counts it as passed.
bool isOutputLimitOnlyReply(const OpenAIServiceError &error)
{
    if (error.errorCase() != OpenAIServiceError::Case::requestFailed)
        return false;
    // Both parts must match, so a reply cut short for another reason still fails the test. The
    // check depends on the exact wording of the service's message and has to change along with it.
    const QString message = error.message();
    return message.startsWith(QLatin1String("OpenAI returned no text output. "))
        && message.contains(QLatin1String("; status=incomplete; incomplete_reason=max_output_tokens;"));
}

} // namespace

void AppViewModel::presentConnectSheet(AIProvider provider)
{
    if (isCloudProvider(provider))
        setProviderConnectSheetProvider(provider);
}

// A blank field means the built-in model, and a provider without a field gives an empty string.
QString AppViewModel::defaultModel(AIProvider provider) const
{
    const QString *field = defaultModelField(m_providerSettings, provider);
    if (!field)
        return {};
    const QString trimmed = field->trimmed();
    return trimmed.isEmpty() ? builtInDefaultModelID(provider) : trimmed;
}

// Changes the settings in memory only; saveEngineRoomSettings writes them out. Clearing the field
// stores the built-in model's ID, not a blank.
void AppViewModel::setDefaultModel(const QString &modelID, AIProvider provider)
{
    ProviderSettings settings = m_providerSettings;
    QString *field = defaultModelField(settings, provider);
    if (!field)
        return;
    const QString trimmed = modelID.trimmed();
    *field = trimmed.isEmpty() ? builtInDefaultModelID(provider) : trimmed;
    setProviderSettings(settings);
}

// A provider without a connection record counts as connected, so this may be asked of one that
// needs no key.
bool AppViewModel::isProviderConnected(AIProvider provider) const
{
    const ProviderConnectionInfo *info = m_providerConnections.info(provider);
    return info ? info->isConnected : true;
}

// One short request with the key; the answer itself is discarded: only whether
// the key works matters. Throws what the service reports.
QCoro::Task<void> AppViewModel::sendConnectRequest(AIProvider provider, QString model, QString key)
{
    const QString prompt = QString::fromLatin1(kConnectPrompt);
    switch (provider) {
    case AIProvider::openAI: {
        // The local pointer keeps the service alive while the request is suspended, even if the
        // member is replaced meanwhile.
        const std::shared_ptr<OpenAIService> service = m_openAIService;
        try {
            co_await service->generate(prompt, model, key, {}, kOpenAIConnectTokens);
        } catch (const OpenAIServiceError &error) {
            // Leaving the handler normally is what reports success to connectProvider, which takes
            // any exception as a failed test.
            if (!isOutputLimitOnlyReply(error))
                throw;
        }
        break;
    }
    case AIProvider::gemini: {
        const std::shared_ptr<GeminiService> service = m_geminiService;
        co_await service->generate(prompt, model, key, {}, OutputFormat::text);
        break;
    }
    case AIProvider::anthropic: {
        const std::shared_ptr<AnthropicService> service = m_anthropicService;
        co_await service->generate(prompt, model, key, {}, kAnthropicConnectTokens);
        break;
    }
    case AIProvider::useDefault:
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
}

// Gives no value on success and the text to show on failure. The checks before the request change
// nothing, so a blank key leaves an existing connection alone; a failed request or a failed save
// of the key marks the provider as not connected.
QCoro::Task<std::optional<QString>> AppViewModel::connectProvider(
    AIProvider provider, QString apiKey, QString modelID, bool makeDefault)
{
    // Kept alive across the test request.
    const std::shared_ptr<AppViewModel> hold = weak_from_this().lock();

    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        co_return QStringLiteral("Paste your API key to continue.");
    // Runs after the trim, so a line break at the end of a pasted key does no harm while one in
    // the middle is refused.
    if (cloud::keyHasControlCharacter(key))
        co_return cloud::APIKeyControlCharacterError().errorDescription();
    QString model = modelID.trimmed();
    if (model.isEmpty())
        model = builtInDefaultModelID(provider);
    // The code below relies on this check: it dereferences the connection record and the model
    // field without testing for null.
    if (!isCloudProvider(provider))
        co_return QStringLiteral("Only OpenAI, Gemini, and Anthropic require connection setup.");

    const auto markNotConnected = [this, provider] {
        ProviderConnectionState connections = m_providerConnections;
        *connections.info(provider) = {};
        setProviderConnections(connections);
        saveProviderConnections();
    };

    std::optional<QString> failure;
    try {
        co_await sendConnectRequest(provider, model, key);
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (failure) {
        markNotConnected();
        co_return failure;
    }

    try {
        // The key goes first: if the store refuses it, the default model is still the old one and
        // no connection is recorded.
        m_credentialStore->saveAPIKey(key, provider);
    } catch (const std::exception &error) {
        markNotConnected();
        co_return describe(error);
    }

    // Copied after the request, not before, so settings changed while it was under way are kept.
    ProviderSettings settings = m_providerSettings;
    *defaultModelField(settings, provider) = model;
    setProviderSettings(settings);

    // The key was just written, so the old lock mark must go: cloudConnectionText looks at it
    // first and would go on saying "Keyring locked".
    m_lockedKeyProviders.removeAll(provider);
    ProviderConnectionState connections = m_providerConnections;
    *connections.info(provider) = { true, m_clock->now() };
    setProviderConnections(connections);
    saveProviderConnections();

    if (makeDefault) {
        settings = m_providerSettings;
        settings.defaultProvider = provider;
        setProviderSettings(settings);
        resetActionsToGlobalDefault();
    }
    // One save covers both the model set above and the default provider, if that changed.
    m_store->saveProviderSettings(m_providerSettings);
    setSuggestedConnectionProvider(std::nullopt);
    setStatusNote(title(provider) + QStringLiteral(" connected successfully."));
    co_return std::nullopt;
}

// The key is deleted first. If that fails, the error text is returned and the connection state and
// the settings stay as they were.
std::optional<QString> AppViewModel::disconnectProvider(AIProvider provider)
{
    try {
        m_credentialStore->deleteAPIKey(provider);
    } catch (const std::exception &error) {
        return describe(error);
    }
    m_lockedKeyProviders.removeAll(provider);
    ProviderConnectionState connections = m_providerConnections;
    if (ProviderConnectionInfo *info = connections.info(provider))
        *info = {};
    setProviderConnections(connections);
    saveProviderConnections();

    // The default must not stay on a provider without a key, so it moves to the on-device model.
    // Actions that name this provider themselves are left as they are.
    if (m_providerSettings.defaultProvider == provider) {
        ProviderSettings settings = m_providerSettings;
        settings.defaultProvider = AIProvider::onDevice;
        setProviderSettings(settings);
        m_store->saveProviderSettings(m_providerSettings);
    }
    setStatusNote(title(provider) + QStringLiteral(" disconnected."));
    return std::nullopt;
}

// The model override is cleared along with the provider: resolvedModel ignores it under
// useDefault, but it would count again once the action named an engine.
void AppViewModel::resetActionsToGlobalDefault()
{
    QList<AIAction> actions = m_actions;
    for (AIAction &action : actions) {
        action.provider = AIProvider::useDefault;
        action.modelOverrideID.reset();
    }
    setActions(actions);
    m_store->saveActions(m_actions);
}

void AppViewModel::saveEngineRoomSettings()
{
    m_store->saveProviderSettings(m_providerSettings);
    refreshOnDeviceStatus();
    const AIProvider provider = m_providerSettings.defaultProvider;
    // An unconnected cloud provider may be chosen as default; the user is only told about it.
    if (isCloudProvider(provider) && !isProviderConnected(provider))
        setStatusNote(title(provider) + QStringLiteral(" is selected as default, but not connected yet."));
}

QString AppViewModel::providerStatusText(AIProvider provider) const
{
    switch (provider) {
    case AIProvider::useDefault:
        return QStringLiteral("Uses Engine Room default");
    case AIProvider::localFallback:
        return QStringLiteral("Always available offline");
    case AIProvider::onDevice:
        // The app's own switch comes before the reported status, which says nothing about whether
        // the user allows the model.
        if (!m_providerSettings.enableOnDevice)
            return QStringLiteral("Disabled in app settings");
        return m_onDeviceStatus.title + QStringLiteral(": ") + m_onDeviceStatus.details;
    case AIProvider::openAI:
    case AIProvider::gemini:
    case AIProvider::anthropic:
        break;
    }
    return cloudConnectionText(provider);
}

bool AppViewModel::isProviderKeyLocked(AIProvider provider) const { return m_lockedKeyProviders.contains(provider); }

QString AppViewModel::cloudConnectionText(AIProvider provider) const
{
    // Tested before the record, which may still say connected while the key cannot be read.
    if (isProviderKeyLocked(provider))
        return QStringLiteral("Keyring locked");
    const ProviderConnectionInfo *info = m_providerConnections.info(provider);
    return info ? connectionStatusText(*info) : QString();
}

QString AppViewModel::connectionStatusText(const ProviderConnectionInfo &info) const
{
    if (!info.isConnected)
        return QStringLiteral("Not connected");
    if (!info.lastVerifiedAt)
        return QStringLiteral("Connected");
    // The age is worked out at the time of the call, so the text has to be asked for again to grow
    // older.
    return QStringLiteral("Connected \u2022 Verified ") + shortRelativeAge(*info.lastVerifiedAt, m_clock->now());
}

} // namespace qv
