#include "ui/studio/ActionLibrarySheetView.h"

#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionLibraryRow.h"
#include "ui/studio/ActionLibrarySections.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Down from the search field goes to the first row.
class SearchKeyFilter final : public QObject
{
public:
    SearchKeyFilter(QObject *parent, std::function<void()> down)
        : QObject(parent)
        , m_down(std::move(down))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
            m_down();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_down;
};

QString menuStyleSheet()
{
    // A menu item has no colour of its own; the menu's default item is the one
    // style-sheet rule can single out, so "Delete" is made the default and drawn red.
    const ThemeColors &c = Theme::instance().colors();
    return QStringLiteral("QMenu::item:default { color: %1; font-weight: normal; }\n"
                          "QMenu::item:default:selected { color: %1; }\n")
        .arg(c.danger.name());
}

} // namespace

ActionLibrarySheetView::ActionLibrarySheetView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("actionLibrary"));
    setMinimumSize(600, 520);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 16, 12, 16, 16, 10);

    QPushButton *close = addSheetBar(
        layout, QStringLiteral("Close"), QStringLiteral("libraryClose"), QStringLiteral("Manage Actions"));

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search actions"));
    m_search->setAccessibleName(QStringLiteral("Search actions"));
    setUpSearchField(m_search);
    layout->addWidget(m_search);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("libraryScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("libraryList"));
    auto *listLayout = new QVBoxLayout(m_list);
    setLayoutMetrics(listLayout, 0, 2, 0, 2, 14);
    m_pinned = makeSection(QStringLiteral("Pinned"), QStringLiteral("libraryPinnedSection"));
    m_recent = makeSection(QStringLiteral("Recent"), QStringLiteral("libraryRecentSection"));
    m_all = makeSection(QStringLiteral("All Actions"), QStringLiteral("libraryAllSection"));
    for (Section *section : { &m_pinned, &m_recent, &m_all })
        listLayout->addWidget(section->box);
    listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("libraryEmptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    setLayoutMetrics(emptyLayout, 24, 8);
    emptyLayout->addStretch(1);
    auto *emptySymbol = new SymbolView(QStringLiteral("square.grid.2x2"), 44, m_empty);
    emptySymbol->setColor(Theme::instance().colors().secondaryText);
    connect(&Theme::instance(), &Theme::changed, emptySymbol,
        [emptySymbol] { emptySymbol->setColor(Theme::instance().colors().secondaryText); });
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = plainLabel(QString(), m_empty, Theme::font(Theme::type().title3, QFont::DemiBold));
    m_emptyTitle->setObjectName(QStringLiteral("libraryEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyMessage = plainLabel(QString(), m_empty, Theme::font(Theme::type().callout), "secondary");
    m_emptyMessage->setObjectName(QStringLiteral("libraryEmptyMessage"));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyMessage);
    emptyLayout->addStretch(2);
    layout->addWidget(m_empty, 1);

    m_search->installEventFilter(new SearchKeyFilter(m_search, [this] {
        const QList<ActionLibraryRow *> rows = shownRows();
        if (!rows.isEmpty())
            rows.first()->setFocus(Qt::TabFocusReason);
    }));

    connect(close, &QPushButton::clicked, this, [this] { m_viewModel.setActionLibraryPresented(false); });
    connect(m_search, &QLineEdit::textChanged, this, &ActionLibrarySheetView::sync);
    connect(&m_viewModel, &AppViewModel::actionsChanged, this, &ActionLibrarySheetView::sync);
    connect(&m_viewModel, &AppViewModel::recentActionIDsChanged, this, &ActionLibrarySheetView::sync);
    connect(&m_viewModel, &AppViewModel::selectedActionIDChanged, this, &ActionLibrarySheetView::sync);
    sync();
    setFocusProxy(m_search);
    // Typing starts a search as soon as the sheet opens.
    m_search->setFocus(Qt::OtherFocusReason);
}

ActionLibrarySheetView::Section ActionLibrarySheetView::makeSection(const QString &title, const QString &objectName)
{
    Section section;
    section.box = new QWidget(m_list);
    section.box->setObjectName(objectName);
    auto *layout = new QVBoxLayout(section.box);
    setLayoutMetrics(layout, 0, 6);
    auto *header = plainLabel(title, section.box, Theme::font(Theme::type().footnote, QFont::DemiBold), "secondary");
    header->setObjectName(objectName + QStringLiteral("Title"));
    header->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(header);
    section.card = new Card(section.box);
    section.card->setObjectName(objectName + QStringLiteral("Rows"));
    setLayoutMetrics(section.card->contentLayout(), 4, 0);
    layout->addWidget(section.card);
    return section;
}

QList<ActionLibraryRow *> ActionLibrarySheetView::rows(const QString &section) const
{
    if (section == QLatin1String("pinned"))
        return m_pinned.rows;
    if (section == QLatin1String("recent"))
        return m_recent.rows;
    if (section == QLatin1String("all"))
        return m_all.rows;
    return {};
}

QList<ActionLibraryRow *> ActionLibrarySheetView::shownRows() const
{
    if (m_empty->isVisibleTo(this))
        return {};
    return m_pinned.rows + m_recent.rows + m_all.rows;
}

void ActionLibrarySheetView::sync()
{
    const ActionLibrarySections sections = actionLibrarySections(
        m_viewModel.visibleActions(), m_viewModel.recentActions(), m_search->text(), m_viewModel.nameCollator());

    const bool empty = sections.matches.isEmpty();
    if (empty) {
        const bool searching = !normalizedLibraryQuery(m_search->text()).isEmpty();
        setLabelText(
            m_emptyTitle, searching ? QStringLiteral("No Matching Actions") : QStringLiteral("No Actions Yet"));
        setLabelText(m_emptyMessage,
            searching ? QStringLiteral("Try a different search term.")
                      : QStringLiteral("Create your first action to get started."));
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);

    // Rows of actions no longer listed go; the others are reused.
    QSet<QUuid> listed;
    for (const AIAction &action : sections.matches)
        listed.insert(action.id);
    QWidget *focused = focusWidget();
    int focusedIndex = -1;
    if (auto *row = qobject_cast<ActionLibraryRow *>(focused))
        focusedIndex = int(shownRows().indexOf(row));
    bool lostFocus = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        lostFocus = lostFocus || it.value() == focused;
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }

    fillSection(m_pinned, sections.pinned, QStringLiteral("pinned"));
    fillSection(m_recent, sections.recent, QStringLiteral("recent"));
    fillSection(m_all, sections.remaining, QStringLiteral("all"));
    m_pinned.box->setVisible(!sections.pinned.isEmpty());
    m_recent.box->setVisible(!sections.recent.isEmpty());
    // "All Actions" stays, even with no rows left in it.
    m_all.card->setVisible(!sections.remaining.isEmpty());

    // A deleted row hands the focus on to the row that took its place.
    if (lostFocus) {
        const QList<ActionLibraryRow *> rows = shownRows();
        if (!rows.isEmpty())
            rows[qBound(0, focusedIndex, int(rows.size()) - 1)]->setFocus(Qt::OtherFocusReason);
        else
            m_search->setFocus(Qt::OtherFocusReason);
    }
}

ActionLibraryRow *ActionLibrarySheetView::rowFor(const AIAction &action)
{
    if (ActionLibraryRow *row = m_rows.value(action.id))
        return row;
    auto *row = new ActionLibraryRow(m_list);
    const QUuid id = action.id;
    // Rows look their action up when used, so a command always gets the current record.
    const auto current = [this, id]() -> std::optional<AIAction> {
        for (const AIAction &candidate : m_viewModel.visibleActions()) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    };
    connect(row, &QAbstractButton::clicked, this, [this, current] {
        if (const auto action = current())
            activate(*action);
    });
    connect(row, &ActionLibraryRow::menuRequested, this, [this, current](const QPoint &at) {
        if (const auto action = current())
            openMenu(*action, at);
    });
    connect(row, &ActionLibraryRow::deleteRequested, this, [this, current] {
        if (const auto action = current())
            m_viewModel.deleteAction(*action);
    });
    connect(row, &ActionLibraryRow::focusMoveRequested, this, [this, row](int step) { moveFocus(row, step); });
    m_rows.insert(id, row);
    return row;
}

void ActionLibrarySheetView::fillSection(Section &section, const QList<AIAction> &actions, const QString &name)
{
    QList<ActionLibraryRow *> rows;
    rows.reserve(actions.size());
    const std::optional<QUuid> selected = m_viewModel.selectedActionID();
    for (const AIAction &action : actions) {
        ActionLibraryRow *row = rowFor(action);
        row->setAction(action, selected && *selected == action.id);
        row->setProperty("section", name);
        rows.append(row);
    }
    if (rows == section.rows)
        return;
    QVBoxLayout *layout = section.card->contentLayout();
    while (layout->count() > 0)
        delete layout->takeAt(0);
    for (ActionLibraryRow *row : rows) {
        if (row->parentWidget() != section.card)
            row->setParent(section.card);
        layout->addWidget(row);
        // Keeps the children in the order shown, for anyone walking them.
        row->raise();
        row->show();
    }
    section.rows = rows;
}

void ActionLibrarySheetView::activate(const AIAction &action)
{
    m_viewModel.selectAction(action);
    m_viewModel.setActionLibraryPresented(false);
    m_viewModel.setMoreSheetPresented(false);
}

void ActionLibrarySheetView::edit(const AIAction &action)
{
    m_viewModel.beginEditingAction(action);
    m_viewModel.setActionLibraryPresented(false);
    m_viewModel.setMoreSheetPresented(false);
}

void ActionLibrarySheetView::openMenu(const AIAction &action, const QPoint &globalPos)
{
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("libraryRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(menuStyleSheet());
    QAction *pin = menu->addAction(action.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setObjectName(QStringLiteral("libraryMenuPin"));
    QAction *editAction = menu->addAction(QStringLiteral("Edit"));
    editAction->setObjectName(QStringLiteral("libraryMenuEdit"));
    QAction *duplicate = menu->addAction(QStringLiteral("Duplicate"));
    duplicate->setObjectName(QStringLiteral("libraryMenuDuplicate"));
    QAction *remove = menu->addAction(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("libraryMenuDelete"));
    remove->setProperty("role", QStringLiteral("destructive"));
    menu->setDefaultAction(remove);

    // Each command works on the action as it was when the menu opened; none touches the row.
    connect(pin, &QAction::triggered, this, [this, action] { m_viewModel.togglePinned(action); });
    connect(editAction, &QAction::triggered, this, [this, action] { edit(action); });
    connect(duplicate, &QAction::triggered, this, [this, action] { m_viewModel.duplicateAction(action); });
    connect(remove, &QAction::triggered, this, [this, action] { m_viewModel.deleteAction(action); });
    m_menu = menu;
    menu->popup(globalPos);
}

void ActionLibrarySheetView::moveFocus(ActionLibraryRow *from, int step)
{
    const QList<ActionLibraryRow *> rows = shownRows();
    const qsizetype index = rows.indexOf(from);
    if (index < 0)
        return;
    const qsizetype next = index + step;
    if (next < 0) {
        m_search->setFocus(Qt::BacktabFocusReason);
        return;
    }
    if (next >= rows.size())
        return;
    rows[next]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(rows[next], 0, 8);
}

} // namespace qv::ui
