// A person who uses only the keyboard: Tab to move, Return to press, Ctrl+Return
// to run, Escape to dismiss, and typing. Picking an action, running it, copying
// the result, going back, creating an action, cancelling a draft and closing a
// sheet all work that way; so do pasting an image beside typed text and retrying
// a connection that failed.
#include "acceptance/AcceptanceFixture.h"
#include "acceptance/ScreenDriver.h"
#include "engines/local-preview/LocalPreviewEngine.h"
#include "support/Images.h"
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace qv::acceptance {
namespace {

using Sheet = ui::SheetPresenter::Sheet;
using namespace std::chrono_literals;

const QString kOneSentenceSummary = QStringLiteral("One-Sentence Summary");
const QString kArticle = QStringLiteral("The market moves to the old station square in June. Stalls open at eight "
                                        "and the bakery stays until the last train.");

QWidget *focused() { return QApplication::focusWidget(); }

// A key on whatever has the focus, as the keyboard sends it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = focused();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

void typeHere(const QString &text)
{
    QWidget *target = focused();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClicks(target, text);
    QCoreApplication::processEvents();
}

// Tab until `target` has the focus; false when a whole round of the window never reaches it.
bool tabTo(QWidget *target)
{
    for (int i = 0; i < 120 && target; ++i) {
        if (focused() == target)
            return true;
        QWidget *from = focused();
        if (!from)
            return false;
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return target && focused() == target;
}

// A closed sheet gives the activation back to the main window; without a window manager the test does it.
void backToMain(MainWindow &main)
{
    if (!waitUntil([&] { return main.isActiveWindow(); }, 1s))
        main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(waitUntil([] { return focused() != nullptr; }));
}

bool focusReaches(QWidget *target)
{
    return waitUntil([&] { return target && focused() == target; }, 5s);
}

TEST_F(Acceptance, Keyboard_EveryTaskWithTabReturnControlReturnAndEscape)
{
    launch();
    MainWindow &main = window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(waitUntil([&] { return focused() != nullptr; })) << "the window gives no control the focus";

    // Pick the action: Tab into the list, type the start of its name, Return goes on to the editor.
    auto *list = named<QListView>(&main, QStringLiteral("sidebarList"));
    auto *editor = named<QPlainTextEdit>(&main, QStringLiteral("quickInputEditor"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(editor, nullptr);
    // The window puts the focus in the editor a moment after it shows; a slow machine would
    // otherwise see it land there in the middle of the keys below.
    ASSERT_TRUE(focusReaches(editor));
    ASSERT_TRUE(tabTo(list));
    typeHere(QStringLiteral("One-Sentence"));
    ASSERT_TRUE(vm().selectedAction());
    EXPECT_EQ(vm().selectedAction()->name, kOneSentenceSummary);
    press(Qt::Key_Return);
    ASSERT_TRUE(focusReaches(editor));

    // Type, run with Ctrl+Return; the focus waits on "Copy", and Return copies.
    typeHere(kArticle);
    EXPECT_EQ(vm().quickInput(), kArticle);
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); }, 20s)) << "no result after Ctrl+Return";
    const QString expected = LocalPreviewEngine::respond(*vm().selectedAction(), kArticle);
    EXPECT_EQ(resultText(vm()), expected);
    QWidget *copy = named(named(&main, QStringLiteral("resultPanel")), QStringLiteral("copy"));
    ASSERT_TRUE(focusReaches(copy));
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }));
    screenshot(QStringLiteral("keyboard-result-copied"));

    // "Back" by Tab and Return: the editor has the focus again.
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("back"))));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return vm().homePhase() == HomePhase::input; }));
    ASSERT_TRUE(focusReaches(editor));

    // A new action: "New", a name over the selected default one, Return in the name field saves it.
    const qsizetype before = vm().actions().size();
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("sidebarNew"))));
    press(Qt::Key_Return);
    ui::SheetDialog *studio = sheetDialog(main, Sheet::studio);
    ASSERT_NE(studio, nullptr);
    auto *name = named<QLineEdit>(studio, QStringLiteral("studioName"));
    ASSERT_TRUE(focusReaches(name));
    typeHere(QStringLiteral("Keyboard Notes"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForSheetClosed(main, Sheet::studio));
    ASSERT_EQ(vm().actions().size(), before + 1);
    EXPECT_TRUE(actionNamed(vm(), QStringLiteral("Keyboard Notes"))) << vm().actions().last().name.toStdString();
    backToMain(main);

    // Another draft, left by Tab to "Cancel" and Return: nothing is stored.
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("sidebarNew"))));
    press(Qt::Key_Return);
    studio = sheetDialog(main, Sheet::studio);
    ASSERT_NE(studio, nullptr);
    name = named<QLineEdit>(studio, QStringLiteral("studioName"));
    ASSERT_TRUE(focusReaches(name));
    typeHere(QStringLiteral("Never Saved"));
    ASSERT_TRUE(tabTo(named(studio, QStringLiteral("studioCancel"))));
    screenshot(QStringLiteral("keyboard-studio-cancel-focused"), studio);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForSheetClosed(main, Sheet::studio));
    EXPECT_EQ(vm().actions().size(), before + 1);
    EXPECT_FALSE(actionNamed(vm(), QStringLiteral("Never Saved")));
    backToMain(main);

    // A sheet opened with Return closes with Escape.
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("sidebarMore"))));
    press(Qt::Key_Return);
    ui::SheetDialog *more = sheetDialog(main, Sheet::more);
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(waitUntil([&] { return more->isActiveWindow(); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitForSheetClosed(main, Sheet::more));
    EXPECT_FALSE(vm().isMoreSheetPresented());
}

// Typed text, then Ctrl+V of an image: the text stays, the image comes in as a chip, and
// the default "Auto-run on Paste" runs on both.
TEST_F(Acceptance, Keyboard_PastingAnImageAfterTypingKeepsTheText)
{
    launch();
    MainWindow &main = window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto *editor = named<QPlainTextEdit>(&main, QStringLiteral("quickInputEditor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(focusReaches(editor));
    const QString typed = QStringLiteral("Please describe this screenshot in detail");
    typeHere(typed);
    ASSERT_TRUE(vm().homeAutomationOptions().autoRunOnPaste);
    QGuiApplication::clipboard()->setMimeData(imageMimeData(test::pngBytes(64, 48)));
    QCoreApplication::processEvents();
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); }, 20s)) << "no run after the paste";
    EXPECT_EQ(vm().quickInput(), typed);
    ASSERT_EQ(vm().quickAttachments().size(), 1);
    EXPECT_EQ(vm().quickAttachments().first().kind, InputAttachmentKind::image);
    screenshot(QStringLiteral("keyboard-image-pasted-after-typing"));
    // Back on the canvas, both are still there.
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("back"))));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return vm().homePhase() == HomePhase::input; }));
    EXPECT_EQ(editor->toPlainText(), typed);
    EXPECT_EQ(vm().quickAttachments().size(), 1);
}

// A key the service refuses: the focus waits in the key field with the error, and Return
// there tries again instead of closing the sheet.
TEST_F(Acceptance, Keyboard_AFailedConnectIsRetriedWithReturn)
{
    if (!keyringAvailable())
        GTEST_SKIP() << kNeedsSession;
    launch();
    MainWindow &main = window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    cloud->server(CloudApi::openAI)
        .enqueue(test::ScriptedReply::withBody(
            401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})"));
    ASSERT_TRUE(tabTo(named(&main, QStringLiteral("topBarEngineRoom"))));
    press(Qt::Key_Return);
    ui::SheetDialog *engineRoom = sheetDialog(main, Sheet::engineRoom);
    ASSERT_NE(engineRoom, nullptr);
    ASSERT_TRUE(waitUntil([&] { return engineRoom->isActiveWindow(); }));
    ASSERT_TRUE(tabTo(named(engineRoom, QStringLiteral("connect_openAI"))));
    press(Qt::Key_Return);
    ui::SheetDialog *sheet = sheetDialog(main, Sheet::connect);
    ASSERT_NE(sheet, nullptr);
    auto *field = named<QLineEdit>(sheet, QStringLiteral("apiKeyField"));
    ASSERT_TRUE(focusReaches(field));
    typeHere(QStringLiteral("sk-acceptance-retry"));
    QWidget *verify = named(sheet, QStringLiteral("verifyAndConnect"));
    ASSERT_TRUE(tabTo(verify));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && !field->accessibleDescription().isEmpty(); }, 20s))
        << "the failure did not come back to the key field";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(vm().providerConnections().openAI.isConnected);
    screenshot(QStringLiteral("keyboard-connect-failed"), sheet);

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            return vm().providerConnections().openAI.isConnected && !main.content()->sheets()->dialog(Sheet::connect);
        },
        20s))
        << "Return in the key field did not retry";
    EXPECT_EQ(cloud->requests(CloudApi::openAI).size(), 2);
}

} // namespace
} // namespace qv::acceptance
