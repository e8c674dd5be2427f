#include "ui/home/ActionSidebarView.h"

#include "model/ActionOrdering.h"
#include "run/AppViewModel.h"
#include "ui/common/ActionScreens.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr int kActionIDRole = Qt::UserRole + 1;

} // namespace

ActionSidebarView::ActionSidebarView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("actionSidebar"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 12, 14, 12, 12, 10);

    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 6);
    auto *title = plainLabel(QStringLiteral("Actions"), this, Theme::font(Theme::type().title3, QFont::DemiBold));
    title->setAccessibleName(QStringLiteral("Actions"));
    header->addWidget(title);
    header->addStretch(1);
    auto *newButton = makeButton(QStringLiteral("New"), nullptr, this, QStringLiteral("plus"));
    newButton->setObjectName(QStringLiteral("sidebarNew"));
    newButton->setToolTip(QStringLiteral("New Action"));
    auto *moreButton = makeButton(QStringLiteral("More"), nullptr, this, QStringLiteral("ellipsis.circle"));
    moreButton->setObjectName(QStringLiteral("sidebarMore"));
    header->addWidget(newButton);
    header->addWidget(moreButton);
    layout->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Actions"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_list, 1);

    connect(newButton, &QPushButton::clicked, this, [this] { m_viewModel.beginNewAction(); });
    connect(moreButton, &QPushButton::clicked, this, [this] { m_viewModel.presentMoreSheet(); });
    // Only the user moves the current row: sync() sets it under a signal blocker.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { selectRow(current); });
    connect(&m_viewModel, &AppViewModel::actionsChanged, this, &ActionSidebarView::sync);
    connect(&m_viewModel, &AppViewModel::selectedActionIDChanged, this, &ActionSidebarView::sync);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_shownPinned.clear();
        m_shownAll.clear();
        sync();
    });
    sync();
}

QList<AIAction> ActionSidebarView::allActions(const AppViewModel &viewModel)
{
    QList<AIAction> actions = viewModel.visibleActions();
    sortActionsInDisplayOrder(actions, viewModel.nameCollator());
    actions.removeIf([](const AIAction &action) { return action.isPinned; });
    return actions;
}

void ActionSidebarView::sync()
{
    const QList<AIAction> pinned = m_viewModel.pinnedActions();
    const QList<AIAction> all = allActions(m_viewModel);
    const QSignalBlocker blocker(m_list);
    if (!sameActionRows(pinned, m_shownPinned) || !sameActionRows(all, m_shownAll) || m_list->count() == 0) {
        m_shownPinned = pinned;
        m_shownAll = all;
        rebuildRows();
    }
    QListWidgetItem *selected = nullptr;
    if (const auto &id = m_viewModel.selectedActionID()) {
        for (int i = 0; i < m_list->count() && !selected; ++i) {
            if (m_list->item(i)->data(kActionIDRole).toUuid() == *id)
                selected = m_list->item(i);
        }
    }
    if (selected) {
        m_list->setCurrentItem(selected);
    } else {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
}

void ActionSidebarView::rebuildRows()
{
    const ThemeColors &c = Theme::instance().colors();
    m_list->clear();
    const auto addHeader = [this, &c](const QString &text) {
        auto *item = new QListWidgetItem(text, m_list);
        item->setFlags(Qt::NoItemFlags);
        item->setFont(Theme::font(Theme::type().caption, QFont::DemiBold));
        item->setForeground(c.secondaryText);
        item->setData(Qt::AccessibleTextRole, text);
        item->setSizeHint(QSize(0, 28));
    };
    const auto addRows = [this](const QList<AIAction> &actions) {
        for (const AIAction &action : actions) {
            // Item texts are plain: '&' and markup in names show as typed.
            auto *item = new QListWidgetItem(action.name, m_list);
            item->setIcon(symbolIcon(action.icon, colorFromHex(action.colorHex), 18));
            item->setData(kActionIDRole, action.id);
            item->setToolTip(plainToolTip(action.name));
            item->setSizeHint(QSize(0, 30));
        }
    };
    addHeader(QStringLiteral("Quick Actions"));
    addRows(m_shownPinned);
    addHeader(QStringLiteral("All Actions"));
    addRows(m_shownAll);
}

void ActionSidebarView::selectRow(QListWidgetItem *item)
{
    if (!item)
        return;
    const QUuid id = item->data(kActionIDRole).toUuid();
    if (id.isNull())
        return;
    for (const AIAction &action : m_viewModel.actions()) {
        if (action.id == id) {
            m_viewModel.selectAction(action);
            return;
        }
    }
}

} // namespace qv::ui
