/*
 * Builds the sidebar and keeps its list and the view model's selected action in step, in both
 * directions. Clicks, activations and keyboard moves go through selectRow to the view model; its
 * change signals come back through sync, which refills the rows if the actions changed and then
 * sets the current row. sync blocks the list's signals, and keyboard moves are reported by a
 * direct callback from the key handler, so a row set by sync is not taken for a user's choice.
 */
#include "ui/home/ActionSidebarView.h"

#include "model/ActionOrdering.h"
#include "run/AppViewModel.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ActionSidebarModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

namespace qv::ui {

namespace {

constexpr int kMinimumWidth = 220;

// Reports the current-row moves the keyboard makes (arrows, Home/End, type-ahead),
// apart from the ones sync() makes.
class SidebarList final : public QListView
{
public:
    using QListView::QListView;
    // Called after the list has handled the key, with the new current index. That index can be
    // invalid, which selectRow turns down.
    std::function<void(const QModelIndex &)> onKeyboardMove;

protected:
    // Item views repaint every row when the window's activation changes; with a palette
    // that draws both alike that repainted the whole list (~0.4 ms a row) each time a sheet
    // opened or closed. Other widgets already skip it then.
    bool event(QEvent *event) override
    {
        // Calling the scroll area's handler directly passes over the item view's own one, where
        // the full repaint is asked for.
        if (isUnseenActivation(event))
            return QAbstractScrollArea::event(event);
        return QListView::event(event);
    }
    bool viewportEvent(QEvent *event) override
    {
        if (isUnseenActivation(event))
            return QAbstractScrollArea::viewportEvent(event);
        return QListView::viewportEvent(event);
    }
    bool isUnseenActivation(const QEvent *event) const
    {
        return (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            && palette().isEqual(QPalette::Active, QPalette::Inactive);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Handling the key can run slots that change the rows, for instance through activated. A
        // persistent index follows such changes or turns invalid, where a plain one could go
        // stale.
        const QPersistentModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        if (currentIndex() != before && onKeyboardMove)
            onKeyboardMove(currentIndex());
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
    // setModel and setItemDelegate take no ownership, so the list is made the parent of both the
    // model and the delegate, and they live as long as it does.
    m_model = new ActionSidebarModel(m_list);
    m_list->setModel(m_model);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Actions"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    // Headers and action rows differ in height. With uniform sizes the view would measure one row
    // and use its height for the rest.
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setItemDelegate(new IsolatingItemDelegate(m_list));
    layout->addWidget(m_list, 1);

    connect(newButton, &QPushButton::clicked, this, [this] { m_viewModel.beginNewAction(); });
    connect(moreButton, &QPushButton::clicked, this, [this] { m_viewModel.presentMoreSheet(); });
    // The selection follows the user's clicks and keys only, never the rows sync() sets.
    list->onKeyboardMove = [this](const QModelIndex &current) { selectRow(current); };
    // A keyboard move selects without emitting actionChosen, so the focus can stay in the list for
    // the next arrow key. Where the platform activates on a single click, this runs twice for one
    // click and selects the same action again.
    const auto choose = [this](const QModelIndex &index) {
        if (selectRow(index))
            Q_EMIT actionChosen();
    };
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
    connect(&m_viewModel, &AppViewModel::actionsChanged, this, &ActionSidebarView::sync);
    connect(&m_viewModel, &AppViewModel::selectedActionIDChanged, this, &ActionSidebarView::sync);
    connect(&Theme::instance(), &Theme::changed, m_model, &ActionSidebarModel::themeChanged);
    sync();
}

namespace {

// The visible actions, pinned or not, in display order; sorted by reference, so
// ten thousand actions are never copied for it.
std::vector<const AIAction *> inDisplayOrder(const AppViewModel &viewModel, bool pinned)
{
    // The pointers lead into the view model's list and hold only while it is unchanged. Both
    // callers copy what they need out of them at once: allActions whole actions, setActions the
    // shown fields.
    std::vector<const AIAction *> actions;
    for (const AIAction &action : viewModel.actions()) {
        // Hidden actions drop out of both lists, so a visible one is in exactly one of them,
        // chosen by its pin.
        if (action.isPinned == pinned && !action.destination.isHidden())
            actions.push_back(&action);
    }
    const QCollator &collator = viewModel.nameCollator();
    // Stable, so actions that displayOrder ranks as equal keep their order from the view model and
    // don't swap places between two refills.
    std::stable_sort(actions.begin(), actions.end(),
        [&collator](const AIAction *a, const AIAction *b) { return displayOrder(*a, *b, collator); });
    return actions;
}

} // namespace

QList<AIAction> ActionSidebarView::allActions(const AppViewModel &viewModel)
{
    QList<AIAction> actions;
    for (const AIAction *action : inDisplayOrder(viewModel, false))
        actions.append(*action);
    return actions;
}

void ActionSidebarView::sync()
{
    const QSignalBlocker blocker(m_list);
    // Sorting ten thousand actions is the costly part; a selection change skips it.
    const QList<AIAction> &actions = m_viewModel.actions();
    // m_source shares its data with the view model's list until that list is modified, which
    // detaches it, so the test compares no actions. The flag is for the first call: two empty
    // lists can count as shared, and the headers would then never be added.
    if (!m_hasRows || !m_source.isSharedWith(actions)) {
        m_source = actions;
        m_hasRows = true;
        m_model->setActions(inDisplayOrder(m_viewModel, true), inDisplayOrder(m_viewModel, false));
    }
    // rowOf finds nothing for a hidden or removed action, so that case ends like having no
    // selection at all.
    const QModelIndex selected
        = m_viewModel.selectedActionID() ? m_model->rowOf(*m_viewModel.selectedActionID()) : QModelIndex();
    if (selected.isValid()) {
        m_list->setCurrentIndex(selected);
    } else {
        // The highlight and the current row are separate states. Clearing just the highlight would
        // leave the old row as the starting point of the next arrow key.
        m_list->clearSelection();
        m_list->setCurrentIndex({});
    }
}

bool ActionSidebarView::selectRow(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    const QUuid id = m_model->actionIDAt(index.row());
    if (id.isNull())
        return false;
    // A row knows only its id, so the action is looked up in the present list; an id that is gone
    // gives false. Returning right after the call also keeps the loop off a list the call may have
    // changed.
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
    // The layout's own need wins once it is above the minimum: content 180 wide gives 220, content
    // 250 wide gives 250.
    const QSize content = QWidget::minimumSizeHint();
    return { qMax(kMinimumWidth, content.width()), content.height() };
}

} // namespace qv::ui
