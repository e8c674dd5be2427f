/*
 * Assembles the studio sheet and keeps its five sections in step with the view model's draft. A
 * section's edit arrives in applyEdit, is adjusted if it changes the engine or the destination,
 * and goes through write into the view model; sync then shows the result in all sections. The
 * provider and destination last shown are the shared state that tells the studio's own writes from
 * changes made elsewhere. Corrections of outside changes are queued, so they run after the change
 * that caused them has finished.
 */
#include "ui/studio/ActionStudioView.h"

#include "run/AppViewModel.h"
#include "ui/common/HexColor.h"
#include "ui/common/Keys.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionEngineSection.h"
#include "ui/studio/ActionIdentitySection.h"
#include "ui/studio/ActionOutputSection.h"
#include "ui/studio/ActionPromptSection.h"
#include "ui/studio/ActionSkillsSection.h"
#include "ui/studio/StudioRules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The margin, in pixels, shared by header, sections and footer so that their edges line up.
constexpr int kPage = 20;

} // namespace

ActionStudioView::ActionStudioView(
    AppViewModel &viewModel, std::function<void()> onSave, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("actionStudio"));
    setMinimumSize(760, 640);

    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 12);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSections(), 1);
    layout->addWidget(buildFooter());

    // The prompt editor takes Return, so Ctrl+Return saves from anywhere.
    for (const QKeySequence &keys : returnKeySequences(Qt::ControlModifier)) {
        auto *shortcut = new QShortcut(keys, this);
        // Works while the focus is on this widget or anything inside it, and stays silent when the
        // focus is elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_onSave(); });
    }

    // These connections come after the build calls because several of them need m_engine, which
    // buildSections creates.
    connect(&m_viewModel, &AppViewModel::studioDraftChanged, this, &ActionStudioView::sync);
    // The provider list is refreshed before sync, so the draft's provider is shown against the
    // current list. The sync is needed too, as the default model captions are derived from these
    // settings.
    connect(&m_viewModel, &AppViewModel::providerSettingsChanged, this, [this] {
        m_engine->refreshProviders();
        sync();
    });
    connect(&m_viewModel, &AppViewModel::providerConnectionsChanged, m_engine, &ActionEngineSection::refreshProviders);
    connect(&m_viewModel, &AppViewModel::onDeviceStatusChanged, m_engine, &ActionEngineSection::refreshProviders);
    connect(&Theme::instance(), &Theme::changed, this, &ActionStudioView::applyTheme);

    // View state starts afresh; the disclosure opens for a draft that names an engine.
    m_showAdvancedModelSettings = m_viewModel.studioDraft().provider != AIProvider::useDefault;
    applyTheme();
    sync();
    // The presenter builds us while the view model announces the sheet, so the
    // opening corrections are written once that change is complete.
    QMetaObject::invokeMethod(this, &ActionStudioView::handleAppear, Qt::QueuedConnection);
}

QSize ActionStudioView::sizeHint() const { return { 860, 780 }; }

// Building

QWidget *ActionStudioView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    setLayoutMetrics(column, kPage, kPage, kPage, 0, 0);
    SheetHeader *bar = addSheetHeader(column, QStringLiteral("Close"), QStringLiteral("studioClose"),
        QStringLiteral("Action Studio"), QStringLiteral("Design how this action thinks, runs, and returns output."));
    bar->titleLabel()->setObjectName(QStringLiteral("studioTitle"));
    m_closeButton = bar->closeButton();
    connect(m_closeButton, &QPushButton::clicked, this, [this] { m_onCancel(); });
    return header;
}

QWidget *ActionStudioView::buildSections()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("studioScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is no Tab stop; it scrolls to whichever of its controls has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content leave their background unfilled so that the colour wash from
    // paintEvent shows through behind the sections.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    setLayoutMetrics(sections, kPage, 0, kPage, 12, 14);

    m_identity = new ActionIdentitySection(content);
    // The section gets a callback for the status text, so it asks for the current text when it
    // needs it and doesn't have to know the view model.
    m_engine = new ActionEngineSection(
        [this](AIProvider provider) { return m_viewModel.providerStatusText(provider); }, content);
    m_prompt = new ActionPromptSection(m_viewModel.clipboard(), content);
    m_output = new ActionOutputSection(content);
    m_skills = new ActionSkillsSection(content);
    // Has to happen before the first sync, which builds the skill rows and reads the predecessor
    // for their tab order.
    m_skills->setTabPredecessor(m_output->destinationPicker());
    connect(m_engine, &ActionEngineSection::advancedExpansionRequested, this, &ActionStudioView::setAdvancedExpanded);
    // The list gives the order on the page and is what applyTheme walks; a section left out would
    // be neither connected, laid out nor restyled.
    m_sections = { m_identity, m_engine, m_prompt, m_output, m_skills };
    for (StudioSection *section : std::as_const(m_sections)) {
        connect(section, &StudioSection::edited, this, &ActionStudioView::applyEdit);
        sections->addWidget(section);
    }
    sections->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *ActionStudioView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    setLayoutMetrics(row, kPage, 0, kPage, kPage, 10);
    row->addStretch(1);
    m_cancelButton = makeButton(QStringLiteral("Cancel"), nullptr, footer);
    m_cancelButton->setObjectName(QStringLiteral("studioCancel"));
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_onCancel(); });
    row->addWidget(m_cancelButton);
    m_saveButton = makeButton(QStringLiteral("Save Action"), "primary", footer);
    m_saveButton->setObjectName(QStringLiteral("studioSave"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { m_onSave(); });
    row->addWidget(m_saveButton);
    return footer;
}

// Showing the draft

void ActionStudioView::sync()
{
    const AIAction &draft = m_viewModel.studioDraft();
    // The first call only records what is shown, since there is nothing earlier to compare with.
    if (!m_shownProvider) {
        m_shownProvider = draft.provider;
        m_shownDestination = draft.destination;
    } else if (m_shownProvider != draft.provider || m_shownDestination != draft.destination) {
        // Someone else changed the engine or the destination: correct for it
        // once that change is complete.
        QMetaObject::invokeMethod(this, &ActionStudioView::correctOutsideChange, Qt::QueuedConnection);
    }

    m_identity->show(draft);
    ActionEngineSection::Context engine;
    // The sections are given finished captions and model names, so looking up defaults stays in
    // this class.
    engine.globalDefaultCaption = studio::globalDefaultDescription(
        m_viewModel.providerSettings(), [this](AIProvider provider) { return defaultModel(provider); });
    engine.defaultModel = defaultModel(draft.provider);
    engine.advancedExpanded = m_showAdvancedModelSettings;
    m_engine->show(draft, engine);
    m_prompt->show(draft);
    m_output->show(draft);
    m_skills->show(draft);
    // The backdrop is painted in the draft's colour, so a new colour needs a repaint of this
    // widget as well as of the sections.
    update();
}

void ActionStudioView::applyTheme()
{
    for (StudioSection *section : std::as_const(m_sections))
        section->applyTheme();
    // Beyond the sections' content, this repaints the wash, which is mixed with the theme's window
    // colour.
    sync();
}

// Writing the draft

void ActionStudioView::write(const AIAction &draft)
{
    // Recorded before the draft is set: a change signal that arrives during setStudioDraft runs
    // sync, which must find these values equal or it would take the studio's own write for an
    // outside change.
    m_shownProvider = draft.provider;
    m_shownDestination = draft.destination;
    if (!(draft == m_viewModel.studioDraft()))
        m_viewModel.setStudioDraft(draft);
    sync();
}

QString ActionStudioView::defaultModel(AIProvider provider) const { return m_viewModel.defaultModel(provider); }

void ActionStudioView::handleAppear()
{
    const studio::AppearResult appeared = studio::handleAppear(
        m_viewModel.studioDraft(), [this](AIProvider provider) { return defaultModel(provider); });
    // Opening corrections can only open the disclosure; one already opened by the constructor
    // stays open.
    if (appeared.showAdvancedModelSettings)
        m_showAdvancedModelSettings = true;
    write(appeared.draft);
}

void ActionStudioView::applyEdit(const AIAction &edited)
{
    // The view model's draft is still the old one here, so comparing it with the edit shows which
    // kind of change the user made. One branch runs per edit, with the provider tested first.
    const AIAction &draft = m_viewModel.studioDraft();
    if (edited.provider != draft.provider)
        write(studio::providerDidChange(edited, edited.provider, [this](AIProvider p) { return defaultModel(p); }));
    else if (edited.destination != draft.destination)
        write(studio::destinationDidChange(edited, edited.destination));
    else if (edited == draft)
        sync(); // a shown value chosen again: nothing changes, the control follows
    else
        write(edited);
}

void ActionStudioView::correctOutsideChange()
{
    const AIAction &draft = m_viewModel.studioDraft();
    // Both corrections may apply, so they are chained on one copy: the destination step works on
    // the provider step's result, and a single write stores them together.
    AIAction corrected = draft;
    if (m_shownProvider != draft.provider)
        corrected
            = studio::providerDidChange(corrected, draft.provider, [this](AIProvider p) { return defaultModel(p); });
    if (m_shownDestination != draft.destination)
        corrected = studio::destinationDidChange(corrected, draft.destination);
    write(corrected);
}

void ActionStudioView::setAdvancedExpanded(bool expanded)
{
    // The disclosure is state of the view and not part of the draft, so this calls sync directly
    // and writes nothing to the view model.
    m_showAdvancedModelSettings = expanded;
    sync();
}

// Events

void ActionStudioView::paintEvent(QPaintEvent *event)
{
    // The action's colour washes in from the top-leading corner.
    const QColor wash = userWash(colorFromHex(m_viewModel.studioDraft().colorHex), Theme::instance().colors().window);
    // The second stop is the same colour at alpha 0, so along the gradient only the opacity fades
    // and not the hue.
    m_backdrop.paint(this, event, { { 0, wash }, { 1, withAlpha(wash, 0.0) } });
}

void ActionStudioView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sheet opens with the name field ready for typing.
    if (!m_shownOnce) {
        // Show events come again whenever the widget is hidden and reshown; the flag keeps those
        // from pulling the focus back to the name field.
        m_shownOnce = true;
        m_identity->focusName();
    }
}

void ActionStudioView::keyPressEvent(QKeyEvent *event)
{
    // Key events climb from the focused control to its parents, so Escape gets here only if no
    // control on the way has used it. With a modifier held it is passed on like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
