#pragma once

#include "model/ActionEnums.h"
#include "model/HomeState.h"

#include <QDateTime>
#include <QWidget>
#include <map>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Badge;
class Card;
class ProviderCardPicker;
class ToggleSwitch;

// The Engine Room: connections, the default engine and advanced options.
// Shown in the Settings window and in its sheet. Every control writes into the
// view model; a change of the engine settings while the view is shown is saved
// here and its time shown as "Saved <time>".
class EngineRoomView final : public QWidget
{
    Q_OBJECT
public:
    explicit EngineRoomView(AppViewModel &viewModel, QWidget *parent = nullptr);

    static QString subtitle();
    // A sheet shows the titles in its own header.
    void setTitlesShown(bool shown);

    // When this view last saved or applied a change; absent on a new view.
    std::optional<QDateTime> savedAt() const { return m_savedAt; }

    // "Apply Default Engine to All Actions".
    void applyDefaultEngineToAllActions();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The widgets of one cloud provider's connection card.
    struct ConnectionCard
    {
        Card *card = nullptr;
        Badge *badge = nullptr;
        QLabel *detail = nullptr;
        QPushButton *connect = nullptr;
        QPushButton *reconnect = nullptr;
        QPushButton *disconnect = nullptr;
        QLabel *error = nullptr;
    };

    QWidget *makeHeader();
    QWidget *makeSectionPicker();
    QWidget *makeConnections();
    QWidget *makeDefaultEngine();
    QWidget *makeAdvanced();
    Card *makeOnDeviceCard(QWidget *section);
    Card *makeConnectionCard(AIProvider provider, QWidget *parent);

    void sync();
    void syncConnections();
    void syncDefaultEngine();
    void syncAdvanced();
    void syncSavedAt();
    void settingsChanged();
    void saveNow();
    void markSaved();
    void disconnectProvider(AIProvider provider);
    void chooseUseCase(const QString &useCase);

    AppViewModel &m_viewModel;
    std::optional<QDateTime> m_savedAt;
    bool m_savePending = false;

    QLabel *m_savedLabel = nullptr;
    QWidget *m_titles = nullptr;
    std::map<EngineRoomSection, QAbstractButton *> m_sectionButtons;
    std::map<EngineRoomSection, QWidget *> m_sections;
    std::map<AIProvider, ConnectionCard> m_connectionCards;
    ProviderCardPicker *m_enginePicker = nullptr;
    Card *m_modelCard = nullptr;
    QLabel *m_modelCardTitle = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QLineEdit *m_customModel = nullptr;
    QLabel *m_modelCaption = nullptr;
    // The provider the model card was last filled for.
    std::optional<AIProvider> m_modelCardProvider;
    Badge *m_onDeviceBadge = nullptr;
    QLabel *m_onDeviceDetails = nullptr;
    ToggleSwitch *m_onDeviceEnabled = nullptr;
    std::map<QString, QAbstractButton *> m_useCaseButtons;
};

} // namespace qv::ui
