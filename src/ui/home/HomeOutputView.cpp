#include "ui/home/HomeOutputView.h"

#include "run/AppViewModel.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultPanelView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace qv::ui {

namespace {

// Past the window's first paint.
constexpr std::chrono::milliseconds kPanelBuildDelay(750);

} // namespace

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
    // One panel serves every output phase. Making it takes tens of ms on the
    // main thread, so it is made once the window is up rather than when the
    // first result arrives.
    QTimer::singleShot(kPanelBuildDelay, this, [this] {
        if (!m_panel)
            buildPanel();
    });
}

void HomeOutputView::sync()
{
    const bool output = m_viewModel.homePhase() == HomePhase::output;
    if (output == m_showing)
        return;
    m_showing = output;
    if (!output) {
        // Hidden, not deleted: the phase may change inside one of the panel's
        // own clicks (Restart), and the next output reuses it.
        if (m_panel)
            m_panel->hide();
        return;
    }
    if (m_panel)
        m_panel->startOver();
    else
        buildPanel();
    m_panel->show();
}

void HomeOutputView::buildPanel()
{
    m_panel = new ResultPanelView(m_viewModel, this);
    m_panel->hide();
    m_layout->insertWidget(1, m_panel);
}

} // namespace qv::ui
