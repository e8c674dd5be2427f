/*
 * Shows the engine's state as one of several stacked faces over a status note, and turns clicks on
 * those faces into view model calls. A new engine state passes through engineStateDidChange and
 * showState, which fill the matching face, and ends in sync, which sets visibility and the view
 * flags. Changes to the note, debug info, refine prompt or suggested provider go straight to sync.
 * The panel keeps its own copy of the state it shows, so a repeated state is recognised and its
 * contents are not rebuilt.
 */
#include "ui/home/ResultPanelView.h"

#include "model/ActionEnums.h"
#include "model/PlatformWording.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/memory/PageRelease.h"
#include "run/AppViewModel.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultErrorFace.h"
#include "ui/home/ResultFace.h"
#include "ui/home/ResultPanelControls.h"
#include "ui/home/ShareMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

ResultPanelView::ResultPanelView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_shownState(viewModel.engineState())
{
    setObjectName(QStringLiteral("resultPanel"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 14, 10);

    buildReadyFace();
    buildProcessingFace();
    m_resultFace = new ResultFace(m_viewModel.clipboard(), this);
    m_errorFace = new ResultErrorFace(this);
    // Both faces must exist by now, since their signals are connected here.
    connectFaces();
    layout->addWidget(m_readyFace);
    layout->addWidget(m_processingFace);
    layout->addWidget(m_resultFace);
    layout->addWidget(m_errorFace);

    m_note = wrappingLabel(QString(), this, Theme::font(Theme::type().caption), "secondary");
    m_note->setObjectName(QStringLiteral("statusNote"));
    layout->addWidget(m_note);
    layout->addStretch(1);

    // This signal alone can change which face shows, so it gets the comparison with the shown
    // state. The four below only refresh what surrounds the contents.
    connect(&m_viewModel, &AppViewModel::engineStateChanged, this, &ResultPanelView::engineStateDidChange);
    connect(&m_viewModel, &AppViewModel::statusNoteChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::latestRunDebugInfoChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::refinePromptChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::suggestedConnectionProviderChanged, this, &ResultPanelView::sync);
    connect(&Theme::instance(), &Theme::changed, this, &ResultPanelView::applyColors);
    // The last two calls need everything above: applyColors uses the processing step label, and
    // showState ends in sync, which touches each face and the note.
    applyColors();
    showState();
}

void ResultPanelView::applyColors()
{
    m_processingStep->setColor(Theme::instance().colors().secondaryText);
    // The panel's own background is read from the theme while painting, so a repaint is enough to
    // recolour it.
    update();
}

void ResultPanelView::buildReadyFace()
{
    m_readyFace = new QWidget(this);
    m_readyFace->setObjectName(QStringLiteral("readyFace"));
    auto *layout = new QVBoxLayout(m_readyFace);
    setLayoutMetrics(layout, 0, 6);
    layout->addWidget(
        plainLabel(QStringLiteral("Result"), m_readyFace, Theme::font(Theme::type().headline, QFont::DemiBold)));
    layout->addWidget(
        wrappingLabel(wording::chooseActionAndRun(), m_readyFace, Theme::font(Theme::type().body), "secondary"));
}

void ResultPanelView::buildProcessingFace()
{
    m_processingFace = new QWidget(this);
    m_processingFace->setObjectName(QStringLiteral("processingFace"));
    auto *row = new QHBoxLayout(m_processingFace);
    setLayoutMetrics(row, 0, 10);
    row->addWidget(new Spinner(m_processingFace), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    setLayoutMetrics(column, 0, 4);
    column->addWidget(plainLabel(
        QStringLiteral("Processing"), m_processingFace, Theme::font(Theme::type().headline, QFont::DemiBold)));
    m_processingStep = new ClampedLabel(m_processingFace);
    m_processingStep->setObjectName(QStringLiteral("processingStep"));
    m_processingStep->setMaximumLines(2);
    m_processingStep->setFont(Theme::font(Theme::type().body));
    column->addWidget(m_processingStep);
    row->addLayout(column, 1);
}

void ResultPanelView::connectFaces()
{
    // The flag is flipped here and reaches the face through setView in sync; the panel, not the
    // face, is where it is kept.
    connect(m_resultFace, &ResultFace::detailsToggled, this, [this] {
        m_isDetailsExpanded = !m_isDetailsExpanded;
        sync();
    });
    connect(m_resultFace, &ResultFace::expandToggled, this, [this] {
        m_isExpanded = !m_isExpanded;
        sync();
    });
    connect(m_resultFace, &ResultFace::copyRequested, this, [this] { m_viewModel.copyResult(); });
    connect(m_resultFace, &ResultFace::shareRequested, this, &ResultPanelView::openShareMenu);
    connect(m_resultFace, &ResultFace::restartRequested, this, [this] { m_viewModel.startOver(); });
    // Only remembered, without a sync: the pick goes back to the face with the next setView.
    connect(m_resultFace, &ResultFace::debugTabPicked, this, [this](DebugTab tab) { m_debugTab = tab; });
    connect(m_resultFace, &ResultFace::refinePromptEdited, this,
        [this](const QString &text) { m_viewModel.setRefinePrompt(text); });
    connect(m_resultFace, &ResultFace::refineRequested, this, [this] { m_viewModel.refineResult(); });

    connect(m_errorFace, &ResultErrorFace::retryRequested, this, &ResultPanelView::retryLastRun);
    connect(m_errorFace, &ResultErrorFace::connectRequested, this, &ResultPanelView::connectSuggestedProvider);
    connect(m_errorFace, &ResultErrorFace::restartRequested, this, [this] { m_viewModel.startOver(); });
    connect(m_errorFace, &ResultErrorFace::copyDetailsRequested, this, &ResultPanelView::copyTechnicalDetails);
}

// Resets the panel's own flags first, so that whichever branch follows hands the face the
// collapsed values.
void ResultPanelView::startOver()
{
    m_isExpanded = false;
    m_isDetailsExpanded = false;
    m_debugTab = DebugTab::response;
    m_errorFace->foldTechnicalDetails();
    // The state usually arrived while the panel was hidden: shown once, not again.
    const EngineState &state = m_viewModel.engineState();
    // With an unchanged state, sync alone passes on the reset flags. Going through showState would
    // export a file result a second time and replace its share menu.
    if (state == m_shownState) {
        sync();
        return;
    }
    m_shownState = state;
    showState();
}

// Details close on every real change, while the expansion survives only a change straight from one
// result to another. For example, an expanded result followed by a new result stays expanded, but
// with a processing state in between the else branch collapses it, and the next result arrives
// collapsed.
void ResultPanelView::engineStateDidChange()
{
    const EngineState &state = m_viewModel.engineState();
    if (state == m_shownState)
        return;
    if (state.asResult()) {
        m_isDetailsExpanded = false;
    } else {
        m_isExpanded = false;
        m_isDetailsExpanded = false;
    }
    m_shownState = state;
    showState();
}

void ResultPanelView::showState()
{
    // Must be read before the next line overwrites it: it tells whether the previous state was a
    // result. Going from result to processing gives true here and false in the member, which
    // triggers the clearing below.
    const bool hadResult = m_hasShownResult;
    m_hasShownResult = m_shownState.asResult() != nullptr;
    if (const auto *result = m_shownState.asResult()) {
        showResult(*result);
    } else if (hadResult) {
        // Nothing keeps a gone result's text, details or share item alive in the hidden face.
        m_resultFace->clearResult();
        if (m_shareMenu)
            m_shareMenu->deleteLater();
        m_shareMenu = nullptr;
    }
    if (const auto *error = m_shownState.asError())
        m_errorFace->setError(*error);
    else if (const auto *processing = m_shownState.asProcessing())
        m_processingStep->setText(processing->step);
    // Comes after the contents are in place, because sync reads m_shareMenu to decide whether the
    // result can be shared.
    sync();
    // By a result's end or arrival, what the one before it held (its text, details, share item
    // and the run's input) is freed, the share menu once deleted later: the heap gives it back.
    if (hadResult || m_hasShownResult)
        QTimer::singleShot(0, this, [] { returnFreeMemory(); });
}

// Fills the face and replaces the share menu. It runs once for each result shown, through
// showState, and leaves the visibility to sync.
void ResultPanelView::showResult(const EngineState::Result &result)
{
    m_resultFace->setResult(result);

    const ResultPayload &payload = result.payload;

    // One share item per shown result: files are exported here, not on every repaint.
    if (m_shareMenu)
        m_shareMenu->deleteLater();
    // deleteLater keeps the old menu alive until the event loop runs, and the QPointer would still
    // point to it. Without this reset, a result that yields no share item would look shareable in
    // the following sync.
    m_shareMenu = nullptr;
    std::optional<ShareItem> item;
    // Text is shared as it is; other payloads need an exported file. If the export returns
    // nothing, the item stays empty, no menu is made and canShare becomes false.
    if (const auto *text = payload.asText())
        item = ShareItem { text->text };
    else if (const std::optional<QUrl> file = m_viewModel.exportResultForSharing())
        item = ShareItem { *file };
    if (item) {
        m_shareMenu
            = new ShareMenu(*item, m_viewModel.clipboard(), m_viewModel.urlOpener(), m_resultFace->shareButton());
        connect(m_shareMenu, &ShareMenu::saved, this,
            [this](const QString &fileName) { m_viewModel.showClipboardToast(QStringLiteral("Saved ") + fileName); });
    }
}

void ResultPanelView::sync()
{
    // Uses the panel's copy, not the view model's current state: a note change may call this
    // before the new state has been taken over, and the visible face must be the one whose
    // contents were filled.
    const EngineState &state = m_shownState;
    const EngineState::Result *result = state.asResult();
    const EngineState::Error *error = state.asError();
    m_readyFace->setVisible(std::holds_alternative<EngineState::Ready>(state.value));
    m_processingFace->setVisible(state.asProcessing() != nullptr);
    m_resultFace->setVisible(result != nullptr);
    m_errorFace->setVisible(error != nullptr);

    if (result) {
        // Built afresh each time from the panel's flags and the view model, so no value from an
        // earlier result lingers in it.
        ResultFace::View view;
        view.expanded = m_isExpanded;
        view.detailsExpanded = m_isDetailsExpanded;
        view.debugInfo = m_viewModel.latestRunDebugInfo();
        view.debugTab = m_debugTab;
        view.canShare = m_shareMenu != nullptr;
        view.refinePrompt = m_viewModel.refinePrompt();
        m_resultFace->setView(view);
    }
    if (error)
        m_errorFace->setSuggestedProvider(m_viewModel.suggestedConnectionProvider());

    const std::optional<QString> &note = m_viewModel.statusNote();
    // A note that is absent, empty or only whitespace hides the label, so "  " takes no room in
    // the layout.
    const bool showNote = note && !isBlank(*note);
    if (showNote)
        setLabelText(m_note, *note);
    m_note->setVisible(showNote);
}

// Does nothing without an active action, without a last input, or when that input has no content.
void ResultPanelView::retryLastRun()
{
    const std::optional<AIAction> &action = m_viewModel.activeAction();
    if (!action)
        return;
    const std::optional<PreparedRunInput> &input = m_viewModel.lastPreparedInput();
    if (!input || !input->hasContent())
        return;
    // Copies: the run replaces the very state they are read from.
    const AIAction actionCopy = *action;
    const PreparedRunInput inputCopy = *input;
    m_viewModel.run(actionCopy, inputCopy.userText, inputCopy.attachments);
}

void ResultPanelView::connectSuggestedProvider()
{
    if (const std::optional<AIProvider> provider = m_viewModel.suggestedConnectionProvider())
        m_viewModel.presentConnectSheet(*provider);
}

void ResultPanelView::copyTechnicalDetails()
{
    const EngineState::Error *error = m_shownState.asError();
    // The technical text is optional. Without it the clipboard keeps what it holds and no toast
    // appears.
    if (!error || !error->technical)
        return;
    Clipboard &clipboard = m_viewModel.clipboard();
    clipboard.clear();
    clipboard.writeText(*error->technical);
    m_viewModel.showClipboardToast(QStringLiteral("Copied"));
}

void ResultPanelView::openShareMenu()
{
    QPushButton *button = m_resultFace->shareButton();
    // Opens at the button's lower left corner: for a button 28 pixels high, the point (0, 28)
    // mapped to the screen. Without a menu the click has no effect.
    if (m_shareMenu)
        m_shareMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void ResultPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The path follows the current size on each paint. The area outside the rounded corners is
    // left unpainted, so what lies behind the panel shows there.
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, Theme::instance().colors().resultPanel);
}

} // namespace qv::ui
