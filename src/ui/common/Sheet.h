#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;
class QVBoxLayout;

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
    // Its content is built inside it afterwards (setContent): a finished tree moved
    // into a dialog is styled and polished a second time, widget by widget.
    SheetDialog(const QString &title, QWidget *parent);
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // The button Return presses from a field, if the content marked one.
    QPushButton *defaultButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QPointer<QPushButton> m_defaultButton;
};

// The one header of every sheet: its dismiss button ("Close", "Done") on the
// leading side and the title (may be empty) centred over the whole width.
// Returns the button.
QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title);

// Resizes the sheet holding `content` to its content's height at its width,
// growing or shrinking, never below the sheet's minimum.
void fitSheetHeight(QWidget *content);

} // namespace qv::ui
