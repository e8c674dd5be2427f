#include "ui/studio/MoreSheetView.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

MoreSheetView::MoreSheetView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("More"), QStringLiteral("Done"),
                                            [this] { m_viewModel.setMoreSheetPresented(false); }, this));
}

} // namespace qv::ui
