/*
 * Paints a rounded card that can act as one large button and can glow beyond its own edge. The
 * glow is a separate sibling widget, made on the first setGlow() that needs it; from then on the
 * card filters its own events to keep that sibling's place, stacking and visibility in step. Mouse
 * and key handlers emit clicked() only while the card is clickable.
 */
#include "ui/common/Card.h"

#include "ui/common/FocusRing.h"
#include "ui/common/Keys.h"
#include "ui/common/LayoutMetrics.h"
#include "ui/common/RoundedPath.h"
#include "ui/common/Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace qv::ui {

Card::Card(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 12, 8);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// The cast relies on the constructor's QVBoxLayout staying in place; a layout of another type must
// not replace it.
QVBoxLayout *Card::contentLayout() { return static_cast<QVBoxLayout *>(layout()); }

void Card::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void Card::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void Card::setStroke(const QColor &stroke, qreal width)
{
    m_stroke = stroke;
    m_strokeWidth = width;
    update();
}

namespace {

// Both the margin of the halo around the card and the number of rings, so the last ring ends at
// the halo's edge.
constexpr int kGlowReach = 14;

// The glow around a card, painted by a sibling stacked under it so it lies
// outside the card's edge (a card can't paint beyond its own rectangle).
class CardHalo final : public QWidget
{
public:
    CardHalo(QWidget *parent, int radius)
        : QWidget(parent)
        , m_radius(radius)
    {
        // The halo overlaps the card's surroundings and would otherwise take clicks meant for the
        // widgets there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlow(const QColor &glow, int radius)
    {
        m_glow = glow;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // Undoes the margin added by placeHalo(), which gives the card's own rectangle in halo
        // coordinates.
        const QRectF card = QRectF(rect()).adjusted(kGlowReach, kGlowReach, -kGlowReach, -kGlowReach);
        // Rings fading outwards from the card's edge.
        for (int i = 1; i <= kGlowReach; ++i) {
            QColor ring = m_glow;
            // Opacity falls with the square of the distance: ring 1 has the full alpha, ring 8 (t
            // = 0.5) a quarter, ring 14 about 0.5 %.
            const qreal t = 1.0 - qreal(i - 1) / kGlowReach;
            ring.setAlphaF(m_glow.alphaF() * t * t);
            painter.setPen(QPen(ring, 1.0));
            // Half a pixel back centres each 1-px pen in its own band: ring 1 covers 0 to 1 px
            // outside the card, ring 14 covers 13 to 14.
            const qreal grow = i - 0.5;
            painter.drawPath(roundedPath(card.adjusted(-grow, -grow, grow, grow), m_radius + grow));
        }
    }

private:
    QColor m_glow;
    int m_radius;
};

} // namespace

void Card::setGlow(const QColor &glow)
{
    m_glow = glow;
    // The halo has to be a sibling, so a card without a parent shows no glow.
    const bool shown = glow.isValid() && glow.alpha() > 0 && parentWidget();
    if (shown && !m_halo) {
        m_halo = new CardHalo(parentWidget(), m_radius);
        installEventFilter(this);
    }
    if (m_halo) {
        // The halo keeps its own copy of the radius, taken at this call, so set the card's radius
        // first.
        static_cast<CardHalo *>(m_halo.data())->setGlow(glow, m_radius);
        placeHalo();
        // Clearing the glow hides the halo and keeps it for the next one. A hidden card only
        // prepares it; the Show event reveals it.
        m_halo->setVisible(shown && isVisible());
    }
    update();
}

// The halo belongs to the card's parent, so it would outlive the card. If the parent has already
// deleted it, the QPointer is null and the delete does nothing.
Card::~Card() { delete m_halo.data(); }

QWidget *Card::glowHalo() const { return m_halo && m_halo->isVisible() ? m_halo : nullptr; }

// Both widgets share a parent, so geometry() can be used directly: a card at (20, 20) sized 100 x
// 50 puts the halo at (6, 6) sized 128 x 78.
void Card::placeHalo()
{
    if (!m_halo)
        return;
    m_halo->setGeometry(geometry().adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach));
    m_halo->stackUnder(this);
}

bool Card::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && m_halo) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            placeHalo();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            m_halo->setVisible(isVisible() && m_glow.isValid() && m_glow.alpha() > 0);
            placeHalo();
            break;
        default:
            break;
        }
    }
    // The events handled above are only observed; the base result lets them go on to the card's
    // own handlers.
    return QWidget::eventFilter(watched, event);
}

void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void Card::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = roundedPath(box, m_radius);
    painter.fillPath(path, m_fill.isValid() ? m_fill : c.surface);
    // Keyboard focus brings the hover tint as well as the ring, and only on a clickable card.
    const bool ring = m_clickable && showsFocusRing(this);
    if (m_clickable && (underMouse() || ring)) {
        QColor hover = c.text;
        hover.setAlphaF(m_pressed ? 0.08 : 0.04);
        painter.fillPath(path, hover);
    }
    const QColor edge = m_stroke.isValid() ? m_stroke : c.border;
    // The ring at least 2 px wide, so it differs from the card's hairline by more than its colour.
    painter.setPen(
        ring ? QPen(focusRingColor(m_fill, edge), std::max<qreal>(m_strokeWidth, 2)) : QPen(edge, m_strokeWidth));
    painter.drawPath(path);
}

void Card::mousePressEvent(QMouseEvent *event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // Returning without the base call leaves the event accepted, so a parent doesn't see the
        // same press.
        return;
    }
    QWidget::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clickable && m_pressed && event->button() == Qt::LeftButton) {
        // The state is reset before the signal goes out, so slots find the card released. The
        // widget that got the press also gets the release, even outside its edge; letting go there
        // cancels the click.
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent *event)
{
    // Acts on the key press and, unlike clickOnReturn(), whatever modifiers are held.
    if (m_clickable && (event->key() == Qt::Key_Space || isReturnKey(event->key()))) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
