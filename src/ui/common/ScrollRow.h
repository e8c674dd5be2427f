#pragma once

#include <QList>
#include <QScrollArea>

class QHBoxLayout;

namespace qv::ui {

// A horizontal row that scrolls without bars (the wheel scrolls it sideways).
class HScrollRow final : public QScrollArea
{
    Q_OBJECT
public:
    explicit HScrollRow(QWidget *parent = nullptr);
    QHBoxLayout *rowLayout() const { return m_layout; }
    // Replaces the row's widgets with `chips`. The old ones leave the tree at once
    // (tests and assistive technology see only live ones) and are deleted later,
    // since the click that changed the row may still be running inside one. The
    // new ones are shown and placed now, so the row's height counts them at once.
    void replaceChips(const QList<QWidget *> &chips);
    // Adds `chips` after the row's widgets, shown and placed now.
    void appendChips(const QList<QWidget *> &chips);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void place(const QList<QWidget *> &chips);
    static void deleteInBatches(QWidget *row);

    QHBoxLayout *m_layout;
};

} // namespace qv::ui
