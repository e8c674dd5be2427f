#pragma once

#include "ui/common/Theme.h"

#include <QColor>

namespace qv::ui {

// The frosted fill of the cards that stand on the canvas's gradient (the input
// card, the selected-action row).
inline QColor canvasCardFill()
{
    const Theme &theme = Theme::instance();
    return withAlpha(theme.colors().surface, theme.isDark() ? 0.72 : 0.86);
}

} // namespace qv::ui
