#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>

class QPushButton;

namespace qv::ui {

// The keys that close a window: Ctrl+W and the platform's own.
QList<QKeySequence> closeKeys();

// A window-modal sheet around one content widget: a dialog of its parent's
// window (transient for it, centred on it, no minimise or maximise). Opened
// with open(), never exec(); deleted when closed. Escape, Ctrl+W and the close
// box reject it. Return outside a button presses the content's default button
// and nothing else.
class SheetDialog final : public QDialog
{
    Q_OBJECT
public:
    SheetDialog(QWidget *content, const QString &title, QWidget *parent);
    QWidget *content() const { return m_content; }
    // The button Return presses from a field, if the content marked one.
    QPushButton *defaultButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    QPointer<QPushButton> m_defaultButton;
};

} // namespace qv::ui
