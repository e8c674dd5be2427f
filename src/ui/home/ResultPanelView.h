#pragma once

#include "model/RunRecords.h"
#include "ui/home/ResultDebugTabs.h"
#include "ui/home/ShareMenu.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Card;
class ClampedLabel;
class LongTextEdit;
class ImageView;
class SymbolView;
class DisclosureButton;

// What the engine is doing or has produced, and what can be done next: the
// ready, processing, result and error faces over the status note. Its own
// state (expanded, details open, debug tab) lasts one output phase: the
// output view calls startOver() for the next.
class ResultPanelView final : public QWidget
{
    Q_OBJECT
public:
    using DebugTab = ui::DebugTab;

    explicit ResultPanelView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // A new output phase: collapsed, details closed, the first debug tab, the current state.
    void startOver();
    // Runs the active action again over the last input, when there is one with content.
    void retryLastRun();
    // Opens the connect sheet for the suggested provider, if any.
    void connectSuggestedProvider();

    bool isExpanded() const { return m_isExpanded; }
    bool isDetailsExpanded() const { return m_isDetailsExpanded; }
    DebugTab debugTab() const { return m_debugTab; }
    // The menu of the shown result's Share button; null when nothing can be shared.
    ShareMenu *shareMenu() const { return m_shareMenu; }

    static constexpr int textPreviewLines = 6;
    // The expanded text grows up to this many lines, then scrolls.
    static constexpr int expandedTextLines = 24;
    static constexpr int pdfPreviewLines = 5;
    static constexpr int imageMinimumHeight = 180;
    static constexpr int imageMaximumHeight = 360;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    void buildReadyFace();
    void buildProcessingFace();
    void buildResultFace();
    void buildErrorFace();

    // Whenever the engine state really changes: the expansion rules, then the face's contents.
    void engineStateDidChange();
    void showState();
    void showResult(const EngineState::Result &result);
    void showError(const EngineState::Error &error);
    void sync();
    void copyTechnicalDetails();
    void openShareMenu();

    AppViewModel &m_viewModel;
    EngineState m_shownState;
    bool m_isExpanded = false;
    bool m_isDetailsExpanded = false;
    DebugTab m_debugTab = DebugTab::response;

    QWidget *m_readyFace = nullptr;

    QWidget *m_processingFace = nullptr;
    ClampedLabel *m_processingStep = nullptr;

    QWidget *m_resultFace = nullptr;
    QLabel *m_providerLabel = nullptr;
    QPushButton *m_detailsButton = nullptr;
    QPushButton *m_expandButton = nullptr;
    Card *m_textCard = nullptr;
    ClampedLabel *m_textPreview = nullptr;
    LongTextEdit *m_textFull = nullptr;
    Card *m_imageCard = nullptr;
    ImageView *m_image = nullptr;
    Card *m_imageFallback = nullptr;
    Card *m_pdfCard = nullptr;
    SymbolView *m_pdfSymbol = nullptr;
    QLabel *m_pdfName = nullptr;
    ClampedLabel *m_pdfPreview = nullptr;
    QLabel *m_pdfPreviewFull = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_shareButton = nullptr;
    QPushButton *m_restartButton = nullptr;
    QPointer<ShareMenu> m_shareMenu;
    ResultDebugTabs *m_debugTabs = nullptr;
    QWidget *m_refineRow = nullptr;
    QLineEdit *m_refineField = nullptr;
    QPushButton *m_refineButton = nullptr;

    QWidget *m_errorFace = nullptr;
    QLabel *m_errorMessage = nullptr;
    DisclosureButton *m_technicalToggle = nullptr;
    QWidget *m_technicalContent = nullptr;
    QLabel *m_technicalText = nullptr;
    QPushButton *m_copyDetailsButton = nullptr;
    QPushButton *m_retryButton = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_errorRestartButton = nullptr;

    QLabel *m_note = nullptr;
};

} // namespace qv::ui
