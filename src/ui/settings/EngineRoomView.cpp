#include "ui/settings/EngineRoomView.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

EngineRoomView::EngineRoomView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("Engine Room"), {}, {}, this));
}

} // namespace qv::ui
