#include "ui/common/ScrollRow.h"

#include "ui/common/LayoutMetrics.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace qv::ui {

HScrollRow::HScrollRow(QWidget *parent)
    : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A container, never a Tab stop: its chips are.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *content = new QWidget;
    m_layout = new QHBoxLayout(content);
    setLayoutMetrics(m_layout, 0, 8);
    m_layout->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QSize HScrollRow::sizeHint() const { return { QScrollArea::sizeHint().width(), widget()->sizeHint().height() }; }

// Zero width lets the row shrink below its chips, which then scroll.
QSize HScrollRow::minimumSizeHint() const { return { 0, widget()->sizeHint().height() }; }

void HScrollRow::replaceChips(const QList<QWidget *> &chips)
{
    // The old chips leave with their row in one step: hiding and unparenting hundreds one by
    // one would take the window's thread tens of ms.
    const QMargins margins = m_layout->contentsMargins();
    const int spacing = m_layout->spacing();
    QWidget *old = takeWidget();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(content);
    m_layout->setContentsMargins(margins);
    m_layout->setSpacing(spacing);
    m_layout->addStretch(1);
    setWidget(content);
    // Placed first: chips made under the old row move out of it before it goes.
    place(chips);
    if (old) {
        old->hide();
        deleteInBatches(old);
    }
}

void HScrollRow::deleteInBatches(QWidget *row)
{
    // Not at once either: a few dozen widgets a turn.
    constexpr int kBatch = 40;
    const QList<QWidget *> children = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (children.size() <= kBatch) {
        row->deleteLater();
        return;
    }
    for (int i = 0; i < kBatch; ++i)
        children[i]->deleteLater();
    QTimer::singleShot(0, row, [row] { deleteInBatches(row); });
}

void HScrollRow::appendChips(const QList<QWidget *> &chips) { place(chips); }

void HScrollRow::place(const QList<QWidget *> &chips)
{
    // Before the trailing stretch.
    for (QWidget *chip : chips) {
        m_layout->insertWidget(m_layout->count() - 1, chip);
        chip->show();
    }
    m_layout->activate();
    // And their own insides (a chip's remove button), so a click right away lands.
    for (QWidget *chip : chips) {
        if (QLayout *inner = chip->layout())
            inner->activate();
    }
    updateGeometry();
}

void HScrollRow::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Sideways movement wins over vertical. A usual notch of 120 moves the bar by 60, towards the
    // start when positive, and setValue() clamps at both ends.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace qv::ui
