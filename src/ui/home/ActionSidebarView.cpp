#include "ui/home/ActionSidebarView.h"

#include "model/ActionOrdering.h"
#include "run/AppViewModel.h"
#include "ui/home/ShownActionRows.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace qv::ui {

namespace {

constexpr int kActionIDRole = Qt::UserRole + 1;
constexpr int kMinimumWidth = 220;

// Reports the current-row moves the keyboard makes (arrows, Home/End, type-ahead),
// apart from the ones sync() makes.
class SidebarList final : public QListWidget
{
public:
    using QListWidget::QListWidget;
    std::function<void(QListWidgetItem *)> onKeyboardMove;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QListWidgetItem *before = currentItem();
        QListWidget::keyPressEvent(event);
        if (currentItem() != before && onKeyboardMove)
            onKeyboardMove(currentItem());
    }
};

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

    auto *list = new SidebarList(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Actions"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setItemDelegate(new IsolatingItemDelegate(m_list));
    layout->addWidget(m_list, 1);

    connect(newButton, &QPushButton::clicked, this, [this] { m_viewModel.beginNewAction(); });
    connect(moreButton, &QPushButton::clicked, this, [this] { m_viewModel.presentMoreSheet(); });
    // The selection follows the user's clicks and keys only, never the rows sync() sets.
    list->onKeyboardMove = [this](QListWidgetItem *current) { selectRow(current); };
    const auto choose = [this](QListWidgetItem *item) {
        if (selectRow(item))
            Q_EMIT actionChosen();
    };
    connect(m_list, &QListWidget::itemClicked, this, choose);
    connect(m_list, &QListWidget::itemActivated, this, choose);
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

bool ActionSidebarView::selectRow(QListWidgetItem *item)
{
    if (!item)
        return false;
    const QUuid id = item->data(kActionIDRole).toUuid();
    if (id.isNull())
        return false;
    for (const AIAction &action : m_viewModel.actions()) {
        if (action.id == id) {
            m_viewModel.selectAction(action);
            return true;
        }
    }
    return false;
}

QSize ActionSidebarView::minimumSizeHint() const
{
    const QSize content = QWidget::minimumSizeHint();
    return { qMax(kMinimumWidth, content.width()), content.height() };
}

} // namespace qv::ui
