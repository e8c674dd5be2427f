/*
 * Holds the application's state behind setters that publish real changes, and runs its start-up,
 * migrations and usage ledger. A setter compares, assigns and then emits, so a handler that calls
 * the getter sees the new value; operations usually publish this way first and then save the
 * published field through the store. The constructor fills in missing dependencies, loads the
 * saved records as one atomic step of the shared defaults, and then starts coroutines for the
 * on-device status and the keyring check. Their answers may come after the constructor has
 * returned, so they reach the view model through a QPointer and are dropped when it is gone or has
 * moved on.
 */
#include "run/AppViewModel.h"

#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "model/ActionOrdering.h"
#include "model/PlatformWording.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/clock/Clock.h"
#include "platform/memory/PageRelease.h"
#include "platform/settings/UserDefaults.h"
#include "platform/url-opener/UrlOpener.h"
#include "run/PauseScheduler.h"
#include "storage/CredentialStore.h"
#include "storage/LocalStore.h"
#include "system-actions/SystemActionOrchestrator.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Assigns and reports whether the value really changed, so signals fire only then.
template <typename T> bool assignIfChanged(T &field, const T &value)
{
    // The equality test also ends feedback loops: a screen that writes back the value it was just
    // told about causes no second signal.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// Defines a setter taking its value by const reference, for lists, strings and records. The signal
// is emitted after the assignment, within the call, so directly connected handlers run before the
// setter returns.
#define QV_PUBLISHED_SETTER(Setter, Type, field, signal)                                                               \
    void AppViewModel::Setter(const Type &value)                                                                       \
    {                                                                                                                  \
        if (assignIfChanged(field, value))                                                                             \
            Q_EMIT signal();                                                                                           \
    }

QV_PUBLISHED_SETTER(setActions, QList<AIAction>, m_actions, actionsChanged)
QV_PUBLISHED_SETTER(setProviderSettings, ProviderSettings, m_providerSettings, providerSettingsChanged)
QV_PUBLISHED_SETTER(setProviderConnections, ProviderConnectionState, m_providerConnections, providerConnectionsChanged)
QV_PUBLISHED_SETTER(setDailyUsageLedger, DailyUsageLedger, m_dailyUsageLedger, dailyUsageLedgerChanged)
QV_PUBLISHED_SETTER(setQuickInput, QString, m_quickInput, quickInputChanged)
QV_PUBLISHED_SETTER(
    setInputAttachmentNotice, std::optional<QString>, m_inputAttachmentNotice, inputAttachmentNoticeChanged)
QV_PUBLISHED_SETTER(setEngineState, EngineState, m_engineState, engineStateChanged)
QV_PUBLISHED_SETTER(setActiveProviderLabel, QString, m_activeProviderLabel, activeProviderLabelChanged)
QV_PUBLISHED_SETTER(setStatusNote, std::optional<QString>, m_statusNote, statusNoteChanged)
QV_PUBLISHED_SETTER(setOnDeviceStatus, OnDeviceModelStatusSnapshot, m_onDeviceStatus, onDeviceStatusChanged)
QV_PUBLISHED_SETTER(setSelectedActionID, std::optional<QUuid>, m_selectedActionID, selectedActionIDChanged)
QV_PUBLISHED_SETTER(setRecentActionIDs, QList<QUuid>, m_recentActionIDs, recentActionIDsChanged)
QV_PUBLISHED_SETTER(setHomeHintState, HomeHintState, m_homeHintState, homeHintStateChanged)
QV_PUBLISHED_SETTER(
    setHomeAutomationOptions, HomeAutomationOptions, m_homeAutomationOptions, homeAutomationOptionsChanged)
QV_PUBLISHED_SETTER(setClipboardToast, std::optional<ClipboardToast>, m_clipboardToast, clipboardToastChanged)
QV_PUBLISHED_SETTER(setStudioDraft, AIAction, m_studioDraft, studioDraftChanged)
QV_PUBLISHED_SETTER(setInputModalText, QString, m_inputModalText, inputModalTextChanged)
QV_PUBLISHED_SETTER(setProviderConnectSheetProvider, std::optional<AIProvider>, m_providerConnectSheetProvider,
    providerConnectSheetProviderChanged)
QV_PUBLISHED_SETTER(setSuggestedConnectionProvider, std::optional<AIProvider>, m_suggestedConnectionProvider,
    suggestedConnectionProviderChanged)
QV_PUBLISHED_SETTER(setRefinePrompt, QString, m_refinePrompt, refinePromptChanged)

#undef QV_PUBLISHED_SETTER

void AppViewModel::setLatestRunDebugInfo(const std::optional<GenerationDebugInfo> &info)
{
    // Compares whole records, texts included, so setting the same debug info again neither emits
    // nor hands anything to a worker.
    if (m_latestRunDebugInfo == info)
        return;
    // The exchange puts the new record in place and keeps the old one alive in a local, so its
    // texts can be moved out instead of being freed by the assignment.
    std::optional<GenerationDebugInfo> previous = std::exchange(m_latestRunDebugInfo, info);
    // A request that carried a big attachment holds it as text (tens of MB); giving
    // those pages back to the system takes long enough to stall the window.
    if (previous) {
        releaseInBackground(std::move(previous->requestText));
        releaseInBackground(std::move(previous->responseText));
    }
    // Emitted even when there was no previous record, since the early return has already ruled out
    // an unchanged value.
    Q_EMIT latestRunDebugInfoChanged();
}

void AppViewModel::setQuickAttachments(const QList<InputAttachment> &attachments)
{
    if (m_quickAttachments == attachments)
        return;
    // Holds the old list past the assignment; a plain assignment could free the file bytes right
    // here on the main thread.
    QList<InputAttachment> previous = std::exchange(m_quickAttachments, attachments);
    // Emitted before the old bytes are given up, so handlers get to switch to the new list first.
    Q_EMIT quickAttachmentsChanged();
    // A dropped file is held whole (tens of MB): given back on a worker, like the debug record.
    for (InputAttachment &attachment : previous)
        releaseInBackground(std::move(attachment.bytes));
}

// The same setter taking its value by copy, for the enums and Booleans, where a reference would
// gain nothing.
#define QV_PUBLISHED_VALUE_SETTER(Setter, Type, field, signal)                                                         \
    void AppViewModel::Setter(Type value)                                                                              \
    {                                                                                                                  \
        if (assignIfChanged(field, value))                                                                             \
            Q_EMIT signal();                                                                                           \
    }

QV_PUBLISHED_VALUE_SETTER(setAppScreen, AppScreen, m_appScreen, appScreenChanged)
QV_PUBLISHED_VALUE_SETTER(setHomePhase, HomePhase, m_homePhase, homePhaseChanged)
QV_PUBLISHED_VALUE_SETTER(setEngineRoomSection, EngineRoomSection, m_engineRoomSection, engineRoomSectionChanged)
QV_PUBLISHED_VALUE_SETTER(
    setNewRunExperienceEnabledValue, bool, m_newRunExperienceEnabled, newRunExperienceEnabledChanged)
QV_PUBLISHED_VALUE_SETTER(setMoreSheetPresented, bool, m_isMoreSheetPresented, isMoreSheetPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setActionLibraryPresented, bool, m_isActionLibraryPresented, isActionLibraryPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setEngineRoomPresented, bool, m_isEngineRoomPresented, isEngineRoomPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setUsagePresented, bool, m_isUsagePresented, isUsagePresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setStudioPresented, bool, m_isStudioPresented, isStudioPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setInputModalPresented, bool, m_isInputModalPresented, isInputModalPresentedChanged)

#undef QV_PUBLISHED_VALUE_SETTER

AppViewModel::AppViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_store(std::move(dependencies.store))
    , m_openAIService(std::move(dependencies.openAIService))
    , m_geminiService(std::move(dependencies.geminiService))
    , m_anthropicService(std::move(dependencies.anthropicService))
    , m_onDeviceModelService(std::move(dependencies.onDeviceModelService))
    , m_onDeviceImageService(std::move(dependencies.onDeviceImageService))
    , m_credentialStore(std::move(dependencies.credentialStore))
    , m_systemActionOrchestrator(std::move(dependencies.systemActionOrchestrator))
    , m_clipboard(std::move(dependencies.clipboard))
    , m_urlOpener(std::move(dependencies.urlOpener))
    , m_clock(std::move(dependencies.clock))
    , m_pauseScheduler(std::move(dependencies.pauseScheduler))
    , m_collator(displayOrderCollator(dependencies.locale.value_or(QLocale::system())))
{
    // The store, the credential store and the five engines have no default to fall back on, so the
    // caller must pass them. The remaining services are filled in below when empty.
    Q_ASSERT(m_store && m_credentialStore);
    Q_ASSERT(
        m_openAIService && m_geminiService && m_anthropicService && m_onDeviceModelService && m_onDeviceImageService);
    // The clock is settled before the orchestrator is made further down, because that one is
    // handed m_clock and would otherwise get a null pointer.
    if (!m_clock)
        m_clock = std::make_shared<SystemClock>();
    if (!m_clipboard)
        m_clipboard = std::make_shared<SystemClipboard>();
    if (!m_urlOpener)
        m_urlOpener = std::make_shared<GioUrlOpener>();
    if (!m_pauseScheduler)
        m_pauseScheduler = std::make_shared<TimerPauseScheduler>();
    // Makes its services on first use, so building it does no I/O.
    if (!m_systemActionOrchestrator)
        m_systemActionOrchestrator = std::make_shared<SystemActionOrchestrator>(nullptr, nullptr, m_clock);

    // Published values start as declared; the on-device status says it is
    // being checked until the runtime answers, which start-up never waits for.
    m_onDeviceStatus = checkingStatusSnapshot();
    // Gives the studio a complete draft from the start, so its getter never returns an action
    // without an id.
    m_studioDraft = newActionDraft();

    // Nobody is connected yet, so the start-up writes fields directly. What a
    // fresh home seeds lands in one write; the keyring is asked outside it.
    m_store->defaults().atomically([&] {
        // Comes first because restoreSelection() at the end of this block looks the stored
        // selection up in m_actions.
        loadActionsAndMigrate();
        m_providerSettings = m_store->loadProviderSettings();
        m_providerConnections = m_store->loadProviderConnections();
        m_dailyUsageLedger = m_store->loadDailyUsageLedger();
        const HomeLayoutState layout = m_store->loadHomeLayout();
        m_homeHintState = layout.hintState;
        m_homeAutomationOptions = m_store->loadHomeAutomationOptions();
        m_recentActionIDs = layout.recentActionIDs;
        m_engineRoomSection = layout.lastEngineRoomSection;
        m_newRunExperienceEnabled = m_store->loadNewRunExperienceEnabled();
        // Needs m_homeAutomationOptions loaded above: it changes one option and saves the whole
        // record, so running it earlier would overwrite the other option with its default.
        migrateHomeAutomationPasteOptionIfNeeded();
        // The second condition is needed because ids made up while reading are in both lists,
        // which then compare equal. Without a save, the next start would make different ids and a
        // stored selection would no longer match.
        if (m_actions != m_loadedActions || m_loadedActionsMadeNewIDs)
            m_store->saveActions(m_actions);
        // Drops the second reference to the list data, so a later change to m_actions need not
        // copy a list that is still shared with this one.
        m_loadedActions.clear();
        restoreSelection();
    });
    // The note comes after whatever shows it has connected.
    m_store->defaults().setRestoreObserver([self = QPointer<AppViewModel>(this)](const QString &keptAs) {
        // The store is shared and can report after this object has gone, hence the weak pointer.
        // It is tested here before it serves as the receiver, and again when the queued call runs,
        // since the object can be destroyed in between.
        if (!self)
            return;
        // Queued, so the note is set from the event loop of the view model's thread and not inside
        // the write that reported the restore. The file name is captured by value to last until
        // then.
        QMetaObject::invokeMethod(
            self.data(),
            [self, keptAs] {
                if (self)
                    self->showSettingsRestoredNote(keptAs);
            },
            Qt::QueuedConnection);
    });
    refreshOnDeviceStatus();
    // Runs before the keyring check, which takes a snapshot of the connections: a key moved here
    // is then part of the state the check compares against.
    migrateLegacyOpenAIKeyToKeychain();
    // Reading the flag here is fine although the constructor has moved from `dependencies`: its
    // pointers were moved out one by one, and the Boolean was left as it was.
    if (dependencies.checkKeychainAtStart)
        syncProviderConnectionsWithKeychain();
    rollUsageLedgerOver();
}

AppViewModel::~AppViewModel()
{
    // Stops the current run first, while every member that its cancellation may touch still
    // exists.
    cancelExecutionJob();
    // An unanswered status request ends now, while the service it runs on is still held here.
    m_onDeviceStatusCancel.cancel();
    // The store may have other owners and outlive this object, so the observer is taken back and
    // not left registered.
    m_store->defaults().setRestoreObserver({});
}

std::shared_ptr<AppViewModel> AppViewModel::create(Dependencies dependencies)
{
    // The object must be born in a shared pointer for shared_from_this() to work, which the jobs
    // rely on to hold it.
    return std::make_shared<AppViewModel>(std::move(dependencies));
}

AIAction AppViewModel::newActionDraft()
{
    AIAction draft;
    // A new id on each call keeps two drafts from being taken for the same action; it also means
    // that two drafts never compare equal.
    draft.id = QUuid::createUuid();
    draft.name = QStringLiteral("New Action");
    draft.icon = QStringLiteral("bolt.fill");
    draft.colorHex = QStringLiteral("2563EB");
    draft.systemPrompt = QStringLiteral("You are a helpful assistant.\n\nInput:\n{User_Input}");
    draft.provider = AIProvider::useDefault;
    draft.outputFormat = OutputFormat::text;
    draft.destination = ActionDestination::output(OutputDestination::showInApp);
    draft.isPinned = false;
    draft.sortOrder = 999;
    return draft;
}

// Reads the stored actions and brings them to the form this code expects, without saving. The list
// as read stays in m_loadedActions so that the constructor can tell whether anything changed.
void AppViewModel::loadActionsAndMigrate()
{
    const AIActionListReadResult loaded = m_store->loadActionList();
    // Nobody is connected at this point, so the signal goes unheard; the note stays in m_storeNote
    // for a screen to read once it is up.
    if (const std::optional<LocalStore::UnreadableActions> unreadable = m_store->takeUnreadableActions())
        showStoreNote(LocalStore::describe(*unreadable));
    m_loadedActions = loaded.actions;
    m_loadedActionsMadeNewIDs = loaded.madeNewIDs;
    // Merging comes before the sort orders are normalized, so that built-in actions added by the
    // merge are covered too.
    QList<AIAction> actions = normalizedSortOrders(mergeMissingBuiltInActions(loaded.actions));
    // Still shared with the loaded list when nothing changes: no copy of every action, and the
    // comparison before saving is one pointer test.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // Read through as_const because the non-const operator[] detaches a shared QList, which
        // would copy the list merely for looking at it.
        if (!std::as_const(actions)[i].destination.isSystem())
            continue;
        // The rule works on a copy of this one action. It is written back below if the rule
        // reports a change, and the first such write is what separates the list from the loaded
        // one.
        AIAction action = std::as_const(actions)[i];
        if (applySystemDestinationFormatRule(action))
            actions[i] = std::move(action);
    }
    m_actions = std::move(actions);
}

// Switches autoRunOnPaste on once, even over a saved false, and leaves autoCopyResult as loaded.
// The stored flag makes later starts return early, so a user who then switches the option off
// keeps it off.
void AppViewModel::migrateHomeAutomationPasteOptionIfNeeded()
{
    UserDefaults &defaults = m_store->defaults();
    const QString key = QString::fromLatin1(StoreKeys::homeAutomationPasteMigration);
    if (defaults.boolValue(key))
        return;
    HomeAutomationOptions options = m_homeAutomationOptions;
    options.autoRunOnPaste = true;
    setHomeAutomationOptions(options);
    m_store->saveHomeAutomationOptions(m_homeAutomationOptions);
    // The flag and the options are written within the constructor's atomic step, so they land
    // together and another process cannot write between the two.
    defaults.setBool(key, true);
}

void AppViewModel::toggleHomeAutomationOption(HomeAutomationOption option)
{
    HomeAutomationOptions options = m_homeAutomationOptions;
    // The enum has two values, so the else branch stands for autoCopyResult. A third value would
    // end up there as well and needs a branch of its own.
    if (option == HomeAutomationOption::autoRunOnPaste)
        options.autoRunOnPaste = !options.autoRunOnPaste;
    else
        options.autoCopyResult = !options.autoCopyResult;
    setHomeAutomationOptions(options);
    m_store->saveHomeAutomationOptions(m_homeAutomationOptions);
}

// Keeps the stored selection if that action still exists and is not hidden; otherwise selects the
// first visible action and saves that choice. For example, when the stored id belongs to a deleted
// action, any_of finds no match and the fallback replaces it.
void AppViewModel::restoreSelection()
{
    const std::optional<QUuid> stored = m_store->loadHomeLayout().selectedActionID;
    if (stored) {
        const bool isVisible = std::any_of(m_actions.cbegin(), m_actions.cend(),
            [&](const AIAction &action) { return action.id == *stored && !action.destination.isHidden(); });
        if (isVisible) {
            setSelectedActionID(stored);
            return;
        }
    }
    // Stays empty when no action is visible; the empty selection is then published and saved too,
    // so a stale id does not remain in the store.
    std::optional<QUuid> first;
    if (const std::optional<AIAction> action = firstVisibleActionInDisplayOrder())
        first = action->id;
    setSelectedActionID(first);
    m_store->saveSelectedActionID(first);
}

// Moves a key once kept in the provider settings into the credential store. The connection is
// marked as connected after saveAPIKey() returns, so a failure that throws leaves the connection
// state untouched and shows a note.
void AppViewModel::migrateLegacyOpenAIKeyToKeychain()
{
    ProviderSettings settings = m_providerSettings;
    // Trimmed before the test, so a value of blanks alone counts as no key and the credential
    // store is not called.
    const QString legacyKey = settings.legacyOpenAIAPIKey.value_or(QString()).trimmed();
    settings.legacyOpenAIAPIKey.reset();
    setProviderSettings(settings);
    if (!legacyKey.isEmpty()) {
        try {
            m_credentialStore->saveAPIKey(legacyKey, AIProvider::openAI);
            ProviderConnectionState connections = m_providerConnections;
            connections.openAI = { true, m_clock->now() };
            setProviderConnections(connections);
            saveProviderConnections();
        } catch (const std::exception &) {
            // The keychain's own text could name the item; the note stays generic.
            setStatusNote(wording::keyMigrationFailedNote());
        }
    }
    m_store->saveProviderSettings(m_providerSettings);
}

// Everything the coroutine needs is passed as a parameter and copied into its frame. Captures
// would live in the temporary lambda, which is destroyed when this statement ends, while the
// coroutine may still be suspended. The shared pointer keeps the credential store alive until the
// last answer.
void AppViewModel::syncProviderConnectionsWithKeychain()
{
    // Off the main thread and without an unlock prompt: a locked keyring or a
    // slow bus never holds the window back, and a locked key shows as locked.
    [](QPointer<AppViewModel> self, std::shared_ptr<CredentialStore> store,
        ProviderConnectionState asked) -> QCoro::Task<void> {
        // The answers are gathered and applied together, so the check leads to at most one change
        // signal and one save for the three providers.
        QList<std::pair<AIProvider, APIKeyLookup>> found;
        for (const AIProvider provider : { AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic }) {
            QCoro::Task<APIKeyLookup> lookup = store->checkAPIKeyAsync(provider);
            found.append({ provider, co_await std::move(lookup) });
        }
        // Tested after the last co_await, because the view model may have been destroyed while a
        // lookup was pending.
        if (self)
            self->applyKeychainCheck(asked, found);
    }(QPointer<AppViewModel>(this), m_credentialStore, m_providerConnections);
}

// Merges the keyring's answers into the current state. `asked` is the state when the check began;
// a provider whose entry has changed since is skipped, while the others are still updated. Both
// results are built in copies and compared with the fields at the end.
void AppViewModel::applyKeychainCheck(
    const ProviderConnectionState &asked, const QList<std::pair<AIProvider, APIKeyLookup>> &found)
{
    ProviderConnectionState connections = m_providerConnections;
    QList<AIProvider> locked = m_lockedKeyProviders;
    for (const auto &[provider, lookup] : found) {
        // A connect or disconnect meanwhile knows better than the check.
        if (*m_providerConnections.info(provider) != *asked.info(provider))
            continue;
        // Removed before the answer is looked at: a provider that is no longer locked drops out of
        // the list, and one that still is gets appended again without appearing twice.
        locked.removeAll(provider);
        // A keyring that would not answer says nothing about the key: the
        // connection stays as it was saved.
        if (lookup.failure) {
            // Other failures leave the provider out of the locked list, yet its saved connection
            // is kept in either case.
            if (lookup.failure->isLocked())
                locked.append(provider);
            continue;
        }
        const std::optional<QString> &key = lookup.key;
        const bool hasKey = key && !key->trimmed().isEmpty();
        ProviderConnectionInfo &info = *connections.info(provider);
        // With no usable key the whole entry is reset, its date included. A key found for an entry
        // saved as disconnected makes it connected without a date, as the time it was stored is
        // not known here. An entry already connected keeps its date.
        if (!hasKey)
            info = {};
        else if (!info.isConnected)
            info = { true, std::nullopt };
    }
    // Worked out before the next line overwrites the field; afterwards the two lists would be
    // equal and the change would go unnoticed.
    const bool lockedChanged = locked != m_lockedKeyProviders;
    m_lockedKeyProviders = locked;
    // The setter emits providerConnectionsChanged itself, so the locked list is stored first for
    // handlers to read, and the branch below emits just when the setter has not.
    if (connections != m_providerConnections) {
        setProviderConnections(connections);
        saveProviderConnections();
    } else if (lockedChanged) {
        // The cards read the locked state with the connections.
        Q_EMIT providerConnectionsChanged();
    }
}

void AppViewModel::rollUsageLedgerOver()
{
    // The day is taken in the clock's own time zone, so the ledger turns over at the local
    // midnight and not at that of UTC.
    const QString today = DailyUsageLedger::dayKeyFor(m_clock->now(), m_clock->timeZone());
    // A ledger kept under another day's key is replaced by an empty one for today; one with
    // today's key is carried over whole. The comparison below then spares a write when the day is
    // the same.
    const DailyUsageLedger candidate
        = m_dailyUsageLedger.dayKey == today ? m_dailyUsageLedger : DailyUsageLedger { today, {} };
    if (candidate == m_dailyUsageLedger)
        return;
    setDailyUsageLedger(candidate);
    m_store->saveDailyUsageLedger(m_dailyUsageLedger);
}

// Starting a new request does not cancel the older one; its answer is merely ignored. With two
// requests under way, the first holds check 1 and the counter stands at 2, so the first answer
// fails the comparison and the second is published, whichever arrives first.
void AppViewModel::refreshOnDeviceStatus()
{
    // Only the latest request's answer is shown; until it comes the previous status stays.
    const quint64 check = ++m_onDeviceStatusChecks;
    [](QPointer<AppViewModel> self, std::shared_ptr<OnDeviceModelService> service, quint64 check,
        CancellationToken token) -> QCoro::Task<void> {
        OnDeviceModelStatusSnapshot status;
        try {
            status = co_await service->statusSnapshot(token);
        } catch (const CancellationError &) {
            // Cancellation says nothing about the model, so the status is left alone.
            co_return;
        } catch (...) {
            // Any other failure becomes a definite unavailable status; without this the screens
            // would go on showing that the runtime is being checked.
            status = makeStatusSnapshot(LocalModelAvailability::unavailable(LocalModelUnavailableReason::other));
        }
        // `self` has to be tested first, as the counter is read through it.
        if (self && self->m_onDeviceStatusChecks == check)
            self->setOnDeviceStatus(status);
    }(QPointer<AppViewModel>(this), m_onDeviceModelService, check, m_onDeviceStatusCancel.token());
}

// Writes m_providerConnections as it stands, so callers publish their change before calling this.
void AppViewModel::saveProviderConnections()
{
    if (const std::optional<QByteArray> bytes = encode(m_providerConnections))
        m_store->defaults().setData(QString::fromLatin1(StoreKeys::providerConnections), *bytes);
}

QList<ProviderUsageEntry> AppViewModel::sortedUsageEntries() const
{
    // Sorts a copy, which leaves the order inside the ledger, and with it the ledger's equality
    // test, untouched.
    QList<ProviderUsageEntry> entries = m_dailyUsageLedger.entries;
    sortUsageEntriesByTotalTokens(entries);
    return entries;
}

// Takes a pointer to member, so one method serves each hint flag. A flag is never cleared here,
// and once it is set, opening the sheet again costs no write.
void AppViewModel::markHintSeen(bool HomeHintState::*hint)
{
    if (m_homeHintState.*hint)
        return;
    HomeHintState hints = m_homeHintState;
    hints.*hint = true;
    setHomeHintState(hints);
    m_store->saveHomeHintState(m_homeHintState);
}

void AppViewModel::presentMoreSheet()
{
    setMoreSheetPresented(true);
    markHintSeen(&HomeHintState::hasSeenMoreMenuHint);
}

void AppViewModel::presentActionLibrary()
{
    setActionLibraryPresented(true);
    markHintSeen(&HomeHintState::hasSeenChangeActionHint);
}

void AppViewModel::resetUsageLedger()
{
    // Replaces the ledger with an empty one for the current day, so that rollUsageLedgerOver()
    // later the same day finds a matching key and leaves it alone.
    setDailyUsageLedger(DailyUsageLedger::emptyFor(m_clock->now(), m_clock->timeZone()));
    m_store->saveDailyUsageLedger(m_dailyUsageLedger);
}

void AppViewModel::selectEngineRoomSection(EngineRoomSection section)
{
    // The setter makes the same test but returns nothing, so without this one an unchanged section
    // would still be saved.
    if (section == m_engineRoomSection)
        return;
    setEngineRoomSection(section);
    m_store->saveLastEngineRoomSection(section);
}

void AppViewModel::setNewRunExperienceEnabled(bool enabled)
{
    if (enabled == m_newRunExperienceEnabled)
        return;
    // The generated setter just publishes, which is why this public method adds the save; the
    // constructor sets the field directly and writes nothing back.
    setNewRunExperienceEnabledValue(enabled);
    m_store->defaults().setBool(QString::fromLatin1(StoreKeys::newRunExperienceEnabled), enabled);
}

void AppViewModel::recordUsage(const GenerationResult &result)
{
    // A result without token counts or without a model cannot be attributed to a ledger entry and
    // is left out; so is a model id made up of blanks.
    if (!result.usage || !result.modelID)
        return;
    const QString modelID = result.modelID->trimmed();
    if (modelID.isEmpty())
        return;
    // Recorded in a copy, because the setter compares against the field: a change made in place
    // would look like no change and emit nothing.
    DailyUsageLedger ledger = m_dailyUsageLedger;
    ledger.record(result.provider, modelID, result.usage->inputTokens, result.usage->outputTokens,
        result.usage->totalTokens, m_clock->now(), m_clock->timeZone());
    setDailyUsageLedger(ledger);
    // During a run the new total is published at once and just the write is put off; the flag
    // notes that the ledger still has to be saved.
    if (m_holdRunStateWrites)
        m_runUsageUnsaved = true;
    else
        m_store->saveDailyUsageLedger(m_dailyUsageLedger);
}

void AppViewModel::showStoreNote(const QString &note)
{
    // An empty optional never equals a string, so a first note passes this test even if its text
    // is empty.
    if (m_storeNote == note)
        return;
    m_storeNote = note;
    Q_EMIT storeNoteChanged();
}

void AppViewModel::clearStoreNote(const QString &note)
{
    // A caller that names its note cannot remove someone else's: with note A showing, clearing B
    // does nothing, while clearing A or passing no text removes it.
    if (!m_storeNote || (!note.isEmpty() && *m_storeNote != note))
        return;
    m_storeNote.reset();
    Q_EMIT storeNoteChanged();
}

void AppViewModel::showSettingsRestoredNote(const QString &keptAs)
{
    // An empty name means that no damaged copy was kept, so the text speaks of an emptied or
    // removed file and does not end in a missing file name.
    showStoreNote(keptAs.isEmpty()
            ? QStringLiteral("The settings file was emptied or removed; restored from this window's copy.")
            : QStringLiteral(
                  "The settings file was damaged; restored from this window's copy. The damaged file is kept as ")
                + keptAs + QLatin1Char('.'));
}

} // namespace qv
