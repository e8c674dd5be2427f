#pragma once

// Rows of the More sheet: a whole-row button that hosts its own layout and
// paints its hover, press and focus states. (The library draws its rows with a
// delegate instead: it may list thousands.)

#include <QAbstractButton>

class QHBoxLayout;

namespace qv::ui {

class ActionLibraryListRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ActionLibraryListRow(QWidget *parent = nullptr);

    QHBoxLayout *rowLayout() const { return m_layout; }

Q_SIGNALS:
    // Up (-1) or Down (+1) asked to move the focus to the neighbouring row.
    void focusMoveRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QHBoxLayout *m_layout;
};

// The system tints the library's marks use.
QColor systemBlue();
QColor systemOrange();

} // namespace qv::ui
