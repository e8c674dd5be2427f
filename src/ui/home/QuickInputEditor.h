#pragma once

#include "ui/common/LongTextEdit.h"

#include <QList>
#include <QUrl>

namespace qv::ui {

// The canvas editor: Tab moves the focus, Ctrl+Return asks to run, and drops
// of file URLs become attachments (a web link is taken and ignored; text alone is refused).
class QuickInputEditor final : public LongTextEdit
{
    Q_OBJECT
public:
    explicit QuickInputEditor(QWidget *parent = nullptr);

Q_SIGNALS:
    void runRequested();
    // Ctrl+V or Shift+Insert: the card decides between text and attachments.
    void pasteRequested();
    // The local files of an accepted drop, first of each path, in drop order.
    void filesDropped(const QList<QUrl> &urls);
    void dropHoverChanged(bool hovering);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

} // namespace qv::ui
