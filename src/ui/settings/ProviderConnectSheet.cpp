#include "ui/settings/ProviderConnectSheet.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

ProviderConnectSheet::ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_provider(provider)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("Connect ") + title(provider), QStringLiteral("Close"),
                                            [this] { m_viewModel.setProviderConnectSheetProvider(std::nullopt); },
                                            this));
}

} // namespace qv::ui
