#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace qv::ui {

// An image decoded once from its bytes and scaled once per size, fitted and centred.
class ImageView final : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);
    // False when the bytes are no image; the view then shows nothing.
    bool setImageData(const QByteArray &bytes);
    bool hasImage() const { return !m_image.isNull(); }

    bool hasHeightForWidth() const override { return hasImage(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    int m_radius = 10;
};

} // namespace qv::ui
