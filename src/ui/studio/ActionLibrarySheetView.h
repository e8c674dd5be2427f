#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The action library: search, pinned, recent and all actions.
class ActionLibrarySheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionLibrarySheetView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
