/*
 * Sets a layout's margins and spacing in one call, with either one margin for all four sides or
 * one for each.
 */
#include "ui/common/LayoutMetrics.h"

#include <QLayout>

namespace qv::ui {

void setLayoutMetrics(QLayout *layout, int margin, int spacing)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
}

void setLayoutMetrics(QLayout *layout, int left, int top, int right, int bottom, int spacing)
{
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(spacing);
}

} // namespace qv::ui
