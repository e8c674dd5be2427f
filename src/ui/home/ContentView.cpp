#include "ui/home/ContentView.h"

#include "ui/common/LayoutMetrics.h"
#include "ui/common/Widgets.h"
#include "ui/home/ActionHubView.h"
#include "ui/home/ActionSidebarView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/home/StoreNoteBanner.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace qv::ui {

ContentView::ContentView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contentView"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 0);
    // The store's notes above everything, so the home, its phases and the sidebar all leave them in view.
    auto *noteRow = new QHBoxLayout();
    setLayoutMetrics(noteRow, 12, 8, 12, 0, 0);
    m_storeNote = new StoreNoteBanner(viewModel, this);
    noteRow->addWidget(m_storeNote);
    layout->addLayout(noteRow);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setObjectName(QStringLiteral("sidebarSplitter"));
    // Wide enough to catch with the pointer; the sidebar keeps its width as the window resizes.
    split->setHandleWidth(5);
    m_sidebar = new ActionSidebarView(viewModel, split);
    m_sidebar->setMaximumWidth(kSidebarMaximumWidth);
    m_hub = new ActionHubView(viewModel, split);
    m_hub->setMinimumWidth(520);
    split->addWidget(m_sidebar);
    split->addWidget(m_hub);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ 260, 940 });
    layout->addWidget(split);
    connect(m_sidebar, &ActionSidebarView::actionChosen, m_hub, &ActionHubView::focusEditor);
    // Sheets attach to the window this view is shown in.
    m_sheets = new SheetPresenter(viewModel, this);
}

} // namespace qv::ui
