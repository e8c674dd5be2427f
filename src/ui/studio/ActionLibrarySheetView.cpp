#include "ui/studio/ActionLibrarySheetView.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

ActionLibrarySheetView::ActionLibrarySheetView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("Manage Actions"), QStringLiteral("Done"),
                                            [this] { m_viewModel.setActionLibraryPresented(false); }, this));
}

} // namespace qv::ui
