#pragma once

#include "model/AIAction.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Badge;
class Card;
class LongTextEdit;
class ProviderCardPicker;
class StudioColorRow;
class DisclosureButton;
class SymbolPickerButton;
class SymbolView;

// Edits the view model's studio draft; "Save Action" calls onSave, Cancel,
// the close button and Escape call onCancel. Every edit and every automatic
// correction goes into the draft at once, one write per change.
class ActionStudioView final : public QWidget
{
    Q_OBJECT
public:
    ActionStudioView(AppViewModel &viewModel, std::function<void()> onSave, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    // The destination picker's groups.
    static QList<ActionDestination> outputDestinationOptions();
    static QList<ActionDestination> systemActionOptions();

    // View state: whether the engine disclosure is open.
    bool showAdvancedModelSettings() const { return m_showAdvancedModelSettings; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Card *addSection(const QString &objectName, const QString &title);
    QWidget *buildHeader();
    QWidget *buildIdentitySection();
    QWidget *buildEngineSection();
    QWidget *buildSystemPromptSection();
    QWidget *buildOutputSection();
    QWidget *buildSkillsSection();
    QWidget *buildFooter();

    void sync();
    void syncModelOverride(const AIAction &draft);
    void syncFormats(const AIAction &draft);
    void syncSkills(const AIAction &draft);
    void applyTheme();

    // Writes the draft when it differs, then shows it (a click on a shown
    // value changes nothing in the view model, yet the control must follow).
    void write(const AIAction &draft);
    QString defaultModel(AIProvider provider) const;

    void handleAppear();
    void providerDidChange(AIProvider provider);
    void destinationDidChange(const ActionDestination &destination);
    // A change of provider or destination the studio did not make itself.
    void correctOutsideChange();
    void insertToken(const QString &token);
    void addSkill();
    void removeSkill(const QString &skill);
    void setAdvancedExpanded(bool expanded);

    AppViewModel &m_viewModel;
    std::function<void()> m_onSave;
    std::function<void()> m_onCancel;
    bool m_showAdvancedModelSettings = false;
    bool m_shownOnce = false;
    // The provider and destination last shown, to notice a change made elsewhere.
    std::optional<AIProvider> m_shownProvider;
    std::optional<ActionDestination> m_shownDestination;

    // Identity
    SymbolView *m_preview = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_symbolField = nullptr;
    SymbolPickerButton *m_symbolPicker = nullptr;
    QList<StudioColorRow *> m_colorRows;
    // Model
    Badge *m_badge = nullptr;
    QLabel *m_globalDefaultCaption = nullptr;
    DisclosureButton *m_disclosureButton = nullptr;
    QWidget *m_advancedContent = nullptr;
    ProviderCardPicker *m_providerPicker = nullptr;
    QWidget *m_modelOverride = nullptr;
    QLabel *m_modelCaption = nullptr;
    QWidget *m_modelPickerRow = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QLineEdit *m_customModelField = nullptr;
    std::optional<AIProvider> m_modelPickerProvider;
    // System prompt
    LongTextEdit *m_promptEditor = nullptr;
    // Output
    QWidget *m_formatGroup = nullptr;
    QList<QPushButton *> m_formatButtons;
    QLabel *m_providerFormatCaption = nullptr;
    QLabel *m_destinationFormatCaption = nullptr;
    QComboBox *m_destinationPicker = nullptr;
    // The destinations in picker order; each row's data is its index here, a header's -1.
    QList<ActionDestination> m_destinationRows;
    // Skills
    QLabel *m_skillsEmpty = nullptr;
    QWidget *m_skillRows = nullptr;
    QVBoxLayout *m_skillRowsLayout = nullptr;
    std::optional<QList<QString>> m_shownSkills;
    QLineEdit *m_skillField = nullptr;
    QPushButton *m_addSkillButton = nullptr;
    // Footer and header
    QToolButton *m_closeButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QList<QWidget *> m_sections;
};

} // namespace qv::ui
