/*
 * Runs text, image and PDF results through the app and checks what the output panel's share menu
 * offers, writes and hands to the clipboard and the launcher. A text is shared as a string without
 * a file, while an image or PDF is shared as a file URL, so the tests also count exported files by
 * their name prefix. A test that needs a result starts the app, shows the output and runs the
 * result, in that order, and only then asks the panel for its menu. The remaining test checks the
 * starting folder of the save dialog against real folders under the home directory.
 */
#include "ui/home/ResultFixture.h"
#include "ui/home/ShareMenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace qv::test {
namespace {

using ShareTest = ResultFixture;

// Keeps the menu's order, so one comparison checks wording, order and the absence of extra
// entries. A separator would show up as an empty text.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Looks up by object name, so a lookup doesn't depend on the label the user sees. A missing name
// is recorded as a failure without ending the test, and null is returned.
QAction *menuAction(QMenu *menu, const char *name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    ADD_FAILURE() << "no menu action " << name;
    return nullptr;
}

TEST_F(ShareTest, ATextIsSharedAsItselfWithCopySaveAndEmail)
{
    startApp();
    showOutput();
    // The ampersand marks a shortcut in Qt menu labels, so this text would reveal content that had
    // been treated as a label on its way.
    runText(QStringLiteral("Shared words & more"));
    ui::ShareMenu *menu = panel()->shareMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->item().text());
    EXPECT_EQ(*menu->item().text(), QStringLiteral("Shared words & more"));
    // The parentheses around the braced list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(actionTexts(menu),
        (QStringList { QStringLiteral("Copy"), QStringLiteral("Save As…"), QStringLiteral("Send by Email…") }));
    EXPECT_TRUE(exportedFiles(QStringLiteral("quenvara-result-")).isEmpty()) << "a text needs no file";

    QTest::mouseClick(button("share"), Qt::LeftButton);
    pump();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // An action can be triggered without its menu being open, so the menu is hidden first and the
    // entries are then driven directly.
    menuAction(menu, "shareCopy")->trigger();
    EXPECT_EQ(clipboard->plainText, QStringLiteral("Shared words & more"));
    menuAction(menu, "shareEmail")->trigger();
    ASSERT_EQ(launcher->emails.size(), 1);
    EXPECT_EQ(launcher->emails[0].first, QStringLiteral("Shared words & more"));
    // The second half of a recorded email is the file URL; an invalid one means that nothing is
    // attached.
    EXPECT_FALSE(launcher->emails[0].second.isValid());
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(ShareTest, AnImageIsExportedOnceAndSharedAsItsFile)
{
    startApp();
    showOutput();
    const QByteArray png = pngBytes();
    runImage(png);
    // The export exists as soon as the run is done, before the menu is asked for.
    ASSERT_EQ(exportedFiles(QStringLiteral("quenvara-image-")).size(), 1);

    // Repaints, resizes and toggles leave the export alone.
    for (int i = 0; i < 3; ++i) {
        // The widths 500, 540 and 580 all differ, so no step repeats the size of the step before.
        output->resize(500 + 40 * i, 800);
        panel()->repaint();
        pump();
    }
    vm->copyResult();
    pump();
    EXPECT_EQ(exportedFiles(QStringLiteral("quenvara-image-")).size(), 1);

    ui::ShareMenu *menu = panel()->shareMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->item().file());
    const QUrl file = *menu->item().file();
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("quenvara-image-")));
    EXPECT_EQ(actionTexts(menu),
        (QStringList { QStringLiteral("Open"), QStringLiteral("Save As…"), QStringLiteral("Send by Email…") }));

    menuAction(menu, "shareOpen")->trigger();
    EXPECT_EQ(launcher->opened, QList<QUrl> { file });
    menuAction(menu, "shareEmail")->trigger();
    ASSERT_EQ(launcher->emails.size(), 1);
    EXPECT_EQ(launcher->emails[0].second, file);

    // Save As writes the same bytes where the user chose.
    QTemporaryDir target;
    menuAction(menu, "shareSaveAs")->trigger();
    pump();
    // The dialog is first sought by name below the window. If it isn't found there, the top-level
    // widgets are scanned and the last file dialog wins.
    auto *dialog = output->window()->findChild<QFileDialog *>(QStringLiteral("shareSaveDialog"));
    if (!dialog) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(top))
                dialog = d;
        }
    }
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    const QString path = target.filePath(QStringLiteral("copy.png"));
    // The pauses stay held from before the save until the toast has been read, and are let go only
    // at the end.
    pauses->hold(true);
    // Emitting the signal stands in for the user's choice. No events are pumped before the file is
    // read, so the save must be complete when these calls return.
    Q_EMIT dialog->fileSelected(path);
    dialog->close();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
    // The toast names what was saved.
    ASSERT_TRUE(vm->clipboardToast());
    EXPECT_EQ(vm->clipboardToast()->message, QStringLiteral("Saved copy.png"));
    pauses->hold(false);
    pauses->release();
}

TEST_F(ShareTest, TheSaveDialogStartsInDocumentsWhenThereIsOneElseAtHome)
{
    // The test's home is a throwaway folder: first without, then with a Documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // Guards the recursive delete below: a failed assertion leaves the test first. The added slash
    // matters, since with a home of /tmp/a a folder such as /tmp/ab/Documents would otherwise
    // pass.
    ASSERT_TRUE(documents.startsWith(QDir::homePath() + QLatin1Char('/')));
    QDir(documents).removeRecursively();
    EXPECT_EQ(ui::ShareMenu::saveFolder(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    // The folder appeared after the first call, so the answer has to follow the disk and can't be
    // remembered from before.
    EXPECT_EQ(ui::ShareMenu::saveFolder(), documents);
}

TEST_F(ShareTest, APDFIsSharedAsItsOwnFileWithoutAnotherExport)
{
    startApp();
    showOutput();
    runPDF(QStringLiteral("Report body"));
    const auto *pdf = vm->engineState().asResult()->payload.asPDFFile();
    ASSERT_TRUE(pdf);
    ui::ShareMenu *menu = panel()->shareMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->item().file());
    // The shared URL is the one in the result's payload, so no copy stands between them.
    EXPECT_EQ(*menu->item().file(), pdf->url);
    EXPECT_TRUE(exportedFiles(QStringLiteral("quenvara-image-")).isEmpty());
    EXPECT_TRUE(exportedFiles(QStringLiteral("quenvara-result-")).isEmpty());
}

TEST_F(ShareTest, AFailedExportLeavesShareOut)
{
    startApp();
    showOutput();
    // Neither private folder can be made: both places are taken by plain files.
    const QString runtime = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("quenvara"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir(runtime).removeRecursively();
    QDir(cache).removeRecursively();
    // Only the parent of the cache folder is made, because the cache path itself must stay free
    // for the plain file.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    for (const QString &path : { runtime, cache }) {
        QFile blocker(path);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    runImage(pngBytes());
    // The run itself must succeed; otherwise a missing share button would say nothing about the
    // failed export.
    ASSERT_TRUE(vm->engineState().asResult());
    EXPECT_EQ(panel()->shareMenu(), nullptr);
    EXPECT_FALSE(shown("share"));
    EXPECT_TRUE(shown("copy"));
    EXPECT_TRUE(shown("restart"));
}

TEST_F(ShareTest, ALaunchThatFailsSaysSo)
{
    startApp();
    showOutput();
    runText(QStringLiteral("words"));
    // Set before the trigger, so that this very launch fails.
    launcher->launchSucceeds = false;
    menuAction(panel()->shareMenu(), "shareEmail")->trigger();
    pump();
    QWidget *box = nullptr;
    // The error box may be a top-level window or a child of the output window, so both places are
    // searched.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("shareError") && top->isVisible())
            box = top;
    }
    if (!box)
        box = output->window()->findChild<QWidget *>(QStringLiteral("shareError"));
    ASSERT_TRUE(box);
    box->close();
}

} // namespace
} // namespace qv::test
