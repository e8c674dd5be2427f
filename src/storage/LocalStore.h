#pragma once

#include "model/AIAction.h"
#include "model/HomeState.h"
#include "model/ProviderSettings.h"
#include "model/TokenUsage.h"
#include "platform/clock/Clock.h"
#include "platform/settings/UserDefaults.h"

#include <QList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The keys of the shared defaults; every process of the app and the share
// extension use these.
namespace StoreKeys {
inline constexpr char actions[] = "quenvara.actions.v1";
// The last action list that could not be read, kept so the user's actions can
// be recovered after the catalog replaced them. Never read by the app.
inline constexpr char unreadableActionsBackup[] = "quenvara.actions.v1.unreadableBackup";
inline constexpr char providerSettings[] = "quenvara.providerSettings.v1";
inline constexpr char providerConnections[] = "quenvara.provider.connections.v1";
inline constexpr char dailyUsage[] = "quenvara.usage.daily.v1";
inline constexpr char homeAutomationOptions[] = "quenvara.home.automationOptions.v1";
inline constexpr char homeLayout[] = "quenvara.homeLayout.v1";
inline constexpr char newRunExperienceEnabled[] = "quenvara.feature.newRunExperienceEnabled.v1";
inline constexpr char latestShareResult[] = "quenvara.share.latestResult.v1";
inline constexpr char pendingShareHandoff[] = "quenvara.share.pendingHandoff.v1";
inline constexpr char homeAutomationPasteMigration[] = "quenvara.migration.homeAutomationPasteV1";
} // namespace StoreKeys

// The app's records in the shared defaults, one JSON value (as data) per key.
// Every load reads the defaults afresh, so it sees what other processes wrote.
// Loads never fail: a missing or unreadable value gives the record's default.
// Saves write at once; a record that can't be encoded leaves the stored value.
// Constructing a store touches nothing.
class LocalStore
{
public:
    // `clock` gives today's day key; the system clock when left out.
    explicit LocalStore(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<const Clock> clock = {});

    // The defaults themselves, for the records the view model writes directly
    // (connections and flags).
    UserDefaults &defaults() const { return *m_defaults; }

    // The stored list, or the built-in catalog (saved at once) when the list is
    // missing, unreadable or empty.
    QList<AIAction> loadActions();
    // Like loadActions, and tells whether the reader had to make ids up for
    // stored actions that had none (the caller then saves the list).
    AIActionListReadResult loadActionList();
    void saveActions(const QList<AIAction> &actions);
    // Where a list that reads only in part leaves the elements it could not
    // read ("actions-unreadable-<UTC time>.json"); beside the settings.
    void setUnreadableActionsFolder(const QString &folder) { m_unreadableFolder = folder; }
    // How many stored actions could not be read and where their bytes are
    // kept (empty when nowhere), once per salvage.
    struct UnreadableActions
    {
        int count = 0;
        QString keptAs;
    };
    std::optional<UnreadableActions> takeUnreadableActions();
    // The sentence that tells the user about `unreadable`.
    static QString describe(const UnreadableActions &unreadable);
    // Told that sentence as soon as a load finds unreadable actions (the
    // command line's stderr); the window takes them instead.
    void setNoticeSink(std::function<void(const QString &)> sink) { m_noticeSink = std::move(sink); }
    // Decodes the stored list now, on the calling thread, for the next
    // loadActionList() to take if the list is still the one decoded. Setting
    // `stop` ends a big list's decoding early, leaving nothing behind.
    void decodeActionsAhead(const std::atomic_bool *stop = nullptr);

    ProviderSettings loadProviderSettings() const;
    void saveProviderSettings(const ProviderSettings &settings);

    ProviderConnectionState loadProviderConnections() const;

    // Today's ledger; an empty one of today when the stored one is of another day.
    DailyUsageLedger loadDailyUsageLedger() const;
    void saveDailyUsageLedger(const DailyUsageLedger &ledger);

    HomeAutomationOptions loadHomeAutomationOptions() const;
    void saveHomeAutomationOptions(const HomeAutomationOptions &options);

    HomeLayoutState loadHomeLayout() const;
    // Each replaces one field of the stored layout (read, change, write back).
    void saveHomeHintState(const HomeHintState &hints);
    void saveSelectedActionID(const std::optional<QUuid> &id);
    void saveRecentActionIDs(const QList<QUuid> &ids);
    void saveLastEngineRoomSection(EngineRoomSection section);
    // Selection, recents and hints in one write, as a run changes them together.
    void saveSelectionState(
        const std::optional<QUuid> &selectedID, const QList<QUuid> &recentIDs, const HomeHintState &hints);

    // On when nothing is stored under the key.
    bool loadNewRunExperienceEnabled() const;

    std::optional<ShareResult> loadLatestShareResult() const;
    std::optional<ShareHandoffRequest> loadPendingShareHandoff() const;

private:
    void refresh() const;
    // The stored list when it reads and holds at least one action.
    // `partial` tells that only some of its elements read.
    std::optional<AIActionListReadResult> storedActionList(bool *partial = nullptr) const;
    template <class Record, class Decode> std::optional<Record> load(const char *key, Decode decode) const;
    template <class Record> void save(const char *key, const Record &record);
    template <class Change> void changeHomeLayout(Change change);

    struct DecodedList
    {
        QByteArray bytes;
        AIActionListReadResult list;
    };

    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<const Clock> m_clock;
    // What decodeActionsAhead() made; taken once.
    mutable std::optional<DecodedList> m_decodedAhead;
    QString m_unreadableFolder;
    std::function<void(const QString &)> m_noticeSink;
    std::optional<UnreadableActions> m_unreadable;
};

} // namespace qv
