/*
 * Keeps one day's token sums per provider and model and converts them to and from JSON. Recording
 * first moves the ledger to the day of the given date, then merges the counts into a matching
 * entry or appends one, and sorts again. The usage screen's order is a separate sort on a plain
 * list. The JSON readers build on each other, from counts to entry to ledger, and keep the stored
 * order.
 */
#include "model/TokenUsage.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

// Code-point order: UTF-8 bytes compare in code-point order, UTF-16 units don't.
int compareCodePoints(const QString &a, const QString &b)
{
    // U+FF5E starts with byte EF and U+1F600 with F0, so the first sorts lower; as UTF-16 units,
    // FF5E would sort above D83D.
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return ua.compare(ub);
}

TokenUsage readCounts(const Json &value)
{
    // The counts sit directly in the object, not in a nested one, so this also reads them out of a
    // usage entry.
    return { json::requiredInt64(value, "inputTokens"), json::requiredInt64(value, "outputTokens"),
        json::requiredInt64(value, "totalTokens") };
}

} // namespace

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Only operands of the same sign can overflow, so the sign of b tells which limit was passed:
    // the maximum plus 1 stays at the maximum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QString ProviderUsageEntry::id() const { return storedName(provider) + QStringLiteral("::") + modelID; }

QString DailyUsageLedger::dayKeyFor(const QDateTime &date, const QTimeZone &zone)
{
    // Built by hand so the digits and calendar never follow the user's locale.
    const QDate day = date.toTimeZone(zone).date();
    // The zone decides the day: 23:30 UTC on the 6th counts as the 7th in a zone one hour ahead,
    // and is padded to "07".
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

DailyUsageLedger DailyUsageLedger::emptyFor(const QDateTime &date, const QTimeZone &zone)
{
    return { dayKeyFor(date, zone), {} };
}

void DailyUsageLedger::record(AIProvider provider, const QString &modelID, qint64 inputTokens, qint64 outputTokens,
    qint64 totalTokens, const QDateTime &date, const QTimeZone &zone)
{
    const QString today = dayKeyFor(date, zone);
    // The test is for a different day, not a later one, so a date before dayKey clears the entries
    // too.
    if (today != dayKey) {
        dayKey = today;
        entries.clear();
    }
    // Trimming serves this test only. The id is matched and stored as given, so "a" and "a " get
    // separate entries.
    if (modelID.trimmed().isEmpty())
        return;
    const auto found = std::find_if(entries.begin(), entries.end(),
        [&](const ProviderUsageEntry &entry) { return entry.provider == provider && entry.modelID == modelID; });
    if (found != entries.end()) {
        found->inputTokens = saturatingAdd(found->inputTokens, inputTokens);
        found->outputTokens = saturatingAdd(found->outputTokens, outputTokens);
        found->totalTokens = saturatingAdd(found->totalTokens, totalTokens);
    } else {
        entries.append({ provider, modelID, inputTokens, outputTokens, totalTokens });
    }
    sortEntries();
}

bool DailyUsageLedger::entryOrder(const ProviderUsageEntry &a, const ProviderUsageEntry &b)
{
    // Providers are ordered by the text title() returns, not by their enumerator values.
    if (a.provider != b.provider)
        return compareCodePoints(title(a.provider), title(b.provider)) < 0;
    return compareCodePoints(a.modelID, b.modelID) < 0;
}

void DailyUsageLedger::sortEntries() { std::stable_sort(entries.begin(), entries.end(), entryOrder); }

void sortUsageEntriesByTotalTokens(QList<ProviderUsageEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const ProviderUsageEntry &a, const ProviderUsageEntry &b) {
        if (a.totalTokens != b.totalTokens)
            return a.totalTokens > b.totalTokens;
        // Equal totals fall back to the id, so two entries of 500 tokens don't depend on their
        // order in the input.
        return compareCodePoints(a.id(), b.id()) < 0;
    });
}

Json toJson(const TokenUsage &usage)
{
    Json object = Json::object();
    object["inputTokens"] = usage.inputTokens;
    object["outputTokens"] = usage.outputTokens;
    object["totalTokens"] = usage.totalTokens;
    return object;
}

Json toJson(const ProviderUsageEntry &entry)
{
    Json object = Json::object();
    object["provider"] = json::fromQString(storedName(entry.provider));
    object["modelID"] = json::fromQString(entry.modelID);
    object["inputTokens"] = entry.inputTokens;
    object["outputTokens"] = entry.outputTokens;
    object["totalTokens"] = entry.totalTokens;
    return object;
}

Json toJson(const DailyUsageLedger &ledger)
{
    Json entries = Json::array();
    for (const ProviderUsageEntry &entry : ledger.entries)
        entries.push_back(toJson(entry));
    Json object = Json::object();
    object["dayKey"] = json::fromQString(ledger.dayKey);
    object["entries"] = std::move(entries);
    return object;
}

TokenUsage tokenUsageFromJson(const Json &value)
{
    json::requireObject(value);
    return readCounts(value);
}

ProviderUsageEntry providerUsageEntryFromJson(const Json &value)
{
    json::requireObject(value);
    ProviderUsageEntry entry;
    entry.provider = json::requiredEnum<AIProvider>(value, "provider", parseAIProvider);
    entry.modelID = json::requiredString(value, "modelID");
    const TokenUsage counts = readCounts(value);
    entry.inputTokens = counts.inputTokens;
    entry.outputTokens = counts.outputTokens;
    entry.totalTokens = counts.totalTokens;
    return entry;
}

DailyUsageLedger dailyUsageLedgerFromJson(const Json &value)
{
    json::requireObject(value);
    DailyUsageLedger ledger;
    ledger.dayKey = json::requiredString(value, "dayKey");
    // An entry that fails to read ends the whole read with its exception, so no partial ledger is
    // returned. Nothing is sorted or merged here.
    for (const Json &entry : json::requiredArray(value, "entries"))
        ledger.entries.append(providerUsageEntryFromJson(entry));
    return ledger;
}

std::optional<QByteArray> encode(const DailyUsageLedger &ledger) { return json::dump(toJson(ledger)); }

std::optional<DailyUsageLedger> decodeDailyUsageLedger(const QByteArray &bytes)
{
    return json::decodeWith(bytes, dailyUsageLedgerFromJson);
}

} // namespace qv
