/*
 * Runs usageTotals over a table of one-day ledgers and compares the summed input, output and total
 * counts, including sums that would leave the 64-bit range.
 */
#include "ui/settings/UsageTotals.h"

#include <gtest/gtest.h>
#include <limits>

namespace qv::ui {
namespace {

// Overflowing sums stop here: kMax - 1 plus 5 would be kMax + 4, so the input total must be kMax.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// This is -kMax - 1, so -kMax plus -9 would end 8 below it and must stop at kMin.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(UsageTotals, SumEachCountOnItsOwnAndStopAtTheLimits)
{
    struct Case
    {
        const char *name;
        QList<ProviderUsageEntry> entries;
        UsageTotals expected;
    };
    const Case cases[] = {
        { "no entries", {}, { 0, 0, 0 } },
        { "the total is the entries' own, not input plus output",
            { { AIProvider::openAI, QStringLiteral("gpt-5"), 3, 4, 10 } }, { 3, 4, 10 } },
        { "across providers and models",
            { { AIProvider::openAI, QStringLiteral("gpt-5"), 100, 20, 120 },
                { AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 5, 7, 12 },
                { AIProvider::openAI, QStringLiteral("gpt-5-mini"), 1, 1, 2 } },
            { 106, 28, 134 } },
        { "near the upper limit",
            { { AIProvider::openAI, QStringLiteral("a"), kMax - 1, 1, kMax },
                { AIProvider::gemini, QStringLiteral("b"), 5, kMax, kMax } },
            { kMax, kMax, kMax } },
        { "near the lower limit",
            { { AIProvider::openAI, QStringLiteral("x"), -kMax, 0, -kMax },
                { AIProvider::openAI, QStringLiteral("y"), -9, 0, -9 } },
            { kMin, 0, kMin } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The day key plays no part in the sums, so one fixed date serves all cases.
        EXPECT_EQ(usageTotals({ QStringLiteral("2026-03-14"), c.entries }), c.expected);
    }
}

} // namespace
} // namespace qv::ui
