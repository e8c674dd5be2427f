#pragma once

#include <QPainterPath>
#include <QRectF>

namespace qv::ui {

// The outline every rounded piece of the kit fills, strokes or clips to.
inline QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace qv::ui
