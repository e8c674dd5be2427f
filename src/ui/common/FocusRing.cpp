/*
 * Decides when a focused widget shows a keyboard ring, picks the ring's colour and paints it. An
 * event filter, installed as the application starts, remembers whether the last input was a key or
 * a press, and at each focus change stores the verdict on the widget as a dynamic property.
 * Painting code and style sheets read that property, so they need no access to the filter.
 */
#include "ui/common/FocusRing.h"

#include "ui/common/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWidget>

namespace qv::ui {

namespace {

constexpr char kProperty[] = "focusVisible";
constexpr qreal kMinimumContrast = 3.0;

// Watches the whole application: the last kind of input, and each focus change.
class FocusRingTracker final : public QObject
{
public:
    explicit FocusRingTracker(QObject *parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        // ShortcutOverride comes before a shortcut is matched, so a key that fires a shortcut, and
        // never arrives as a KeyPress, still counts as keyboard use.
        case QEvent::ShortcutOverride: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // A modifier alone (Ctrl held for a Ctrl+click) is no keyboard use.
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
                m_keyboard = true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_keyboard = false;
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                mark(static_cast<QWidget *>(watched), shows(static_cast<QFocusEvent *>(event)->reason()));
            break;
        case QEvent::FocusOut:
            if (watched->isWidgetType())
                mark(static_cast<QWidget *>(watched), false);
            break;
        default:
            break;
        }
        // The filter only watches; returning true would keep the event from its widget.
        return false;
    }

private:
    // Tab, shortcut and mouse reasons decide by themselves. The rest, such as a plain setFocus(),
    // follow the last input: after a click no ring shows, after Return it does.
    bool shows(Qt::FocusReason reason) const
    {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::MouseFocusReason:
            return false;
        default:
            return m_keyboard;
        }
    }

    static void mark(QWidget *widget, bool visible)
    {
        // An unset property reads as false, so a widget that never showed a ring is left alone and
        // the costly re-polish is skipped.
        if (widget->property(kProperty).toBool() == visible)
            return;
        widget->setProperty(kProperty, visible);
        // Style sheets select on the property: only a re-polish reads it again.
        if (qobject_cast<QAbstractButton *>(widget)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        widget->update();
    }

    bool m_keyboard = false;
};

void installTracker()
{
    // The cast gives null for an application without widgets, and nothing is installed then.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new FocusRingTracker(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTracker)

bool showsFocusRing(const QWidget *widget) { return widget->hasFocus() && widget->property(kProperty).toBool(); }

QColor focusRingColor(const QColor &fill, const QColor &unfocusedEdge)
{
    const ThemeColors &c = Theme::instance().colors();
    const QColor base = c.surface;
    // A translucent colour is first laid over the surface, so contrast is measured on the colour
    // as it is seen.
    const auto opaque = [&base](const QColor &color) { return color.alpha() == 255 ? color : composite(color, base); };
    const auto standsOut = [&](const QColor &ring) {
        if (fill.isValid() && contrastRatio(ring, opaque(fill)) < kMinimumContrast)
            return false;
        return !unfocusedEdge.isValid() || contrastRatio(ring, opaque(unfocusedEdge)) >= kMinimumContrast;
    };
    // An invalid fill or edge skips its test. A ring at 4:1 against the fill but 2:1 against the
    // edge fails, and the text colour is used.
    return standsOut(c.focusRing) ? c.focusRing : c.text;
}

void paintFocusRing(QWidget *widget, QPainter &painter, qreal radius, const QColor &fill)
{
    if (!showsFocusRing(widget))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRingColor(fill), 2));
    // The 2-wide pen is centred on the box, so insetting by 1 keeps the stroke inside the widget.
    // At 40 by 24 the box is 38 by 22, and a radius of 12 is cut to 11.
    const QRectF box = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(box, std::min(radius, box.height() / 2), std::min(radius, box.height() / 2));
    painter.restore();
}

FocusToolButton::FocusToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void FocusToolButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Cleared in the option only; the widget keeps its focus, which the ring below asks for.
    option.state &= ~QStyle::State_HasFocus;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    paintFocusRing(this, painter, m_round ? height() / 2.0 : 6.0);
}

} // namespace qv::ui
