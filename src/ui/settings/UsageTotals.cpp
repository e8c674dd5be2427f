/*
 * Adds up the ledger's entries in one pass, as three independent sums; an empty ledger leaves all
 * three at zero.
 */
#include "ui/settings/UsageTotals.h"

namespace qv::ui {

UsageTotals usageTotals(const DailyUsageLedger &ledger)
{
    UsageTotals totals;
    for (const ProviderUsageEntry &entry : ledger.entries) {
        totals.inputTokens = saturatingAdd(totals.inputTokens, entry.inputTokens);
        totals.outputTokens = saturatingAdd(totals.outputTokens, entry.outputTokens);
        totals.totalTokens = saturatingAdd(totals.totalTokens, entry.totalTokens);
    }
    return totals;
}

} // namespace qv::ui
