#pragma once

#include <QWidget>

namespace qv {

class AppViewModel;

// The Settings window: the Engine Room.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize { 760, 620 };
    explicit SettingsWindow(AppViewModel &viewModel, QWidget *parent = nullptr);
};

} // namespace qv
