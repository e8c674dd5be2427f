#include "ui/home/HomeProcessingView.h"

#include "run/AppViewModel.h"
#include "ui/common/Text.h"
#include "ui/common/Widgets.h"

#include <QVBoxLayout>

namespace qv::ui {

HomeProcessingView::HomeProcessingView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 8);
    layout->addWidget(plainLabel(QStringLiteral("HomeProcessingView"), this));
}

} // namespace qv::ui
