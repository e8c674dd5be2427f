#include "ui/common/Sheet.h"

#include "ui/common/Widgets.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::ui {

QList<QKeySequence> closeKeys()
{
    QList<QKeySequence> keys { QKeySequence(Qt::CTRL | Qt::Key_W) };
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

SheetDialog::SheetDialog(QWidget *content, const QString &title, QWidget *parent)
    // Customized hints, or the platform adds its own (minimise and maximise on X11).
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 0);
    layout->addWidget(content);
    // The content marked its Return button before it had a dialog; without telling the dialog
    // again, showing it would make the first button in the focus chain the default instead.
    for (QPushButton *button : content->findChildren<QPushButton *>()) {
        if (button->isDefault()) {
            m_defaultButton = button;
            button->setDefault(false); // setDefault(true) alone is a no-op on a default button
            button->setDefault(true);
            break;
        }
    }
    // Ctrl+W as GNOME and KDE close a window, whatever the platform theme lists.
    auto *closeShortcut = new QShortcut(this);
    closeShortcut->setKeys(closeKeys());
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, &QDialog::reject);
}

QPushButton *SheetDialog::defaultButton() const { return m_defaultButton.data(); }

void SheetDialog::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused button of any kind is the one Return presses; from a field only the marked button runs.
        event->accept();
        if (auto *focused = qobject_cast<QAbstractButton *>(focusWidget()); focused && focused->isEnabled())
            focused->click();
        else if (m_defaultButton && m_defaultButton->isVisible() && m_defaultButton->isEnabled())
            m_defaultButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qv::ui
