#pragma once

#include <QWidget>
#include <functional>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ToggleSwitch;

// The canvas's automation sheet: "Auto-run on Paste" and "Auto-copy Result".
// A switch flips the view model's option and saves the whole record at once;
// "Done" only closes.
class AutomationSheetView final : public QWidget
{
    Q_OBJECT
public:
    AutomationSheetView(AppViewModel &viewModel, std::function<void()> onDone, QWidget *parent = nullptr);

private:
    void sync();
    void toggle(bool autoRun);

    AppViewModel &m_viewModel;
    std::function<void()> m_onDone;
    ToggleSwitch *m_autoRun = nullptr;
    ToggleSwitch *m_autoCopy = nullptr;
};

} // namespace qv::ui
