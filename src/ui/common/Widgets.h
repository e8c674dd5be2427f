#pragma once

// The kit's painted pieces, for screens that use many of them. Colours come
// from the theme unless a caller sets its own; every piece repaints when the
// theme changes.

#include "ui/common/Buttons.h"
#include "ui/common/Card.h"
#include "ui/common/Chips.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/Fields.h"
#include "ui/common/ImageView.h"
#include "ui/common/LayoutMetrics.h"
#include "ui/common/ScrollRow.h"
#include "ui/common/Spinner.h"
#include "ui/common/Toggles.h"
