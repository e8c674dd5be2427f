#pragma once

#include <QWidget>

#include <functional>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// Edits the view model's studio draft; "Save Action" calls onSave, Cancel,
// the close button and Escape call onCancel.
class ActionStudioView final : public QWidget
{
    Q_OBJECT
public:
    ActionStudioView(AppViewModel &viewModel, std::function<void()> onSave, std::function<void()> onCancel,
                     QWidget *parent = nullptr);

private:
    AppViewModel &m_viewModel;
    std::function<void()> m_onSave;
    std::function<void()> m_onCancel;
};

} // namespace qv::ui
