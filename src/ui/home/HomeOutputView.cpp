#include "ui/home/HomeOutputView.h"

#include "run/AppViewModel.h"
#include "ui/common/Text.h"
#include "ui/common/Widgets.h"

#include <QVBoxLayout>

namespace qv::ui {

HomeOutputView::HomeOutputView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 8);
    layout->addWidget(plainLabel(QStringLiteral("HomeOutputView"), this));
}

} // namespace qv::ui
