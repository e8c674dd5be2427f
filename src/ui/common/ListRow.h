#pragma once

// A list row as a whole-row button that hosts its own layout and paints its
// hover, press and focus states; Return clicks it, Up and Down ask for the
// neighbouring row. (A list of thousands draws its rows with a delegate instead.)

#include <QAbstractButton>

class QHBoxLayout;
class QPainter;
class QRectF;

namespace qv::ui {

class ListRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ListRow(QWidget *parent = nullptr);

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

// A row's pressed, hover and focus look inside `row`, for this row and for
// rows a delegate draws alike.
void paintListRowState(QPainter &painter, const QRectF &row, bool pressed, bool hovered, bool focused);

} // namespace qv::ui
