#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The processing state: the step text, the action and Cancel.
class HomeProcessingView final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeProcessingView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
