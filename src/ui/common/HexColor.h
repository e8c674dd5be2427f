#pragma once

#include <QColor>
#include <QString>

namespace qv::ui {

// A stored six-digit colour ("2563EB", "#2563eb") as an opaque sRGB colour.
// Non-alphanumeric characters at either end are dropped; the leading hex
// digits are read (after an optional 0x); any length but six gives 2563EB.
// Never fails.
QColor colorFromHex(const QString &text);

} // namespace qv::ui
