/*
 * Shows a run in progress: a card with a spinner, the current step and the chosen action, above a
 * Cancel button that passes the request to the view model. The view keeps no run state of its own;
 * sync reads everything again whenever the engine state, the selection or the actions change.
 * Equal stretches above and below keep the block in the middle.
 */
#include "ui/home/HomeProcessingView.h"

#include "run/AppViewModel.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

HomeProcessingView::HomeProcessingView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("homeProcessing"));
    setMinimumHeight(280);
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 0, 14);
    outer->addStretch(1);

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("progressCard"));
    m_card->setRadius(16);
    QVBoxLayout *card = m_card->contentLayout();
    setLayoutMetrics(card, 16, 10);

    auto *title = new QHBoxLayout;
    setLayoutMetrics(title, 0, 10);
    title->addWidget(new Spinner(m_card), 0, Qt::AlignVCenter);
    title->addWidget(plainLabel(QStringLiteral("Running"), m_card, Theme::font(Theme::type().title3, QFont::DemiBold)));
    title->addStretch(1);
    card->addLayout(title);

    m_step = plainLabel(QString(), m_card, Theme::font(Theme::type().subheadline), "secondary");
    m_step->setObjectName(QStringLiteral("processingStepLine"));
    m_step->setWordWrap(true);
    // A label's own minimum width follows its text, so a long unbroken word in a step would push
    // the card wider. With 1 the layout may shrink it.
    m_step->setMinimumWidth(1);
    card->addWidget(m_step);

    m_actionLine = new QWidget(m_card);
    m_actionLine->setObjectName(QStringLiteral("processingAction"));
    auto *action = new QHBoxLayout(m_actionLine);
    setLayoutMetrics(action, 0, 6);
    m_actionSymbol = new SymbolView(QString(), Theme::type().footnote + 2, m_actionLine);
    action->addWidget(m_actionSymbol);
    m_actionName = plainLabel(QString(), m_actionLine, Theme::font(Theme::type().footnote), "secondary");
    m_actionName->setObjectName(QStringLiteral("processingActionName"));
    // This label doesn't wrap, so without this its minimum would be the whole action name.
    m_actionName->setMinimumWidth(1);
    action->addWidget(m_actionName, 1);
    card->addWidget(m_actionLine);
    outer->addWidget(m_card);

    m_cancel = makeButton(QStringLiteral("Cancel"), nullptr, this, QStringLiteral("xmark.circle"));
    m_cancel->setObjectName(QStringLiteral("cancelRun"));
    m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_viewModel.cancelRun(); });
    outer->addWidget(m_cancel);
    outer->addStretch(1);

    connect(&m_viewModel, &AppViewModel::engineStateChanged, this, &HomeProcessingView::sync);
    connect(&m_viewModel, &AppViewModel::selectedActionIDChanged, this, &HomeProcessingView::sync);
    connect(&m_viewModel, &AppViewModel::actionsChanged, this, &HomeProcessingView::sync);
    connect(&Theme::instance(), &Theme::changed, this, &HomeProcessingView::applyColors);
    // The signals only report later changes, so the first colours and texts are set by hand, once
    // the widgets they touch exist.
    applyColors();
    sync();
}

void HomeProcessingView::applyColors()
{
    const Theme &theme = Theme::instance();
    m_card->setStroke(theme.colors().faintStroke);
    m_actionSymbol->setColor(theme.colors().secondaryText);
}

void HomeProcessingView::sync()
{
    // The pointer is null when the engine is in another state; a general text then stands in, so
    // the line isn't left blank.
    const auto *processing = m_viewModel.engineState().asProcessing();
    setLabelText(m_step, processing ? processing->step : QStringLiteral("Generating response"));

    const std::optional<AIAction> action = m_viewModel.selectedAction();
    // Without a selected action the whole line is hidden, and its old symbol and name stay unseen
    // until the next action replaces them.
    m_actionLine->setVisible(action.has_value());
    if (action) {
        m_actionSymbol->setSymbol(action->icon);
        setIsolatedLabelText(m_actionName, QStringLiteral("Action: "), action->name);
    }
}

} // namespace qv::ui
