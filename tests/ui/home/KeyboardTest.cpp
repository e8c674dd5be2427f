// The main window driven from the keyboard: which button Return presses,
// where the focus goes after a click, a run, Back or a removed chip, the
// window-wide Ctrl+Return, pasting attachments with Ctrl+V, and the sidebar's
// divider and tooltips.

#include "ui/common/FocusRing.h"
#include "ui/common/Text.h"
#include "ui/home/ActionHubView.h"
#include "ui/home/ActionSidebarView.h"
#include "ui/home/ContentView.h"
#include "ui/home/HomeInputCard.h"
#include "ui/home/ResultFixture.h"
#include "ui/home/SheetPresenter.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>

namespace qv::test {
namespace {

// Helpers for driving the main window. Only activeMain() and content() start the app and activate
// the window; list(), editor() and inWindow() go straight to the existing window. A test therefore
// calls content() before it uses the others.
class KeyboardTest : public ResultFixture
{
protected:
    // The main window, active so that shortcuts and focus behave as on a desktop.
    MainWindow &activeMain()
    {
        // Skipped when a test has already called start(), so the actions it stored beforehand stay
        // in use, as in the divider test.
        if (!vm)
            startApp();
        MainWindow &main = showMain();
        main.activateWindow();
        // EXPECT and not ASSERT, since an ASSERT can return only from a void function. A window
        // that stays inactive is recorded as a failure and the test carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        return main;
    }
    // Activates the window again on each call, so it is more than a getter.
    ui::ContentView &content() { return *activeMain().content(); }
    // Leaves out the activation, so it can be called between two focus checks without disturbing
    // them.
    QListView &list() { return *app->mainWindow()->content()->sidebar()->list(); }
    ui::QuickInputEditor *editor()
    {
        return find<ui::QuickInputEditor>(app->mainWindow(), QStringLiteral("quickInputEditor"));
    }
    template <typename T = QPushButton> T *inWindow(const char *name)
    {
        // Looks for a push button unless told otherwise; a control of another class needs its type
        // named, as with inWindow<QWidget>("selectedActionRow").
        return find<T>(app->mainWindow(), QString::fromLatin1(name));
    }
    QModelIndex row(const QString &name)
    {
        QAbstractItemModel &rows = *list().model();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex index = rows.index(i, 0);
            // A row without any flags can be neither selected nor clicked, so it is passed over
            // even when its text matches.
            if (index.data().toString() == name && index.flags() != Qt::NoItemFlags)
                return index;
        }
        // An invalid index stands for "not found"; callers test isValid() before using it.
        return {};
    }
    void clickRow(const QString &name)
    {
        const QModelIndex item = row(name);
        // Leaves clickRow() only. The calling test continues and has to notice through its own
        // checks.
        ASSERT_TRUE(item.isValid()) << name.toStdString();
        // The rectangle of a row scrolled out of sight lies outside the viewport, and a click
        // there would miss it.
        list().scrollTo(item);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(item).center());
        pump();
    }
    std::optional<AIAction> named(const QString &name) const
    {
        // The first match wins, and it is returned as a copy that does not depend on the list
        // staying as it is.
        for (const AIAction &a : vm->actions())
            if (a.name == name)
                return a;
        return std::nullopt;
    }
    // The phase's controls are placed by the page's focus rule; the editor after its delay.
    bool focusIsOn(QWidget *widget)
    {
        // True as soon as one poll finds the focus there. It does not show that the focus stays,
        // so a test that needs this has to wait and compare again.
        return waitFor([&] { return QApplication::focusWidget() == widget; });
    }
    void finishRun()
    {
        // Waits for the run to be over as well as for its page to show. A failed run passes too,
        // because an error also ends in the output phase.
        ASSERT_TRUE(waitFor([&] { return !vm->activeExecutionID() && vm->homePhase() == HomePhase::output; }));
        pump();
    }
};

// Return and Enter press the focused button, and only that one (outside dialogs Qt ignores them).
TEST_F(KeyboardTest, ReturnOnAFocusedButtonClicksThatButton)
{
    content();
    struct Case
    {
        // The check is a function because its answer is wanted after the key press, not when the
        // table is built.
        const char *button;
        Qt::Key key;
        std::function<bool()> clicked;
    };
    // Run comes last because it is the one that leaves the input page; its run is collected by
    // finishRun() after the loop.
    const Case cases[] = {
        { "sidebarNew", Qt::Key_Return, [&] { return vm->isStudioPresented(); } },
        { "sidebarMore", Qt::Key_Enter, [&] { return vm->isMoreSheetPresented(); } },
        { "topBarActions", Qt::Key_Return, [&] { return vm->isActionLibraryPresented(); } },
        { "topBarEngineRoom", Qt::Key_Return, [&] { return vm->isEngineRoomPresented(); } },
        { "automationButton", Qt::Key_Return,
            [&] { return app->mainWindow()->content()->hub()->automationSheet() != nullptr; } },
        { "runButton", Qt::Key_Enter, [&] { return openAI->text.count() == 1; } },
    };
    vm->setQuickInput(QStringLiteral("Input text"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QPushButton *button = inWindow(c.button);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        // Enter is the key on the number pad, which Qt reports with the keypad modifier; Return
        // comes without it.
        QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        pump();
        EXPECT_TRUE(c.clicked());
        // Nothing else opened.
        int sheets = vm->isStudioPresented() + vm->isMoreSheetPresented() + vm->isActionLibraryPresented()
            + vm->isEngineRoomPresented() + (app->mainWindow()->content()->hub()->automationSheet() != nullptr);
        // Five of the buttons open one sheet and Run opens none. A sum of 2 would mean that the
        // key also pressed another button.
        EXPECT_LE(sheets, 1);
        // Everything is closed whichever case ran, so the next one starts with no sheet open.
        vm->setStudioPresented(false);
        vm->setMoreSheetPresented(false);
        vm->setActionLibraryPresented(false);
        vm->setEngineRoomPresented(false);
        if (ui::SheetDialog *automation = app->mainWindow()->content()->hub()->automationSheet())
            automation->close();
        pump();
        // The closed sheet may have held the activation, and the next button needs an active
        // window to take the focus.
        app->mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    }
    finishRun();
    // Checked again once the run is over: still the single request from the Run button, none added
    // by the other keys.
    EXPECT_EQ(openAI->text.count(), 1);
}

TEST_F(KeyboardTest, ControlReturnRunsFromAnywhereInTheWindowButNotDuringARun)
{
    content();
    vm->setQuickInput(QStringLiteral("Input text"));
    pump();
    struct Case
    {
        // Looked up when its case comes round, since the page in view differs from case to case.
        const char *from;
        std::function<QWidget *()> widget;
    };
    // The order matters: the result panel case uses the output page that the case before it leaves
    // on screen.
    const Case cases[] = {
        { "editor", [&] { return editor(); } },
        { "sidebar list", [&] { return &list(); } },
        { "sidebar button", [&] { return inWindow("sidebarMore"); } },
        // In the output phase it is "Run Again"; the focus is on "Copy" by then.
        { "result panel", [&] { return inWindow("copy"); } },
    };
    qsizetype runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        // Compared as a string_view, because == on two plain C strings would compare their
        // addresses.
        const bool fromOutput = std::string_view(c.from) == "result panel";
        // The first three cases start from the input page, so a result left by the previous round
        // is dismissed. The result panel case keeps it.
        if (!fromOutput && vm->homePhase() == HomePhase::output) {
            vm->returnToInputIfShowingOutput();
            pump();
        }
        QWidget *target = c.widget();
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        finishRun();
        // Raises the expected count by one per case, 1 to 4, so a key that started two runs or
        // none fails in its own round.
        EXPECT_EQ(openAI->text.count(), ++runs);
        EXPECT_EQ(vm->homePhase(), HomePhase::output);
        // With the focus on the sidebar's More button, Ctrl+Return has to run the action and not
        // press that button.
        EXPECT_FALSE(vm->isMoreSheetPresented());
    }

    // While the run is under way, Ctrl+Return neither starts another nor cancels it.
    openAI->text.hold();
    QTest::mouseClick(inWindow("runAgain"), Qt::LeftButton);
    // Waiting for the held request makes sure that the run is really under way before the next
    // Ctrl+Return is sent.
    ASSERT_TRUE(waitFor([&] { return openAI->text.heldCount() == 1; }));
    QTest::keyClick(app->mainWindow(), Qt::Key_Return, Qt::ControlModifier);
    pump();
    // Four runs from the table and the held one make 5; a sixth request would mean the key had
    // started another.
    EXPECT_EQ(openAI->text.count(), runs + 1);
    EXPECT_EQ(vm->homePhase(), HomePhase::processing);
    openAI->text.hold(false);
    openAI->text.release();
    finishRun();
}

TEST_F(KeyboardTest, ClickingASidebarRowSendsTheNextKeysToTheEditor)
{
    content();
    // Another row is clicked first, so the click on the joke has to change the selection.
    clickRow(writer.name);
    const std::optional<AIAction> joke = named(QStringLiteral("Tell Me a Joke"));
    ASSERT_TRUE(joke);
    clickRow(joke->name);
    ASSERT_TRUE(focusIsOn(editor()));
    // Typed into whatever has the focus and not into editor() directly, so keys that would go
    // astray on a desktop go astray here too.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("meal plan for the week"));
    pump();
    EXPECT_EQ(vm->quickInput(), QStringLiteral("meal plan for the week"));
    EXPECT_EQ(vm->selectedActionID(), joke->id);

    // With the focus in the list, arrows still walk it and select as they go; Return hands over to the editor.
    list().setFocus(Qt::TabFocusReason);
    const int before = list().currentIndex().row();
    QTest::keyClick(&list(), Qt::Key_Down);
    pump();
    // If the arrow had not moved the current row, the checks below would only confirm the old
    // selection.
    ASSERT_NE(list().currentIndex().row(), before);
    // The list's model keeps the action's ID under this role, which makes it comparable with the
    // view model's selection.
    const QUuid walkedTo = list().currentIndex().data(Qt::UserRole + 1).toUuid();
    EXPECT_EQ(vm->selectedActionID(), walkedTo);
    // Unlike a click on a row, an arrow key selects without giving up the focus, so the next arrow
    // still reaches the list.
    EXPECT_EQ(QApplication::focusWidget(), &list());
    QTest::keyClick(&list(), Qt::Key_Return);
    EXPECT_TRUE(focusIsOn(editor()));
    EXPECT_EQ(vm->selectedActionID(), walkedTo);
}

TEST_F(KeyboardTest, FocusFollowsTheRunBackAndARemovedChip)
{
    content();
    // A finished run: its first button is "Copy".
    vm->setQuickInput(QStringLiteral("Input text"));
    // Focus and key both come from the keyboard side here, as they would for someone using Tab and
    // Return.
    inWindow("runButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inWindow("runButton"), Qt::Key_Return);
    finishRun();
    EXPECT_TRUE(focusIsOn(inWindow("copy")));

    // Back: the editor, once the page's delay is over.
    QTest::keyClick(inWindow("back"), Qt::Key_Return);
    EXPECT_TRUE(focusIsOn(editor()));

    // A failed run: "Retry".
    openAI->text.fail(OpenAIServiceError::requestFailed(QStringLiteral("The service is unavailable.")));
    // The failure is set up before this key starts the run. finishRun() works for it as well,
    // since the error is shown in the output phase.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    finishRun();
    EXPECT_TRUE(focusIsOn(inWindow("retry")));
    vm->returnToInputIfShowingOutput();
    ASSERT_TRUE(focusIsOn(editor()));

    // A removed chip: the editor, not the first button of the window.
    const QUrl first = QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("a.png")));
    const QUrl second = QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("b.png")));
    for (const QUrl &url : { first, second }) {
        // Local to the loop body, so each file is closed and its bytes are flushed before the
        // import below needs them.
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
    }
    vm->importDroppedFiles({ first, second });
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 2; }));
    pump();
    auto removes = app->mainWindow()->findChildren<QPushButton *>(QStringLiteral("attachmentRemove"));
    ASSERT_EQ(removes.size(), 2);
    // The button about to vanish holds the focus itself. Without a rule of the page's own, Qt
    // would pass the focus on to some other widget.
    removes.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(removes.first(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    pump();
    EXPECT_EQ(QApplication::focusWidget(), editor());
    // Fetched again because the first removal changed the chips; the old list may still point to a
    // button that is gone.
    removes = app->mainWindow()->findChildren<QPushButton *>(QStringLiteral("attachmentRemove"));
    ASSERT_EQ(removes.size(), 1);
    // The second chip goes by mouse, the first went by Space. It is also the last one, so the
    // focus must hold when no chip remains.
    QTest::mouseClick(removes.first(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().isEmpty(); }));
    pump();
    EXPECT_EQ(QApplication::focusWidget(), editor());
}

// The editor's delayed focus lands only while the editor is on screen: a run that ends within the
// delay keeps the focus on its result.
TEST_F(KeyboardTest, ARunEndingWithinTheEditorsDelayKeepsTheFocusOnItsResult)
{
    content();
    vm->setQuickInput(QStringLiteral("Input text"));
    inWindow("runButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inWindow("runButton"), Qt::Key_Return);
    finishRun();
    ASSERT_TRUE(focusIsOn(inWindow("copy")));

    // Back starts the delay; the next run ends before it is over.
    QTest::keyClick(inWindow("back"), Qt::Key_Return);
    // Started on the view model straight after Back, with no wait in between, so the editor's
    // delay is still running.
    vm->runSelectedAction();
    finishRun();
    ASSERT_TRUE(focusIsOn(inWindow("copy")));
    // The late focus can only be ruled out after its time has passed. A check made at once would
    // succeed even if the timer were about to take the focus away.
    ASSERT_TRUE(waitPastTimersDueWithin(ui::ActionHubView::kEditorFocusDelayMs));
    EXPECT_EQ(QApplication::focusWidget(), inWindow("copy"));
}

TEST_F(KeyboardTest, APhaseChangeMovesTheFocusStraightToItsTargetWithNoStopInBetween)
{
    content();
    vm->setQuickInput(QStringLiteral("Input text"));
    QStringList stops;
    // Notes the object name of each widget that gains the focus. A moment without any focus is
    // written down as "(none)", so even a short gap between two controls shows up in the trace.
    const QMetaObject::Connection recording = QObject::connect(qApp, &QApplication::focusChanged,
        [&stops](QWidget *, QWidget *now) { stops.append(now ? now->objectName() : QStringLiteral("(none)")); });
    // Holding the request keeps the processing page up until its Cancel button has been seen with
    // the focus.
    openAI->text.hold(true);
    inWindow("runButton")->setFocus(Qt::TabFocusReason);
    // Cleared after the test's own focus on Run, so the trace begins with what the key press
    // causes.
    stops.clear();
    QTest::keyClick(inWindow("runButton"), Qt::Key_Return);
    ASSERT_TRUE(focusIsOn(inWindow("cancelRun")));
    openAI->text.release();
    finishRun();
    ASSERT_TRUE(focusIsOn(inWindow("copy")));
    // Set by the test, which is why "back" is in the expected trace; the other three stops are the
    // window's own moves.
    inWindow("back")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inWindow("back"), Qt::Key_Return);
    ASSERT_TRUE(focusIsOn(editor()));
    // The lambda writes to the local list by reference, so the connection has to end before that
    // list goes out of scope.
    QObject::disconnect(recording);
    EXPECT_EQ(stops.join(QStringLiteral(" > ")).toStdString(), "cancelRun > copy > back > quickInputEditor");
}

// What a screen reader walks: every Tab stop of the main window, with chips in, and after
// a run, is a named control of a visible size, and no description holds markup.
TEST_F(KeyboardTest, EveryTabStopIsANamedControlAndTheChipsSitBetweenTheEditorAndRun)
{
    content();
    // With run on paste switched on, the images pasted below would start a run instead of waiting
    // as chips.
    HomeAutomationOptions options = vm->homeAutomationOptions();
    options.autoRunOnPaste = false;
    vm->setHomeAutomationOptions(options);
    editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(editor(), QStringLiteral("Input text"));
    for (int i = 0; i < 2; ++i) {
        clipboard->clear();
        clipboard->builtImage = QImage::fromData(pngBytes());
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        // Each paste is awaited before the next one, so the count goes 1, 2 and the two chips are
        // both there when the Tab order is read.
        ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == i + 1; }));
    }
    pump();
    MainWindow *main = app->mainWindow();
    EXPECT_EQ(tabStopFaults(main), QStringList());
    QStringList order;
    // Keeps just the four names of interest. Stops in between are left out, so the string below
    // fixes their relative order, not that they are direct neighbours.
    for (QWidget *stop : tabChain(main)) {
        const QString name = stop->objectName();
        if (name == QStringLiteral("quickInputEditor") || name == QStringLiteral("attachmentRemove")
            || name == QStringLiteral("runButton") || name == QStringLiteral("automationButton"))
            order.append(name);
    }
    EXPECT_EQ(order.join(QStringLiteral(" > ")).toStdString(),
        "quickInputEditor > attachmentRemove > attachmentRemove > runButton > automationButton");
    // The selected action's card opens the library on Return: a button.
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(inWindow<QWidget>("selectedActionRow"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::Button);

    vm->runSelectedAction();
    finishRun();
    EXPECT_EQ(tabStopFaults(main), QStringList());
    QList<QWidget *> everything = main->findChildren<QWidget *>();
    // findChildren() does not return the object it is called on, so the window itself is added by
    // hand.
    everything.append(main);
    for (QWidget *widget : std::as_const(everything)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        // Widgets without an accessible interface have no description to check.
        if (iface) {
            EXPECT_FALSE(iface->text(QAccessible::Description).contains(QLatin1Char('<')))
                << widget->objectName().toStdString() << ": " << iface->text(QAccessible::Description).toStdString();
        }
    }
}

// The ring marks keyboard focus only: a click focuses without one, Tab and Shift+Tab show it,
// and a move the window makes (a run's result) shows it only when the run came from the keyboard.
TEST_F(KeyboardTest, AClickGivesNoFocusRingATabDoes)
{
    content();
    vm->setQuickInput(QStringLiteral("Input text"));
    clipboard->builtImage = QImage::fromData(pngBytes());
    HomeAutomationOptions options = vm->homeAutomationOptions();
    // Off, so that the pasted image stays as a chip and its remove button can take part in the
    // loop below.
    options.autoRunOnPaste = false;
    vm->setHomeAutomationOptions(options);
    editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    pump();
    for (const char *name : { "clearButton", "pasteButton", "attachmentRemove", "runButton", "automationButton" }) {
        SCOPED_TRACE(name);
        QWidget *control = inWindow<QWidget>(name);
        ASSERT_TRUE(control);
        // Pressed and let go outside: the press focuses it, and nothing is clicked.
        QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, control->height() / 2));
        // Let go 20 pixels left of and above the control, so Clear does not empty the input and
        // Run does not start in the middle of the loop.
        QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(-20, -20));
        ASSERT_TRUE(control->hasFocus());
        EXPECT_FALSE(ui::showsFocusRing(control));
        // One step back and one forward again: the ring has to move with the focus both times, and
        // the control that had no ring after the press must have one after Tab.
        QTest::keyClick(control, Qt::Key_Tab, Qt::ShiftModifier);
        QWidget *before = QApplication::focusWidget();
        // If the focus had not moved, the two ring checks that follow would be looking at the same
        // widget.
        ASSERT_NE(before, control);
        EXPECT_TRUE(ui::showsFocusRing(before)) << before->objectName().toStdString();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(ui::showsFocusRing(control));
        EXPECT_FALSE(ui::showsFocusRing(before));
    }

    struct Case
    {
        const char *how;
        std::function<void()> run;
        // Whether "copy" should show the ring when the run's result takes the focus.
        bool ring;
    };
    const Case cases[] = {
        { "clicked Run", [&] { QTest::mouseClick(inWindow("runButton"), Qt::LeftButton); }, false },
        { "Return on Run",
            [&] {
                inWindow("runButton")->setFocus(Qt::TabFocusReason);
                QTest::keyClick(inWindow("runButton"), Qt::Key_Return);
            },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // Applies from the second case on. Back is clicked with the mouse, so the ring expected
        // next must come from the Return key and not from the way back.
        if (vm->homePhase() == HomePhase::output)
            QTest::mouseClick(inWindow("back"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::input; }));
        vm->setQuickInput(QStringLiteral("Input text"));
        c.run();
        finishRun();
        // The ring is judged once the focus has arrived; before that, a missing ring would say
        // nothing.
        ASSERT_TRUE(focusIsOn(inWindow("copy")));
        EXPECT_EQ(ui::showsFocusRing(inWindow("copy")), c.ring);
    }
}

// Each sheet, walked as a screen reader walks it: every stop a named control.
TEST_F(KeyboardTest, EverySheetsTabStopsAreNamedControls)
{
    content();
    using Sheet = ui::SheetPresenter::Sheet;
    struct Case
    {
        const char *sheet;
        Sheet which;
        // Opens the sheet with true and closes it with false, always through the view model, so no
        // case depends on a button being in reach.
        std::function<void(bool)> present;
    };
    const Case cases[] = {
        { "more", Sheet::more, [&](bool on) { vm->setMoreSheetPresented(on); } },
        { "library", Sheet::library, [&](bool on) { vm->setActionLibraryPresented(on); } },
        { "engine room", Sheet::engineRoom, [&](bool on) { vm->setEngineRoomPresented(on); } },
        { "usage", Sheet::usage, [&](bool on) { vm->setUsagePresented(on); } },
        { "input", Sheet::inputModal, [&](bool on) { vm->setInputModalPresented(on); } },
        { "studio", Sheet::studio,
            [&](bool on) {
                // The studio gets its new action before it is shown; closing it needs no such
                // step.
                if (on)
                    vm->beginNewAction();
                vm->setStudioPresented(on);
            } },
        { "connect", Sheet::connect,
            [&](bool on) {
                // The connect sheet has no on and off flag. A provider opens it, and setting the
                // provider to none closes it.
                if (on)
                    vm->presentConnectSheet(AIProvider::openAI);
                else
                    vm->setProviderConnectSheetProvider(std::nullopt);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet);
        c.present(true);
        pump();
        ui::SheetDialog *dialog = app->mainWindow()->content()->sheets()->dialog(c.which);
        ASSERT_TRUE(dialog);
        // A walk that found no stop would prove nothing.
        EXPECT_GE(tabChain(dialog).size(), 1);
        EXPECT_EQ(tabStopFaults(dialog), QStringList());
        c.present(false);
        // The dialog may take a few turns to go. Waiting here keeps two sheets from being open at
        // once in the next round.
        ASSERT_TRUE(waitFor([&] { return !app->mainWindow()->content()->sheets()->dialog(c.which); }));
    }
}

TEST_F(KeyboardTest, PasteKeysInTheEditorTakeTextAsTextAndAnImageAsAChip)
{
    content();
    HomeAutomationOptions manual = vm->homeAutomationOptions();
    // Off for the table below, so each paste can be looked at on the input page. The same options
    // are switched to automatic at the end.
    manual.autoRunOnPaste = false;
    vm->setHomeAutomationOptions(manual);
    struct Case
    {
        // The last two fields are the expected outcome: the editor's whole text and the number of
        // chips.
        const char *clipboardHolds;
        std::function<void()> stage;
        QString text;
        int images;
    };
    const Case cases[] = {
        { "an image", [&] { clipboard->builtImage = QImage::fromData(pngBytes()); }, QString(), 1 },
        { "PNG bytes", [&] { clipboard->formats.insert(QStringLiteral("image/png"), pngBytes()); }, QString(), 1 },
        { "text", [&] { clipboard->plainText = QStringLiteral("pasted words"); }, QStringLiteral("typed pasted words"),
            0 },
        { "text and an image",
            [&] {
                // With both on the clipboard the text wins, so this case expects the same text as
                // the one before it and no chip.
                clipboard->plainText = QStringLiteral("pasted words");
                clipboard->builtImage = QImage::fromData(pngBytes());
            },
            QStringLiteral("typed pasted words"), 0 },
    };
    // Both paste shortcuts go through the four cases, which makes eight rounds.
    for (const auto &[key, modifiers] : { QPair<Qt::Key, Qt::KeyboardModifiers> { Qt::Key_V, Qt::ControlModifier },
             { Qt::Key_Insert, Qt::ShiftModifier } }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.clipboardHolds) + (key == Qt::Key_V ? " / Ctrl+V" : " / Shift+Insert"));
            // Input and clipboard are emptied before staging, so no chip, text or format of the
            // last round can pass for this one's.
            vm->clearInput();
            clipboard->clear();
            c.stage();
            pump();
            editor()->setFocus(Qt::TabFocusReason);
            // Where text is expected, "typed " goes in first. The result "typed pasted words" then
            // shows that the paste was inserted after it and did not replace it. The image cases
            // start empty and must stay empty.
            const bool typesFirst = !c.text.isEmpty();
            if (typesFirst)
                QTest::keyClicks(editor(), QStringLiteral("typed "));
            QTest::keyClick(editor(), key, modifiers);
            if (c.images > 0) {
                ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == qsizetype(c.images); }));
            }
            pump();
            // Counted again after the pump. This is the check that text cases got no chip, and it
            // also catches a second chip arriving late.
            EXPECT_EQ(vm->quickAttachments().size(), qsizetype(c.images));
            if (c.images > 0) {
                EXPECT_EQ(vm->quickAttachments().first().kind, InputAttachmentKind::image);
            }
            EXPECT_EQ(vm->quickInput(), c.text);
            // Pasting never runs unless the automation option says so.
            EXPECT_EQ(vm->homePhase(), HomePhase::input);
        }
    }

    // With "run on paste" on, the keys run as the paste button does.
    HomeAutomationOptions automatic = manual;
    automatic.autoRunOnPaste = true;
    vm->setHomeAutomationOptions(automatic);
    vm->clearInput();
    clipboard->clear();
    clipboard->builtImage = QImage::fromData(pngBytes());
    editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    finishRun();
    // Just the last paste sent a request, which also proves that the eight rounds before it sent
    // none.
    EXPECT_EQ(openAI->text.count(), 1);
}

TEST_F(KeyboardTest, PastingAttachmentsAfterTypingKeepsTheTextAndEarlierChipsAsOneUndoStep)
{
    content();
    HomeAutomationOptions options = vm->homeAutomationOptions();
    // Off while the chips are collected; a run would take the page away from the input.
    options.autoRunOnPaste = false;
    vm->setHomeAutomationOptions(options);
    const QString typed = QStringLiteral("Please describe this screenshot in detail");
    struct Case
    {
        const char *clipboardHolds;
        std::function<void()> stage;
        InputAttachmentKind kind;
    };
    const Case cases[] = {
        { "an image", [&] { clipboard->builtImage = QImage::fromData(pngBytes()); }, InputAttachmentKind::image },
        { "PNG bytes", [&] { clipboard->formats.insert(QStringLiteral("image/png"), pngBytes()); },
            InputAttachmentKind::image },
        { "a PDF", [&] { clipboard->formats.insert(QStringLiteral("application/pdf"), QByteArray("%PDF-1.4")); },
            InputAttachmentKind::pdf },
    };
    for (const auto &[key, modifiers] : { QPair<Qt::Key, Qt::KeyboardModifiers> { Qt::Key_V, Qt::ControlModifier },
             { Qt::Key_Insert, Qt::ShiftModifier } }) {
        // Cleared once for each shortcut and not for each case, so the three pastes pile up beside
        // the same typed text.
        vm->clearInput();
        editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(editor(), typed);
        ASSERT_EQ(vm->quickInput(), typed);
        // Each paste adds beside the earlier chips.
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.clipboardHolds) + (key == Qt::Key_V ? " / Ctrl+V" : " / Shift+Insert"));
            // Grows from 0 to 2 over the cases, and each paste must add exactly one to it.
            const qsizetype before = vm->quickAttachments().size();
            clipboard->clear();
            c.stage();
            QTest::keyClick(editor(), key, modifiers);
            ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == before + 1; }));
            EXPECT_EQ(vm->quickAttachments().last().kind, c.kind);
            EXPECT_EQ(vm->quickInput(), typed);
            // The editor is checked beside the view model, since a paste could leave a stray
            // character in one and not in the other.
            EXPECT_EQ(editor()->text(), typed);
            EXPECT_EQ(vm->homePhase(), HomePhase::input);
        }
        // A copy taken before the undo, so the IDs can be compared after chips have gone and come
        // back.
        const QList<InputAttachment> pasted = vm->quickAttachments();
        ASSERT_EQ(pasted.size(), qsizetype(std::size(cases)));
        // Ctrl+Z takes back the last paste only; the text stays, and Redo brings the chip back.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == pasted.size() - 1; }));
        // Two of three chips are left and the first is still the same one, so the undo did not
        // take the oldest.
        EXPECT_EQ(vm->quickAttachments().first().id, pasted.first().id);
        EXPECT_EQ(vm->quickInput(), typed);
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == pasted.size(); }));
        // The same ID as before the undo: Redo brings back that very attachment and does not make
        // a new one.
        EXPECT_EQ(vm->quickAttachments().last().id, pasted.last().id);
    }

    // With "run on paste" on, the run takes the typed text and every chip.
    options.autoRunOnPaste = true;
    vm->setHomeAutomationOptions(options);
    vm->clearInput();
    editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(editor(), typed);
    clipboard->clear();
    clipboard->builtImage = QImage::fromData(pngBytes());
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    finishRun();
    // The six pastes made with the option off sent nothing, so this run's request is the first.
    ASSERT_EQ(openAI->text.count(), 1);
    EXPECT_TRUE(openAI->text.calls.last().prompt.contains(typed));
    // One and not several: clearInput() dropped the chips of the earlier rounds.
    EXPECT_EQ(openAI->text.calls.last().attachments.size(), 1);
}

TEST_F(KeyboardTest, TheSidebarDividerDragsWithinItsLimitsAndLongNamesShowInATooltip)
{
    AIAction longName = makeAction(
        QStringLiteral("Personalized Planning & Advice for a Whole Family's Busy Week"), AIProvider::openAI, 9);
    // Stored before start(), because the app reads its actions there. The built-in actions are
    // merged in beside the two given here.
    storeActions(mergeMissingBuiltInActions({ writer, longName }));
    store->saveSelectedActionID(writer.id);
    start();
    ui::ContentView &view = content();
    auto *split = find<QSplitter>(&view, QStringLiteral("sidebarSplitter"));
    ASSERT_NE(split, nullptr);
    QWidget *sidebar = view.sidebar();
    // QSplitter's handle 0 is always hidden; handle 1 is the divider between the first two panes.
    QSplitterHandle *handle = split->handle(1);
    ASSERT_NE(handle, nullptr);
    // Sends a press, one move and a release by hand. The global start is worked out once, before
    // the press, because the handle travels with the drag and a later mapping would add that
    // movement to dx.
    const auto drag = [&](int dx) {
        const QPoint start = handle->rect().center();
        const QPoint globalStart = handle->mapToGlobal(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, globalStart, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        // A move event names no button of its own; the held left button is given in the button
        // state, which is what makes it a drag.
        QMouseEvent move(
            QEvent::MouseMove, start + QPoint(dx, 0), globalStart + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, start + QPoint(dx, 0), globalStart + QPoint(dx, 0),
            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
        pump();
    };
    const int initial = sidebar->width();
    // Small enough to stay inside the limits, so the sidebar must follow pixel for pixel. The two
    // drags after it go far beyond either end and have to stop at the limit.
    drag(80);
    EXPECT_EQ(sidebar->width(), initial + 80);
    drag(2000);
    EXPECT_EQ(sidebar->width(), ui::ContentView::kSidebarMaximumWidth);
    drag(-2000);
    // The lower limit comes from the sidebar's own contents, not from a constant like the upper
    // one.
    EXPECT_EQ(sidebar->width(), sidebar->minimumSizeHint().width());
    // The narrowest sidebar still shows its header buttons whole.
    for (const char *name : { "sidebarNew", "sidebarMore" }) {
        SCOPED_TRACE(name);
        QPushButton *button = find<QPushButton>(sidebar, QString::fromLatin1(name));
        EXPECT_GE(button->width(), button->sizeHint().width());
    }
    // The width stays as dragged while the window is resized.
    drag(100);
    const int dragged = sidebar->width();
    // The window grows by 200 and none of it may go to the sidebar; the pane beside it has to take
    // it all.
    app->mainWindow()->resize(app->mainWindow()->width() + 200, app->mainWindow()->height());
    pump();
    EXPECT_EQ(sidebar->width(), dragged);

    const QModelIndex item = row(longName.name);
    ASSERT_TRUE(item.isValid());
    // Compared with the converted text and not the bare name, since Qt tooltips can read their
    // text as markup and this name contains an ampersand.
    EXPECT_EQ(item.data(Qt::ToolTipRole).toString(), ui::plainToolTip(longName.name));
}

} // namespace
} // namespace qv::test
