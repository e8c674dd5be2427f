#include "ui/home/ActionHubView.h"

#include "model/ActionEnums.h"
#include "model/ActionOrdering.h"
#include "run/AppViewModel.h"
#include "ui/common/Keys.h"
#include "ui/common/Sheet.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/AutomationSheetView.h"
#include "ui/home/BrandMark.h"
#include "ui/home/ClipboardToastView.h"
#include "ui/home/ConnectBanner.h"
#include "ui/home/HomeInputCard.h"
#include "ui/home/HomeOutputView.h"
#include "ui/home/HomeProcessingView.h"
#include "ui/home/HomeTopBar.h"
#include "ui/home/PinnedActionStrip.h"
#include "ui/home/PrimaryActionBar.h"
#include "ui/home/SelectedActionHeader.h"
#include "ui/home/UrlDrops.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qv::ui {

ActionHubView::ActionHubView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("actionHub"));
    // The backdrop covers every pixel, so the window need not paint beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("actionHubScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page is no Tab stop; it scrolls to whichever of its controls has the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    m_scroll->setWidget(buildPage());
    m_toast = new ClipboardToastView(m_viewModel, this);

    // Keyboard path through the input: editor, Run, Automation.
    setTabOrder(m_card->editor(), m_bar->runButton());
    setTabOrder(m_bar->runButton(), m_bar->automationButton());

    connectSections();
    // Ctrl+Return runs from anywhere in the main window, not only from the editor.
    for (const QKeySequence &keys : returnKeySequences(Qt::ControlModifier)) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QStringLiteral("runShortcut"));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &ActionHubView::runFromKeyboard);
    }

    connect(&m_viewModel, &AppViewModel::homePhaseChanged, this, [this] {
        sync();
        applyFocusRule();
    });
    for (auto signal : { &AppViewModel::newRunExperienceEnabledChanged, &AppViewModel::selectedActionIDChanged,
             &AppViewModel::actionsChanged, &AppViewModel::suggestedConnectionProviderChanged,
             &AppViewModel::engineStateChanged, &AppViewModel::activeProviderLabelChanged,
             &AppViewModel::providerSettingsChanged, &AppViewModel::providerConnectionsChanged }) {
        connect(&m_viewModel, signal, this, &ActionHubView::sync);
    }
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    sync();
}

// Creates the child widgets and stores the pointers that the other methods rely on. The page
// starts without a parent; the scroll area takes ownership when the constructor hands it over.
QWidget *ActionHubView::buildPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("actionHubPage"));
    auto *column = new QVBoxLayout(page);
    setLayoutMetrics(column, 20, 16, 20, 30, 16);

    // Qt Widgets has no window-toolbar title slot: the wordmark heads the page column, centred.
    auto *brandRow = new QHBoxLayout;
    setLayoutMetrics(brandRow, 0, 0);
    brandRow->addStretch(1);
    brandRow->addWidget(new BrandMark(page));
    brandRow->addStretch(1);
    column->addLayout(brandRow);

    m_topBar = new HomeTopBar(page);
    column->addWidget(m_topBar);

    m_inputSection = new QWidget(page);
    m_inputSection->setObjectName(QStringLiteral("inputSection"));
    // Kept as a member because sync changes its spacing when the layout mode switches.
    m_inputLayout = new QVBoxLayout(m_inputSection);
    setLayoutMetrics(m_inputLayout, 0, 14);
    m_strip = new PinnedActionStrip(m_inputSection);
    m_inputLayout->addWidget(m_strip);
    m_actionHeader = new SelectedActionHeader(m_inputSection);
    m_inputLayout->addWidget(m_actionHeader);
    m_banner = new ConnectBanner(m_inputSection);
    m_inputLayout->addWidget(m_banner);
    m_card = new HomeInputCard(m_viewModel, m_inputSection);
    m_inputLayout->addWidget(m_card);
    m_bar = new PrimaryActionBar(m_inputSection);
    m_inputLayout->addWidget(m_bar);
    column->addWidget(m_inputSection);

    m_processing = new HomeProcessingView(m_viewModel, page);
    m_output = new HomeOutputView(m_viewModel, page);
    column->addWidget(m_processing);
    column->addWidget(m_output);
    // The stretch takes the spare height, keeping the visible section at the top of the page.
    column->addStretch(1);
    return page;
}

// Turns requests from the child widgets into view model calls. The bar's Run request goes straight
// to the view model, whereas the card's goes through runFromKeyboard and its checks, as the
// shortcuts do.
void ActionHubView::connectSections()
{
    connect(m_topBar, &HomeTopBar::openActionsRequested, this, [this] { m_viewModel.presentActionLibrary(); });
    connect(m_topBar, &HomeTopBar::openEngineRoomRequested, this, [this] { m_viewModel.setEngineRoomPresented(true); });
    connect(m_topBar, &HomeTopBar::moreRequested, this, [this] { m_viewModel.presentMoreSheet(); });
    connect(m_actionHeader, &SelectedActionHeader::chooseActionRequested, this,
        [this] { m_viewModel.presentActionLibrary(); });
    connect(m_banner, &ConnectBanner::connectRequested, this, [this] {
        // The suggestion as it is now: it may have been cleared since the banner was drawn.
        if (const std::optional<AIProvider> provider = m_viewModel.suggestedConnectionProvider())
            m_viewModel.presentConnectSheet(*provider);
    });
    connect(m_strip, &PinnedActionStrip::actionSelected, this,
        [this](const AIAction &action) { m_viewModel.selectAction(action); });
    connect(m_strip, &PinnedActionStrip::openAllRequested, this, [this] { m_viewModel.presentActionLibrary(); });
    connect(m_bar, &PrimaryActionBar::runRequested, this, [this] { m_viewModel.runSelectedAction(); });
    connect(m_bar, &PrimaryActionBar::automationRequested, this, &ActionHubView::openAutomationSheet);
    connect(m_card, &HomeInputCard::runRequested, this, &ActionHubView::runFromKeyboard);
}

// Picks up to four actions for the strip. Pinned actions win outright and keep their order: one
// pinned action gives a list of one, not topped up from the rest. With none pinned and seven
// visible, the seven are sorted first and the first four kept; trimming before sorting could drop
// the wrong ones.
QList<AIAction> ActionHubView::quickActions(const AppViewModel &viewModel)
{
    QList<AIAction> actions = viewModel.pinnedActions();
    if (actions.isEmpty()) {
        actions = viewModel.visibleActions();
        sortActionsInDisplayOrder(actions, viewModel.nameCollator());
    }
    // The size test matters because resize would also grow a shorter list, padding it with
    // default-constructed actions.
    if (actions.size() > 4)
        actions.resize(4);
    return actions;
}

void ActionHubView::sync()
{
    const HomePhase phase = m_viewModel.homePhase();
    const bool runExperience = m_viewModel.newRunExperienceEnabled();
    QWidget *const sections[] = { m_inputSection, m_processing, m_output };
    QWidget *shown = phase == HomePhase::input ? m_inputSection
        : phase == HomePhase::processing       ? static_cast<QWidget *>(m_processing)
                                               : static_cast<QWidget *>(m_output);
    // The new phase's section shows, takes the focus from the section that had it, and only then
    // the old one hides: hiding first would pass the focus through another control ("+ New").
    QWidget *focused = QApplication::focusWidget();
    const bool focusLeaves = focused && !shown->isAncestorOf(focused)
        && std::any_of(std::begin(sections), std::end(sections),
            [focused](QWidget *section) { return section->isAncestorOf(focused); });
    shown->setVisible(true);
    if (focusLeaves) {
        if (QWidget *target = phaseTarget(); target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget *section : sections) {
        if (section != shown)
            section->setVisible(false);
    }

    m_topBar->setStatus(m_viewModel.activeProviderLabel(), m_viewModel.engineState());

    // The classic layout spaces its three views as the page column does.
    m_inputLayout->setSpacing(runExperience ? 14 : 16);
    m_strip->setVisible(!runExperience);
    m_actionHeader->setVisible(runExperience);
    if (!runExperience)
        m_strip->setActions(quickActions(m_viewModel), m_viewModel.selectedActionID());

    const std::optional<AIProvider> suggested = m_viewModel.suggestedConnectionProvider();
    m_banner->setVisible(runExperience && suggested.has_value());
    if (suggested)
        m_banner->setProvider(*suggested);
    const std::optional<AIAction> action = m_viewModel.selectedAction();
    m_actionHeader->setSelection(action, action ? m_viewModel.routeSummary(*action) : QString());
    m_bar->setCanRun(action.has_value());
}

void ActionHubView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Focus is left where it was in that case.
    if (!event->spontaneous())
        applyFocusRule();
}

void ActionHubView::applyFocusRule()
{
    QWidget *editor = m_card->editor();
    const HomePhase phase = m_viewModel.homePhase();
    if (phase != HomePhase::input) {
        // The section that had the focus is hidden now: the next key goes to this phase's controls,
        // never to the first button of the window.
        if (editor->hasFocus())
            editor->clearFocus();
        QTimer::singleShot(0, this, &ActionHubView::focusPhaseControl);
        return;
    }
    // Never cancelled: it lands even when the phase has moved on within the delay. A hidden editor is
    // left alone, though: Qt would move the focus into it, away from the phase's own controls.
    QTimer::singleShot(kEditorFocusDelayMs, this, [editor = QPointer<QWidget>(editor)] {
        if (editor && editor->isVisible())
            editor->setFocus(Qt::OtherFocusReason);
    });
}

void ActionHubView::focusPhaseControl()
{
    if (m_viewModel.homePhase() == HomePhase::input)
        return;
    QWidget *target = phaseTarget();
    if (target && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

QWidget *ActionHubView::phaseTarget() const
{
    QWidget *target = nullptr;
    switch (m_viewModel.homePhase()) {
    case HomePhase::input:
        return m_card->editor();
    case HomePhase::processing:
        target = m_processing->findChild<QPushButton *>(QStringLiteral("cancelRun"));
        break;
    case HomePhase::output:
        // The result's first button: "Copy", else "Retry" on a failure.
        for (const char *name : { "copy", "retry" }) {
            auto *button = m_output->findChild<QPushButton *>(QString::fromLatin1(name));
            if (button && button->isVisibleTo(m_output) && button->isEnabled()) {
                target = button;
                break;
            }
        }
        break;
    }
    return target;
}

void ActionHubView::focusEditor()
{
    if (m_viewModel.homePhase() == HomePhase::input && m_card->editor()->isVisible())
        m_card->editor()->setFocus(Qt::OtherFocusReason);
}

// The shortcuts work across the window and in every phase, so the checks have to be made here.
void ActionHubView::runFromKeyboard()
{
    // As "Run" (input) and "Run Again" (output) do; nothing while a run is under way or nothing is selected.
    if (m_viewModel.homePhase() != HomePhase::processing && m_viewModel.selectedAction())
        m_viewModel.runSelectedAction();
}

void ActionHubView::openAutomationSheet()
{
    // Only one sheet is kept: a repeated request brings the existing one forward.
    if (m_automationSheet) {
        m_automationSheet->raise();
        m_automationSheet->activateWindow();
        return;
    }
    m_automationSheet = new SheetDialog(QStringLiteral("Automation"), window());
    m_automationSheet->setObjectName(QStringLiteral("automationSheetDialog"));
    m_automationSheet->setContent(new AutomationSheetView(
        m_viewModel,
        [this] {
            if (m_automationSheet)
                m_automationSheet->close();
        },
        m_automationSheet));
    m_automationSheet->open();
}

void ActionHubView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptUrlDrop(event))
        m_card->setDropTargeted(true);
}

void ActionHubView::dragMoveEvent(QDragMoveEvent *event) { acceptUrlDrop(event); }

void ActionHubView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // A drag that enters ends in either a leave or a drop, so both handlers clear the highlight.
    event->accept();
    m_card->setDropTargeted(false);
}

void ActionHubView::dropEvent(QDropEvent *event)
{
    // Cleared before the drop is examined, so the highlight goes even if the drop is refused.
    m_card->setDropTargeted(false);
    // Every URL, unfiltered and in order: the view model loads files and gives anything else its notice.
    if (acceptUrlDrop(event))
        m_viewModel.importDroppedFiles(event->mimeData()->urls());
}

// Must fill the whole widget, since the constructor declares it opaque and Qt will not clear the
// area first. The three theme colours sit at the start, middle and end of the gradient.
void ActionHubView::paintEvent(QPaintEvent *event)
{
    const ThemeColors &c = Theme::instance().colors();
    m_backdrop.paint(
        this, event, { { 0, c.hubBackground[0] }, { 0.5, c.hubBackground[1] }, { 1, c.hubBackground[2] } });
}

} // namespace qv::ui
