#pragma once

// Driving the window as a person does, by objectName. Every helper fails the
// test (EXPECT) with the name it missed instead of crashing, so a renamed
// widget shows up as a clear failure.
//
// Names that exist in the shell today: "mainWindow", "sidebarList" (the
// action list; rows are the action names under "Quick Actions" and "All
// Actions"), "sidebarNew", "sidebarMore", "settingsAction", "quitAction",
// "settingsWindow", "engineRoomClose" (the Engine Room sheet's Close). Sheets:
// sheetDialog(window, Sheet::…). The screens add their own names.

#include "app/MainWindow.h"
#include "ui/home/SheetPresenter.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>

class QAbstractButton;
class QMimeData;

namespace qv::ui {
class SheetDialog;
}

namespace qv::acceptance {

// Pumps the event loop until `condition` holds or `timeout` passes.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The widget of that name below `root` (a window, a sheet) or `root` itself, or null with a failure.
QWidget *named(QObject *root, const QString &objectName);
template <typename T> T *named(QObject *root, const QString &objectName)
{
    auto *widget = qobject_cast<T *>(named(root, objectName));
    return widget;
}
// The first visible button below `root` whose text (mnemonics removed) or accessible name is `text`.
QAbstractButton *buttonWithText(QObject *root, const QString &text);

// A left click in the middle of the widget; fails when it is hidden or disabled.
void click(QWidget *widget);
void click(QObject *root, const QString &objectName);
// Gives the widget focus and types `text` key by key (QLineEdit, QPlainTextEdit, QTextEdit).
void typeText(QWidget *widget, const QString &text);
void typeText(QObject *root, const QString &objectName, const QString &text);
// A key combination sent to the widget (Ctrl+V, Ctrl+Return, Escape).
void pressKeys(QWidget *widget, const QKeySequence &keys);

// Clipboard contents as other apps offer them (the app reads "image/png", "application/pdf" and file URLs).
QMimeData *imageMimeData(const QByteArray &png);
QMimeData *pdfMimeData(const QByteArray &pdf);
QMimeData *fileUrlsMimeData(const QList<QUrl> &urls);
// The bytes of a file written by the helpers below.
QByteArray fileBytes(const QUrl &url);

// Puts `data` on the system clipboard (it takes ownership), then Ctrl+V into `target`.
void pasteInto(QWidget *target, QMimeData *data);
// A file drag entering `target` (an editor's viewport()) and dropped on its middle; true when accepted.
bool dropUrls(QWidget *target, const QList<QUrl> &urls);

// The sidebar's row texts in order, headers included.
QStringList sidebarRows(MainWindow &window);
// Clicks the sidebar row of that action name.
void selectSidebarAction(MainWindow &window, const QString &actionName);

// The open dialog of a sheet, once it is open (waits), or null with a failure.
ui::SheetDialog *sheetDialog(MainWindow &window, ui::SheetPresenter::Sheet sheet);
// True once the sheet's dialog is gone.
bool waitForSheetClosed(MainWindow &window, ui::SheetPresenter::Sheet sheet);

// Files to attach, written under `folder`: a PNG of that size, a PDF of `pages`
// pages of text, a small SVG. Each returns the file's URL.
QUrl writePng(const QString &folder, const QString &name, int width = 64, int height = 48);
QUrl writePdf(const QString &folder, const QString &name, int pages = 1,
    const QString &marker = QStringLiteral("Quarterly figures"));
QUrl writeSvg(const QString &folder, const QString &name);

} // namespace qv::acceptance
