#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The Engine Room: connections, the default engine and advanced options.
// Shown in the Settings window and in its sheet.
class EngineRoomView final : public QWidget
{
    Q_OBJECT
public:
    explicit EngineRoomView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
};

} // namespace qv::ui
