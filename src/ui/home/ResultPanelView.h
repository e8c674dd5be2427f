#pragma once

#include "model/RunRecords.h"
#include "ui/home/ResultDebugTabs.h"
#include "ui/home/ResultFace.h"
#include "ui/home/ShareMenu.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ClampedLabel;
class ResultErrorFace;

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

    static constexpr int textPreviewLines = ResultFace::textPreviewLines;
    static constexpr int expandedTextLines = ResultFace::expandedTextLines;
    static constexpr int pdfPreviewLines = ResultFace::pdfPreviewLines;
    static constexpr int imageMinimumHeight = ResultFace::imageMinimumHeight;
    static constexpr int imageMaximumHeight = ResultFace::imageMaximumHeight;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    void buildReadyFace();
    void buildProcessingFace();
    void connectFaces();

    // Whenever the engine state really changes: the expansion rules, then the face's contents.
    void engineStateDidChange();
    void showState();
    void showResult(const EngineState::Result &result);
    void sync();
    void copyTechnicalDetails();
    void openShareMenu();

    AppViewModel &m_viewModel;
    EngineState m_shownState;
    bool m_hasShownResult = false;
    bool m_isExpanded = false;
    bool m_isDetailsExpanded = false;
    DebugTab m_debugTab = DebugTab::response;

    QWidget *m_readyFace = nullptr;

    QWidget *m_processingFace = nullptr;
    ClampedLabel *m_processingStep = nullptr;

    ResultFace *m_resultFace = nullptr;
    QPointer<ShareMenu> m_shareMenu;
    ResultErrorFace *m_errorFace = nullptr;

    QLabel *m_note = nullptr;
};

} // namespace qv::ui
