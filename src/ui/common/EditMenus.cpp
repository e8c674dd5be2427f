/*
 * Builds the edit menus for plain-text and line edits, and pastes into line edits through a
 * clipboard read that does not block. An application-wide event filter catches the paste key and
 * the context-menu event of a QLineEdit before the edit sees them, and sends both down the same
 * path as the menu's Paste. That path waits on a future under a time limit and inserts the text
 * when it arrives. A plain-text edit is not caught by the filter: its menu opens on request, and
 * its Paste is the caller's function.
 */
#include "ui/common/EditMenus.h"

#include "platform/clipboard/Clipboard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace qv::ui {
namespace {

constexpr int kClipboardLimitMs = 1000;

// "&Undo\tCtrl+Z", as Qt's own menus word them.
QAction *addEditAction(QMenu *menu, const QString &text, QKeySequence::StandardKey keys, bool enabled)
{
    // UnknownKey, which Delete passes, gives an empty string, so that entry gets no tab and no
    // shortcut column. The shortcut is label text only and is not set on the action; the key
    // itself still goes to the edit.
    const QString shortcut = QKeySequence(keys).toString(QKeySequence::NativeText);
    QAction *action = menu->addAction(shortcut.isEmpty() ? text : text + u'\t' + shortcut);
    action->setEnabled(enabled);
    return action;
}

void popUp(QMenu *menu, const QPoint &globalPos)
{
    // popup() returns at once, so the menu must outlive the function that built it. A caller that
    // keeps the returned pointer must expect it to dangle once the menu has closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void pasteInto(QLineEdit *edit, const Clipboard &clipboard)
{
    // The edit is also the context, so the callback cannot run with a deleted edit. Read-only is
    // tested on arrival because it may have changed during the wait.
    readClipboardTextThen(clipboard, edit, [edit](const QString &text) {
        // As Qt's paste: an empty clipboard still replaces a selection.
        if (!edit->isReadOnly() && (!text.isEmpty() || edit->hasSelectedText()))
            edit->insert(text);
    });
}

} // namespace

void readClipboardTextThen(const Clipboard &clipboard, QObject *context, std::function<void(const QString &)> paste)
{
    // The watcher belongs to the context and the timer to the watcher, so deleting the context
    // ends the wait, and deleting the watcher stops the timer.
    auto *watcher = new QFutureWatcher<std::optional<ClipboardContents>>(context);
    auto *limit = new QTimer(watcher);
    limit->setSingleShot(true);
    // Given up on: the reader drops a read nobody waits for.
    QObject::connect(limit, &QTimer::timeout, watcher, [watcher] {
        // Cancelling makes the finished handler return early, should it still run before the
        // deferred delete.
        watcher->future().cancel();
        watcher->deleteLater();
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, paste = std::move(paste)] {
        const QFuture<std::optional<ClipboardContents>> read = watcher->future();
        watcher->deleteLater();
        // The order matters: result() may only be asked once a result is known to exist. A text
        // that is present but empty passes, which is how an empty clipboard can still replace a
        // selection.
        if (read.isCanceled() || read.resultCount() == 0 || !read.result() || !read.result()->text)
            return;
        paste(*read.result()->text);
    });
    // Set after finished is connected, so a read that is already done is still reported.
    watcher->setFuture(clipboard.readContents(ClipboardRead::text));
    limit->start(kClipboardLimitMs);
}

QMenu *popUpEditMenu(QPlainTextEdit *edit, const QPoint &globalPos, std::function<void()> paste)
{
    auto *menu = new QMenu(edit);
    // The states are taken once, as the menu opens; entries are not updated while it is showing.
    const bool editable = !edit->isReadOnly();
    const bool selected = edit->textCursor().hasSelection();
    const bool undoable = edit->isUndoRedoEnabled();
    QObject::connect(addEditAction(menu, QMenu::tr("&Undo"), QKeySequence::Undo,
                         editable && undoable && edit->document()->isUndoAvailable()),
        &QAction::triggered, edit, &QPlainTextEdit::undo);
    QObject::connect(addEditAction(menu, QMenu::tr("&Redo"), QKeySequence::Redo,
                         editable && undoable && edit->document()->isRedoAvailable()),
        &QAction::triggered, edit, &QPlainTextEdit::redo);
    menu->addSeparator();
    QObject::connect(addEditAction(menu, QMenu::tr("Cu&t"), QKeySequence::Cut, editable && selected),
        &QAction::triggered, edit, &QPlainTextEdit::cut);
    QObject::connect(addEditAction(menu, QMenu::tr("&Copy"), QKeySequence::Copy, selected), &QAction::triggered, edit,
        &QPlainTextEdit::copy);
    QObject::connect(addEditAction(menu, QMenu::tr("&Paste"), QKeySequence::Paste, editable), &QAction::triggered, edit,
        std::move(paste));
    QObject::connect(addEditAction(menu, QMenu::tr("Delete"), QKeySequence::UnknownKey, editable && selected),
        &QAction::triggered, edit, [edit] {
            // As the key does, so an editor that keeps its line breaks sees the edit.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
        });
    menu->addSeparator();
    QObject::connect(
        addEditAction(menu, QMenu::tr("Select All"), QKeySequence::SelectAll, !edit->document()->isEmpty()),
        &QAction::triggered, edit, &QPlainTextEdit::selectAll);
    popUp(menu, globalPos);
    return menu;
}

QMenu *popUpEditMenu(QLineEdit *edit, const QPoint &globalPos, const Clipboard &clipboard)
{
    auto *menu = new QMenu(edit);
    const bool editable = !edit->isReadOnly();
    const bool selected = edit->hasSelectedText();
    // A hidden text is never handed to the clipboard.
    const bool shown = edit->echoMode() == QLineEdit::Normal;
    QObject::connect(addEditAction(menu, QMenu::tr("&Undo"), QKeySequence::Undo, editable && edit->isUndoAvailable()),
        &QAction::triggered, edit, &QLineEdit::undo);
    QObject::connect(addEditAction(menu, QMenu::tr("&Redo"), QKeySequence::Redo, editable && edit->isRedoAvailable()),
        &QAction::triggered, edit, &QLineEdit::redo);
    menu->addSeparator();
    // A hidden field's menu has no Cut or Copy at all: not even a greyed-out offer of the key.
    if (shown) {
        QObject::connect(addEditAction(menu, QMenu::tr("Cu&t"), QKeySequence::Cut, editable && selected),
            &QAction::triggered, edit, &QLineEdit::cut);
        QObject::connect(addEditAction(menu, QMenu::tr("&Copy"), QKeySequence::Copy, selected), &QAction::triggered,
            edit, &QLineEdit::copy);
    }
    // Only the clipboard's address is kept, so the clipboard must outlive the menu.
    QObject::connect(addEditAction(menu, QMenu::tr("&Paste"), QKeySequence::Paste, editable), &QAction::triggered, edit,
        [edit, source = &clipboard] { pasteInto(edit, *source); });
    QObject::connect(addEditAction(menu, QMenu::tr("Delete"), QKeySequence::UnknownKey, editable && selected),
        &QAction::triggered, edit, &QLineEdit::del);
    menu->addSeparator();
    // Greyed out when there is nothing left to select: an empty field, or "abc" with all 3 of its
    // 3 characters selected.
    QObject::connect(addEditAction(menu, QMenu::tr("Select All"), QKeySequence::SelectAll,
                         !edit->text().isEmpty() && edit->selectedText().size() != edit->text().size()),
        &QAction::triggered, edit, &QLineEdit::selectAll);
    popUp(menu, globalPos);
    return menu;
}

LineEditPaste::LineEditPaste(QApplication &app, const Clipboard &clipboard, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
{
    app.installEventFilter(this);
}

bool LineEditPaste::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here, so the cheap type test comes before the cast.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ContextMenu)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || !edit->isEnabled())
        return false;
    if (type == QEvent::KeyPress) {
        // A read-only edit gets the key press itself, as with any other key.
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) || edit->isReadOnly())
            return false;
        pasteInto(edit, m_clipboard);
        // Consumes the key press; otherwise the edit would run its own paste as well.
        return true;
    }
    // Any other policy means the edit's menu is handled elsewhere or switched off, so the event
    // goes on untouched.
    if (edit->contextMenuPolicy() != Qt::DefaultContextMenu)
        return false;
    popUpEditMenu(edit, static_cast<QContextMenuEvent *>(event)->globalPos(), m_clipboard);
    return true;
}

} // namespace qv::ui
