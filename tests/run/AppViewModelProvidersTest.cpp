#include "run/RelativeAge.h"
#include "run/ViewModelFixture.h"
#include "support/LoopbackServer.h"

#include <QCoro/QCoroTask>

namespace qv::test {
namespace {

constexpr char kSecret[] = "sk-secret-4711";

class ProvidersTest : public ViewModelFixture
{
protected:
    std::optional<QString> connect(
        AIProvider provider, const QString &key, const QString &model = QString(), bool makeDefault = false)
    {
        return QCoro::waitFor(vm->connectProvider(provider, key, model, makeDefault));
    }
    // What the fake of `provider` was asked.
    const QList<CloudCall> &callsOf(AIProvider provider) const
    {
        switch (provider) {
        case AIProvider::gemini:
            return gemini->text.calls;
        case AIProvider::anthropic:
            return anthropic->text.calls;
        default:
            return openAI->text.calls;
        }
    }
    void expectSecretNowhere()
    {
        EXPECT_FALSE(defaults->everything().contains(kSecret));
        EXPECT_FALSE(vm->statusNote().value_or(QString()).contains(QLatin1String(kSecret)));
        EXPECT_FALSE(vm->latestRunDebugInfo());
    }
};

TEST_F(ProvidersTest, ABlankKeyOrAProviderWithoutSetupIsAnsweredWithoutAnyChange)
{
    start();
    defaults->resetWriteCounts();
    struct Case
    {
        AIProvider provider;
        QString key;
        QString answer;
    };
    const Case cases[] = {
        { AIProvider::localFallback, QStringLiteral(" \n\t"), QStringLiteral("Paste your API key to continue.") },
        { AIProvider::openAI, QString(), QStringLiteral("Paste your API key to continue.") },
        // Inside the trimmed key, a control character is refused before any request.
        { AIProvider::anthropic, QStringLiteral(" sk-ant-1\nX-Injected: 1 "),
            QStringLiteral("The API key contains a line break or another control character.") },
        { AIProvider::gemini, QStringLiteral("AIza\x1b[2J"),
            QStringLiteral("The API key contains a line break or another control character.") },
        { AIProvider::openAI, QStringLiteral("sk-1") + QChar(0x85) + QStringLiteral("2"),
            QStringLiteral("The API key contains a line break or another control character.") },
        { AIProvider::localFallback, QStringLiteral("k"),
            QStringLiteral("Only OpenAI, Gemini, and Anthropic require connection setup.") },
        { AIProvider::onDevice, QStringLiteral("k"),
            QStringLiteral("Only OpenAI, Gemini, and Anthropic require connection setup.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(storedName(c.provider).toStdString());
        EXPECT_EQ(connect(c.provider, c.key), c.answer);
    }
    EXPECT_EQ(defaults->totalWrites(), 0);
    EXPECT_EQ(credentials->saveCount(), 0);
    EXPECT_EQ(openAI->text.count() + gemini->text.count() + anthropic->text.count(), 0);
    EXPECT_TRUE(changes->names.isEmpty());
}

TEST_F(ProvidersTest, ASuccessfulTestStoresTheTrimmedKeyTheModelAndTheConnection)
{
    struct Case
    {
        AIProvider provider;
        QString model;
        QString expectedModel;
        qint64 maxTokens;
        std::optional<OutputFormat> format;
    };
    const Case cases[] = {
        { AIProvider::openAI, QStringLiteral(" gpt-5-mini "), QStringLiteral("gpt-5-mini"), 64, std::nullopt },
        { AIProvider::gemini, QString(), QStringLiteral("gemini-2.5-flash"), 0, OutputFormat::text },
        { AIProvider::anthropic, QStringLiteral("\n"), QStringLiteral("claude-opus-4-1-20250805"), 24, std::nullopt },
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(storedName(c.provider).toStdString());
        defaults->resetWriteCounts();
        clock->advance(60);
        EXPECT_EQ(connect(c.provider, QStringLiteral("  ") + QLatin1String(kSecret) + QStringLiteral(" \n"), c.model),
            std::nullopt);

        ASSERT_EQ(callsOf(c.provider).size(), 1);
        const CloudCall &call = callsOf(c.provider).first();
        EXPECT_EQ(call.prompt, QStringLiteral("Reply with OK."));
        EXPECT_EQ(call.apiKey, QLatin1String(kSecret));
        EXPECT_EQ(call.model, c.expectedModel);
        EXPECT_TRUE(call.attachments.isEmpty());
        EXPECT_EQ(call.maxTokens, c.maxTokens);
        EXPECT_EQ(call.format, c.format);

        EXPECT_EQ(credentials->apiKey(c.provider), QLatin1String(kSecret));
        EXPECT_EQ(vm->defaultModel(c.provider), c.expectedModel);
        EXPECT_EQ(store->loadProviderSettings(), vm->providerSettings());
        const ProviderConnectionInfo connected { true, clock->now() };
        EXPECT_EQ(*vm->providerConnections().info(c.provider), connected);
        EXPECT_EQ(*store->loadProviderConnections().info(c.provider), connected);
        EXPECT_EQ(vm->statusNote(), title(c.provider) + QStringLiteral(" connected successfully."));
        // The test's answer is not recorded anywhere.
        EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
        EXPECT_EQ(defaults->writes(StoreKeys::dailyUsage), 0);
        expectSecretNowhere();
    }
}

TEST_F(ProvidersTest, AConnectClearsAnySuggestedProvider)
{
    start();
    vm->setQuickInput(QStringLiteral("hello"));
    vm->run(makeAction(QStringLiteral("Summarize"), AIProvider::openAI));
    ASSERT_TRUE(waitFor([&] { return vm->suggestedConnectionProvider() == AIProvider::openAI; }));

    EXPECT_EQ(connect(AIProvider::gemini, QLatin1String(kSecret)), std::nullopt);
    EXPECT_FALSE(vm->suggestedConnectionProvider());
}

TEST_F(ProvidersTest, AFailedTestMarksTheProviderDisconnectedAndStoresNoKey)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-earlier"));
    start();
    ASSERT_TRUE(vm->providerConnections().openAI.isConnected);
    const ProviderSettings settingsBefore = vm->providerSettings();
    defaults->resetWriteCounts();

    openAI->text.fail(OpenAIServiceError::requestFailed(QStringLiteral("Incorrect API key provided.")));
    EXPECT_EQ(connect(AIProvider::openAI, QLatin1String(kSecret), QStringLiteral("gpt-5-mini")),
        QStringLiteral("Incorrect API key provided."));
    EXPECT_EQ(vm->providerConnections().openAI, ProviderConnectionInfo {});
    EXPECT_EQ(store->loadProviderConnections().openAI, ProviderConnectionInfo {});
    // The earlier key stays; nothing else changes.
    EXPECT_EQ(credentials->apiKey(AIProvider::openAI), QStringLiteral("sk-earlier"));
    EXPECT_EQ(vm->providerSettings(), settingsBefore);
    EXPECT_EQ(defaults->writtenKeys(), QStringList { QString::fromLatin1(StoreKeys::providerConnections) });
    EXPECT_FALSE(vm->statusNote());
    expectSecretNowhere();
}

TEST_F(ProvidersTest, AKeyTheKeychainRefusesIsReportedLikeAFailedTest)
{
    start();
    credentials->failNextSave(CredentialStoreError::keychain(-25299));
    const std::optional<QString> answer = connect(AIProvider::anthropic, QLatin1String(kSecret));
    EXPECT_EQ(answer, CredentialStoreError::keychain(-25299).errorDescription());
    EXPECT_FALSE(vm->providerConnections().anthropic.isConnected);
    EXPECT_EQ(defaults->writes(StoreKeys::providerConnections), 1);
    EXPECT_EQ(vm->defaultModel(AIProvider::anthropic), QStringLiteral("claude-opus-4-1-20250805"));
    EXPECT_FALSE(vm->statusNote());
    expectSecretNowhere();
}

TEST_F(ProvidersTest, AnOpenAIReplyCutShortOnlyByTheOutputLimitPassesTheTest)
{
    start();
    const QString cutShort
        = QStringLiteral("OpenAI returned no text output. response_id=resp_1; request_id=req_1; status=incomplete; "
                         "incomplete_reason=max_output_tokens; output_types=[reasoning]; content_types=[]; body={}");
    const QString empty
        = QStringLiteral("OpenAI returned no text output. response_id=resp_2; request_id=req_2; status=completed; "
                         "incomplete_reason=none; output_types=[message]; content_types=[]; body={}");

    openAI->text.fail(OpenAIServiceError::requestFailed(cutShort));
    EXPECT_EQ(connect(AIProvider::openAI, QLatin1String(kSecret)), std::nullopt);
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);

    openAI->text.fail(OpenAIServiceError::requestFailed(empty));
    EXPECT_EQ(connect(AIProvider::openAI, QLatin1String(kSecret)), empty);
    EXPECT_FALSE(vm->providerConnections().openAI.isConnected);
}

TEST_F(ProvidersTest, TheRealOpenAIClientsOutputLimitReplyPassesAndAnEmptyCompletedOneFails)
{
    LoopbackServer server;
    AppViewModel::Dependencies deps = dependencies();
    deps.openAIService = std::make_shared<OpenAIService>(cloud::CloudEndpoint { server.url() });
    vm = AppViewModel::create(deps);

    server.enqueue(ScriptedReply::withBody(200, R"({"id":"resp_1","status":"incomplete",
        "incomplete_details":{"reason":"max_output_tokens"},"output":[{"type":"reasoning","content":[]}],
        "usage":{"input_tokens":9,"output_tokens":64,"total_tokens":73}})"));
    EXPECT_EQ(QCoro::waitFor(vm->connectProvider(AIProvider::openAI, QLatin1String(kSecret), {}, false)), std::nullopt);
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);

    server.enqueue(ScriptedReply::withBody(200, R"({"id":"resp_2","status":"completed","output":[]})"));
    const std::optional<QString> refused
        = QCoro::waitFor(vm->connectProvider(AIProvider::openAI, QLatin1String(kSecret), {}, false));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QLatin1String("OpenAI returned no text output.")));
    EXPECT_FALSE(vm->providerConnections().openAI.isConnected);
}

TEST_F(ProvidersTest, MakeDefaultMovesEveryActionToTheGlobalDefault)
{
    AIAction pinnedModel = makeAction(QStringLiteral("Mine"), AIProvider::anthropic);
    pinnedModel.modelOverrideID = QStringLiteral("claude-x");
    storeActions({ pinnedModel });
    start();
    const QList<AIAction> before = vm->actions();

    EXPECT_EQ(connect(AIProvider::gemini, QLatin1String(kSecret), QString(), false), std::nullopt);
    EXPECT_EQ(vm->actions(), before);
    EXPECT_EQ(vm->providerSettings().defaultProvider, AIProvider::onDevice);

    EXPECT_EQ(connect(AIProvider::gemini, QLatin1String(kSecret), QString(), true), std::nullopt);
    EXPECT_EQ(vm->providerSettings().defaultProvider, AIProvider::gemini);
    EXPECT_EQ(store->loadProviderSettings().defaultProvider, AIProvider::gemini);
    for (const AIAction &action : vm->actions()) {
        EXPECT_EQ(action.provider, AIProvider::useDefault);
        EXPECT_FALSE(action.modelOverrideID);
    }
    EXPECT_EQ(store->loadActions(), vm->actions());
    EXPECT_EQ(vm->actions().first().name, QStringLiteral("Mine"));
}

TEST_F(ProvidersTest, DisconnectingTheDefaultProviderFallsBackToTheOnDeviceModel)
{
    credentials->setKey(AIProvider::openAI, QLatin1String(kSecret));
    credentials->setKey(AIProvider::gemini, QLatin1String(kSecret));
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::openAI;
    storeProviderSettings(settings);
    start();
    defaults->resetWriteCounts();

    EXPECT_EQ(vm->disconnectProvider(AIProvider::gemini), std::nullopt);
    EXPECT_FALSE(credentials->apiKey(AIProvider::gemini));
    EXPECT_EQ(vm->providerConnections().gemini, ProviderConnectionInfo {});
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Gemini disconnected."));
    EXPECT_EQ(defaults->writtenKeys(), QStringList { QString::fromLatin1(StoreKeys::providerConnections) });

    EXPECT_EQ(vm->disconnectProvider(AIProvider::openAI), std::nullopt);
    EXPECT_EQ(vm->providerSettings().defaultProvider, AIProvider::onDevice);
    EXPECT_EQ(store->loadProviderSettings().defaultProvider, AIProvider::onDevice);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("OpenAI disconnected."));

    // No stored key counts as deleted.
    EXPECT_EQ(vm->disconnectProvider(AIProvider::anthropic), std::nullopt);
}

TEST_F(ProvidersTest, AFailedDeletionChangesNothing)
{
    credentials->setKey(AIProvider::openAI, QLatin1String(kSecret));
    start();
    defaults->resetWriteCounts();
    changes->clear();

    credentials->failNextDelete(CredentialStoreError::keychain(-25293));
    EXPECT_EQ(vm->disconnectProvider(AIProvider::openAI), CredentialStoreError::keychain(-25293).errorDescription());
    // Providers without a keychain account are refused by the store itself.
    EXPECT_EQ(vm->disconnectProvider(AIProvider::localFallback),
        CredentialStoreError::unsupportedProvider().errorDescription());
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);
    EXPECT_EQ(defaults->totalWrites(), 0);
    EXPECT_TRUE(changes->names.isEmpty());
}

TEST_F(ProvidersTest, SavingTheEngineRoomWarnsOnlyAboutAnUnconnectedCloudDefault)
{
    credentials->setKey(AIProvider::anthropic, QStringLiteral("sk-ant"));
    start();
    ProviderSettings settings = vm->providerSettings();

    settings.defaultProvider = AIProvider::gemini;
    vm->setProviderSettings(settings);
    vm->saveEngineRoomSettings();
    const QString warning = QStringLiteral("Gemini is selected as default, but not connected yet.");
    EXPECT_EQ(vm->statusNote(), warning);
    EXPECT_EQ(store->loadProviderSettings().defaultProvider, AIProvider::gemini);

    // A connected cloud default and the other engines leave the warning standing.
    for (const AIProvider provider :
        { AIProvider::anthropic, AIProvider::onDevice, AIProvider::localFallback, AIProvider::useDefault }) {
        settings.defaultProvider = provider;
        vm->setProviderSettings(settings);
        vm->saveEngineRoomSettings();
        EXPECT_EQ(vm->statusNote(), warning);
        EXPECT_EQ(store->loadProviderSettings().defaultProvider, provider);
    }
}

TEST_F(ProvidersTest, SavingTheEngineRoomRereadsTheOnDeviceStatus)
{
    start();
    onDeviceModel->status
        = { false, QStringLiteral("Unavailable"), QStringLiteral("Model assets are still preparing") };
    vm->saveEngineRoomSettings();
    EXPECT_EQ(vm->onDeviceStatus(), onDeviceModel->status);
}

TEST_F(ProvidersTest, DefaultModelsAreTrimmedWithBuiltInFallbacksAndSetWithoutSaving)
{
    ProviderSettings settings;
    settings.defaultOpenAIModelID = QStringLiteral("   ");
    settings.defaultGeminiModelID = QStringLiteral(" gemini-2.5-pro ");
    storeProviderSettings(settings);
    start();
    EXPECT_EQ(vm->defaultModel(AIProvider::openAI), QStringLiteral("gpt-5"));
    EXPECT_EQ(vm->defaultModel(AIProvider::gemini), QStringLiteral("gemini-2.5-pro"));
    EXPECT_EQ(vm->defaultModel(AIProvider::anthropic), QStringLiteral("claude-opus-4-1-20250805"));
    EXPECT_EQ(vm->defaultModel(AIProvider::onDevice), QString());
    EXPECT_EQ(vm->defaultModel(AIProvider::useDefault), QString());

    defaults->resetWriteCounts();
    vm->setDefaultModel(QStringLiteral(" claude-sonnet-4 "), AIProvider::anthropic);
    EXPECT_EQ(vm->providerSettings().defaultAnthropicModelID, QStringLiteral("claude-sonnet-4"));
    vm->setDefaultModel(QStringLiteral("\n"), AIProvider::gemini);
    EXPECT_EQ(vm->providerSettings().defaultGeminiModelID, QStringLiteral("gemini-2.5-flash"));
    changes->clear();
    vm->setDefaultModel(QStringLiteral("x"), AIProvider::localFallback);
    EXPECT_TRUE(changes->names.isEmpty());
    EXPECT_EQ(defaults->totalWrites(), 0);
}

TEST_F(ProvidersTest, StatusTextsOfEveryProvider)
{
    ProviderConnectionState connections;
    connections.gemini = { true, std::nullopt };
    storeProviderConnections(connections);
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
    credentials->setKey(AIProvider::anthropic, QStringLiteral("an"));
    onDeviceModel->status = { false, QStringLiteral("Unavailable"), QStringLiteral("Device is not eligible") };
    start();
    EXPECT_TRUE(
        QCoro::waitFor(vm->connectProvider(AIProvider::anthropic, QStringLiteral("an"), {}, false)) == std::nullopt);
    clock->advance(5 * 60);

    EXPECT_EQ(vm->providerStatusText(AIProvider::useDefault), QStringLiteral("Uses Engine Room default"));
    EXPECT_EQ(vm->providerStatusText(AIProvider::localFallback), QStringLiteral("Always available offline"));
    EXPECT_EQ(vm->providerStatusText(AIProvider::onDevice), QStringLiteral("Unavailable: Device is not eligible"));
    EXPECT_EQ(vm->providerStatusText(AIProvider::openAI), QStringLiteral("Not connected"));
    EXPECT_EQ(vm->providerStatusText(AIProvider::gemini), QStringLiteral("Connected"));
    EXPECT_EQ(vm->providerStatusText(AIProvider::anthropic), QStringLiteral("Connected \u2022 Verified 5 min. ago"));

    ProviderSettings settings = vm->providerSettings();
    settings.enableOnDevice = false;
    vm->setProviderSettings(settings);
    EXPECT_EQ(vm->providerStatusText(AIProvider::onDevice), QStringLiteral("Disabled in app settings"));

    EXPECT_EQ(vm->connectionStatusText({ false, clock->now() }), QStringLiteral("Not connected"));
}

// The start-up check answers after the window is up: what the user did to a
// provider meanwhile stands, the others follow what the keyring holds.
TEST_F(ProvidersTest, TheStartUpKeyCheckAnswersLateAndYieldsToWhatTheUserDidMeanwhile)
{
    // Saved as connected, but no key is stored for any of them any more.
    ProviderConnectionState connections;
    connections.openAI = { true, std::nullopt };
    connections.gemini = { true, std::nullopt };
    connections.anthropic = { true, std::nullopt };
    storeProviderConnections(connections);
    credentials->holdChecks();
    start();
    EXPECT_EQ(vm->providerConnections(), connections);

    // OpenAI is checked first: its answer ("no key") was read before this connect.
    ASSERT_EQ(connect(AIProvider::openAI, QLatin1String(kSecret)), std::nullopt);
    const ProviderConnectionInfo connected = vm->providerConnections().openAI;
    ASSERT_TRUE(connected.isConnected && connected.lastVerifiedAt);

    credentials->releaseChecks();
    ASSERT_TRUE(waitFor([this] { return !vm->providerConnections().anthropic.isConnected; }));
    EXPECT_EQ(vm->providerConnections().openAI, connected);
    EXPECT_FALSE(vm->providerConnections().gemini.isConnected);
    EXPECT_EQ(store->loadProviderConnections(), vm->providerConnections());
}

// A keyring that would not answer at start says nothing about the keys: the
// saved connections stay, the providers read as locked, a run names the keyring.
TEST_F(ProvidersTest, KeysInALockedKeyringAreShownLockedAndTheirConnectionsKept)
{
    ProviderConnectionState connections;
    connections.gemini = { true, std::nullopt };
    storeProviderConnections(connections);
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
    using Operation = MemoryKeychain::Operation;
    for (int i = 0; i < 3; ++i)
        credentials->keychain().scriptStatus(Operation::copyMatching, KeychainStatus::interactionNotAllowed);
    start();

    EXPECT_TRUE(vm->providerConnections().gemini.isConnected);
    for (const AIProvider provider : { AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic }) {
        SCOPED_TRACE(storedName(provider).toStdString());
        EXPECT_TRUE(vm->isProviderKeyLocked(provider));
        EXPECT_EQ(vm->providerStatusText(provider), QStringLiteral("Keyring locked"));
    }

    // Still locked when the run asks: the keyring's reason, not "not connected".
    credentials->keychain().scriptStatus(Operation::copyMatching, KeychainStatus::userCanceled);
    try {
        vm->requireAPIKey(AIProvider::gemini);
        ADD_FAILURE() << "a key was given";
    } catch (const CredentialStoreError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The keyring is locked: the unlock was cancelled."));
    }
    // Unlocked later: the key is read again.
    EXPECT_EQ(vm->requireAPIKey(AIProvider::gemini), QStringLiteral("gm"));
    // Connecting anew clears the locked state of that provider.
    EXPECT_EQ(connect(AIProvider::anthropic, QStringLiteral("an")), std::nullopt);
    EXPECT_FALSE(vm->isProviderKeyLocked(AIProvider::anthropic));
    EXPECT_EQ(vm->providerStatusText(AIProvider::anthropic).left(9), QStringLiteral("Connected"));
}

TEST_F(ProvidersTest, OnlyCloudProvidersOpenTheConnectSheet)
{
    start();
    vm->presentConnectSheet(AIProvider::onDevice);
    vm->presentConnectSheet(AIProvider::localFallback);
    vm->presentConnectSheet(AIProvider::useDefault);
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    vm->presentConnectSheet(AIProvider::anthropic);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::anthropic);
}

TEST(RelativeAgeTest, ShortPhrasesInTheLargestWholeUnit)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());
    struct Case
    {
        qint64 secondsAgo;
        const char *phrase;
    };
    const Case cases[] = {
        { 0, "now" },
        { 1, "1 sec. ago" },
        { 59, "59 sec. ago" },
        { 60, "1 min. ago" },
        { 3599, "59 min. ago" },
        { 7200, "2 hr. ago" },
        { 86400, "1 day ago" },
        { 2 * 86400, "2 days ago" },
        { 14 * 86400, "2 wk. ago" },
        { 65 * 86400, "2 mo. ago" },
        { 400 * 86400, "1 yr. ago" },
        { -7200, "in 2 hr." },
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortRelativeAge(now.addSecs(-c.secondsAgo), now), QString::fromLatin1(c.phrase)) << c.secondsAgo;
}

} // namespace
} // namespace qv::test
