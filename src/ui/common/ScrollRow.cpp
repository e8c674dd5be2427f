#include "ui/common/ScrollRow.h"

#include "ui/common/LayoutMetrics.h"

#include <QBoxLayout>
#include <QScrollBar>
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

QSize HScrollRow::minimumSizeHint() const { return { 0, widget()->sizeHint().height() }; }

void HScrollRow::replaceChips(const QList<QWidget *> &chips)
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget *chip : chips) {
        m_layout->addWidget(chip);
        chip->show();
    }
    m_layout->addStretch(1);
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
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace qv::ui
