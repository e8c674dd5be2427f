#include "ui/home/ActionHubView.h"

#include "run/AppViewModel.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ClipboardToastView.h"
#include "ui/home/HomeOutputView.h"
#include "ui/home/HomeProcessingView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::ui {

ActionHubView::ActionHubView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("actionHub"));
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    setLayoutMetrics(column, 20, 16, 20, 30, 16);
    m_inputSection = plainLabel(QStringLiteral("Input"), page);
    m_processing = new HomeProcessingView(m_viewModel, page);
    m_output = new HomeOutputView(m_viewModel, page);
    column->addWidget(m_inputSection);
    column->addWidget(m_processing);
    column->addWidget(m_output);
    column->addStretch(1);
    m_scroll->setWidget(page);
    m_toast = new ClipboardToastView(m_viewModel, this);

    connect(&m_viewModel, &AppViewModel::homePhaseChanged, this, &ActionHubView::sync);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    sync();
}

void ActionHubView::sync()
{
    const HomePhase phase = m_viewModel.homePhase();
    m_inputSection->setVisible(phase == HomePhase::input);
    m_processing->setVisible(phase == HomePhase::processing);
    m_output->setVisible(phase == HomePhase::output);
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
