#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// Asks for the input of a pending action: "Run" (Return, or Ctrl+Return in
// the editor) submits, "Cancel" cancels. The editor takes focus 0.2 s after
// the modal appears.
class InputModalView final : public QWidget
{
    Q_OBJECT
public:
    explicit InputModalView(AppViewModel &viewModel, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    bool modalInputFocused() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void cancel();
    void focusEditorSoon();

    AppViewModel &m_viewModel;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_run = nullptr;
};

} // namespace qv::ui
