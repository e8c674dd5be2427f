#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace qv::ui {

// A window-modal sheet around one content widget. Opened with open(), never
// exec(); deleted when closed. Escape and the close box reject it.
class SheetDialog final : public QDialog
{
    Q_OBJECT
public:
    SheetDialog(QWidget *content, const QString &title, QWidget *parent);
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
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
