/*
 * Checks the daily ledger of token counts per provider and model: which day a moment belongs to,
 * how recording adds to it, how entries are ordered and how it is stored. Recording first moves
 * the ledger to the day of the given time, dropping the entries of another day, then merges the
 * counts into a matching entry or adds one, keeping the list sorted. Time and zone are passed in,
 * so the tests depend on neither the clock nor the machine's settings. Reading back is strict
 * about keys and types but keeps the stored order.
 */
#include "model/TokenUsage.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::keysOf;
using qv::test::parseJson;

namespace {

// Fixed offsets need no time-zone database on the machine.
const QTimeZone &utcPlusOne()
{
    // The offset is in seconds, so 3600 is one hour east. The static object keeps the returned
    // reference valid.
    static const QTimeZone zone(3600);
    return zone;
}

// Noon is the default because the small offset used here cannot push it into another day: 12:00
// UTC is 13:00 at UTC+1.
QDateTime utc(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// Reduces entries to texts such as "openAI::gpt-5", so a failed order check shows a readable list.
QStringList idsOf(const QList<ProviderUsageEntry> &entries)
{
    QStringList ids;
    for (const ProviderUsageEntry &entry : entries)
        ids << entry.id();
    return ids;
}

} // namespace

TEST(DailyUsageLedger, DayKeyFollowsTheZonePassedIn)
{
    // 22:59 UTC on 31 December is 23:59 at UTC+1: still that day there.
    EXPECT_EQ(DailyUsageLedger::dayKeyFor(utc(2025, 12, 31, 22, 59), utcPlusOne()), "2025-12-31");
    // One minute later it is midnight at UTC+1, and the key moves to the next day, month and year.
    EXPECT_EQ(DailyUsageLedger::dayKeyFor(utc(2025, 12, 31, 23, 0), utcPlusOne()), "2026-01-01");
    const QTimeZone utcMinusTen(-10 * 3600);
    // Ten hours before 05:00 is 19:00 on the day before, so a zone west of UTC can move the key
    // backwards.
    EXPECT_EQ(DailyUsageLedger::dayKeyFor(utc(2026, 1, 1, 5, 0), utcMinusTen), "2025-12-31");
    EXPECT_EQ(DailyUsageLedger::dayKeyFor(utc(2026, 3, 5), QTimeZone::utc()), "2026-03-05");
    // The year is padded to four digits, which keeps the key the same width for early years.
    EXPECT_EQ(DailyUsageLedger::dayKeyFor(QDateTime(QDate(812, 3, 5), QTime(12, 0), Qt::UTC), QTimeZone::utc()),
        "0812-03-05");
}

TEST(DailyUsageLedger, RecordingRollsOverMergesAndSorts)
{
    // The ledger starts on an earlier day with one entry, which the first record call must
    // discard.
    DailyUsageLedger ledger { QStringLiteral("2025-12-30"),
        { { AIProvider::openAI, QStringLiteral("old"), 1, 1, 2 } } };
    const QDateTime now = utc(2026, 1, 2);
    ledger.record(AIProvider::openAI, QStringLiteral("gpt-5"), 10, 20, 30, now, utcPlusOne());
    EXPECT_EQ(ledger.dayKey, "2026-01-02");
    ASSERT_EQ(ledger.entries.size(), 1);
    // The total is added up from the totals passed in, not worked out from the parts: 30 + 4 gives
    // 34, although 11 + 22 is 33.
    ledger.record(AIProvider::openAI, QStringLiteral("gpt-5"), 1, 2, 4, now, utcPlusOne());
    EXPECT_EQ(
        ledger.entries, (QList<ProviderUsageEntry> { { AIProvider::openAI, QStringLiteral("gpt-5"), 11, 22, 34 } }));

    // Model names are compared exactly, so a leading space or a different case makes a separate
    // entry. The blank test further down trims only to decide whether there is a name at all.
    ledger.record(AIProvider::openAI, QStringLiteral(" gpt-5"), 1, 1, 1, now, utcPlusOne());
    ledger.record(AIProvider::openAI, QStringLiteral("GPT-5"), 1, 1, 1, now, utcPlusOne());
    ledger.record(AIProvider::gemini, QStringLiteral("gpt-5"), 1, 1, 1, now, utcPlusOne());
    ledger.record(AIProvider::anthropic, QStringLiteral("claude"), -3, 0, 7, now, utcPlusOne());
    ledger.record(AIProvider::openAI, QStringLiteral("gpt-5-mini"), 1, 1, 1, now, utcPlusOne());
    // Within one provider a space sorts before capitals and capitals before small letters; a name
    // that begins another one comes first.
    EXPECT_EQ(idsOf(ledger.entries),
        (QStringList { "anthropic::claude", "gemini::gpt-5", "openAI:: gpt-5", "openAI::GPT-5", "openAI::gpt-5",
            "openAI::gpt-5-mini" }));
    // Counts are stored as given; a negative one is neither refused nor raised to zero.
    EXPECT_EQ(ledger.entries[0].inputTokens, -3);
}

TEST(DailyUsageLedger, BlankModelRecordsNothingButStillRollsOver)
{
    DailyUsageLedger ledger { QStringLiteral("2025-12-30"), { { AIProvider::openAI, QStringLiteral("b"), 1, 1, 2 } } };
    // The time falls on the ledger's own day, so nothing changes and the existing entry stays.
    ledger.record(AIProvider::openAI, QStringLiteral(" \n\t"), 5, 5, 10, utc(2025, 12, 30), utcPlusOne());
    EXPECT_EQ(ledger.entries.size(), 1);
    // The day changes before the blank name is rejected, so the old entries go even though nothing
    // is added. Checking the name first would leave yesterday's counts on display.
    ledger.record(AIProvider::openAI, QString(), 5, 5, 10, utc(2025, 12, 31), utcPlusOne());
    EXPECT_EQ(ledger.dayKey, "2025-12-31");
    EXPECT_TRUE(ledger.entries.isEmpty());
}

TEST(DailyUsageLedger, SumsSaturateInsteadOfOverflowing)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    DailyUsageLedger ledger = DailyUsageLedger::emptyFor(utc(2026, 1, 1), utcPlusOne());
    // The second call pushes each count to its bound: max - 1 plus 5 stops at max, min + 1 minus 5
    // stops at min, and 1 plus max stops at max.
    ledger.record(AIProvider::gemini, QStringLiteral("m"), max - 1, min + 1, 1, utc(2026, 1, 1), utcPlusOne());
    ledger.record(AIProvider::gemini, QStringLiteral("m"), 5, -5, max, utc(2026, 1, 1), utcPlusOne());
    EXPECT_EQ(
        ledger.entries, (QList<ProviderUsageEntry> { { AIProvider::gemini, QStringLiteral("m"), max, min, max } }));
    EXPECT_EQ(saturatingAdd(max, 1), max);
    EXPECT_EQ(saturatingAdd(min, -1), min);
    // Operands of opposite sign cannot overflow, so the extremes add up exactly: max + min is -1.
    EXPECT_EQ(saturatingAdd(max, min), -1);
    EXPECT_EQ(saturatingAdd(40, 2), 42);
}

TEST(DailyUsageLedger, LedgerOrderIsProviderTitleThenModelByCodePoint)
{
    QList<ProviderUsageEntry> entries;
    // One entry per provider with the same model name makes the provider's place in the order
    // visible.
    for (AIProvider provider : allAIProviders())
        entries.append({ provider, QStringLiteral("m"), 0, 0, 0 });
    entries.append({ AIProvider::openAI, QString::fromUtf8("\xc3\xa9"), 0, 0, 0 });
    // In UTF-16 this character begins with the unit D83D, which is below FF41, so comparing
    // QStrings unit by unit would put it before the next entry. By code point, U+1F600 comes after
    // U+FF41.
    entries.append({ AIProvider::openAI, QString::fromUtf8("\xf0\x9f\x98\x80"), 0, 0, 0 }); // above U+FFFF
    entries.append({ AIProvider::openAI, QString::fromUtf8("\xef\xbd\x81"), 0, 0, 0 }); // U+FF41
    entries.append({ AIProvider::openAI, QStringLiteral("Z"), 0, 0, 0 });
    DailyUsageLedger ledger { QStringLiteral("2026-01-01"), entries };
    ledger.sortEntries();
    EXPECT_EQ(idsOf(ledger.entries),
        // The on-device engine sorts by the title the screens show ("On-Device Model").
        (QStringList { "anthropic::m", "gemini::m", "localFallback::m", "appleIntelligence::m", "openAI::Z",
            "openAI::m", QString::fromUtf8("openAI::\xc3\xa9"), QString::fromUtf8("openAI::\xef\xbd\x81"),
            QString::fromUtf8("openAI::\xf0\x9f\x98\x80"), "useDefault::m" }));
}

TEST(DailyUsageLedger, DisplayOrderIsTotalDescendingThenId)
{
    QList<ProviderUsageEntry> entries {
        { AIProvider::openAI, QStringLiteral("gpt-5"), 0, 0, 10 },
        { AIProvider::anthropic, QStringLiteral("gpt-5"), 0, 0, 10 },
        { AIProvider::gemini, QStringLiteral("flash"), 0, 0, 99 },
        { AIProvider::openAI, QStringLiteral("a"), 0, 0, -1 },
    };
    // The two entries with a total of 10 are ordered by id, so anthropic comes before openAI
    // whatever their order in the input. The negative total goes last.
    sortUsageEntriesByTotalTokens(entries);
    EXPECT_EQ(idsOf(entries), (QStringList { "gemini::flash", "anthropic::gpt-5", "openAI::gpt-5", "openAI::a" }));
}

TEST(DailyUsageLedger, JsonRoundTripKeepsStoredOrder)
{
    // The entries are deliberately out of ledger order, with openAI before anthropic, so sorting
    // during writing or reading would break the comparison.
    const DailyUsageLedger ledger { QStringLiteral("2026-01-02"),
        { { AIProvider::openAI, QStringLiteral("z"), 1, 2, 3 },
            { AIProvider::anthropic, QStringLiteral("a"), 4, 5, std::numeric_limits<qint64>::max() } } };
    const Json written = toJson(ledger);
    EXPECT_EQ(keysOf(written), (std::vector<std::string> { "dayKey", "entries" }));
    // The id is not among the written keys; it follows from provider and model.
    EXPECT_EQ(keysOf(written["entries"][0]),
        (std::vector<std::string> { "provider", "modelID", "inputTokens", "outputTokens", "totalTokens" }));
    const std::optional<QByteArray> bytes = encode(ledger);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decodeDailyUsageLedger(*bytes), ledger);
    EXPECT_EQ(toJson(TokenUsage { 1, 2, 3 }).dump(), R"({"inputTokens":1,"outputTokens":2,"totalTokens":3})");
    // The keys come in a different order than they are written, since reading goes by name.
    EXPECT_EQ(tokenUsageFromJson(parseJson(R"({"totalTokens":3,"inputTokens":1,"outputTokens":2})")),
        (TokenUsage { 1, 2, 3 }));
}

TEST(DailyUsageLedger, EveryKeyIsRequired)
{
    // The first rows lack a key or give it the wrong type; the later ones spoil a single entry,
    // for example with "openai" in the wrong case, a count of 1.5 or a count in quotes. One bad
    // entry makes the whole ledger unreadable.
    const char *cases[] = {
        R"({"dayKey": "2026-01-01"})",
        R"({"entries": []})",
        R"({"dayKey": null, "entries": []})",
        R"({"dayKey": 20260101, "entries": []})",
        R"({"dayKey": "2026-01-01", "entries": {}})",
        R"({"dayKey": "2026-01-01", "entries": [{"provider": "openAI", "modelID": "m", "inputTokens": 1, "outputTokens": 1}]})",
        R"({"dayKey": "2026-01-01", "entries": [{"provider": "openai", "modelID": "m", "inputTokens": 1, "outputTokens": 1, "totalTokens": 2}]})",
        R"({"dayKey": "2026-01-01", "entries": [{"provider": "openAI", "modelID": null, "inputTokens": 1, "outputTokens": 1, "totalTokens": 2}]})",
        R"({"dayKey": "2026-01-01", "entries": [{"provider": "openAI", "modelID": "m", "inputTokens": 1.5, "outputTokens": 1, "totalTokens": 2}]})",
        R"({"dayKey": "2026-01-01", "entries": [{"provider": "openAI", "modelID": "m", "inputTokens": "1", "outputTokens": 1, "totalTokens": 2}]})",
        R"({"dayKey": "2026-01-01", "entries": [null]})",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeDailyUsageLedger(QByteArray(text)), std::nullopt);
    }
    EXPECT_THROW(tokenUsageFromJson(parseJson(R"({"inputTokens": 1, "outputTokens": 2})")), JsonReadError);
    // Shows what reading tolerates: a day key that is not a date, unknown keys at both levels,
    // even an "id" that disagrees with the entry, and entries out of order.
    const std::optional<DailyUsageLedger> unsorted = decodeDailyUsageLedger(
        R"({"dayKey": "x", "extra": 1, "entries": [{"provider": "openAI", "modelID": "m", "inputTokens": 1, "outputTokens": 1, "totalTokens": 2},
            {"provider": "anthropic", "modelID": "m", "inputTokens": 1, "outputTokens": 1, "totalTokens": 2, "id": "?"}]})");
    ASSERT_TRUE(unsorted);
    // The ids are worked out from the entry's fields, so the stored "?" has no effect, and openAI
    // stays first as stored.
    EXPECT_EQ(idsOf(unsorted->entries), (QStringList { "openAI::m", "anthropic::m" }));
}
