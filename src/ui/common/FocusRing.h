#pragma once

#include <QColor>
#include <QToolButton>

class QPainter;
class QWidget;

namespace qv::ui {

// Focus rings show for keyboard focus only: Tab, Shift+Tab, a shortcut, the arrows of a
// group, or a move the program makes while the keyboard is in use (after a key press);
// never for a click. The application's widgets get the dynamic property "focusVisible"
// while they show it (style sheets select on it; painted controls ask showsFocusRing).
bool showsFocusRing(const QWidget *widget);

// The ring's colour for a painted control: the theme's ring colour where it stands out
// at least 3:1 from both the control's fill and its unfocused edge, else the text colour.
QColor focusRingColor(const QColor &fill, const QColor &unfocusedEdge = {});

// Draws the keyboard ring inside `widget`'s edge when it shows one.
void paintFocusRing(QWidget *widget, QPainter &painter, qreal radius, const QColor &fill = {});

// A tool button whose one focus indicator is the keyboard ring (the base style's dotted
// rectangle is left out); round when `round`.
class FocusToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit FocusToolButton(QWidget *parent = nullptr);
    void setRound(bool round) { m_round = round; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_round = false;
};

} // namespace qv::ui
