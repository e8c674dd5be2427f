#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace qv::ui {

// A rounded rectangle behind its children: fill and 1-px stroke, inset by half
// the stroke so the edge stays crisp. The default look is the theme's surface.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
    ~Card() override;

    void setRadius(int radius);
    // Invalid colours fall back to the theme's surface and border.
    void setFill(const QColor &fill);
    void setStroke(const QColor &stroke, qreal width = 1.0);
    // A soft glow outside the card's edge (drop targets); clear to remove.
    void setGlow(const QColor &glow);
    // The widget painting the glow while one shows, else null.
    QWidget *glowHalo() const;
    // Cards can be clicked as a whole (the selected-action row).
    void setClickable(bool clickable);

    QVBoxLayout *contentLayout();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHalo();

    int m_radius = 14;
    QColor m_fill;
    QColor m_stroke;
    QPointer<QWidget> m_halo;
    QColor m_glow;
    qreal m_strokeWidth = 1.0;
    bool m_clickable = false;
    bool m_pressed = false;
};

} // namespace qv::ui
