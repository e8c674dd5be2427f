/*
 * Runs a list row as a button: it paints the row's state and turns keys into clicks or focus
 * requests. Painting gathers the press, hover and ring states and passes them to one function that
 * delegates can share. Up and Down only emit a signal; the receiver moves the focus.
 */
#include "ui/common/ListRow.h"

#include "ui/common/FocusRing.h"
#include "ui/common/Keys.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

ListRow::ListRow(QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLayoutMetrics(m_layout, 10, 8, 10, 8, 12);
    // Colours are read at each paint, so a theme change needs only a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintListRowState(painter, rect(), isDown(), underMouse(), showsFocusRing(this));
}

void ListRow::keyPressEvent(QKeyEvent *event)
{
    if (isReturnKey(event->key())) {
        // Enter on the keypad carries KeypadModifier, so it must be let through too.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // Returns without the base class, which would move the focus among sibling buttons itself.
    case Qt::Key_Up:
        Q_EMIT focusMoveRequested(-1);
        return;
    case Qt::Key_Down:
        Q_EMIT focusMoveRequested(1);
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void paintListRowState(QPainter &painter, const QRectF &row, bool pressed, bool hovered, bool focused)
{
    const ThemeColors &c = Theme::instance().colors();
    QColor fill;
    if (pressed)
        fill = c.selection;
    else if (hovered || focused)
        fill = c.surfaceRaised;
    QPainterPath path;
    // The inset leaves room for the 1.5-wide outline, which reaches 0.75 beyond the path.
    path.addRoundedRect(row.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (focused) {
        painter.setPen(QPen(c.accent, 1.5));
        painter.drawPath(path);
    }
}

} // namespace qv::ui
