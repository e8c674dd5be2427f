#pragma once

#include <QGradientStops>
#include <QPixmap>

class QPaintEvent;
class QWidget;

namespace qv::ui {

// A gradient from a widget's top-leading to its bottom-trailing corner, drawn once per
// size and colours and then copied: Qt works a gradient out pixel by pixel on every
// paint, and the whole canvas repaints each time a run starts or ends.
class GradientBackdrop
{
public:
    void paint(QWidget *widget, const QPaintEvent *event, const QGradientStops &stops);

private:
    QPixmap m_pixmap;
    QGradientStops m_stops;
};

} // namespace qv::ui
