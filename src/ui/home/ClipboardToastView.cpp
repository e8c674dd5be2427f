#include "ui/home/ClipboardToastView.h"

#include "run/AppViewModel.h"

namespace qv::ui {

ClipboardToastView::ClipboardToastView(AppViewModel &viewModel, QWidget *overlayParent)
    : QWidget(overlayParent)
    , m_viewModel(viewModel)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

} // namespace qv::ui
