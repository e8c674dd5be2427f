/*
 * Builds the searchable library sheet and turns keys, clicks and menu commands on its rows into
 * calls on the view model. The list view reports plain row numbers through callbacks; the sheet
 * resolves each to an id and then to the view model's current record before it acts. Changes come
 * back by signals: the view model's updates and the search text go into the list model, and
 * syncList then shows either the list or the empty state. When the rows are reset, the current row
 * and the focus are noted beforehand and put back afterwards. The constructor therefore creates
 * the widgets and sets the callbacks and reset handlers before it loads the first actions.
 */
#include "ui/studio/ActionLibrarySheetView.h"

#include "run/AppViewModel.h"
#include "ui/common/Keys.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionLibraryModel.h"
#include "ui/studio/ActionLibrarySections.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::ui {

namespace {

// Down from the search field goes to the first row; Escape in a search that holds text
// clears it (a second Escape closes the sheet, as the empty field passes it on).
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
        // A key can arrive twice: first as ShortcutOverride, where accepting it keeps it from
        // being used as a shortcut, then as the ordinary KeyPress.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (key && field && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !field->text().isEmpty()) {
            // Taken before the sheet's own Escape can close it.
            event->accept();
            // Cleared on the key press only. If the override cleared the field, it would be empty
            // when the press arrived, and the same Escape would be passed on to the sheet.
            if (event->type() == QEvent::KeyPress)
                field->clear();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
            // Down is consumed even when no row can take the focus, so the search field does not
            // act on it.
            m_down();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_down;
};

// Read from the theme on each call, so every newly opened menu gets the colours of that moment.
// The weight is reset because a default item is otherwise drawn bold.
QString menuStyleSheet()
{
    // A menu item has no colour of its own; the menu's default item is the one
    // style-sheet rule can single out, so "Delete" is made the default and drawn red.
    const ThemeColors &c = Theme::instance().colors();
    return QStringLiteral("QMenu::item:default { color: %1; font-weight: normal; }\n"
                          "QMenu::item:default:selected { color: %1; }\n")
        .arg(c.danger.name());
}

// The list's keys and clicks, as the row buttons had them: Return, Enter and
// Space activate, Up and Down step over the section titles (Up from the first
// row goes back to the search), Delete deletes, Menu and Shift+F10 open the menu.
class LibraryListView final : public QListView
{
public:
    // The four callbacks are called without a check for being set, so the owner must assign all of
    // them before the list receives input.
    std::function<void(int row)> activateRow;
    std::function<void(int row, const QPoint &globalPos)> requestMenu;
    std::function<void(int row)> deleteRow;
    std::function<void()> leaveTop;

    explicit LibraryListView(QWidget *parent)
        : QListView(parent)
    {
        setAttribute(Qt::WA_Hover);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
        // The pressed row is a dynamic property, readable through a plain widget pointer; -1 means
        // that none is pressed.
        setProperty("pressedRow", -1);
    }

    // The next row in `step`'s direction that lists an action; -1 if none.
    int actionRow(int from, int step) const
    {
        // The cast relies on the sheet giving this view an ActionLibraryModel; no other model may
        // be set on it.
        const auto *library = static_cast<const ActionLibraryModel *>(model());
        for (int row = from; row >= 0 && row < library->rowCount(); row += step) {
            if (!library->isHeader(row))
                return row;
        }
        return -1;
    }

    void makeCurrent(int row, Qt::FocusReason reason)
    {
        if (row < 0)
            return;
        // The row is set before the focus: focusInEvent picks the first action when there is no
        // current row, and would override the choice made here.
        setCurrentIndex(model()->index(row, 0));
        setFocus(reason);
    }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override
    {
        // With no current row this is -1, so moving down starts the search at row 0 and moving up
        // finds nothing.
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        int row = -1;
        switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            row = actionRow(current - 1, -1);
            break;
        case MoveDown:
        case MoveNext:
            row = actionRow(current + 1, 1);
            break;
        case MoveHome:
            row = actionRow(0, 1);
            break;
        case MoveEnd:
            row = actionRow(model()->rowCount() - 1, -1);
            break;
        default: {
            // For page moves the base class proposes a landing row. If that is a title, the search
            // goes on in the direction of the move, then turns back: Page Up landing on a title at
            // row 0 finds nothing above and settles on row 1.
            const QModelIndex moved = QListView::moveCursor(cursorAction, modifiers);
            const int step = cursorAction == MovePageUp ? -1 : 1;
            row = moved.isValid() ? actionRow(moved.row(), step) : -1;
            if (row < 0 && moved.isValid())
                row = actionRow(moved.row(), -step);
            break;
        }
        }
        // With no row to go to, the current index is returned and the cursor stays put.
        return row < 0 ? currentIndex() : model()->index(row, 0);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        // The keypad's Enter carries the keypad modifier; it is masked out so that key counts as
        // unmodified.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = isReturnKey(event->key()) ? int(Qt::Key_Space) : event->key();
        switch (key) {
        // Return, Enter and Space open the row alike.
        case Qt::Key_Space:
            if (mods == Qt::NoModifier && current >= 0) {
                activateRow(current);
                return;
            }
            break;
        case Qt::Key_Up:
            // Tests for an action above, not for row 0, because a section title can sit above the
            // first action.
            if (mods == Qt::NoModifier && actionRow(current - 1, -1) < 0) {
                leaveTop();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (mods == Qt::NoModifier && current >= 0) {
                deleteRow(current);
                return;
            }
            break;
        case Qt::Key_F10:
            if (mods == Qt::ShiftModifier && current >= 0) {
                requestMenu(current, menuPoint(current));
                return;
            }
            break;
        case Qt::Key_Menu:
            if (current >= 0) {
                requestMenu(current, menuPoint(current));
                return;
            }
            break;
        default:
            break;
        }
        // Keys not handled above, and handled keys with other modifiers, keep the standard list
        // behaviour, which calls moveCursor for the movement keys.
        QListView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Accepted in every case, so a right-click on a title or on empty space does not travel on
        // to the parent widget.
        event->accept();
        if (event->reason() == QContextMenuEvent::Mouse) {
            const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
            if (at.isValid() && !static_cast<const ActionLibraryModel *>(model())->isHeader(at.row()))
                requestMenu(at.row(), event->globalPos());
            return;
        }
        // A request from the keyboard has no useful pointer position, so the menu opens at the
        // current row.
        if (currentIndex().isValid())
            requestMenu(currentIndex().row(), menuPoint(currentIndex().row()));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && at.isValid() && at.flags().testFlag(Qt::ItemIsEnabled))
            setPressedRow(at.row());
        QListView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Read before it is cleared, as the comparison below still needs it. A press on row 3
        // released on row 4 activates nothing; the button must go down and come up on the same
        // row.
        const int pressed = property("pressedRow").toInt();
        setPressedRow(-1);
        QListView::mouseReleaseEvent(event);
        const QModelIndex at = indexAt(event->position().toPoint());
        // Activation comes last, after the base class has finished with the event, because the
        // callback may change the rows or close the sheet.
        if (event->button() == Qt::LeftButton && pressed >= 0 && at.isValid() && at.row() == pressed)
            activateRow(pressed);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Gives a list entered without a current row its first action, so that Return, Delete and
        // the menu keys have a row to work on.
        if (!currentIndex().isValid()) {
            const int first = actionRow(0, 1);
            if (first >= 0)
                setCurrentIndex(model()->index(first, 0));
        }
        QListView::focusInEvent(event);
    }

private:
    QPoint menuPoint(int row) const
    {
        // The row's rectangle is in viewport coordinates, so the viewport does the mapping. The
        // point lies 24 pixels in from the row's left edge, at mid-height.
        const QRect rect = visualRect(model()->index(row, 0));
        return viewport()->mapToGlobal(QPoint(rect.left() + 24, rect.center().y()));
    }

    void setPressedRow(int row)
    {
        const int before = property("pressedRow").toInt();
        setProperty("pressedRow", row);
        // Both the old and the new row are repainted. The range check skips -1 and also an old row
        // number that no longer exists after the list has shrunk.
        for (int changed : { before, row }) {
            if (changed >= 0 && changed < model()->rowCount())
                update(model()->index(changed, 0));
        }
    }
};

} // namespace

// The sheet keeps a reference to the view model, which must therefore outlive it.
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

    m_model = new ActionLibraryModel(this);
    auto *list = new LibraryListView(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setAccessibleName(QStringLiteral("Actions"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Thousands of rows are measured a batch per turn of the event loop, the first batch at once.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    // Nothing is ever selected in the view's sense; keys and menus work on the current index, and
    // the chosen action is passed to the model by setSelected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setItemDelegate(new ActionLibraryDelegate(m_list));
    m_list->setModel(m_model);
    // The sheet's background shows between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The rows are painted and have no widgets of their own to restyle, so a theme change repaints
    // the whole viewport.
    connect(&Theme::instance(), &Theme::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    layout->addWidget(m_list, 1);

    // Shares the stretch with the list; syncList keeps exactly one of the two visible.
    layout->addWidget(buildEmptyState(), 1);

    m_search->installEventFilter(
        new SearchKeyFilter(m_search, [list] { list->makeCurrent(list->actionRow(0, 1), Qt::TabFocusReason); }));

    // Rows look their action up when used, so a command always gets the current record.
    const auto withRecord = [this](int row, const std::function<void(const AIAction &)> &command) {
        // The listed pointer is used only for its id. The command gets a local copy, which stays
        // valid even if running it resets the rows, and an action that is no longer visible is
        // silently skipped.
        const AIAction *listed = m_model->actionAt(row);
        if (!listed)
            return;
        if (const std::optional<AIAction> action = currentRecord(listed->id))
            command(*action);
    };
    list->activateRow = [this, withRecord](int row) { withRecord(row, [this](const AIAction &a) { activate(a); }); };
    list->requestMenu = [this, withRecord](int row, const QPoint &at) {
        withRecord(row, [this, at](const AIAction &a) { openMenu(a, at); });
    };
    list->deleteRow
        = [this, withRecord](int row) { withRecord(row, [this](const AIAction &a) { m_viewModel.deleteAction(a); }); };
    list->leaveTop = [this] { m_search->setFocus(Qt::BacktabFocusReason); };

    // Must follow setModel: slots run in the order they were connected, so the view clears its
    // current index on a reset first and this handler restores it afterwards.
    keepCurrentAcrossResets();

    connect(close, &QPushButton::clicked, this, [this] { m_viewModel.setActionLibraryPresented(false); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setQuery(text);
        syncList();
    });
    connect(&m_viewModel, &AppViewModel::actionsChanged, this, &ActionLibrarySheetView::syncActions);
    connect(&m_viewModel, &AppViewModel::recentActionIDsChanged, this, [this] {
        m_model->setRecent(m_viewModel.recentActionIDs());
        syncList();
    });
    // No syncList here, because the selection plays no part in which actions match.
    connect(&m_viewModel, &AppViewModel::selectedActionIDChanged, this,
        [this] { m_model->setSelected(m_viewModel.selectedActionID()); });
    m_model->setSelected(m_viewModel.selectedActionID());
    syncActions();
    // Focus given to the sheet as a whole goes to the search field.
    setFocusProxy(m_search);
    // Typing starts a search as soon as the sheet opens.
    m_search->setFocus(Qt::OtherFocusReason);
}

// Both labels start out empty; syncList fills them in when nothing is listed, as the wording
// depends on whether a search is active.
QWidget *ActionLibrarySheetView::buildEmptyState()
{
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("libraryEmptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    setLayoutMetrics(emptyLayout, 24, 8);
    emptyLayout->addStretch(1);
    auto *emptySymbol = new SymbolView(QStringLiteral("square.grid.2x2"), 44, m_empty);
    emptySymbol->setColor(Theme::instance().colors().secondaryText);
    // The symbol's colour is set in code, so it has to be set again whenever the theme changes.
    // With the symbol as context, the connection ends when it is destroyed.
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
    return m_empty;
}

void ActionLibrarySheetView::keepCurrentAcrossResets()
{
    // Everything is noted before the reset, because afterwards the old index no longer points at
    // its action.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        // Cleared first, so an id kept from an earlier reset cannot be restored when there is no
        // current action now.
        m_keptID.reset();
        if (current.isValid() && !m_model->isHeader(current.row()))
            m_keptID = current.data(ActionLibraryModel::ActionIDRole).toUuid();
        m_keptRow = current.isValid() ? current.row() : -1;
        // The sheet's own focus, whether or not its window is the active one.
        m_keptFocus = focusWidget() == m_list;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { keepCurrent(m_keptID, m_keptRow, m_keptFocus); });
}

// The timer is given no context object: a call tied to this sheet would be dropped with it and
// never run.
ActionLibrarySheetView::~ActionLibrarySheetView()
{
#if defined(__GLIBC__)
    // A big library leaves tens of megabytes of folded texts and rows in the
    // heap; once they are freed (after this destructor), hand them back.
    QTimer::singleShot(0, [] { malloc_trim(0); });
#endif
}

QList<QModelIndex> ActionLibrarySheetView::rows(const QString &section) const { return m_model->rows(section); }

bool ActionLibrarySheetView::isSectionShown(const QString &section) const
{
    // Visibility is asked relative to the sheet, so the answer does not depend on whether the
    // sheet itself is on screen.
    return m_list->isVisibleTo(this) && m_model->isSectionShown(section);
}

void ActionLibrarySheetView::syncActions()
{
    m_model->setActions(m_viewModel.visibleActions(), m_viewModel.recentActionIDs(), m_viewModel.nameCollator());
    syncList();
}

// Call this after every change that can alter the matches; it relies on the model being up to date
// already.
void ActionLibrarySheetView::syncList()
{
    const bool empty = !m_model->hasMatches();
    if (empty) {
        // Uses the same folding as the matching, so a field holding only spaces counts as no
        // search and gets the "No Actions Yet" wording.
        const bool searching = !normalizedLibraryQuery(m_search->text()).isEmpty();
        setLabelText(
            m_emptyTitle, searching ? QStringLiteral("No Matching Actions") : QStringLiteral("No Actions Yet"));
        setLabelText(m_emptyMessage,
            searching ? QStringLiteral("Try a different search term.")
                      : QStringLiteral("Create your first action to get started."));
    }
    // Read before the list is hidden, since hiding a widget that has the focus moves the focus
    // elsewhere.
    const bool listHadFocus = focusWidget() == m_list;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    if (empty && listHadFocus)
        m_search->setFocus(Qt::OtherFocusReason);
}

// Tries the same action first, wherever it now stands, and falls back to the old row number only
// if the list had the focus.
void ActionLibrarySheetView::keepCurrent(const std::optional<QUuid> &id, int row, bool hadFocus)
{
    // The header knows only a QListView, as the real class is local to this source; the
    // constructor creates no other kind.
    auto *list = static_cast<LibraryListView *>(m_list);
    if (id) {
        const QModelIndex again = m_model->rowOf(*id);
        if (again.isValid()) {
            m_list->setCurrentIndex(again);
            return;
        }
    }
    // Typing in the search field resets the rows too, and must not pull the focus into the list.
    if (!hadFocus)
        return;
    // A deleted row hands the focus on to the row that took its place.
    int next = list->actionRow(qMin(row, m_model->rowCount() - 1), 1);
    if (next < 0)
        next = list->actionRow(qMin(row, m_model->rowCount() - 1), -1);
    if (next >= 0)
        list->makeCurrent(next, Qt::OtherFocusReason);
    else
        m_search->setFocus(Qt::OtherFocusReason);
}

// Returns a copy found by a linear search, or nothing if the action has been deleted or hidden
// since it was listed.
std::optional<AIAction> ActionLibrarySheetView::currentRecord(const QUuid &id) const
{
    for (const AIAction &candidate : m_viewModel.visibleActions()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

void ActionLibrarySheetView::activate(const AIAction &action)
{
    m_viewModel.selectAction(action);
    m_viewModel.setActionLibraryPresented(false);
    m_viewModel.setMoreSheetPresented(false);
}

// Like activate, closes both the library and the More sheet, but starts editing instead of
// selecting.
void ActionLibrarySheetView::edit(const AIAction &action)
{
    m_viewModel.beginEditingAction(action);
    m_viewModel.setActionLibraryPresented(false);
    m_viewModel.setMoreSheetPresented(false);
}

void ActionLibrarySheetView::openMenu(const AIAction &action, const QPoint &globalPos)
{
    // Only one row menu is open at a time. Closing also deletes it, and the guarded pointer
    // becomes null by itself once that has happened.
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
    // Needed for the red "Delete": the style sheet's colour rule matches the default item only.
    menu->setDefaultAction(remove);

    // Each command works on the action as it was when the menu opened; none touches the row.
    connect(pin, &QAction::triggered, this, [this, action] { m_viewModel.togglePinned(action); });
    connect(editAction, &QAction::triggered, this, [this, action] { edit(action); });
    connect(duplicate, &QAction::triggered, this, [this, action] { m_viewModel.duplicateAction(action); });
    connect(remove, &QAction::triggered, this, [this, action] { m_viewModel.deleteAction(action); });
    m_menu = menu;
    // Returns at once instead of waiting for a choice, so the action is captured by value in the
    // handlers above.
    menu->popup(globalPos);
}

} // namespace qv::ui
