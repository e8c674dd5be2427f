#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace qv::ui {

// An indeterminate spinner; its timer runs only while it is visible.
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 20, 20 }; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color;
};

} // namespace qv::ui
