#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The short-lived toast at the top centre of its parent (the home canvas);
// clicks pass through it. Follows the view model's clipboardToast.
class ClipboardToastView final : public QWidget
{
    Q_OBJECT
public:
    // `overlayParent` is the widget the toast floats over.
    ClipboardToastView(AppViewModel &viewModel, QWidget *overlayParent);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
