#pragma once

#include "model/AIAction.h"
#include "ui/common/Backdrop.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ActionEngineSection;
class ActionIdentitySection;
class ActionOutputSection;
class ActionPromptSection;
class ActionSkillsSection;
class StudioSection;

// Edits the view model's studio draft; "Save Action" calls onSave, Cancel,
// the close button and Escape call onCancel. Every edit a section hands back
// and every automatic correction goes into the draft at once, one write per change.
class ActionStudioView final : public QWidget
{
    Q_OBJECT
public:
    ActionStudioView(AppViewModel &viewModel, std::function<void()> onSave, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    // View state: whether the engine disclosure is open.
    bool showAdvancedModelSettings() const { return m_showAdvancedModelSettings; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    GradientBackdrop m_backdrop;
    QWidget *buildHeader();
    QWidget *buildSections();
    QWidget *buildFooter();

    void sync();
    void applyTheme();

    // Writes the draft when it differs, then shows it (a click on a shown
    // value changes nothing in the view model, yet the control must follow).
    void write(const AIAction &draft);
    QString defaultModel(AIProvider provider) const;

    void handleAppear();
    // A section's edit, corrected for a new engine or destination.
    void applyEdit(const AIAction &edited);
    // A change of provider or destination the studio did not make itself.
    void correctOutsideChange();
    void setAdvancedExpanded(bool expanded);

    AppViewModel &m_viewModel;
    std::function<void()> m_onSave;
    std::function<void()> m_onCancel;
    bool m_showAdvancedModelSettings = false;
    bool m_shownOnce = false;
    // The provider and destination last shown, to notice a change made elsewhere.
    std::optional<AIProvider> m_shownProvider;
    std::optional<ActionDestination> m_shownDestination;

    ActionIdentitySection *m_identity = nullptr;
    ActionEngineSection *m_engine = nullptr;
    ActionPromptSection *m_prompt = nullptr;
    ActionOutputSection *m_output = nullptr;
    ActionSkillsSection *m_skills = nullptr;
    QList<StudioSection *> m_sections;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace qv::ui
