/*
 * Checks how provider settings and connection states are read from JSON and written back. The
 * FromJson functions throw JsonReadError on unreadable settings, while the decode functions take
 * bytes and give nullopt. Reading lets keys be absent, null or unknown and still takes two old
 * keys, but writing puts out the current keys only, so a round trip can lose the legacy key. The
 * last test keeps the stored name of the on-device engine apart from its title on screen.
 */
#include "model/ProviderSettings.h"

#include "ModelTestSupport.h"
#include "model/AIAction.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::keysOf;
using qv::test::parseJson;

TEST(ProviderSettings, MissingAndNullKeysTakeDefaults)
{
    // The literals below pin the defaults themselves; the reads that follow then need only compare
    // with this one value.
    const ProviderSettings defaults = ProviderSettings::defaults();
    EXPECT_EQ(defaults.defaultProvider, AIProvider::onDevice);
    EXPECT_EQ(defaults.defaultOpenAIModelID, "gpt-5");
    EXPECT_EQ(defaults.defaultGeminiModelID, "gemini-2.5-flash");
    EXPECT_EQ(defaults.defaultAnthropicModelID, "claude-opus-4-1-20250805");
    EXPECT_TRUE(defaults.enableOnDevice);
    EXPECT_EQ(defaults.onDeviceUseCase, "general");
    EXPECT_EQ(defaults.legacyOpenAIAPIKey, std::nullopt);

    EXPECT_EQ(providerSettingsFromJson(parseJson("{}")), defaults);
    // Null counts as absent for the old keys too, and a key the reader does not know is passed
    // over whatever its value.
    EXPECT_EQ(providerSettingsFromJson(parseJson(R"({"defaultProvider": null, "defaultOpenAIModelID": null,
        "defaultGeminiModelID": null, "defaultAnthropicModelID": null, "enableAppleIntelligence": null,
        "appleUseCase": null, "defaultModel": null, "openAIAPIKey": null, "unknown": [1]})")),
        defaults);
}

TEST(ProviderSettings, ReadsStoredValuesAndLegacyKeys)
{
    // For legacyKey, nullopt means that no key was stored, while an empty string means that one
    // was stored but was blank once trimmed.
    struct Case
    {
        const char *json;
        QString openAIModel;
        std::optional<QString> legacyKey;
    };
    // The old defaultModel is used only when defaultOpenAIModelID is absent: with both present the
    // newer one wins, even when it is empty. Model ids keep their spaces, as " gpt-4o " shows, but
    // the API key is trimmed, so "  sk-abc\n" becomes "sk-abc".
    const Case cases[] = {
        { R"({"defaultModel": " gpt-4o "})", QStringLiteral(" gpt-4o "), std::nullopt },
        { R"({"defaultModel": "gpt-4o", "defaultOpenAIModelID": "gpt-5-mini"})", QStringLiteral("gpt-5-mini"),
            std::nullopt },
        { R"({"defaultOpenAIModelID": ""})", QString(), std::nullopt },
        { R"({"defaultOpenAIModelID": "", "defaultModel": "gpt-4o"})", QString(), std::nullopt },
        { R"({"openAIAPIKey": "  sk-abc\n"})", QStringLiteral("gpt-5"), QStringLiteral("sk-abc") },
        { R"({"openAIAPIKey": "   "})", QStringLiteral("gpt-5"), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const ProviderSettings settings = providerSettingsFromJson(parseJson(c.json));
        EXPECT_EQ(settings.defaultOpenAIModelID, c.openAIModel);
        EXPECT_EQ(settings.legacyOpenAIAPIKey, c.legacyKey);
        const Json written = toJson(settings);
        // The old keys are read and never written back, so after a save the legacy API key exists
        // only in the settings in memory.
        EXPECT_FALSE(written.contains("defaultModel"));
        EXPECT_FALSE(written.contains("openAIAPIKey"));
        // Searches the whole text, so the key cannot slip out under some other name either.
        EXPECT_EQ(written.dump().find("sk-abc"), std::string::npos);
    }

    // Each value here differs from its default, so a key that was ignored would show up.
    const ProviderSettings stored = providerSettingsFromJson(parseJson(R"({"defaultProvider": "localFallback",
        "defaultGeminiModelID": "g", "defaultAnthropicModelID": "a", "enableAppleIntelligence": false,
        "appleUseCase": "contentTagging"})"));
    EXPECT_EQ(stored.defaultProvider, AIProvider::localFallback);
    EXPECT_EQ(stored.defaultGeminiModelID, "g");
    EXPECT_EQ(stored.defaultAnthropicModelID, "a");
    EXPECT_FALSE(stored.enableOnDevice);
    EXPECT_EQ(stored.onDeviceUseCase, "contentTagging");
    // Covers each provider that allAIProviders() lists, so a provider whose stored name the reader
    // does not accept fails here.
    for (AIProvider provider : allAIProviders()) {
        const Json object = Json::object({ { "defaultProvider", storedName(provider).toStdString() } });
        EXPECT_EQ(providerSettingsFromJson(object).defaultProvider, provider);
    }
}

TEST(ProviderSettings, WrongTypesAndUnknownProvidersAreUnreadable)
{
    // Nothing is converted: neither "true" nor 1 stands for a boolean. Provider names must match
    // exactly, so "OpenAI" is refused although "openAI" is a stored name. A bad defaultModel is
    // refused even when defaultOpenAIModelID is there to win over it. The top level must be an
    // object.
    for (const char *text : { R"({"enableAppleIntelligence": "true"})", R"({"enableAppleIntelligence": 1})",
             R"({"defaultProvider": "claude"})", R"({"defaultProvider": "OpenAI"})", R"({"defaultOpenAIModelID": 5})",
             R"({"defaultModel": 5, "defaultOpenAIModelID": "x"})", R"({"openAIAPIKey": true})",
             R"({"appleUseCase": []})", R"([])", R"("settings")" }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(providerSettingsFromJson(parseJson(text)), JsonReadError);
        // The same text through the bytes route, where the failure must come back as nullopt and
        // not as an exception.
        EXPECT_EQ(decodeProviderSettings(QByteArray(text)), std::nullopt);
    }
}

TEST(ProviderSettings, WritesSixKeysInOrderAndRoundTrips)
{
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::gemini;
    settings.defaultOpenAIModelID = QStringLiteral(" o ");
    settings.enableOnDevice = false;
    settings.legacyOpenAIAPIKey = QStringLiteral("sk-secret");
    const Json written = toJson(settings);
    // keysOf lists keys as stored, so this pins their order as well as the set; the legacy key set
    // above must not appear.
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> { "defaultProvider", "defaultOpenAIModelID", "defaultGeminiModelID",
            "defaultAnthropicModelID", "enableAppleIntelligence", "appleUseCase" }));
    EXPECT_EQ(written["defaultProvider"], "gemini");
    const std::optional<QByteArray> bytes = encode(settings);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains("sk-secret"));
    // The round trip must keep everything but the legacy key, including the spaces in " o ", so
    // only that field is cleared before comparing.
    ProviderSettings expected = settings;
    expected.legacyOpenAIAPIKey.reset();
    EXPECT_EQ(decodeProviderSettings(*bytes), expected);
}

TEST(ProviderConnectionState, ReadsEachProviderOptionally)
{
    // A provider that is absent or null reads as disconnected, so an empty object is a complete
    // state.
    EXPECT_EQ(providerConnectionStateFromJson(parseJson("{}")), ProviderConnectionState::disconnected());
    EXPECT_EQ(
        providerConnectionStateFromJson(parseJson(R"({"openAI": null})")), ProviderConnectionState::disconnected());

    const ProviderConnectionState gemini
        = providerConnectionStateFromJson(parseJson(R"({"gemini": {"isConnected": true}})"));
    ProviderConnectionState expected;
    expected.gemini.isConnected = true;
    EXPECT_EQ(gemini, expected);

    const ProviderConnectionState dated = providerConnectionStateFromJson(parseJson(
        R"({"anthropic": {"isConnected": true, "lastVerifiedAt": 793276215.25}, "openAI": {"isConnected": false, "lastVerifiedAt": null}})"));
    ASSERT_TRUE(dated.anthropic.lastVerifiedAt);
    // Dates are stored as seconds since the start of 2001 in UTC. 793276215.25 is 9181 days
    // (793238400 s), which reaches 20 February 2026, plus 37815.25 s, which is 10:30:15.250.
    EXPECT_EQ(*dated.anthropic.lastVerifiedAt, QDateTime(QDate(2026, 2, 20), QTime(10, 30, 15, 250), Qt::UTC));
    EXPECT_EQ(dated.openAI, ProviderConnectionInfo());

    // A provider may be left out, but once its object is there it must hold a boolean isConnected,
    // so {} is refused where null is accepted. A date must be a number, not text.
    for (const char *text : { R"({"gemini": {"lastVerifiedAt": 1}})", R"({"gemini": {"isConnected": "yes"}})",
             R"({"gemini": {"isConnected": true, "lastVerifiedAt": "2026-01-01"}})", R"({"gemini": true})",
             R"({"openAI": {}})" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeProviderConnectionState(QByteArray(text)), std::nullopt);
    }
}

TEST(ProviderConnectionState, WritesAllThreeAndLeavesOutAbsentDates)
{
    ProviderConnectionState state;
    state.openAI = { true, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 125), Qt::UTC) };
    state.anthropic.isConnected = true;
    const Json written = toJson(state);
    // The gemini entry is written although nothing set it, so all three keys are there after each
    // save.
    EXPECT_EQ(keysOf(written), (std::vector<std::string> { "openAI", "gemini", "anthropic" }));
    EXPECT_EQ(keysOf(written["openAI"]), (std::vector<std::string> { "isConnected", "lastVerifiedAt" }));
    // Without a date the key is left out and not written as null; the reader takes either form.
    EXPECT_EQ(written["gemini"].dump(), R"({"isConnected":false})");
    EXPECT_EQ(written["anthropic"].dump(), R"({"isConnected":true})");
    const std::optional<QByteArray> bytes = encode(state);
    ASSERT_TRUE(bytes);
    // The fraction .125 has an exact binary form, so the stored seconds give back the same
    // millisecond.
    EXPECT_EQ(decodeProviderConnectionState(*bytes), state);
}

TEST(ProviderConnectionState, InfoAddressesOnlyCloudProviders)
{
    ProviderConnectionState state;
    // info() gives null for a provider that is not a cloud one, so callers have to test the
    // pointer before using it.
    for (AIProvider provider : allAIProviders())
        EXPECT_EQ(state.info(provider) != nullptr, isCloudProvider(provider));
    // The pointer leads into the state itself: writing through it changes the member, and it must
    // not be used after the state is gone.
    state.info(AIProvider::anthropic)->isConnected = true;
    EXPECT_TRUE(state.anthropic.isConnected);
    EXPECT_FALSE(state.openAI.isConnected);
}

// Only what the user reads follows the desktop: a file written before the
// on-device engine was renamed on screen reads the same, and what is written
// now holds the same stored names, so an earlier version reads it too.
TEST(ProviderSettings, TheOnDeviceEnginesStoredNamesNeverChange)
{
    // Holds all six keys that a write puts out, so the whole object can be compared after reading
    // and writing.
    const char *earlierSettings = R"({"defaultProvider": "appleIntelligence", "defaultOpenAIModelID": "gpt-5",
        "defaultGeminiModelID": "gemini-2.5-flash", "defaultAnthropicModelID": "claude-opus-4-1-20250805",
        "enableAppleIntelligence": false, "appleUseCase": "contentTagging"})";
    const ProviderSettings read = providerSettingsFromJson(parseJson(earlierSettings));
    EXPECT_EQ(read.defaultProvider, AIProvider::onDevice);
    EXPECT_FALSE(read.enableOnDevice);
    EXPECT_EQ(read.onDeviceUseCase, "contentTagging");
    EXPECT_EQ(toJson(read), parseJson(earlierSettings));

    AIAction action;
    action.name = QStringLiteral("Private Summary");
    action.provider = AIProvider::onDevice;
    // Actions store the provider under the same name as the settings do, so both kinds of record
    // have to keep it.
    const Json written = toJson(QList<AIAction> { action });
    EXPECT_EQ(written.at(0).at("provider"), "appleIntelligence");
    const std::optional<QByteArray> bytes = encode(QList<AIAction> { action });
    ASSERT_TRUE(bytes);
    const std::optional<AIActionListReadResult> back = decodeActions(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->actions.at(0).provider, AIProvider::onDevice);

    // The stored name stays while the title the screens show is this desktop's.
    EXPECT_EQ(storedName(AIProvider::onDevice), "appleIntelligence");
    EXPECT_EQ(title(AIProvider::onDevice), "On-Device Model");
}
