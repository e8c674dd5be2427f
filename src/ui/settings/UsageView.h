#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// Today's token usage, by provider and model.
class UsageView final : public QWidget
{
    Q_OBJECT
public:
    explicit UsageView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
