#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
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

// The one header of every sheet, laid out as GNOME's dialogs are: the sheet's
// dismiss command ("Close", "Done") on the leading side, the title and an
// optional subtitle centred over the whole width.
class SheetHeader final : public QWidget
{
    Q_OBJECT
public:
    SheetHeader(const QString &buttonText, const QString &buttonName, const QString &title,
        const QString &subtitle = {}, QWidget *parent = nullptr);
    QPushButton *closeButton() const { return m_button; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QPushButton *m_button = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

// Adds a SheetHeader to the top of `layout`.
SheetHeader *addSheetHeader(QVBoxLayout *layout, const QString &buttonText, const QString &buttonName,
    const QString &title, const QString &subtitle = {});
// The same, returning its button.
QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title);

// Resizes the sheet holding `content` to its content's height at its width,
// growing or shrinking, never below the sheet's minimum.
void fitSheetHeight(QWidget *content);

} // namespace qv::ui
