#pragma once

#include <QDialog>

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

} // namespace qv::ui
