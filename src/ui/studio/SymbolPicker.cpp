/*
 * Shows a tool window with a grid of symbol buttons beside an anchor widget and reports the picked
 * name. The picker button makes a new grid for a click and relays its signal; the grid fills its
 * cells in the constructor, and popup() then marks the current one, focuses it and places the
 * window. A pick, Escape and deactivation all end in close(), after which hideEvent returns the
 * focus and the grid is deleted. Key presses on the cells pass through the grid's event filter,
 * which moves the focus in layout order.
 */
#include "ui/studio/SymbolPicker.h"

#include "ui/common/Accessibility.h"
#include "ui/common/Keys.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QScreen>

namespace qv::ui {

namespace {

// The layout and the Up and Down keys both use this, so a row step in the filter matches a row on
// screen.
constexpr int gridColumns = 8;
constexpr int cellIconSize = 20;

} // namespace

SymbolGrid::SymbolGrid(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("studioSymbolGrid"));
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(QStringLiteral("Icons"));
    setFrameShape(QFrame::StyledPanel);
    // The deletion is deferred, so a click handler that calls close() can still finish, and a
    // QPointer to the grid then turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    const QStringList names = pickerSymbolNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        auto *cell = new FocusToolButton(this);
        cell->setObjectName(QStringLiteral("symbolChoice_") + name);
        // applyTheme and popup read the symbol back from this property.
        cell->setProperty("symbol", name);
        cell->setAccessibleName(name);
        setPlainToolTip(cell, name);
        cell->setAutoRaise(true);
        cell->setCheckable(true);
        cell->setIconSize(QSize(cellIconSize, cellIconSize));
        cell->setFixedSize(cellIconSize + 12, cellIconSize + 12);
        // The cells hold the focus, so the filter has to see their keys before the buttons handle
        // arrows or Space themselves.
        cell->installEventFilter(this);
        // The name is captured as a copy, because the reference points into a list that ends with
        // the constructor.
        connect(cell, &QToolButton::clicked, this, [this, name] {
            Q_EMIT picked(name);
            close();
        });
        // Index 10 lands in row 1, column 2.
        layout->addWidget(cell, i / gridColumns, i % gridColumns);
    }
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &SymbolGrid::applyTheme);
}

void SymbolGrid::applyTheme()
{
    const QColor color = Theme::instance().colors().text;
    for (QToolButton *cell : findChildren<QToolButton *>())
        cell->setIcon(symbolIcon(cell->property("symbol").toString(), color, cellIconSize));
}

QList<QToolButton *> SymbolGrid::cells() const
{
    // In grid order: the layout's, not the children's.
    QList<QToolButton *> cells;
    // The cast relies on the QGridLayout set in the constructor. Items come back in the order they
    // were added, so an index here equals the index in the name list.
    const auto *grid = static_cast<QGridLayout *>(layout());
    for (int i = 0; i < grid->count(); ++i) {
        if (auto *cell = qobject_cast<QToolButton *>(grid->itemAt(i)->widget()))
            cells.append(cell);
    }
    return cells;
}

bool SymbolGrid::event(QEvent *event)
{
    // A click elsewhere: as a popup would, it goes.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QFrame::event(event);
}

bool SymbolGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QList<QToolButton *> all = cells();
    const qsizetype at = all.indexOf(static_cast<QToolButton *>(watched));
    // Keys with Shift, Ctrl, Alt or Meta held go on to normal handling. The keypad bit is ignored,
    // so arrows that carry it still work.
    if (at < 0 || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    qsizetype next = at;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Return, Enter and Space choose the cell alike.
    switch (isReturnKey(key->key()) ? int(Qt::Key_Space) : key->key()) {
    case Qt::Key_Space:
        all[at]->click();
        return true;
    case Qt::Key_Left:
        // A right-to-left layout mirrors the grid, so Left leads to the following cell. Otherwise
        // Left from cell 8 reaches 7, the end of the row above.
        next = rightToLeft ? at + 1 : at - 1;
        break;
    case Qt::Key_Right:
        next = rightToLeft ? at - 1 : at + 1;
        break;
    case Qt::Key_Up:
        // From cell 10 this gives 2; from cell 5 it gives -3, which the range check below turns
        // into no move.
        next = at - gridColumns;
        break;
    case Qt::Key_Down:
        next = at + gridColumns;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = all.size() - 1;
        break;
    default:
        return false;
    }
    // At an edge the focus stays where it is.
    if (next >= 0 && next < all.size())
        all[next]->setFocus(Qt::TabFocusReason);
    // Reported as handled even without a move, so the button does not act on the arrow as well.
    return true;
}

void SymbolGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SymbolGrid::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Back to "Choose Icon", in its window, as a closing menu gives the focus back.
    if (QWidget *anchor = m_anchor.data(); anchor && anchor->isVisible()) {
        // The window is activated first, since keyboard input goes to the focus widget of the
        // active window.
        anchor->activateWindow();
        anchor->setFocus(Qt::PopupFocusReason);
    }
}

void SymbolGrid::popup(QWidget *anchor, const QString &current)
{
    m_anchor = anchor;
    const QList<QToolButton *> all = cells();
    QToolButton *focus = nullptr;
    for (QToolButton *cell : all) {
        // A name the grid offers under another name of the same look still shows as chosen.
        const QString symbol = cell->property("symbol").toString();
        // Names are compared first, then looks. An empty look is excluded, or two names without a
        // look would count as the same.
        const bool isCurrent = symbol == current.trimmed()
            || (!drawnLook(current.trimmed()).isEmpty() && drawnLook(symbol) == drawnLook(current.trimmed()));
        cell->setChecked(isCurrent);
        // Several cells can share a look; the last match takes the focus.
        if (isCurrent)
            focus = cell;
    }
    if (!focus && !all.isEmpty())
        focus = all.first();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    // The size has to be settled before width() and height() are used to place the window.
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // The inner qMax keeps the upper bound from falling below the lower when the grid is wider
        // than the screen. With a screen from 0 to 1919 and a width of 300, an x of 1800 becomes
        // 1619.
        position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() - width())));
        // Without room below, the grid goes above the anchor, but not past the top of the screen.
        if (position.y() + height() > available.bottom())
            position.setY(qMax(available.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height()));
    }
    move(position);
    show();
    raise();
    activateWindow();
}

SymbolPickerButton::SymbolPickerButton(QWidget *parent)
    : FocusToolButton(parent)
{
    setObjectName(QStringLiteral("studioSymbolPick"));
    setAccessibleName(QStringLiteral("Choose Icon"));
    setToolTip(QStringLiteral("Choose Icon"));
    setIconSize(QSize(16, 16));
    connect(this, &QToolButton::clicked, this, &SymbolPickerButton::openGrid);
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &SymbolPickerButton::applyTheme);
}

void SymbolPickerButton::applyTheme()
{
    setIcon(symbolIcon(QStringLiteral("square.grid.2x2"), Theme::instance().colors().text, 16));
}

void SymbolPickerButton::openGrid()
{
    // close() runs the old grid's hideEvent at once, so its focus return is over before the new
    // grid asks for the focus.
    if (m_grid)
        m_grid->close();
    m_grid = new SymbolGrid(this);
    connect(m_grid, &SymbolGrid::picked, this, &SymbolPickerButton::picked);
    m_grid->popup(this, m_current);
}

} // namespace qv::ui
