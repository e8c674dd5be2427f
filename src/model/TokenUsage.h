#pragma once

#include "model/ActionEnums.h"
#include "model/JsonRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace qv {

// Adds without signed overflow: clamps at the qint64 limits.
qint64 saturatingAdd(qint64 a, qint64 b);

// Token counts of one request as the service reported them.
struct TokenUsage
{
    // Prompt tokens.
    qint64 inputTokens = 0;
    // Generated tokens.
    qint64 outputTokens = 0;
    // Total as reported (not checked against the other two).
    qint64 totalTokens = 0;

    bool operator==(const TokenUsage &) const = default;
};

// Today's sums for one provider and model.
struct ProviderUsageEntry
{
    // The provider that served the requests.
    AIProvider provider = AIProvider::useDefault;
    // The model identifier as recorded, untrimmed.
    QString modelID;
    // Sum of the input counts.
    qint64 inputTokens = 0;
    // Sum of the output counts.
    qint64 outputTokens = 0;
    // Sum of the total counts.
    qint64 totalTokens = 0;

    // "<provider stored name>::<modelID>"; derived, never stored.
    QString id() const;

    bool operator==(const ProviderUsageEntry &) const = default;
};

// The token counts of one day, summed per provider and model.
struct DailyUsageLedger
{
    // The day the entries belong to, "yyyy-MM-dd".
    QString dayKey;
    // One entry per provider and model, in ledger order.
    QList<ProviderUsageEntry> entries;

    // The day key of `date` in `zone` (Gregorian, Western digits).
    static QString dayKeyFor(const QDateTime &date, const QTimeZone &zone);
    // An empty ledger for the day of `date` in `zone`.
    static DailyUsageLedger emptyFor(const QDateTime &date, const QTimeZone &zone);

    // Rolls over to the day of `date`, then adds the counts (saturating) to
    // the entry of provider and model, or appends one. A blank model id
    // records nothing beyond the roll-over.
    void record(AIProvider provider, const QString &modelID, qint64 inputTokens, qint64 outputTokens,
        qint64 totalTokens, const QDateTime &date, const QTimeZone &zone);
    // Provider title, then modelID, both in code-point order.
    static bool entryOrder(const ProviderUsageEntry &a, const ProviderUsageEntry &b);
    // Stable sort of `entries` by entryOrder.
    void sortEntries();

    bool operator==(const DailyUsageLedger &) const = default;
};

// The usage screen's order: totalTokens descending, then id in code-point order. Stable.
void sortUsageEntriesByTotalTokens(QList<ProviderUsageEntry> &entries);

Json toJson(const TokenUsage &usage);
Json toJson(const ProviderUsageEntry &entry);
Json toJson(const DailyUsageLedger &ledger);
// All keys required. Throw JsonReadError.
TokenUsage tokenUsageFromJson(const Json &value);
ProviderUsageEntry providerUsageEntryFromJson(const Json &value);
DailyUsageLedger dailyUsageLedgerFromJson(const Json &value);

std::optional<QByteArray> encode(const DailyUsageLedger &ledger);
std::optional<DailyUsageLedger> decodeDailyUsageLedger(const QByteArray &bytes);

} // namespace qv
