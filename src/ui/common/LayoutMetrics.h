#pragma once

class QLayout;

namespace qv::ui {

// The standard margins/spacing of a layout, since the style's defaults break every measure.
void setLayoutMetrics(QLayout *layout, int margin, int spacing);
void setLayoutMetrics(QLayout *layout, int left, int top, int right, int bottom, int spacing);

} // namespace qv::ui
