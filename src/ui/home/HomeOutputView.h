#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The output state: Back, Run Again and a fresh result panel for each result.
class HomeOutputView final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeOutputView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
