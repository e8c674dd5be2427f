/*
 * Runs the decoders of the stored records on bytes that a Fuzzer makes from valid samples. Each
 * test describes its record with a Codec, builds samples by encoding real values and, in most
 * cases, adding hand-written JSON, and hands both to fuzzRecord with a seed of its own. That
 * shared loop decodes, encodes and decodes again, and compares the two values. The last test uses
 * fixed input instead: brackets nested to set depths, on both sides of the parser's limit.
 */
#include "ModelTestSupport.h"
#include "model/AIAction.h"
#include "model/BuiltInCatalog.h"
#include "model/HomeState.h"
#include "model/ProviderSettings.h"
#include "model/TokenUsage.h"
#include "support/Fuzz.h"

#include <exception>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

const QUuid kFirst = QUuid::fromString(QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"));
const QUuid kSecond = QUuid::fromString(QStringLiteral("a0b1c2d3-e4f5-4607-8899-aabbccddeeff"));
// This is 2026-03-14 09:30:00.123 UTC. Unlike .125, the fraction .123 has no exact binary form, so
// a date kept as seconds comes back unchanged only if the reader rounds to the nearest
// millisecond.
const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1773480600123, Qt::UTC);

// Rounds for each record type. More than 4000 / 20 = 200 of them must decode for fuzzRecord to
// pass.
constexpr int kCases = 4000;

// Every stored record is read back from bytes any process (or an older
// version, or a damaged disk) may have left. Whatever the bytes, a decoder
// gives a value or nothing, never an exception; and a value it gives is one
// the encoder writes and the decoder reads back as the same value.
template <class T> struct Codec
{
    // T has to be copyable and comparable with ==, as fuzzRecord uses both.
    std::function<std::optional<T>(const QByteArray &)> decode;
    std::function<std::optional<QByteArray>(const T &)> encode;
    // Makes a decoded value what a write keeps of it (fields read but never written).
    std::function<void(T &)> written = [](T &) {};
};

// Returns void because the fatal assertions inside need it. They leave only this function and not
// the test, so the tests call it as their last step.
template <class T> void fuzzRecord(const Codec<T> &codec, const QList<QByteArray> &samples, std::uint32_t seed)
{
    // Samples have to be readable as they stand; a stale one would leave its mutations failing at
    // the first check and testing little.
    for (const QByteArray &sample : samples)
        ASSERT_TRUE(codec.decode(sample)) << sample.toStdString();

    Fuzzer fuzz(seed);
    int decodedCount = 0;
    for (int round = 0; round < kCases; ++round) {
        const QByteArray bytes = fuzz.jsonCase(samples);
        // Shown as hex because mutated bytes need not be printable or valid UTF-8.
        SCOPED_TRACE(Fuzzer::hex(bytes));
        std::optional<T> decoded;
        // Caught here, while the trace with the bytes is still active, so the failure message
        // shows the input that caused it.
        try {
            decoded = codec.decode(bytes);
        } catch (const std::exception &error) {
            FAIL() << "decoder threw: " << error.what();
        } catch (...) {
            FAIL() << "decoder threw";
        }
        // Refusing the bytes is a correct result, so the round just ends.
        if (!decoded)
            continue;
        ++decodedCount;
        // The value compared later is this copy and not the first decoded one: a field that a
        // write drops would otherwise look like a round-trip error.
        T kept = *decoded;
        codec.written(kept);
        const std::optional<QByteArray> encoded = codec.encode(kept);
        ASSERT_TRUE(encoded);
        const std::optional<T> again = codec.decode(*encoded);
        ASSERT_TRUE(again) << encoded->toStdString();
        // Compared inside ASSERT_TRUE, which asks nothing of T beyond ==; the JSON in the message
        // stands in for a printed value.
        ASSERT_TRUE(*again == kept) << encoded->toStdString();
    }
    // The mutations must reach the readers' inner paths, not only their first check.
    EXPECT_GT(decodedCount, kCases / 20);
}

QList<QByteArray> actionSamples()
{
    // The catalog makes new ids on each call, so the first two samples differ from run to run and
    // the seed alone does not fix the input.
    QList<AIAction> actions = builtInCatalog();
    actions[0].modelOverrideID = QStringLiteral("gpt-4o");
    actions[1].destination = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);
    actions[2].isPinned = true;
    actions[2].sortOrder = -7;
    // The hand-written lists give the destination in several shapes: a string beside executionKind
    // and systemAction, a string under actionDestination, and an object. They also have a
    // sortOrder of 10.0, actions with no id and an empty object. All of them must decode.
    return {
        *encode(actions),
        *encode(actions.mid(0, 2)),
        R"([{"name": "Legacy", "destination": "copyToClipboard", "executionKind": "system",
            "systemAction": {"kind": "messagesCompose"}, "outputFormat": "markdown", "sortOrder": 10.0}])",
        R"([{"id": "0e4a7c2d-11b3-4f6e-9a85-3c2d1e0f9b7a", "actionDestination": "calendarEditEvent",
            "skills": ["a", "b"], "modelOverrideID": null, "isPinned": true}])",
        R"([{"actionDestination": {"system": "mailCompose"}, "provider": "anthropic"}, {}])",
        "[]",
    };
}

TEST(RecordCodingFuzz, ActionLists)
{
    // Leaves madeNewIDs out of the comparison, since it may rightly differ: a list with missing
    // ids sets it on the first read and must not on the second.
    struct Decoded
    {
        QList<AIAction> actions;
        bool operator==(const Decoded &) const = default;
    };
    Codec<Decoded> codec;
    codec.decode = [](const QByteArray &bytes) -> std::optional<Decoded> {
        const std::optional<AIActionListReadResult> read = decodeActions(bytes);
        if (!read)
            return std::nullopt;
        // A list read back must keep its ids: a new id on every read would lose selections and recents.
        if (read->madeNewIDs) {
            if (const std::optional<QByteArray> written = encode(read->actions)) {
                const std::optional<AIActionListReadResult> again = decodeActions(*written);
                // A non-fatal check, because a fatal one would need a plain return, which a lambda
                // with a result cannot have. If encode fails here nothing is reported; fuzzRecord
                // then fails on its own encode.
                EXPECT_TRUE(again && !again->madeNewIDs);
            }
        }
        return Decoded { read->actions };
    };
    codec.encode = [](const Decoded &decoded) { return encode(decoded.actions); };
    fuzzRecord(codec, actionSamples(), 101);
}

TEST(RecordCodingFuzz, ProviderSettings)
{
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::gemini;
    settings.defaultOpenAIModelID = QStringLiteral("  gpt-4o ");
    settings.enableOnDevice = false;
    settings.onDeviceUseCase = QStringLiteral("contentTagging");
    // The members are filled by position: decode, encode, written. The encoder is wrapped in a
    // lambda because encode is called for many types and the parameter type picks the right one.
    Codec<ProviderSettings> codec { decodeProviderSettings, [](const ProviderSettings &value) { return encode(value); },
        // The legacy key is read so start-up can move it, and never written.
        [](ProviderSettings &value) { value.legacyOpenAIAPIKey.reset(); } };
    fuzzRecord(codec,
        { *encode(ProviderSettings::defaults()), *encode(settings),
            R"({"defaultModel": "gpt-4.1", "openAIAPIKey": " sk-legacy ", "defaultProvider": "openAI"})" },
        102);
}

TEST(RecordCodingFuzz, ProviderConnectionState)
{
    ProviderConnectionState state;
    state.openAI = { true, kCreated };
    state.anthropic = { true, std::nullopt };
    Codec<ProviderConnectionState> codec { decodeProviderConnectionState,
        [](const ProviderConnectionState &value) { return encode(value); } };
    // The date of -1e12 seconds lies more than 31000 years before 2001 and must still be accepted.
    fuzzRecord(codec,
        { *encode(state), *encode(ProviderConnectionState::disconnected()),
            R"({"gemini": {"isConnected": false, "lastVerifiedAt": -1e12}})" },
        103);
}

TEST(RecordCodingFuzz, DailyUsageLedger)
{
    // The second entry carries the largest signed 64-bit integer and a negative count, so the
    // reader must take both ends and may not insist that the numbers add up. The spaces around the
    // model name are there to show up trimming.
    DailyUsageLedger ledger { QStringLiteral("2026-03-14"),
        { { AIProvider::openAI, QStringLiteral("gpt-5"), 10, 20, 30 },
            { AIProvider::anthropic, QStringLiteral(" claude "), 9223372036854775807LL, 0, -1 } } };
    Codec<DailyUsageLedger> codec { decodeDailyUsageLedger,
        [](const DailyUsageLedger &value) { return encode(value); } };
    fuzzRecord(codec, { *encode(ledger), R"({"dayKey": "", "entries": []})" }, 104);
}

TEST(RecordCodingFuzz, HomeLayoutState)
{
    HomeLayoutState layout;
    layout.selectedActionID = kFirst;
    layout.hintState = { true, false, true };
    layout.lastEngineRoomSection = EngineRoomSection::advanced;
    layout.recentActionIDs = { kSecond, kFirst };
    Codec<HomeLayoutState> codec { decodeHomeLayoutState, [](const HomeLayoutState &value) { return encode(value); } };
    // An empty object has to decode, so no key of the layout is required.
    fuzzRecord(codec, { *encode(layout), *encode(HomeLayoutState::defaults()), "{}" }, 105);
}

TEST(RecordCodingFuzz, HomeAutomationOptions)
{
    Codec<HomeAutomationOptions> codec { decodeHomeAutomationOptions,
        [](const HomeAutomationOptions &value) { return encode(value); } };
    fuzzRecord(codec, { *encode(HomeAutomationOptions { false, true }), "{}" }, 106);
}

TEST(RecordCodingFuzz, ShareHandoffRequest)
{
    Codec<ShareHandoffRequest> codec { decodeShareHandoffRequest,
        [](const ShareHandoffRequest &value) { return encode(value); } };
    // The second request leaves out both optional fields and has no text. In the last sample the
    // fraction .9996 is nearer to the next whole second than to .999, so rounding to milliseconds
    // has to carry into the seconds.
    fuzzRecord(codec,
        { *encode(ShareHandoffRequest { kFirst, QStringLiteral("shared\ntext"), QStringLiteral("Notes"), kCreated }),
            *encode(ShareHandoffRequest { std::nullopt, QString(), std::nullopt, kCreated }),
            R"({"inputText": "x", "createdAt": 999999999999.9996})" },
        107);
}

TEST(RecordCodingFuzz, ShareResult)
{
    Codec<ShareResult> codec { decodeShareResult, [](const ShareResult &value) { return encode(value); } };
    // Empty strings and a date of 0 are valid values here, not signs of a missing field.
    fuzzRecord(codec,
        { *encode(ShareResult { kSecond, QStringLiteral("Summarize"), QStringLiteral("out\u00e9"), kCreated }),
            R"({"actionName": "", "output": "", "createdAt": 0})" },
        108);
}

// Nesting far deeper than any record, in the slots each reader looks into:
// no reader may recurse once per level or copy the tree.
TEST(RecordCodingFuzz, DeepNestingIsRefused)
{
    using Decode = bool (*)(const QByteArray &);
    // Each decoder returns a different type, so these lambdas reduce them to a yes or no. They
    // capture nothing, which lets them convert to the plain function pointer Decode.
    const Decode actions = [](const QByteArray &bytes) { return decodeActions(bytes).has_value(); };
    const Decode layout = [](const QByteArray &bytes) { return decodeHomeLayoutState(bytes).has_value(); };
    const Decode ledger = [](const QByteArray &bytes) { return decodeDailyUsageLedger(bytes).has_value(); };
    const Decode share = [](const QByteArray &bytes) { return decodeShareResult(bytes).has_value(); };
    for (const int depth : { 1000, 100000, 1000000 }) {
        const QByteArray arrays = Fuzzer::nested(depth);
        const struct
        {
            // Lists only the decoders that look into the slot where this input puts its nesting;
            // the bare arrays and objects go to all four.
            QByteArray bytes;
            QList<Decode> refusing;
        } cases[] = {
            { arrays, { actions, layout, ledger, share } },
            { Fuzzer::nested(depth, false, '{', '}'), { actions, layout, ledger, share } },
            { "{\"hintState\": " + arrays + "}", { layout } },
            { "{\"recentActionIDs\": " + arrays + "}", { layout } },
            { "[{\"skills\": " + arrays + "}]", { actions } },
            { "{\"entries\": [" + arrays + "], \"dayKey\": \"\"}", { ledger } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(Fuzzer::hex(c.bytes, 40));
            for (const Decode decode : c.refusing)
                EXPECT_FALSE(decode(c.bytes));
        }
    }
    // A member nested deeply, then another member: growing the object copied the
    // first member's tree recursively and overflowed the stack.
    EXPECT_FALSE(json::parse("{\"a\": " + Fuzzer::nested(100000) + ", \"b\": 1}"));
    // The limit counts brackets, not brackets inside strings.
    EXPECT_TRUE(json::parse(Fuzzer::nested(512)));
    // Pins the edge of the limit: 512 levels parse and 513 do not. This json::parse reports
    // failure through its result, unlike Json::parse.
    EXPECT_FALSE(json::parse(Fuzzer::nested(513)));
    // Only one real level: the 2000 brackets sit in a string. The escaped quote near the end does
    // not close that string, so the brace after it must not be counted either.
    EXPECT_TRUE(json::parse("[\"" + QByteArray(2000, '[') + "\\\"{\"]"));
}

} // namespace
} // namespace qv
