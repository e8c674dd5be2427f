/*
 * Drives a running window from a test with real Qt input events and prepares the clipboard data,
 * drops and files that such a test feeds in. Widgets are found by object name or button label
 * first, and the input helpers then work on the pointer they get. A failed lookup records a test
 * failure and yields null, which those helpers skip quietly, so one missing widget gives one
 * message. Event processing runs on the calling thread, so the application object must exist and
 * calls belong on the GUI thread.
 */
#include "acceptance/ScreenDriver.h"

#include "run/io/PDFExportService.h"
#include "support/Images.h"
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv::acceptance {

namespace {

// Turns a label into the text a user reads. The doubled ampersand is parked as \x01 while single
// ones are removed: "Save && &Close" becomes "Save \x01 &Close", then "Save \x01 Close", then
// "Save & Close".
QString withoutMnemonics(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QUrl writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

} // namespace

// The condition is tested before the clock, so one that already holds returns true without pumping
// events, even with a zero timeout. It runs repeatedly and must tolerate that. A timeout only
// returns false; recording a failure is left to the caller.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        // Yields the processor between passes instead of spinning.
        QThread::msleep(2);
    }
    return true;
}

QWidget *named(QObject *root, const QString &objectName)
{
    // findChild looks only at descendants, which is why the root's own name is compared
    // separately.
    QWidget *widget = root ? root->findChild<QWidget *>(objectName) : nullptr;
    if (!widget && root && root->objectName() == objectName)
        widget = qobject_cast<QWidget *>(root);
    EXPECT_NE(widget, nullptr) << "no widget named " << objectName.toStdString();
    return widget;
}

QAbstractButton *buttonWithText(QObject *root, const QString &text)
{
    if (!root)
        return nullptr;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        // The visibility test passes over a hidden button with the same label. The accessible name
        // lets a button without text be found too.
        if (button->isVisible() && (withoutMnemonics(button->text()) == text || button->accessibleName() == text))
            return button;
    }
    ADD_FAILURE() << "no visible button " << text.toStdString();
    return nullptr;
}

void click(QWidget *widget)
{
    if (!widget)
        return;
    EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is hidden";
    EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString() << " is disabled";
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

void click(QObject *root, const QString &objectName) { click(named(root, objectName)); }

void typeText(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    // With a Tab or shortcut reason a QLineEdit would select its contents, and the first key typed
    // would replace them.
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(widget, text);
    QCoreApplication::processEvents();
}

void typeText(QObject *root, const QString &objectName, const QString &text)
{
    typeText(named(root, objectName), text);
}

void pressKeys(QWidget *widget, const QKeySequence &keys)
{
    if (!widget || keys.isEmpty())
        return;
    // Only the first chord of a sequence is sent: Ctrl+K, Ctrl+C would press just Ctrl+K.
    const QKeyCombination combination = keys[0];
    QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    QCoreApplication::processEvents();
}

QMimeData *imageMimeData(const QByteArray &png)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    return data;
}

QMimeData *pdfMimeData(const QByteArray &pdf)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/pdf"), pdf);
    return data;
}

QMimeData *fileUrlsMimeData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QByteArray fileBytes(const QUrl &url)
{
    QFile file(url.toLocalFile());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
    return file.readAll();
}

void pasteInto(QWidget *target, QMimeData *data)
{
    QGuiApplication::clipboard()->setMimeData(data);
    QCoreApplication::processEvents();
    pressKeys(target, QKeySequence::Paste);
}

bool dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    if (!target)
        return false;
    // The events keep only a pointer to this object. It can live on the stack because sendEvent
    // returns after delivery.
    QMimeData data;
    data.setUrls(urls);
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag here. Qt passes the move and the drop on to the widget that
    // accepted the enter, so the order matters.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

QStringList sidebarRows(MainWindow &window)
{
    QStringList rows;
    if (auto *list = named<QListView>(&window, QStringLiteral("sidebarList"))) {
        for (int i = 0; i < list->model()->rowCount(); ++i)
            rows.append(list->model()->index(i, 0).data().toString());
    }
    return rows;
}

void selectSidebarAction(MainWindow &window, const QString &actionName)
{
    auto *list = named<QListView>(&window, QStringLiteral("sidebarList"));
    if (!list)
        return;
    // The -1 asks for all matches, since a header may carry the same text as an action; the search
    // below then takes the first selectable one.
    const QModelIndexList items
        = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, actionName, -1, Qt::MatchExactly);
    const auto selectable = std::find_if(items.cbegin(), items.cend(),
        [](const QModelIndex &item) { return item.flags().testFlag(Qt::ItemIsSelectable); });
    if (selectable == items.cend()) {
        ADD_FAILURE() << "no sidebar row " << actionName.toStdString();
        return;
    }
    // Scrolling comes before visualRect, which gives the row's position at the current scroll
    // offset. That rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list.
    list->scrollTo(*selectable);
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(*selectable).center());
    QCoreApplication::processEvents();
}

ui::SheetDialog *sheetDialog(MainWindow &window, ui::SheetPresenter::Sheet sheet)
{
    ui::SheetPresenter *sheets = window.content()->sheets();
    ui::SheetDialog *dialog = nullptr;
    // The dialog is looked up again on each pass because it may not exist at first; the assignment
    // keeps the latest result for the return.
    waitUntil([&] { return (dialog = sheets->dialog(sheet)) && dialog->isVisible(); });
    EXPECT_NE(dialog, nullptr) << "sheet " << int(sheet) << " did not open";
    return dialog;
}

bool waitForSheetClosed(MainWindow &window, ui::SheetPresenter::Sheet sheet)
{
    ui::SheetPresenter *sheets = window.content()->sheets();
    // The pointer is only compared with null, so a dialog already destroyed is not touched.
    return waitUntil([&] { return sheets->dialog(sheet) == nullptr; });
}

QUrl writePng(const QString &folder, const QString &name, int width, int height)
{
    return writeFile(folder, name, test::pngBytes(width, height, QColor(0x63, 0x66, 0xF1)));
}

QUrl writePdf(const QString &folder, const QString &name, int pages, const QString &marker)
{
    // About 2,900 characters fill one page of the exporter's layout.
    QString text = marker + QStringLiteral("\n");
    const QString line = QStringLiteral("The figures rose in every region we track, and the notes explain why. ");
    // Stopping one line short keeps the filler below the limit. For one page and the marker
    // "Quarterly figures", the text starts at 18 characters and the bound is 2900 - 70 = 2830; 41
    // lines bring it to 2888.
    while (text.size() < pages * 2900 - line.size())
        text += line;
    return writeFile(folder, name, PDFExportService::renderPDF(text, marker));
}

QUrl writeSvg(const QString &folder, const QString &name)
{
    // The adjacent raw strings join into one literal, and the raw form leaves the SVG's quotes
    // unescaped. The rectangle's fill is the colour writePng uses.
    return writeFile(folder, name,
        QByteArrayLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">)"
            R"(<rect width="120" height="80" fill="#6366F1"/><circle cx="60" cy="40" r="24" fill="#fff"/></svg>)"));
}

} // namespace qv::acceptance
