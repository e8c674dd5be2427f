#pragma once

#include "model/ActionEnums.h"
#include "model/ProviderSettings.h"

#include <QList>

namespace qv::ui {

// The model options the pickers offer for a provider, in picker order; empty
// for the providers without model choices.
QList<ProviderModelOption> modelCatalog(AIProvider provider);

} // namespace qv::ui
