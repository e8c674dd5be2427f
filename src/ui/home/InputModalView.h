#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

// Asks for the input of a pending action: "Run" (Return, or Ctrl+Return in
// the editor) submits, "Cancel" cancels. The editor takes focus 0.2 s after
// the modal appears.
class InputModalView final : public QWidget
{
    Q_OBJECT
public:
    struct Binding
    {
        std::function<QString()> text;
        std::function<void(const QString &)> setText;
    };

    InputModalView(Binding text, std::function<void()> onSubmit, std::function<void()> onCancel,
                   QWidget *parent = nullptr);

    // Re-reads the bound text (call when its owner published a change).
    void sync();
    QPlainTextEdit *editor() const { return m_editor; }
    bool modalInputFocused() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusEditorSoon();

    Binding m_text;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_run = nullptr;
};

} // namespace qv::ui
