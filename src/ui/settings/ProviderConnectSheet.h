#pragma once

#include "model/ActionEnums.h"

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// Connects one cloud provider: its key, a test call, and the default choice.
class ProviderConnectSheet final : public QWidget
{
    Q_OBJECT
public:
    ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent = nullptr);
    AIProvider provider() const { return m_provider; }

private:
    AppViewModel &m_viewModel;
    AIProvider m_provider;
};

} // namespace qv::ui
