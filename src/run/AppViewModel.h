#pragma once

// The one owner of application state. Screens read the published properties
// (each has a getter and a change signal that fires only on a real change) and
// call the operations; everything runs on the main thread.
//
// Where the members live:
//   AppViewModel.cpp              state, start-up and migrations, sheets, usage
//   AppViewModelRunControl.cpp    run token, jobs, cancel, start over, toast
//   AppViewModelProviders.cpp     connections, default models, Engine Room
//   AppViewModelActions.cpp       action list, selection, studio draft
//   AppViewModelRouting.cpp       engine resolution and generation
//   AppViewModelDelivery.cpp      destinations and routed execution
//   AppViewModelRun.cpp           the canvas run pipeline
//   AppViewModelCanvas.cpp        paste, drop, input modal
//   AppViewModelResultActions.cpp refine, copy, export
//   AppViewModelHandoff.cpp       share-extension URLs
//
// Jobs (runs, the toast's clearing) are posted to the event loop and hold the
// view model weakly until they start and strongly while they run, so own it
// through a std::shared_ptr (create()).

#include "engines/on-device/OnDeviceModelStatus.h"
#include "model/AIAction.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/HomeState.h"
#include "model/ProviderSettings.h"
#include "model/RunRecords.h"
#include "model/TokenUsage.h"
#include "platform/clipboard/Clipboard.h"
#include "run/io/PlatformClipboard.h"
#include "storage/CredentialStore.h"

#include <QCollator>
#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class AnthropicService;
class OnDeviceImageService;
class OnDeviceModelService;
class Clipboard;
class Clock;
class CredentialStore;
class GeminiService;
class LocalStore;
class OpenAIService;
class UrlOpener;
class PauseScheduler;
class SystemActionOrchestrator;

// One switch of the home automation options.
enum class HomeAutomationOption { autoRunOnPaste, autoCopyResult };

class AppViewModel final : public QObject, public std::enable_shared_from_this<AppViewModel>
{
    Q_OBJECT

    Q_PROPERTY(QList<qv::AIAction> actions READ actions NOTIFY actionsChanged)
    Q_PROPERTY(qv::ProviderSettings providerSettings READ providerSettings WRITE setProviderSettings NOTIFY
            providerSettingsChanged)
    Q_PROPERTY(
        qv::ProviderConnectionState providerConnections READ providerConnections NOTIFY providerConnectionsChanged)
    Q_PROPERTY(qv::DailyUsageLedger dailyUsageLedger READ dailyUsageLedger NOTIFY dailyUsageLedgerChanged)
    Q_PROPERTY(qv::AppScreen appScreen READ appScreen NOTIFY appScreenChanged)
    Q_PROPERTY(QString quickInput READ quickInput WRITE setQuickInput NOTIFY quickInputChanged)
    Q_PROPERTY(QList<qv::InputAttachment> quickAttachments READ quickAttachments NOTIFY quickAttachmentsChanged)
    Q_PROPERTY(
        std::optional<QString> inputAttachmentNotice READ inputAttachmentNotice NOTIFY inputAttachmentNoticeChanged)
    Q_PROPERTY(std::optional<qv::GenerationDebugInfo> latestRunDebugInfo READ latestRunDebugInfo NOTIFY
            latestRunDebugInfoChanged)
    Q_PROPERTY(qv::HomePhase homePhase READ homePhase NOTIFY homePhaseChanged)
    Q_PROPERTY(qv::EngineState engineState READ engineState NOTIFY engineStateChanged)
    Q_PROPERTY(QString activeProviderLabel READ activeProviderLabel NOTIFY activeProviderLabelChanged)
    Q_PROPERTY(std::optional<QString> statusNote READ statusNote NOTIFY statusNoteChanged)
    Q_PROPERTY(std::optional<QString> storeNote READ storeNote NOTIFY storeNoteChanged)
    Q_PROPERTY(qv::OnDeviceModelStatusSnapshot onDeviceStatus READ onDeviceStatus NOTIFY onDeviceStatusChanged)
    Q_PROPERTY(std::optional<QUuid> selectedActionID READ selectedActionID NOTIFY selectedActionIDChanged)
    Q_PROPERTY(QList<QUuid> recentActionIDs READ recentActionIDs NOTIFY recentActionIDsChanged)
    Q_PROPERTY(qv::EngineRoomSection engineRoomSection READ engineRoomSection NOTIFY engineRoomSectionChanged)
    Q_PROPERTY(bool newRunExperienceEnabled READ newRunExperienceEnabled NOTIFY newRunExperienceEnabledChanged)
    Q_PROPERTY(bool isMoreSheetPresented READ isMoreSheetPresented WRITE setMoreSheetPresented NOTIFY
            isMoreSheetPresentedChanged)
    Q_PROPERTY(bool isActionLibraryPresented READ isActionLibraryPresented WRITE setActionLibraryPresented NOTIFY
            isActionLibraryPresentedChanged)
    Q_PROPERTY(bool isEngineRoomPresented READ isEngineRoomPresented WRITE setEngineRoomPresented NOTIFY
            isEngineRoomPresentedChanged)
    Q_PROPERTY(bool isUsagePresented READ isUsagePresented WRITE setUsagePresented NOTIFY isUsagePresentedChanged)
    Q_PROPERTY(qv::HomeHintState homeHintState READ homeHintState NOTIFY homeHintStateChanged)
    Q_PROPERTY(qv::HomeAutomationOptions homeAutomationOptions READ homeAutomationOptions WRITE setHomeAutomationOptions
            NOTIFY homeAutomationOptionsChanged)
    Q_PROPERTY(
        std::optional<qv::AppViewModel::ClipboardToast> clipboardToast READ clipboardToast NOTIFY clipboardToastChanged)
    Q_PROPERTY(bool isStudioPresented READ isStudioPresented WRITE setStudioPresented NOTIFY isStudioPresentedChanged)
    Q_PROPERTY(qv::AIAction studioDraft READ studioDraft WRITE setStudioDraft NOTIFY studioDraftChanged)
    Q_PROPERTY(bool isInputModalPresented READ isInputModalPresented WRITE setInputModalPresented NOTIFY
            isInputModalPresentedChanged)
    Q_PROPERTY(QString inputModalText READ inputModalText WRITE setInputModalText NOTIFY inputModalTextChanged)
    Q_PROPERTY(std::optional<qv::AIProvider> providerConnectSheetProvider READ providerConnectSheetProvider WRITE
            setProviderConnectSheetProvider NOTIFY providerConnectSheetProviderChanged)
    Q_PROPERTY(std::optional<qv::AIProvider> suggestedConnectionProvider READ suggestedConnectionProvider NOTIFY
            suggestedConnectionProviderChanged)
    Q_PROPERTY(QString refinePrompt READ refinePrompt WRITE setRefinePrompt NOTIFY refinePromptChanged)

public:
    // The short-lived note the home canvas shows after an automatic copy.
    struct ClipboardToast
    {
        // New for every toast, so a clearing job leaves a newer toast alone.
        QUuid id;
        // The text shown.
        QString message;

        bool operator==(const ClipboardToast &) const = default;
    };

    // What delivery to a destination gives back.
    struct RoutedExecutionResult
    {
        // The run's own payload, or the system action's.
        ResultPayload payload;
        // Shown instead of the engine's title ("Calendar", "Mail", "Messages").
        std::optional<QString> providerLabel;
        // The system action's details; absent for output destinations.
        std::optional<GenerationDebugInfo> debugInfo;
        // The destination already put the output on the clipboard.
        bool copiedByDestination = false;

        bool operator==(const RoutedExecutionResult &) const = default;
    };

    // Where a run takes its input from.
    struct InputStrategy
    {
        // The given text and attachments, unchanged.
        struct Explicit
        {
            // The input to run.
            PreparedRunInput input;
            bool operator==(const Explicit &) const = default;
        };
        // The canvas, or the clipboard when the canvas is empty.
        struct Smart
        {
            bool operator==(const Smart &) const = default;
        };
        // The clipboard, whatever the canvas holds.
        struct ClipboardOnly
        {
            bool operator==(const ClipboardOnly &) const = default;
        };

        // The alternative with its payload.
        std::variant<Explicit, Smart, ClipboardOnly> value = Smart {};

        static InputStrategy explicitInput(PreparedRunInput input) { return { Explicit { std::move(input) } }; }
        static InputStrategy smart() { return { Smart {} }; }
        static InputStrategy clipboardOnly() { return { ClipboardOnly {} }; }

        bool operator==(const InputStrategy &) const = default;
    };

    // A cloud provider has no usable API key.
    class ProviderConnectionRequiredError final : public Error
    {
    public:
        explicit ProviderConnectionRequiredError(AIProvider provider)
            : m_provider(provider)
        {
        }
        AIProvider provider() const { return m_provider; }
        QString errorDescription() const override;

    private:
        AIProvider m_provider;
    };

    // A provider cannot make the requested output format.
    class UnsupportedOutputProviderError final : public Error
    {
    public:
        UnsupportedOutputProviderError(AIProvider provider, OutputFormat outputFormat)
            : m_provider(provider)
            , m_outputFormat(outputFormat)
        {
        }
        AIProvider provider() const { return m_provider; }
        OutputFormat outputFormat() const { return m_outputFormat; }
        QString errorDescription() const override;

    private:
        AIProvider m_provider;
        OutputFormat m_outputFormat;
    };

    // Everything the view model talks to. The app passes the real services,
    // tests pass fakes. Left empty: `systemActionOrchestrator` (one over the
    // default services is made), `clipboard` (the system clipboard), `clock`
    // (the system clock), `pauseScheduler` (event-loop timers), `urlOpener`
    // (the desktop's).
    struct Dependencies
    {
        // The records in the shared defaults; required.
        std::shared_ptr<LocalStore> store;
        // Required, as are the other four engines.
        std::shared_ptr<OpenAIService> openAIService;
        std::shared_ptr<GeminiService> geminiService;
        std::shared_ptr<AnthropicService> anthropicService;
        std::shared_ptr<OnDeviceModelService> onDeviceModelService;
        std::shared_ptr<OnDeviceImageService> onDeviceImageService;
        // The API keys; required.
        std::shared_ptr<CredentialStore> credentialStore;
        std::shared_ptr<SystemActionOrchestrator> systemActionOrchestrator;
        std::shared_ptr<Clipboard> clipboard;
        // Where the screens hand files, mail drafts and web pages to the desktop.
        std::shared_ptr<UrlOpener> urlOpener;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<PauseScheduler> pauseScheduler;
        // Orders action names; the system locale when empty.
        std::optional<QLocale> locale;
        // Checks the stored keys against the saved connections in the background at
        // start-up, for the cards; the command line, which shows none, leaves it out
        // rather than exit with the check still on a worker.
        bool checkKeychainAtStart = true;
    };

    // Fixed pauses of a run and of the toast.
    static constexpr std::chrono::nanoseconds stepPause = std::chrono::milliseconds(90);
    static constexpr std::chrono::nanoseconds toastLifetime = std::chrono::milliseconds(1350);

    // Runs the start-up (loads, migrations, ledger roll-over) before it returns and
    // starts the keychain check and the on-device status, which answer later; never fails.
    explicit AppViewModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppViewModel() override;
    // The usual way to make one: jobs keep a shared view model alive while they run.
    static std::shared_ptr<AppViewModel> create(Dependencies dependencies);

    // The owned objects, for the screens (the automation switches save
    // through the store) and for the other parts of the view model.
    LocalStore &store() const { return *m_store; }
    CredentialStore &credentialStore() const { return *m_credentialStore; }
    SystemActionOrchestrator &systemActionOrchestrator() const { return *m_systemActionOrchestrator; }
    Clipboard &clipboard() const { return *m_clipboard; }
    UrlOpener &urlOpener() const { return *m_urlOpener; }
    const Clock &clock() const { return *m_clock; }
    // Shared, so a job that waits on it keeps it alive after the screen that started it is gone.
    std::shared_ptr<PauseScheduler> pauseScheduler() const { return m_pauseScheduler; }
    // Orders action names as the display order does (the user's locale, case ignored).
    const QCollator &nameCollator() const { return m_collator; }

    // Published properties, in declaration order.
    const QList<AIAction> &actions() const { return m_actions; }
    const ProviderSettings &providerSettings() const { return m_providerSettings; }
    void setProviderSettings(const ProviderSettings &settings);
    const ProviderConnectionState &providerConnections() const { return m_providerConnections; }
    const DailyUsageLedger &dailyUsageLedger() const { return m_dailyUsageLedger; }
    AppScreen appScreen() const { return m_appScreen; }
    const QString &quickInput() const { return m_quickInput; }
    void setQuickInput(const QString &text);
    const QList<InputAttachment> &quickAttachments() const { return m_quickAttachments; }
    const std::optional<QString> &inputAttachmentNotice() const { return m_inputAttachmentNotice; }
    const std::optional<GenerationDebugInfo> &latestRunDebugInfo() const { return m_latestRunDebugInfo; }
    HomePhase homePhase() const { return m_homePhase; }
    const EngineState &engineState() const { return m_engineState; }
    const QString &activeProviderLabel() const { return m_activeProviderLabel; }
    const std::optional<QString> &statusNote() const { return m_statusNote; }
    // What the settings store has to tell (restored, actions unreadable, can't
    // save); apart from the run's own note, shown over whatever screen is up.
    const std::optional<QString> &storeNote() const { return m_storeNote; }
    void showStoreNote(const QString &note);
    // An empty `note` clears whatever store note shows; else only that one.
    void clearStoreNote(const QString &note = {});
    const OnDeviceModelStatusSnapshot &onDeviceStatus() const { return m_onDeviceStatus; }
    const std::optional<QUuid> &selectedActionID() const { return m_selectedActionID; }
    const QList<QUuid> &recentActionIDs() const { return m_recentActionIDs; }
    EngineRoomSection engineRoomSection() const { return m_engineRoomSection; }
    bool newRunExperienceEnabled() const { return m_newRunExperienceEnabled; }
    bool isMoreSheetPresented() const { return m_isMoreSheetPresented; }
    void setMoreSheetPresented(bool presented);
    bool isActionLibraryPresented() const { return m_isActionLibraryPresented; }
    void setActionLibraryPresented(bool presented);
    bool isEngineRoomPresented() const { return m_isEngineRoomPresented; }
    void setEngineRoomPresented(bool presented);
    bool isUsagePresented() const { return m_isUsagePresented; }
    void setUsagePresented(bool presented);
    const HomeHintState &homeHintState() const { return m_homeHintState; }
    const HomeAutomationOptions &homeAutomationOptions() const { return m_homeAutomationOptions; }
    // Publishes only; the switches write through toggleHomeAutomationOption().
    void setHomeAutomationOptions(const HomeAutomationOptions &options);
    // The canvas's and the More sheet's switches: inverts the option (whatever a
    // switch shows), publishes it and saves it once.
    void toggleHomeAutomationOption(HomeAutomationOption option);
    const std::optional<ClipboardToast> &clipboardToast() const { return m_clipboardToast; }
    bool isStudioPresented() const { return m_isStudioPresented; }
    void setStudioPresented(bool presented);
    const AIAction &studioDraft() const { return m_studioDraft; }
    void setStudioDraft(const AIAction &draft);
    bool isInputModalPresented() const { return m_isInputModalPresented; }
    void setInputModalPresented(bool presented);
    const QString &inputModalText() const { return m_inputModalText; }
    void setInputModalText(const QString &text);
    const std::optional<AIProvider> &providerConnectSheetProvider() const { return m_providerConnectSheetProvider; }
    void setProviderConnectSheetProvider(const std::optional<AIProvider> &provider);
    const std::optional<AIProvider> &suggestedConnectionProvider() const { return m_suggestedConnectionProvider; }
    const QString &refinePrompt() const { return m_refinePrompt; }
    void setRefinePrompt(const QString &text);

    // Plain state: writes notify nobody.
    const std::optional<QUuid> &editingActionID() const { return m_editingActionID; }
    void setEditingActionID(const std::optional<QUuid> &id) { m_editingActionID = id; }
    const std::optional<AIAction> &pendingActionForInput() const { return m_pendingActionForInput; }
    void setPendingActionForInput(const std::optional<AIAction> &action) { m_pendingActionForInput = action; }
    const std::optional<AIAction> &activeAction() const { return m_activeAction; }
    const std::optional<PreparedRunInput> &lastPreparedInput() const { return m_lastPreparedInput; }
    const std::optional<QUuid> &activeExecutionID() const { return m_activeExecutionID; }

    // The new-action draft the studio starts from (a new id, sort order 999).
    static AIAction newActionDraft();

    // State, start-up, sheets and usage.
    QList<ProviderUsageEntry> sortedUsageEntries() const;
    void presentMoreSheet();
    void presentActionLibrary();
    void resetUsageLedger();
    void selectEngineRoomSection(EngineRoomSection section);
    void setNewRunExperienceEnabled(bool enabled);
    void recordUsage(const GenerationResult &result);

    // Run control.
    // Throws CancellationError when the run of `runToken` was cancelled or replaced.
    void ensureCurrentExecution(const QUuid &runToken) const;
    void cancelRun();
    void handleCancellation(const QUuid &runToken);
    void saveSelectionState();
    void writeRunState();
    void showSettingsRestoredNote(const QString &keptAs);
    void startOver();
    void returnToInputIfShowingOutput();
    void showClipboardToast(const QString &message);

    // Provider connections and the Engine Room.
    void presentConnectSheet(AIProvider provider);
    QString defaultModel(AIProvider provider) const;
    void setDefaultModel(const QString &modelID, AIProvider provider);
    bool isProviderConnected(AIProvider provider) const;
    // Nothing on success, else the text to show. The key reaches only the test
    // request and the credential store.
    QCoro::Task<std::optional<QString>> connectProvider(
        AIProvider provider, QString apiKey, QString modelID, bool makeDefault);
    std::optional<QString> disconnectProvider(AIProvider provider);
    void resetActionsToGlobalDefault();
    void saveEngineRoomSettings();
    void refreshOnDeviceStatus();
    QString providerStatusText(AIProvider provider) const;
    QString connectionStatusText(const ProviderConnectionInfo &info) const;
    // The stored key of a cloud provider could not be read at start-up because
    // the keyring is locked: shown as locked, never as plainly "Not connected".
    bool isProviderKeyLocked(AIProvider provider) const;
    // The card text of a cloud provider: the locked state, else connectionStatusText.
    QString cloudConnectionText(AIProvider provider) const;

    // The action list and the studio draft.
    QList<AIAction> visibleActions() const;
    std::optional<AIAction> selectedAction() const;
    QList<AIAction> pinnedActions() const;
    QList<AIAction> recentActions() const;
    QString routeSummary(const AIAction &action) const;
    void selectAction(const AIAction &action);
    void recordRecentAction(const QUuid &id);
    void togglePinned(const AIAction &action);
    void beginNewAction();
    void beginEditingAction(const AIAction &action);
    void duplicateAction(const AIAction &action);
    void deleteAction(const AIAction &action);
    void saveStudioDraft();

    // Run pipeline, routing and delivery.
    void runSelectedAction();
    // Returns at once; the outcome comes back through the published state.
    void run(const AIAction &action, InputStrategy strategy = InputStrategy::smart());
    // With `input` given, runs it as it stands with `attachments` instead of the canvas.
    void run(const AIAction &action, const std::optional<QString> &input,
        const std::optional<QList<InputAttachment>> &attachments);
    // The engine of an action (the Engine Room default for useDefault); never useDefault.
    AIProvider resolvedProvider(const AIAction &action) const;
    std::optional<QString> resolvedModel(const AIAction &action, AIProvider provider) const;
    QCoro::Task<RoutedExecutionResult> deliverResult(
        ResultPayload payload, ActionDestination destination, QString input);
    static bool isSystemActionError(const std::exception &error);
    // The Shortcuts and command-line run: no canvas, pauses or usage. Throws the pipeline's errors.
    QCoro::Task<RoutedExecutionResult> executeRoutedAction(AIAction action, QString input);
    // The provider's key as stored; throws ProviderConnectionRequiredError when there is none usable.
    QString requireAPIKey(AIProvider provider) const;
    // The prompt with the attachments' texts and the image count, for the engines that take text only.
    static QString composePromptWithAttachments(const QString &prompt, const QList<InputAttachment> &attachments);
    // Text from the resolved engine, with the on-device fallbacks. Writes step texts and fallback notes.
    QCoro::Task<GenerationResult> generateText(AIAction action, AIProvider provider, std::optional<QString> model,
        QString prompt, PreparedRunInput input, QUuid runToken);
    // An image from the on-device service or OpenAI; the other engines refuse.
    QCoro::Task<GenerationResult> generateImage(
        AIAction action, AIProvider provider, std::optional<QString> model, QString prompt, QUuid runToken);
    // Whether the destination itself put the output on the clipboard.
    bool applyOutputDestination(OutputDestination destination, const ResultPayload &payload);
    // Writes a run's output to the clipboard; true when the clipboard took it.
    bool copyPayloadToPasteboard(const ResultPayload &payload);

    // Canvas input, result actions and handoff.
    void clearInput();
    QCoro::Task<void> pasteFromClipboard();
    // Ctrl+V in the canvas: the clipboard's text, to go in at the caret; without text its
    // image, PDF or files join the canvas's attachments (the text stays; `added` lists them).
    // An owner that doesn't answer within a second leaves "Clipboard is empty.".
    struct CanvasPaste
    {
        std::optional<QString> text;
        QList<InputAttachment> added;
    };
    QCoro::Task<CanvasPaste> pasteIntoCanvas();
    // The text part of pasteIntoCanvas (absent when the clipboard gave attachments or nothing).
    QCoro::Task<std::optional<QString>> clipboardTextForCanvas();
    // Puts back attachments a paste added and an undo took away, in their place at the end.
    void restoreAttachments(const QList<InputAttachment> &attachments);
    // Call on every change of quickInput; the detection runs on the next turn of the event loop.
    void quickInputDidChange(const QString &previous, const QString &current);
    void removeAttachment(const InputAttachment &attachment);
    QCoro::Task<void> handleDroppedFiles(QList<QUrl> urls);
    void importDroppedFiles(const QList<QUrl> &urls);
    void submitInputModal();
    void refineResult();
    void copyResult();
    std::optional<QUrl> exportResultForSharing();
    void handleIncomingURL(const QUrl &url);

Q_SIGNALS:
    void actionsChanged();
    void providerSettingsChanged();
    void providerConnectionsChanged();
    void dailyUsageLedgerChanged();
    void appScreenChanged();
    void quickInputChanged();
    void quickAttachmentsChanged();
    void inputAttachmentNoticeChanged();
    void latestRunDebugInfoChanged();
    void homePhaseChanged();
    void engineStateChanged();
    void activeProviderLabelChanged();
    void statusNoteChanged();
    void storeNoteChanged();
    void onDeviceStatusChanged();
    void selectedActionIDChanged();
    void recentActionIDsChanged();
    void engineRoomSectionChanged();
    void newRunExperienceEnabledChanged();
    void isMoreSheetPresentedChanged();
    void isActionLibraryPresentedChanged();
    void isEngineRoomPresentedChanged();
    void isUsagePresentedChanged();
    void homeHintStateChanged();
    void homeAutomationOptionsChanged();
    // The screens animate the toast in (spring 0.24 s, damping 0.88) and out (ease-out 0.22 s).
    void clipboardToastChanged();
    void isStudioPresentedChanged();
    void studioDraftChanged();
    void isInputModalPresentedChanged();
    void inputModalTextChanged();
    void providerConnectSheetProviderChanged();
    void suggestedConnectionProviderChanged();
    void refinePromptChanged();

private:
    // Writers of the published properties for every part of the view model:
    // each publishes only when the value really changes.
    void setActions(const QList<AIAction> &actions);
    void setProviderConnections(const ProviderConnectionState &connections);
    void setDailyUsageLedger(const DailyUsageLedger &ledger);
    void setAppScreen(AppScreen screen);
    void setQuickAttachments(const QList<InputAttachment> &attachments);
    void setInputAttachmentNotice(const std::optional<QString> &notice);
    void setLatestRunDebugInfo(const std::optional<GenerationDebugInfo> &info);
    void setHomePhase(HomePhase phase);
    void setEngineState(const EngineState &state);
    void setActiveProviderLabel(const QString &label);
    void setStatusNote(const std::optional<QString> &note);
    void setOnDeviceStatus(const OnDeviceModelStatusSnapshot &status);
    void setSelectedActionID(const std::optional<QUuid> &id);
    void setRecentActionIDs(const QList<QUuid> &ids);
    void setEngineRoomSection(EngineRoomSection section);
    void setNewRunExperienceEnabledValue(bool enabled);
    void setHomeHintState(const HomeHintState &hints);
    void setClipboardToast(const std::optional<ClipboardToast> &toast);
    void setSuggestedConnectionProvider(const std::optional<AIProvider> &provider);

    // The job of one run: its token and the cancel that aborts its in-flight request.
    struct ExecutionJob
    {
        // The run token the job was started with.
        QUuid runToken;
        // Cancelled when the job is asked to stop.
        CancellationSource cancellation;
    };

    // Posts `body` as the job of `runToken` and makes it the current job; it
    // starts on the next turn of the event loop, unless the view model is gone
    // by then. `body` runs with the view model held.
    void startExecutionJob(const QUuid &runToken, std::function<QCoro::Task<void>(AppViewModel &)> body);
    // The cancel of the current job when `runToken` is current; a cancelled
    // token otherwise. Routed execution (no job) gets one that never fires.
    CancellationToken executionCancellation(const QUuid &runToken) const;
    // Asks the current job to stop and forgets it.
    void cancelExecutionJob();

    // Start-up steps.
    void loadActionsAndMigrate();
    void migrateHomeAutomationPasteOptionIfNeeded();
    void restoreSelection();
    void migrateLegacyOpenAIKeyToKeychain();
    void syncProviderConnectionsWithKeychain();
    void applyKeychainCheck(
        const ProviderConnectionState &asked, const QList<std::pair<AIProvider, APIKeyLookup>> &found);
    void rollUsageLedgerOver();

    // Sets one hint flag and saves the hints, unless it was already set.
    void markHintSeen(bool HomeHintState::*hint);
    // Writes the connection state under its key; an encoding failure writes nothing.
    void saveProviderConnections();
    // The first visible action in display order, if any.
    std::optional<AIAction> firstVisibleActionInDisplayOrder() const;
    // Highest sort order of all actions plus 10, saturating; 10 for none.
    qint64 nextSortOrder() const;

    // Owned objects, set once.
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<OpenAIService> m_openAIService;
    std::shared_ptr<GeminiService> m_geminiService;
    std::shared_ptr<AnthropicService> m_anthropicService;
    std::shared_ptr<OnDeviceModelService> m_onDeviceModelService;
    std::shared_ptr<OnDeviceImageService> m_onDeviceImageService;
    std::shared_ptr<CredentialStore> m_credentialStore;
    std::shared_ptr<SystemActionOrchestrator> m_systemActionOrchestrator;
    std::shared_ptr<Clipboard> m_clipboard;
    std::shared_ptr<UrlOpener> m_urlOpener;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<PauseScheduler> m_pauseScheduler;
    QCollator m_collator;

    // The list as read at start-up, until the start-up has compared it.
    QList<AIAction> m_loadedActions;
    bool m_loadedActionsMadeNewIDs = false;
    // While a run is under way its selection, recents, hints and usage wait
    // to land together in one write when it ends (writeRunState).
    bool m_holdRunStateWrites = false;
    // The last run's clipboard input was not read: its owner did not answer.
    bool m_clipboardInputUnanswered = false;
    // ... or it held more than a read takes in.
    bool m_clipboardInputTooLarge = false;
    bool m_runSelectionUnsaved = false;
    bool m_runUsageUnsaved = false;

    // Published state.
    QList<AIAction> m_actions;
    ProviderSettings m_providerSettings;
    ProviderConnectionState m_providerConnections;
    // Cloud providers whose key sits in a locked keyring (see isProviderKeyLocked).
    QList<AIProvider> m_lockedKeyProviders;
    DailyUsageLedger m_dailyUsageLedger;
    AppScreen m_appScreen = AppScreen::home;
    QString m_quickInput;
    QList<InputAttachment> m_quickAttachments;
    std::optional<QString> m_inputAttachmentNotice;
    std::optional<GenerationDebugInfo> m_latestRunDebugInfo;
    HomePhase m_homePhase = HomePhase::input;
    EngineState m_engineState = EngineState::ready();
    QString m_activeProviderLabel = QStringLiteral("None");
    std::optional<QString> m_statusNote;
    std::optional<QString> m_storeNote;
    OnDeviceModelStatusSnapshot m_onDeviceStatus;
    // Counts status requests, so an answer overtaken by a newer request is dropped.
    quint64 m_onDeviceStatusChecks = 0;
    CancellationSource m_onDeviceStatusCancel;
    std::optional<QUuid> m_selectedActionID;
    QList<QUuid> m_recentActionIDs;
    EngineRoomSection m_engineRoomSection = EngineRoomSection::connections;
    bool m_newRunExperienceEnabled = true;
    bool m_isMoreSheetPresented = false;
    bool m_isActionLibraryPresented = false;
    bool m_isEngineRoomPresented = false;
    bool m_isUsagePresented = false;
    HomeHintState m_homeHintState;
    HomeAutomationOptions m_homeAutomationOptions;
    std::optional<ClipboardToast> m_clipboardToast;
    bool m_isStudioPresented = false;
    AIAction m_studioDraft;
    bool m_isInputModalPresented = false;
    QString m_inputModalText;
    std::optional<AIProvider> m_providerConnectSheetProvider;
    std::optional<AIProvider> m_suggestedConnectionProvider;
    QString m_refinePrompt;

    // Plain state.
    std::optional<QUuid> m_editingActionID;
    std::optional<AIAction> m_pendingActionForInput;
    std::optional<AIAction> m_activeAction;
    std::optional<PreparedRunInput> m_lastPreparedInput;
    QString m_lastDetectedPasteAutoRunInput;
    std::shared_ptr<ExecutionJob> m_executionTask;
    std::optional<QUuid> m_activeExecutionID;

    // Run pipeline, routing and delivery
    QCoro::Task<void> executeRun(AIAction action, InputStrategy strategy, QUuid runToken);
    QCoro::Task<std::optional<PreparedRunInput>> prepareRunInput(InputStrategy strategy);
    // The clipboard's contents as they come within a second; absent when its
    // owner didn't hand them over by then. A late answer is ignored.
    QCoro::Task<std::optional<ClipboardContents>> readClipboard(ClipboardRead what);
    QCoro::Task<std::optional<PreparedRunInput>> readClipboardInput(PlatformClipboard::Payload payload);
    // Never fails: every failure ends in an error state, a cancellation or nothing (stale run).
    QCoro::Task<void> performRun(AIAction action, PreparedRunInput input, QUuid runToken);
    void finishExecution(const QUuid &runToken);
    // The error state (or cancellation) of a failed run.
    // `generated` is the text a failed system destination was handed, kept in the error's details.
    void autoCopyResult(const RoutedExecutionResult &routed);
    void handleRunFailure(const AIAction &action, const QUuid &runToken, std::exception_ptr failure,
        const std::optional<QString> &generated = std::nullopt);
    // A pause of a run step that the run's cancel cuts short.
    QCoro::Task<void> pauseAfterStep(const QUuid &runToken);
    // The key read off the main thread; throws CancellationError when the run
    // ended meanwhile, then requireAPIKey's errors when `required` (else nothing for no usable key).
    QCoro::Task<std::optional<QString>> runKey(AIProvider provider, QUuid runToken, bool required);
    // The offline engine's answer; over a big input its copies are made on a worker.
    QCoro::Task<GenerationResult> makeLocalResult(AIAction action, QString prompt, PreparedRunInput input) const;
    // The test request of connectProvider; throws when the key is turned down.
    QCoro::Task<void> sendConnectRequest(AIProvider provider, QString model, QString key);
    GenerationResult makeOnDeviceTextResult(
        const QString &text, const QString &prompt, const PreparedRunInput &input) const;
    GenerationResult makeOnDeviceImageResult(const QByteArray &png, const QString &prompt) const;
    // The action as a run uses it: system destinations take text.
    static AIAction workingCopyForRun(const AIAction &action);
    // What the destination gets of a generated result: the user's own input in
    // place of the Local Preview Engine's echo of it for a system destination.
    static ResultPayload payloadForDestination(
        const GenerationResult &result, const AIAction &action, const QString &input);
    // A text (or a PDF's preview) rendered into a new PDF file titled after the action.
    static QCoro::Task<ResultPayload> renderPDFPayload(ResultPayload payload, QString actionName);

    // Canvas input, result actions and handoff
    // The paste detection of one change the canvas reported, after the change.
    QCoro::Task<void> detectPasteAutoRun(QString previous, QString current);
    void continueShareHandoff();
    void showSharedResult();
};

} // namespace qv
