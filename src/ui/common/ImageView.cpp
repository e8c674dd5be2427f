/*
 * Decodes an image once at full size and paints a scaled copy of it with rounded corners.
 * setImageData() drops that copy, and paintEvent() makes a new one when it is missing or the size
 * in device pixels has changed.
 */
#include "ui/common/ImageView.h"

#include "ui/common/RoundedPath.h"

#include <QPainter>

namespace qv::ui {

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ImageView::setImageData(const QByteArray &bytes)
{
    m_image = QImage::fromData(bytes);
    m_scaled = QPixmap();
    // Both the height and whether it depends on the width change with the image.
    updateGeometry();
    update();
    return !m_image.isNull();
}

int ImageView::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() == 0)
        return 0;
    // Multiplied in 64 bits before dividing: 4000 by 3000 at width 400 gives 300.
    return int(qint64(width) * m_image.height() / m_image.width());
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    // In device pixels: that image in a 400 by 400 view at ratio 2 becomes 800 by 600, drawn as
    // 400 by 300 from y = 50.
    const QSize target = m_image.size().scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio);
    if (m_scaled.isNull() || m_scaled.size() != target) {
        m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    const QSizeF shown = QSizeF(m_scaled.size()) / devicePixelRatioF();
    const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedPath(box, m_radius));
    painter.drawPixmap(box.topLeft(), m_scaled);
}

} // namespace qv::ui
