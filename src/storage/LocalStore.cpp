/*
 * Moves the app's records between memory and the shared defaults: loads reload, fetch a key's
 * bytes and decode them, and saves encode and set them. The action list takes a longer path.
 * loadActionList() first tries a plain read, and only when that gives no whole list does it repeat
 * the read inside atomically(), where it salvages what it can or seeds the catalog.
 * decodeActionsAhead() leaves its result in m_decodedAhead for the next storedActionList() call,
 * and a salvage leaves its notice in m_unreadable until takeUnreadableActions() collects it.
 */
#include "storage/LocalStore.h"

#include "model/BuiltInCatalog.h"
#include "model/JsonRead.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <utility>

namespace qv {
namespace {

QString keyName(const char *key) { return QString::fromLatin1(key); }

// A list that doesn't read whole: every element that reads on its own, in
// order, and the bytes of those that don't. Nothing when it isn't a list.
struct SalvagedList
{
    AIActionListReadResult list;
    QList<QByteArray> unreadable;
};

// Parses each element from its own byte range, so a bad one can't spoil its neighbours: of three
// elements with a malformed middle one, two become actions and one lands in `unreadable`.
std::optional<SalvagedList> salvageActions(const QByteArray &bytes)
{
    const std::optional<std::vector<json::ByteRange>> ranges = json::arrayElementRanges(bytes);
    if (!ranges)
        return std::nullopt;
    SalvagedList salvaged;
    for (const json::ByteRange &range : *ranges) {
        const QByteArray element = bytes.mid(range.first, range.second - range.first).trimmed();
        // A blank slice is neither an action nor a loss, so it must not add to the unreadable
        // count.
        if (element.isEmpty())
            continue;
        // Success leaves through `continue`; an element that doesn't parse and one whose
        // conversion throws both fall through to the append below, so neither ends the loop.
        try {
            if (const std::optional<Json> value = json::parseElement(bytes, range)) {
                AIActionReadResult read = aiActionFromJson(*value);
                // Sticky across the loop: a single made-up id is enough to mark the whole list.
                salvaged.list.madeNewIDs = salvaged.list.madeNewIDs || read.madeNewID;
                salvaged.list.actions.append(std::move(read.action));
                continue;
            }
        } catch (...) {
        }
        salvaged.unreadable.append(element);
    }
    return salvaged;
}

// Writes `bytes` to a new private file in `folder`; its path, or empty.
QString keepUnreadable(const QString &folder, const QByteArray &bytes)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString stem = QDir(folder).filePath(QStringLiteral("actions-unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")));
    // NewOnly refuses a name already in use, so an earlier file is not overwritten. A second file
    // in the same millisecond gets the suffix "-1", and so on up to "-99"; a failure for another
    // reason gives up at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QFile file((attempt == 0 ? stem : stem + u'-' + QString::number(attempt)) + QStringLiteral(".json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return {};
        }
        // Set while the file is still empty, ahead of the user's text being written.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write or failed flush removes the file, so a returned path doesn't point at a
        // truncated copy.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            return {};
        }
        return file.fileName();
    }
    return {};
}

} // namespace

LocalStore::LocalStore(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<const Clock> clock)
    : m_defaults(std::move(defaults))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

// Another process (the share extension, a command-line run) may have written
// since the last read; re-reading costs one stat when nothing changed.
void LocalStore::refresh() const { m_defaults->reload(); }

// A missing value and one the decoder rejects both come back as nullopt; callers that need a
// record supply the fallback with value_or().
template <class Record, class Decode> std::optional<Record> LocalStore::load(const char *key, Decode decode) const
{
    refresh();
    const std::optional<QByteArray> bytes = m_defaults->data(keyName(key));
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

template <class Record> void LocalStore::save(const char *key, const Record &record)
{
    if (const std::optional<QByteArray> bytes = encode(record))
        m_defaults->setData(keyName(key), *bytes);
}

QList<AIAction> LocalStore::loadActions() { return loadActionList().actions; }

// Doesn't reload the defaults itself, so the caller must have fresh ones before calling.
std::optional<AIActionListReadResult> LocalStore::storedActionList(bool *partial) const
{
    const std::optional<QByteArray> bytes = m_defaults->data(keyName(StoreKeys::actions));
    // Emptied before the first return, so a list decoded ahead is used at most once, even when the
    // key turns out to be missing.
    std::optional<DecodedList> ahead = std::exchange(m_decodedAhead, std::nullopt);
    if (!bytes)
        return std::nullopt;
    std::optional<AIActionListReadResult> stored;
    // The whole byte strings are compared; if the stored list changed since it was decoded ahead,
    // that work is dropped and the new bytes are decoded.
    if (ahead && ahead->bytes == *bytes)
        stored = std::move(ahead->list);
    else
        stored = decodeActions(*bytes);
    if (!stored) {
        // One bad element must not cost the others: keep what reads, in order.
        if (std::optional<SalvagedList> salvaged = salvageActions(*bytes);
            salvaged && !salvaged->list.actions.isEmpty()) {
            stored = std::move(salvaged->list);
            if (partial)
                *partial = true;
        }
    }
    // An empty list counts as none, so saving an empty list brings the catalog back on the next
    // load.
    if (!stored || stored->actions.isEmpty())
        return std::nullopt;
    return stored;
}

QString LocalStore::describe(const UnreadableActions &unreadable)
{
    const bool one = unreadable.count == 1;
    const QString what = one
        ? QStringLiteral("1 saved action could not be read and is left out")
        : QStringLiteral("%1 saved actions could not be read and are left out").arg(unreadable.count);
    if (unreadable.keptAs.isEmpty())
        return what + u'.';
    return what + (one ? QStringLiteral("; its text is kept in ") : QStringLiteral("; their text is kept in "))
        + unreadable.keptAs + u'.';
}

std::optional<LocalStore::UnreadableActions> LocalStore::takeUnreadableActions()
{
    return std::exchange(m_unreadable, std::nullopt);
}

AIActionListReadResult LocalStore::loadActionList()
{
    refresh();
    bool partial = false;
    // A partly read list isn't returned here, because repairing it means writing, and that belongs
    // inside atomically().
    if (std::optional<AIActionListReadResult> stored = storedActionList(&partial); stored && !partial)
        return std::move(*stored);

    // Processes starting together on a fresh home would each seed the catalog
    // with ids of their own and overwrite one another's; seeding under the
    // file's lock after a fresh read lets the first one's list stand.
    AIActionListReadResult result;
    m_defaults->atomically([&] {
        const QString key = keyName(StoreKeys::actions);
        // Read again rather than reused from above, since another process may have seeded or
        // repaired the list meanwhile; in that case the block returns that list and writes
        // nothing.
        const std::optional<QByteArray> bytes = m_defaults->data(key);
        bool readInPart = false;
        if (std::optional<AIActionListReadResult> stored = storedActionList(&readInPart)) {
            result = std::move(*stored);
            // A list that read only in part: its unreadable elements go to a file the user
            // can find, and the readable ones are stored, so this happens once.
            const std::optional<SalvagedList> salvaged
                = readInPart && bytes ? salvageActions(*bytes) : std::optional<SalvagedList>();
            if (salvaged) {
                QByteArray kept = "[\n";
                // Joins the elements into array form: a and b give "[", "a,", "b" and "]" on four
                // lines. The last one is recognised by its address, so equal elements can't be
                // confused.
                for (const QByteArray &element : salvaged->unreadable)
                    kept += element + (&element == &salvaged->unreadable.last() ? "\n" : ",\n");
                kept += "]\n";
                // The backup key gets the entire original list, while the file gets only the
                // unreadable elements. Both are written before saveActions() replaces the list.
                m_defaults->setData(keyName(StoreKeys::unreadableActionsBackup), *bytes);
                // The elements can all read singly although the list as a whole did not; then
                // nothing was lost and no notice is raised.
                if (!salvaged->unreadable.isEmpty())
                    m_unreadable = UnreadableActions { int(salvaged->unreadable.size()),
                        keepUnreadable(m_unreadableFolder, kept) };
                saveActions(result.actions);
            }
            return;
        }
        // The catalog is about to replace a list that a newer version or a bad
        // edit made unreadable; keep its bytes so the user's actions survive.
        if (bytes) {
            // Bytes that do decode at this point hold an empty list, which needs no backup.
            if (!decodeActions(*bytes)) {
                m_defaults->setData(keyName(StoreKeys::unreadableActionsBackup), *bytes);
                const std::optional<SalvagedList> salvaged = salvageActions(*bytes);
                // Bytes that aren't a list count as one lost action; a list of three unreadable
                // elements counts as three. The file gets the bytes exactly as they were stored.
                const int count = salvaged ? int(salvaged->unreadable.size()) : 1;
                if (count > 0)
                    m_unreadable = UnreadableActions { count, keepUnreadable(m_unreadableFolder, *bytes) };
            }
        } else if (const std::optional<QString> text = m_defaults->string(key)) {
            // A value stored as text instead of data is backed up too, but raises no notice.
            m_defaults->setData(keyName(StoreKeys::unreadableActionsBackup), text->toUtf8());
        }
        result.actions = builtInCatalog();
        saveActions(result.actions);
    });
    // Runs once atomically() has returned, so the sink isn't called inside it. m_unreadable stays
    // set for takeUnreadableActions().
    if (m_unreadable && m_noticeSink)
        m_noticeSink(describe(*m_unreadable));
    return result;
}

void LocalStore::saveActions(const QList<AIAction> &actions) { save(StoreKeys::actions, actions); }

void LocalStore::decodeActionsAhead(const std::atomic_bool *stop)
{
    // Cleared first, so a missing, undecodable or stopped list can't leave an older result. The
    // slot has no lock: don't run this while another thread loads actions.
    m_decodedAhead.reset();
    refresh();
    const std::optional<QByteArray> bytes = m_defaults->data(keyName(StoreKeys::actions));
    if (!bytes)
        return;
    if (std::optional<AIActionListReadResult> decoded = decodeActions(*bytes, stop))
        m_decodedAhead = DecodedList { *bytes, std::move(*decoded) };
}

ProviderSettings LocalStore::loadProviderSettings() const
{
    return load<ProviderSettings>(StoreKeys::providerSettings, decodeProviderSettings)
        .value_or(ProviderSettings::defaults());
}

void LocalStore::saveProviderSettings(const ProviderSettings &settings) { save(StoreKeys::providerSettings, settings); }

ProviderConnectionState LocalStore::loadProviderConnections() const
{
    return load<ProviderConnectionState>(StoreKeys::providerConnections, decodeProviderConnectionState)
        .value_or(ProviderConnectionState::disconnected());
}

DailyUsageLedger LocalStore::loadDailyUsageLedger() const
{
    // One reading of the clock serves both the comparison and the empty ledger, so they agree on
    // the day even around midnight. Yesterday's ledger stays stored until the next save.
    const QDateTime now = m_clock->now();
    const QTimeZone zone = m_clock->timeZone();
    const QString today = DailyUsageLedger::dayKeyFor(now, zone);
    std::optional<DailyUsageLedger> stored = load<DailyUsageLedger>(StoreKeys::dailyUsage, decodeDailyUsageLedger);
    if (stored && stored->dayKey == today)
        return std::move(*stored);
    return DailyUsageLedger::emptyFor(now, zone);
}

void LocalStore::saveDailyUsageLedger(const DailyUsageLedger &ledger) { save(StoreKeys::dailyUsage, ledger); }

HomeAutomationOptions LocalStore::loadHomeAutomationOptions() const
{
    return load<HomeAutomationOptions>(StoreKeys::homeAutomationOptions, decodeHomeAutomationOptions)
        .value_or(HomeAutomationOptions {});
}

void LocalStore::saveHomeAutomationOptions(const HomeAutomationOptions &options)
{
    save(StoreKeys::homeAutomationOptions, options);
}

HomeLayoutState LocalStore::loadHomeLayout() const
{
    return load<HomeLayoutState>(StoreKeys::homeLayout, decodeHomeLayoutState).value_or(HomeLayoutState::defaults());
}

// Starts from a fresh read, so fields the change doesn't touch keep their stored values. With no
// readable layout, the change is applied to the defaults and the whole result is saved.
template <class Change> void LocalStore::changeHomeLayout(Change change)
{
    HomeLayoutState layout = loadHomeLayout();
    change(layout);
    save(StoreKeys::homeLayout, layout);
}

void LocalStore::saveHomeHintState(const HomeHintState &hints)
{
    changeHomeLayout([&](HomeLayoutState &layout) { layout.hintState = hints; });
}

void LocalStore::saveSelectedActionID(const std::optional<QUuid> &id)
{
    changeHomeLayout([&](HomeLayoutState &layout) { layout.selectedActionID = id; });
}

void LocalStore::saveRecentActionIDs(const QList<QUuid> &ids)
{
    changeHomeLayout([&](HomeLayoutState &layout) { layout.recentActionIDs = ids; });
}

void LocalStore::saveLastEngineRoomSection(EngineRoomSection section)
{
    changeHomeLayout([&](HomeLayoutState &layout) { layout.lastEngineRoomSection = section; });
}

void LocalStore::saveSelectionState(
    const std::optional<QUuid> &selectedID, const QList<QUuid> &recentIDs, const HomeHintState &hints)
{
    changeHomeLayout([&](HomeLayoutState &layout) {
        layout.selectedActionID = selectedID;
        layout.recentActionIDs = recentIDs;
        layout.hintState = hints;
    });
}

bool LocalStore::loadNewRunExperienceEnabled() const
{
    refresh();
    const QString key = keyName(StoreKeys::newRunExperienceEnabled);
    // The contains() test separates "never set", which means on, from a stored false, which means
    // off.
    return !m_defaults->contains(key) || m_defaults->boolValue(key);
}

std::optional<ShareResult> LocalStore::loadLatestShareResult() const
{
    return load<ShareResult>(StoreKeys::latestShareResult, decodeShareResult);
}

// Only reads: the request stays under its key, so later calls return it again until it is replaced
// or removed.
std::optional<ShareHandoffRequest> LocalStore::loadPendingShareHandoff() const
{
    return load<ShareHandoffRequest>(StoreKeys::pendingShareHandoff, decodeShareHandoffRequest);
}

} // namespace qv
