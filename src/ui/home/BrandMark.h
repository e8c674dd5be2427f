#pragma once

#include <QWidget>

namespace qv::ui {

// The wordmark: "Quenva" in the accent gradient and the "ra" badge, one
// element named "Quenvara".
class BrandMark final : public QWidget
{
public:
    explicit BrandMark(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qv::ui
