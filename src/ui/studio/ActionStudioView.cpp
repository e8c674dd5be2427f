#include "ui/studio/ActionStudioView.h"

#include "run/AppViewModel.h"
#include "ui/common/Placeholder.h"

#include <QVBoxLayout>

namespace qv::ui {

ActionStudioView::ActionStudioView(AppViewModel &viewModel, std::function<void()> onSave,
                                   std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePlaceholderScreen(QStringLiteral("Action Studio"), QStringLiteral("Cancel"),
                                            [this] { m_onCancel(); }, this));
}

} // namespace qv::ui
