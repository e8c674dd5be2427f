#pragma once

#include <QObject>
#include <functional>

class QApplication;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPoint;

namespace qv {
class Clipboard;
}

namespace qv::ui {

// Reads the clipboard's text without blocking and calls `paste` with it; not at
// all when nothing came within a second (an answer after that is dropped) or
// once `context` is gone.
// The clipboard is the one the screens are given (the view model's).
void readClipboardTextThen(
    const Clipboard &clipboard, QObject *context, std::function<void(const QString &text)> paste);

// The edit menus Qt builds ask the clipboard's owner at once whether there is
// anything to paste, and an owner that never answers freezes the window for
// seconds. These are the same menus without that question; a text edit's Paste
// calls `paste`, a line edit's reads the clipboard as above. Each opens at
// `globalPos` and deletes itself when closed.
QMenu *popUpEditMenu(QPlainTextEdit *edit, const QPoint &globalPos, std::function<void()> paste);
QMenu *popUpEditMenu(QLineEdit *edit, const QPoint &globalPos, const Clipboard &clipboard);

// Line edits anywhere in the application paste (the paste keys and their menu)
// through the read above, from `clipboard`, which outlives the filter.
class LineEditPaste final : public QObject
{
    Q_OBJECT
public:
    LineEditPaste(QApplication &app, const Clipboard &clipboard, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Clipboard &m_clipboard;
};

} // namespace qv::ui
