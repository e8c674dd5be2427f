#include "run/AppViewModel.h"

namespace qv {

namespace {

// Assigns and reports whether the value really changed, so signals fire only then.
template<typename T>
bool assignIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

#define QV_PUBLISHED_SETTER(Setter, Type, field, signal)                                                           \
    void AppViewModel::Setter(const Type &value)                                                                   \
    {                                                                                                              \
        if (assignIfChanged(field, value))                                                                         \
            Q_EMIT signal();                                                                                       \
    }

QV_PUBLISHED_SETTER(setActions, QList<AIAction>, m_actions, actionsChanged)
QV_PUBLISHED_SETTER(setProviderSettings, ProviderSettings, m_providerSettings, providerSettingsChanged)
QV_PUBLISHED_SETTER(setProviderConnections, ProviderConnectionState, m_providerConnections,
                    providerConnectionsChanged)
QV_PUBLISHED_SETTER(setDailyUsageLedger, DailyUsageLedger, m_dailyUsageLedger, dailyUsageLedgerChanged)
QV_PUBLISHED_SETTER(setQuickInput, QString, m_quickInput, quickInputChanged)
QV_PUBLISHED_SETTER(setQuickAttachments, QList<InputAttachment>, m_quickAttachments, quickAttachmentsChanged)
QV_PUBLISHED_SETTER(setInputAttachmentNotice, std::optional<QString>, m_inputAttachmentNotice,
                    inputAttachmentNoticeChanged)
QV_PUBLISHED_SETTER(setLatestRunDebugInfo, std::optional<GenerationDebugInfo>, m_latestRunDebugInfo,
                    latestRunDebugInfoChanged)
QV_PUBLISHED_SETTER(setEngineState, EngineState, m_engineState, engineStateChanged)
QV_PUBLISHED_SETTER(setActiveProviderLabel, QString, m_activeProviderLabel, activeProviderLabelChanged)
QV_PUBLISHED_SETTER(setStatusNote, std::optional<QString>, m_statusNote, statusNoteChanged)
QV_PUBLISHED_SETTER(setAppleIntelligenceStatus, AppleIntelligenceStatusSnapshot, m_appleIntelligenceStatus,
                    appleIntelligenceStatusChanged)
QV_PUBLISHED_SETTER(setSelectedActionID, std::optional<QUuid>, m_selectedActionID, selectedActionIDChanged)
QV_PUBLISHED_SETTER(setRecentActionIDs, QList<QUuid>, m_recentActionIDs, recentActionIDsChanged)
QV_PUBLISHED_SETTER(setHomeHintState, HomeHintState, m_homeHintState, homeHintStateChanged)
QV_PUBLISHED_SETTER(setHomeAutomationOptions, HomeAutomationOptions, m_homeAutomationOptions,
                    homeAutomationOptionsChanged)
QV_PUBLISHED_SETTER(setClipboardToast, std::optional<ClipboardToast>, m_clipboardToast, clipboardToastChanged)
QV_PUBLISHED_SETTER(setStudioDraft, AIAction, m_studioDraft, studioDraftChanged)
QV_PUBLISHED_SETTER(setInputModalText, QString, m_inputModalText, inputModalTextChanged)
QV_PUBLISHED_SETTER(setProviderConnectSheetProvider, std::optional<AIProvider>, m_providerConnectSheetProvider,
                    providerConnectSheetProviderChanged)
QV_PUBLISHED_SETTER(setSuggestedConnectionProvider, std::optional<AIProvider>, m_suggestedConnectionProvider,
                    suggestedConnectionProviderChanged)
QV_PUBLISHED_SETTER(setRefinePrompt, QString, m_refinePrompt, refinePromptChanged)

#undef QV_PUBLISHED_SETTER

#define QV_PUBLISHED_VALUE_SETTER(Setter, Type, field, signal)                                                     \
    void AppViewModel::Setter(Type value)                                                                          \
    {                                                                                                              \
        if (assignIfChanged(field, value))                                                                         \
            Q_EMIT signal();                                                                                       \
    }

QV_PUBLISHED_VALUE_SETTER(setAppScreen, AppScreen, m_appScreen, appScreenChanged)
QV_PUBLISHED_VALUE_SETTER(setHomePhase, HomePhase, m_homePhase, homePhaseChanged)
QV_PUBLISHED_VALUE_SETTER(setEngineRoomSection, EngineRoomSection, m_engineRoomSection, engineRoomSectionChanged)
QV_PUBLISHED_VALUE_SETTER(setNewRunExperienceEnabledValue, bool, m_newRunExperienceEnabled,
                          newRunExperienceEnabledChanged)
QV_PUBLISHED_VALUE_SETTER(setMoreSheetPresented, bool, m_isMoreSheetPresented, isMoreSheetPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setActionLibraryPresented, bool, m_isActionLibraryPresented,
                          isActionLibraryPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setEngineRoomPresented, bool, m_isEngineRoomPresented, isEngineRoomPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setUsagePresented, bool, m_isUsagePresented, isUsagePresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setStudioPresented, bool, m_isStudioPresented, isStudioPresentedChanged)
QV_PUBLISHED_VALUE_SETTER(setInputModalPresented, bool, m_isInputModalPresented, isInputModalPresentedChanged)

#undef QV_PUBLISHED_VALUE_SETTER

} // namespace qv
