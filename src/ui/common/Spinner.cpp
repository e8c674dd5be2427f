/*
 * Draws a faint full ring with a brighter arc that a repeating timer turns while the widget is
 * shown; hiding stops the timer but keeps the angle, so the arc resumes from there.
 */
#include "ui/common/Spinner.h"

#include "ui/common/Theme.h"

#include <QPainter>

namespace qv::ui {

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 33 ms: 30 ticks, about one second, make a full turn.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : Theme::instance().colors().accent;
    const qreal side = qMin(width(), height()) - 4;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QColor track = color;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles counterclockwise in sixteenths of a degree, so the minus sign makes the
    // 100-degree arc run clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

} // namespace qv::ui
