#pragma once

#include "model/AIAction.h"

#include <QList>

namespace qv::ui {

// Whether two lists of actions show the same rows (id, name, symbol, colour), so a
// save that changes nothing visible keeps a list as it is.
bool sameActionRows(const QList<AIAction> &a, const QList<AIAction> &b);

} // namespace qv::ui
