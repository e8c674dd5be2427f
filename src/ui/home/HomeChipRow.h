#pragma once

#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QColor>
#include <QHBoxLayout>
#include <QList>
#include <QWidget>

namespace qv::ui {

// A colour at a given opacity (0 to 1).
// Replaces the chips of a scrolling row. The old chips leave the tree at once
// (tests and assistive technology see only live ones) and are deleted later,
// since the click that changed the row may still be running inside one. The
// new chips are shown and placed now, so the row's height counts them at once.
inline void replaceRowChips(HScrollRow *row, const QList<QWidget *> &chips)
{
    QHBoxLayout *layout = row->rowLayout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget *chip : chips) {
        layout->addWidget(chip);
        chip->show();
    }
    layout->addStretch(1);
    layout->activate();
    // And their own insides (a chip's remove button), so a click right away lands.
    for (QWidget *chip : chips) {
        if (QLayout *inner = chip->layout())
            inner->activate();
    }
    row->updateGeometry();
}

} // namespace qv::ui
