#include "ui/home/ActionHubView.h"

#include "model/ActionEnums.h"
#include "model/ActionOrdering.h"
#include "run/AppViewModel.h"
#include "ui/common/HexColor.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/AutomationSheetView.h"
#include "ui/home/ClipboardToastView.h"
#include "ui/home/HomeInputCard.h"
#include "ui/home/HomeOutputView.h"
#include "ui/home/HomeProcessingView.h"
#include "ui/home/HomeTopBar.h"
#include "ui/home/PinnedActionStrip.h"
#include "ui/home/PrimaryActionBar.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

QColor hex(const char *digits) { return colorFromHex(QString::fromLatin1(digits)); }

// "Quenva" in the accent gradient and the "ra" badge: one element named "Quenvara".
class BrandMark final : public QWidget
{
public:
    explicit BrandMark(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("brandMark"));
        setAccessibleName(QStringLiteral("Quenvara"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        return { 10 + QFontMetrics(wordFont()).horizontalAdvance(QStringLiteral("Quenva")) + 6 + 30 + 10, 4 + 24 + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = Theme::instance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = wordFont();
        const int wordWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Quenva"));
        const QRectF word(10, 0, wordWidth, height());
        QLinearGradient text(word.topLeft(), word.topRight());
        text.setColorAt(0, theme.pick(hex("A5B4FC"), hex("312E81")));
        text.setColorAt(1, theme.pick(hex("818CF8"), hex("4F46E5")));
        painter.setFont(font);
        painter.setPen(QPen(QBrush(text), 1));
        painter.drawText(word, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("Quenva"));

        const QRectF badge(word.right() + 6, (height() - 20) / 2.0, 30, 20);
        QLinearGradient run(badge.topLeft(), badge.bottomRight());
        run.setColorAt(0, theme.pick(hex("F06A4D"), hex("E86546")));
        run.setColorAt(1, theme.pick(hex("C94D33"), hex("CF5134")));
        painter.setPen(Qt::NoPen);
        painter.setBrush(run);
        painter.drawRoundedRect(badge, 6, 6);
        painter.setPen(hex("F9FAFB"));
        painter.setFont(Theme::font(14, QFont::ExtraBold));
        painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("ra"));
    }

private:
    static QFont wordFont()
    {
        QFont font = Theme::font(18, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        return font;
    }
};

} // namespace

ActionHubView::ActionHubView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("actionHub"));
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("actionHubScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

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
    m_inputLayout = new QVBoxLayout(m_inputSection);
    setLayoutMetrics(m_inputLayout, 0, 14);

    m_strip = new PinnedActionStrip(m_inputSection);
    m_inputLayout->addWidget(m_strip);

    // The run experience's action header and selected-action row.
    m_actionHeader = new QWidget(m_inputSection);
    m_actionHeader->setObjectName(QStringLiteral("actionHeader"));
    auto *headerColumn = new QVBoxLayout(m_actionHeader);
    setLayoutMetrics(headerColumn, 0, 10);
    auto *headerRow = new QHBoxLayout;
    setLayoutMetrics(headerRow, 0, 8);
    headerRow->addWidget(plainLabel(
        QStringLiteral("Action"), m_actionHeader, Theme::font(Theme::type().caption, QFont::DemiBold), "secondary"));
    headerRow->addStretch(1);
    auto *allActions = makeButton(QStringLiteral("All Actions"), nullptr, m_actionHeader);
    allActions->setObjectName(QStringLiteral("actionHeaderAllActions"));
    allActions->setFont(Theme::font(Theme::type().subheadline, QFont::DemiBold));
    headerRow->addWidget(allActions);
    headerColumn->addLayout(headerRow);

    m_selectedRow = new Card(m_actionHeader);
    m_selectedRow->setObjectName(QStringLiteral("selectedActionRow"));
    m_selectedRow->setClickable(true);
    m_selectedRow->setRadius(14);
    m_selectedRow->setToolTip(QStringLiteral("Choose an action"));
    setLayoutMetrics(m_selectedRow->contentLayout(), 0, 0);
    auto *rowLayout = new QHBoxLayout;
    setLayoutMetrics(rowLayout, 12, 10, 12, 10, 10);
    m_selectedIcon = new SymbolView(m_selectedRow);
    m_selectedIcon->setPixelSize(18);
    m_selectedIcon->setFixedSize(30, 30);
    rowLayout->addWidget(m_selectedIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    setLayoutMetrics(texts, 0, 2);
    m_selectedName = new ClampedLabel(m_selectedRow);
    m_selectedName->setObjectName(QStringLiteral("selectedActionName"));
    m_selectedName->setMaximumLines(1);
    m_selectedName->setFont(Theme::font(Theme::type().headline, QFont::DemiBold));
    m_selectedSummary = new ClampedLabel(m_selectedRow);
    m_selectedSummary->setObjectName(QStringLiteral("selectedActionSummary"));
    m_selectedSummary->setMaximumLines(1);
    m_selectedSummary->setFont(Theme::font(Theme::type().caption));
    m_selectPrompt = plainLabel(QStringLiteral("Select an action"), m_selectedRow,
        Theme::font(Theme::type().headline, QFont::DemiBold), "secondary");
    m_selectPrompt->setObjectName(QStringLiteral("selectActionPrompt"));
    texts->addWidget(m_selectedName);
    texts->addWidget(m_selectedSummary);
    texts->addWidget(m_selectPrompt);
    rowLayout->addLayout(texts, 1);
    auto *chevron = new SymbolView(QStringLiteral("chevron.right"), 14, m_selectedRow);
    chevron->setObjectName(QStringLiteral("selectedActionChevron"));
    rowLayout->addWidget(chevron, 0, Qt::AlignVCenter);
    m_selectedRow->contentLayout()->addLayout(rowLayout);
    headerColumn->addWidget(m_selectedRow);
    m_inputLayout->addWidget(m_actionHeader);

    m_banner = new Card(m_inputSection);
    m_banner->setObjectName(QStringLiteral("connectBanner"));
    m_banner->setRadius(14);
    setLayoutMetrics(m_banner->contentLayout(), 12, 8);
    m_bannerText = plainLabel(QString(), m_banner, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    m_bannerText->setObjectName(QStringLiteral("connectBannerText"));
    m_bannerText->setWordWrap(true);
    setVariant(m_bannerText, "banner");
    m_bannerButton = makeButton(QString(), "banner", m_banner);
    m_bannerButton->setObjectName(QStringLiteral("connectBannerButton"));
    m_banner->contentLayout()->addWidget(m_bannerText);
    m_banner->contentLayout()->addWidget(m_bannerButton, 0, Qt::AlignLeft);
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
    column->addStretch(1);
    m_scroll->setWidget(page);
    m_toast = new ClipboardToastView(m_viewModel, this);

    // Keyboard path through the input: editor, Run, Automation.
    setTabOrder(m_card->editor(), m_bar->runButton());
    setTabOrder(m_bar->runButton(), m_bar->automationButton());

    connect(m_topBar, &HomeTopBar::openActionsRequested, this, [this] { m_viewModel.presentActionLibrary(); });
    connect(m_topBar, &HomeTopBar::openEngineRoomRequested, this, [this] { m_viewModel.setEngineRoomPresented(true); });
    connect(m_topBar, &HomeTopBar::moreRequested, this, [this] { m_viewModel.presentMoreSheet(); });
    connect(allActions, &QPushButton::clicked, this, [this] { m_viewModel.presentActionLibrary(); });
    connect(m_selectedRow, &Card::clicked, this, [this] { m_viewModel.presentActionLibrary(); });
    connect(m_bannerButton, &QPushButton::clicked, this, [this] {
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
    // Ctrl+Return runs from anywhere in the main window, not only from the editor.
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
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
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        syncSelectedActionRow();
        update();
    });
    sync();
}

QList<AIAction> ActionHubView::quickActions(const AppViewModel &viewModel)
{
    QList<AIAction> actions = viewModel.pinnedActions();
    if (actions.isEmpty()) {
        actions = viewModel.visibleActions();
        sortActionsInDisplayOrder(actions, viewModel.nameCollator());
    }
    if (actions.size() > 4)
        actions.resize(4);
    return actions;
}

void ActionHubView::sync()
{
    const HomePhase phase = m_viewModel.homePhase();
    const bool runExperience = m_viewModel.newRunExperienceEnabled();
    m_inputSection->setVisible(phase == HomePhase::input);
    m_processing->setVisible(phase == HomePhase::processing);
    m_output->setVisible(phase == HomePhase::output);

    m_topBar->setStatus(m_viewModel.activeProviderLabel(), m_viewModel.engineState());

    // The classic layout spaces its three views as the page column does.
    m_inputLayout->setSpacing(runExperience ? 14 : 16);
    m_strip->setVisible(!runExperience);
    m_actionHeader->setVisible(runExperience);
    if (!runExperience)
        m_strip->setActions(quickActions(m_viewModel), m_viewModel.selectedActionID());

    const std::optional<AIProvider> suggested = m_viewModel.suggestedConnectionProvider();
    m_banner->setVisible(runExperience && suggested.has_value());
    if (suggested) {
        const QString name = title(*suggested);
        setLabelText(m_bannerText, QStringLiteral("Connect ") + name + QStringLiteral(" to run this action."));
        const QString button = QStringLiteral("Connect ") + name;
        m_bannerButton->setText(escapeMnemonic(button));
        m_bannerButton->setAccessibleName(button);
    }
    syncSelectedActionRow();
    m_bar->setCanRun(m_viewModel.selectedAction().has_value());
}

void ActionHubView::syncSelectedActionRow()
{
    const std::optional<AIAction> action = m_viewModel.selectedAction();
    const Theme &theme = Theme::instance();
    m_selectedRow->setFill(withAlpha(theme.colors().surface, theme.isDark() ? 0.72 : 0.86));
    m_selectedRow->setStroke(theme.colors().faintStroke, 1);
    m_banner->setFill(theme.colors().bannerFill);
    m_banner->setStroke(theme.colors().bannerStroke, 1);
    m_selectedIcon->setVisible(action.has_value());
    m_selectedName->setVisible(action.has_value());
    m_selectedSummary->setVisible(action.has_value());
    m_selectPrompt->setVisible(!action);
    if (action) {
        const QColor color = colorFromHex(action->colorHex);
        m_selectedIcon->setSymbol(action->icon);
        m_selectedIcon->setColor(color);
        m_selectedIcon->setTile(withAlpha(color, 0.14), 9);
        m_selectedName->setText(action->name);
        const QString summary = m_viewModel.routeSummary(*action);
        m_selectedSummary->setText(summary);
        m_selectedSummary->setColor(theme.colors().secondaryText);
        m_selectedRow->setAccessibleName(QStringLiteral("Selected action: ") + action->name);
        m_selectedRow->setAccessibleDescription(summary);
    } else {
        m_selectedRow->setAccessibleName(QStringLiteral("Select an action"));
        m_selectedRow->setAccessibleDescription(QString());
    }
}

void ActionHubView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
    // Never cancelled: it lands even when the phase has moved on within the delay.
    QTimer::singleShot(200, this, [editor = QPointer<QWidget>(editor)] {
        if (editor)
            editor->setFocus(Qt::OtherFocusReason);
    });
}

void ActionHubView::focusPhaseControl()
{
    QWidget *target = nullptr;
    switch (m_viewModel.homePhase()) {
    case HomePhase::input:
        return;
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
    if (target && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

void ActionHubView::focusEditor()
{
    if (m_viewModel.homePhase() == HomePhase::input && m_card->editor()->isVisible())
        m_card->editor()->setFocus(Qt::OtherFocusReason);
}

void ActionHubView::runFromKeyboard()
{
    // As "Run" (input) and "Run Again" (output) do; nothing while a run is under way or nothing is selected.
    if (m_viewModel.homePhase() != HomePhase::processing && m_viewModel.selectedAction())
        m_viewModel.runSelectedAction();
}

void ActionHubView::openAutomationSheet()
{
    if (m_automationSheet) {
        m_automationSheet->raise();
        m_automationSheet->activateWindow();
        return;
    }
    auto *content = new AutomationSheetView(m_viewModel, [this] {
        if (m_automationSheet)
            m_automationSheet->close();
    });
    m_automationSheet = new SheetDialog(content, QStringLiteral("Automation"), window());
    m_automationSheet->setObjectName(QStringLiteral("automationSheetDialog"));
    m_automationSheet->open();
}

void ActionHubView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_card->setDropTargeted(true);
}

void ActionHubView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ActionHubView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_card->setDropTargeted(false);
}

void ActionHubView::dropEvent(QDropEvent *event)
{
    m_card->setDropTargeted(false);
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Every URL, unfiltered and in order: the view model loads files and gives anything else its notice.
    m_viewModel.importDroppedFiles(event->mimeData()->urls());
}

void ActionHubView::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, c.hubBackground[0]);
    gradient.setColorAt(0.5, c.hubBackground[1]);
    gradient.setColorAt(1, c.hubBackground[2]);
    painter.fillRect(rect(), gradient);
}

} // namespace qv::ui
