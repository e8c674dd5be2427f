#include "ui/settings/UsageView.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

UsageView::UsageView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("Usage"), QStringLiteral("Done"),
                                            [this] { m_viewModel.setUsagePresented(false); }, this));
}

} // namespace qv::ui
