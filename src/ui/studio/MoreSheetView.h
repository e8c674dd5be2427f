#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The More sheet: utilities, creation, automation defaults and experience.
class MoreSheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit MoreSheetView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
