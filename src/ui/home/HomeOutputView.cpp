#include "ui/home/HomeOutputView.h"

#include "run/AppViewModel.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultPanelView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

HomeOutputView::HomeOutputView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("homeOutput"));
    m_layout = new QVBoxLayout(this);
    setLayoutMetrics(m_layout, 0, 12);

    auto *controls = new QHBoxLayout;
    setLayoutMetrics(controls, 0, 8);
    QPushButton *back = makeButton(QStringLiteral("Back"), nullptr, this, QStringLiteral("chevron.left"));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, [this] { m_viewModel.returnToInputIfShowingOutput(); });
    controls->addWidget(back);
    controls->addStretch(1);
    QPushButton *runAgain = makeButton(QStringLiteral("Run Again"), "primary", this, QStringLiteral("arrow.clockwise"));
    runAgain->setObjectName(QStringLiteral("runAgain"));
    connect(runAgain, &QPushButton::clicked, this, [this] { m_viewModel.runSelectedAction(); });
    controls->addWidget(runAgain);
    m_layout->addLayout(controls);
    // The panel takes its own height; what is left stays below it.
    m_layout->addStretch(1);

    connect(&m_viewModel, &AppViewModel::homePhaseChanged, this, &HomeOutputView::sync);
    sync();
}

void HomeOutputView::sync()
{
    const bool output = m_viewModel.homePhase() == HomePhase::output;
    if (output == (m_panel != nullptr))
        return;
    if (m_panel) {
        // The phase may change inside one of the panel's own clicks (Restart):
        // take it out of the tree now, delete it once that click is over.
        ResultPanelView *old = m_panel;
        m_panel = nullptr;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        return;
    }
    // A new panel for each output phase, so its expansion and debug tab start over.
    m_panel = new ResultPanelView(m_viewModel, this);
    m_layout->insertWidget(1, m_panel);
}

} // namespace qv::ui
