#pragma once

#include "model/AIAction.h"
#include "ui/common/Backdrop.h"
#include "ui/common/Sheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ClipboardToastView;
class ConnectBanner;
class HomeInputCard;
class HomeOutputView;
class HomeProcessingView;
class HomeTopBar;
class PinnedActionStrip;
class PrimaryActionBar;
class SelectedActionHeader;

// The home canvas: the detail column of the main window. The wordmark, the
// top bar, the input section of the chosen layout (run experience or classic)
// and the processing and output sections, switched by the home phase. A drop
// anywhere on the page hands every URL to the view model.
class ActionHubView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionHubView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // How long after the input phase comes back the editor takes the focus.
    static constexpr int kEditorFocusDelayMs = 200;

    // The chips of the classic layout: the first four pinned, else the first four visible.
    static QList<AIAction> quickActions(const AppViewModel &viewModel);

    HomeInputCard *inputCard() const { return m_card; }
    HomeTopBar *topBar() const { return m_topBar; }
    // The automation sheet while it is open.
    SheetDialog *automationSheet() const { return m_automationSheet; }
    void openAutomationSheet();
    // Puts the keyboard in the canvas editor when the input is shown.
    void focusEditor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    GradientBackdrop m_backdrop;
    QWidget *buildPage();
    void connectSections();
    void sync();
    void applyFocusRule();
    void focusPhaseControl();
    // Where the focus goes in the current phase: the editor, "Cancel", or the first button of the result.
    QWidget *phaseTarget() const;
    void runFromKeyboard();

    AppViewModel &m_viewModel;
    QScrollArea *m_scroll = nullptr;
    HomeTopBar *m_topBar = nullptr;
    QWidget *m_inputSection = nullptr;
    QVBoxLayout *m_inputLayout = nullptr;
    PinnedActionStrip *m_strip = nullptr;
    SelectedActionHeader *m_actionHeader = nullptr;
    ConnectBanner *m_banner = nullptr;
    HomeInputCard *m_card = nullptr;
    PrimaryActionBar *m_bar = nullptr;
    HomeProcessingView *m_processing = nullptr;
    HomeOutputView *m_output = nullptr;
    ClipboardToastView *m_toast = nullptr;
    QPointer<SheetDialog> m_automationSheet;
};

} // namespace qv::ui
