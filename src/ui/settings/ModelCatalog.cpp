/*
 * Takes the model options for a provider straight from providerModelOptions().
 */
#include "ui/settings/ModelCatalog.h"

namespace qv::ui {

QList<ProviderModelOption> modelCatalog(AIProvider provider) { return providerModelOptions(provider); }

} // namespace qv::ui
