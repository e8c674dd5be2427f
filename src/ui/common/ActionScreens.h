#pragma once

// Small pieces more than one screen needs over the action list and the view model.

#include "model/AIAction.h"

#include <QList>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// Whether two lists of actions show the same rows (id, name, symbol, colour), so a
// save that changes nothing visible keeps a list as it is.
bool sameActionRows(const QList<AIAction> &a, const QList<AIAction> &b);

// The automation switches of the canvas and the More sheet: invert the view model's
// value (whatever a switch shows), publish it and save it once through the store.
enum class AutomationOption { autoRunOnPaste, autoCopyResult };
void toggleAutomationOption(AppViewModel &viewModel, AutomationOption option);

} // namespace qv::ui
