/*
 * Provides a button as wide as its row that carries child widgets in a layout of its own and
 * paints its own background. A press outranks hover and focus for the fill, and focus adds an
 * outline. Arrow keys move nothing here: they emit focusMoveRequested, and the owner of the rows
 * has to act on it.
 */
#include "ui/studio/ActionLibraryRow.h"

#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

QColor systemBlue() { return Theme::instance().colors().systemBlue; }

QColor systemOrange() { return Theme::instance().colors().systemOrange; }

ActionLibraryListRow::ActionLibraryListRow(QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLayoutMetrics(m_layout, 10, 8, 10, 8, 12);
    // Colours are read at paint time, so a repaint is enough after a theme change.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ActionLibraryListRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    if (isDown())
        fill = c.selection;
    else if (underMouse() || hasFocus())
        fill = c.surfaceRaised;
    // The inset leaves room for the whole focus stroke, which would otherwise be cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (hasFocus()) {
        painter.setPen(QPen(c.accent, 1.5));
        painter.drawPath(path);
    }
}

void ActionLibraryListRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad arrives with KeypadModifier and must count as unmodified; other
        // combinations go to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        break;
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

} // namespace qv::ui
