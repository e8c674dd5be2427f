/*
 * Turns certain keys and file drops on the editor into signals for its owner. Ctrl+Return and
 * paste are taken here and do not reach the base class, while other keys do. The drag handlers
 * leave the base class out too, so dropped URLs are not inserted as text.
 */
#include "ui/home/QuickInputEditor.h"

#include "run/io/PlatformClipboard.h"
#include "ui/common/Keys.h"
#include "ui/home/UrlDrops.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace qv::ui {

QuickInputEditor::QuickInputEditor(QWidget *parent)
    : LongTextEdit(parent)
{
    setTabChangesFocus(true);
    setAcceptDrops(true);
}

void QuickInputEditor::keyPressEvent(QKeyEvent *event)
{
    if (isReturnKey(event->key()) && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        Q_EMIT runRequested();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        Q_EMIT pasteRequested();
        return;
    }
    LongTextEdit::keyPressEvent(event);
}

void QuickInputEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptUrlDrop(event))
        Q_EMIT dropHoverChanged(true);
}

// Each move is judged by the same test as the entry, in place of the base editor's own drag rules.
void QuickInputEditor::dragMoveEvent(QDragMoveEvent *event) { acceptUrlDrop(event); }

void QuickInputEditor::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    Q_EMIT dropHoverChanged(false);
}

void QuickInputEditor::dropEvent(QDropEvent *event)
{
    // Sent before the test, so the hover state also ends when the drop is refused.
    Q_EMIT dropHoverChanged(false);
    if (!acceptUrlDrop(event))
        return;
    // Only local files count here; a web link is accepted and ignored.
    QList<QUrl> files;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    files = PlatformClipboard::uniqueFileURLs(files);
    if (!files.isEmpty())
        Q_EMIT filesDropped(files);
}

} // namespace qv::ui
