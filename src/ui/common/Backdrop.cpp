/*
 * Paints a diagonal gradient by way of a kept pixmap. paint() redraws the pixmap when the size,
 * pixel ratio or stops differ from those it was made for, then copies just the area the event asks
 * for.
 */
#include "ui/common/Backdrop.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace qv::ui {

void GradientBackdrop::paint(QWidget *widget, const QPaintEvent *event, const QGradientStops &stops)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels = widget->size() * ratio;
    if (pixels.isEmpty())
        return;
    if (m_pixmap.size() != pixels || m_pixmap.devicePixelRatio() != ratio || m_stops != stops) {
        m_pixmap = QPixmap(pixels);
        m_pixmap.setDevicePixelRatio(ratio);
        // Opaque colours give a pixmap without alpha, which Qt copies instead of blending.
        const bool opaque = std::all_of(stops.cbegin(), stops.cend(), [](const QGradientStop &stop) {
            return stop.second.alpha() == 255;
        });
        // A new pixmap has undefined content, which would show through translucent stops.
        if (!opaque)
            m_pixmap.fill(Qt::transparent);
        QPainter painter(&m_pixmap);
        const QRect area(QPoint(), widget->size());
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setStops(stops);
        painter.fillRect(area, gradient);
        m_stops = stops;
    }
    QPainter painter(widget);
    const QRect dirty = event->rect();
    // The target is in logical and the source in device pixels: at ratio 2, a dirty area at (10,
    // 20) of 30x40 reads (20, 40) of 60x80.
    painter.drawPixmap(dirty, m_pixmap, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
}

} // namespace qv::ui
