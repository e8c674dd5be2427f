#pragma once

#include "model/TokenUsage.h"

namespace qv::ui {

// Today's sums over every entry, each saturating at the 64-bit limits.
struct UsageTotals
{
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    // The entries' own totals, not input plus output.
    qint64 totalTokens = 0;

    bool operator==(const UsageTotals &) const = default;
};

UsageTotals usageTotals(const DailyUsageLedger &ledger);

} // namespace qv::ui
