/*
 * Runs the main window with its sidebar, top bar, sheets, settings window and store note, and
 * checks that the view model and what is on screen stay in step. Tests change one side, by a click
 * or key or by a call on vm, let the event loop turn with pump, and then look at the other. A
 * sheet has a flag in the view model: setting it opens the dialog, and closing the dialog has to
 * write it back. Stored actions are put in place before the app starts, because the sidebar is
 * expected to show them from the beginning. Keyboard tests first make their window active, since
 * shortcuts depend on it.
 */
#include "model/ActionOrdering.h"
#include "model/BidiText.h"
#include "ui/common/Sheet.h"
#include "ui/common/Text.h"
#include "ui/home/ActionSidebarView.h"
#include "ui/home/ContentView.h"
#include "ui/home/InputModalView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/home/StoreNoteBanner.h"
#include "ui/support/GuiFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWindow>

namespace qv::test {
namespace {

using Sheet = ui::SheetPresenter::Sheet;

// Makes `window` the active window, asking again while an earlier activation is still on its way.
bool activate(QWidget *window)
{
    // Activation is granted by the window system at a later time, so the condition is tried again
    // until it holds or the wait runs out. A false return means the window never became active.
    return QTest::qWaitFor([window] {
        if (!window->isActiveWindow())
            window->activateWindow();
        return window->isActiveWindow();
    });
}

// Adds short ways to the parts of the main window. The accessors go through showMain, so a bare
// call of content() in a test is there to bring the window up.
class ShellTest : public GuiFixture
{
protected:
    ui::ContentView &content() { return *showMain().content(); }
    ui::SheetPresenter &sheets() { return *content().sheets(); }
    QListView &sidebarList() { return *content().sidebar()->list(); }

    // The rows of the sidebar as "section: name" lines, in order.
    QStringList sidebarRows()
    {
        QStringList rows;
        QString section;
        QAbstractItemModel &model = *sidebarList().model();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex item = model.index(i, 0);
            // Section headers carry no item flags at all, and that is how they are told from
            // actions. A header named "Quick Actions" sets the section, and a following row "Git
            // Ideas" becomes "Quick Actions: Git Ideas".
            if (item.flags() == Qt::NoItemFlags)
                section = item.data().toString();
            else
                rows << section + QStringLiteral(": ") + item.data().toString();
        }
        return rows;
    }
    // Finds the first action row with exactly this name and passes over headers, even one with the
    // same text. Without a match the index is invalid. An index is good only until the model is
    // rebuilt, so it is fetched anew after a change.
    QModelIndex row(const QString &name)
    {
        QAbstractItemModel &model = *sidebarList().model();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex item = model.index(i, 0);
            if (item.data().toString() == name && item.flags() != Qt::NoItemFlags)
                return item;
        }
        return {};
    }
    void clickRow(const QString &name)
    {
        const QModelIndex item = row(name);
        ASSERT_TRUE(item.isValid()) << name.toStdString();
        // Scrolls first, because the rectangle of a row out of view lies outside the viewport and
        // a click there would miss it.
        sidebarList().scrollTo(item);
        QTest::mouseClick(sidebarList().viewport(), Qt::LeftButton, {}, sidebarList().visualRect(item).center());
    }
    // Returns a copy taken at the time of the call, so it doesn't follow later changes such as
    // pinning or renaming. Tests that dereference the result directly rely on the name being in
    // the list.
    std::optional<AIAction> action(const QString &name)
    {
        for (const AIAction &a : vm->actions())
            if (a.name == name)
                return a;
        return std::nullopt;
    }
};

TEST_F(ShellTest, TheWindowsHaveTheirTitlesAndSizes)
{
    MainWindow &main = showMain();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quenvara"));
    // The main window has to open at exactly this size, while the settings window may open larger
    // than its minimum.
    EXPECT_EQ(main.size(), QSize(1200, 820));
    app->openSettings();
    pump();
    QWidget *settings = app->settingsWindow();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_GE(settings->width(), 760);
    EXPECT_GE(settings->height(), 620);
    EXPECT_EQ(settings->minimumSize(), QSize(760, 620));
}

TEST_F(ShellTest, TheSidebarListsPinnedActionsAsQuickActionsAndTheRestInDisplayOrder)
{
    start();
    QList<AIAction> expectedAll = vm->visibleActions();
    // Sorts with the view model's own collator, so the expected order follows the same name rules
    // as the sidebar and not a plain comparison of strings.
    sortActionsInDisplayOrder(expectedAll, vm->nameCollator());
    QStringList expected;
    for (const AIAction &a : vm->pinnedActions())
        expected << QStringLiteral("Quick Actions: ") + a.name;
    // Pinned actions were listed in the loop before, in the order the view model gives, so here
    // they are passed over and no action is expected twice.
    for (const AIAction &a : expectedAll)
        if (!a.isPinned)
            expected << QStringLiteral("All Actions: ") + a.name;
    const QStringList rows = sidebarRows();
    EXPECT_EQ(rows, expected);
    // Fixed counts beside the computed list: if the actions failed to load, both lists would be
    // empty and still equal.
    EXPECT_EQ(rows.filter(QStringLiteral("Quick Actions: ")).size(), 4);
    EXPECT_EQ(rows.filter(QStringLiteral("All Actions: ")).size(), 18);
    EXPECT_EQ(rows.first(), QStringLiteral("Quick Actions: One-Sentence Summary"));
}

TEST_F(ShellTest, PinningMovesARowAndHiddenOrEmptySectionsBehave)
{
    AIAction hidden = makeAction(QStringLiteral("Unsend Hidden"), AIProvider::localFallback, 5);
    // This destination is what keeps the action out of the sidebar. It is stored like the other
    // one, so its absence comes from the filter and not from a missing record.
    hidden.destination = ActionDestination::system(SystemDestinationKind::messagesUnsendRecent);
    AIAction plain = makeAction(QStringLiteral("Zeta & Co"), AIProvider::localFallback, 5);
    storeActions({ hidden, plain });
    start();
    ASSERT_TRUE(sidebarRows().contains(QStringLiteral("All Actions: Zeta & Co")));
    EXPECT_FALSE(sidebarRows().join(QLatin1Char('\n')).contains(QStringLiteral("Unsend Hidden")));

    vm->togglePinned(*action(QStringLiteral("Zeta & Co")));
    pump();
    EXPECT_TRUE(sidebarRows().contains(QStringLiteral("Quick Actions: Zeta & Co")));
    // Exactly one row with the name, so pinning moved the row and didn't leave a copy under All
    // Actions.
    EXPECT_EQ(sidebarRows().filter(QStringLiteral("Zeta & Co")).size(), 1);

    // With nothing pinned both headers stay.
    for (const AIAction &a : vm->pinnedActions())
        vm->togglePinned(a);
    pump();
    EXPECT_TRUE(sidebarRows().filter(QStringLiteral("Quick Actions: ")).isEmpty());
    // The first row is still the Quick Actions header although no action stands below it.
    EXPECT_EQ(sidebarList().model()->index(0, 0).data().toString(), QStringLiteral("Quick Actions"));
}

TEST_F(ShellTest, ASidebarRowDrawsItsNameIsolatedAndKeepsItAsTyped)
{
    // After U+202E the rest is drawn from right to left, so "fdp.exe" would read as "exe.pdf" if
    // the name were drawn as it is.
    const QString name = QStringLiteral("Report ") + QChar(0x202E) + QStringLiteral("fdp.exe");
    storeActions({ makeAction(name, AIProvider::localFallback, 5) });
    start();
    const QModelIndex item = row(name);
    ASSERT_TRUE(item.isValid());
    // The isolation is applied by the delegate when it draws. The model keeps the typed name,
    // which is why row() above finds it by exact comparison.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(sidebarList().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(item.data(Qt::DisplayRole), QLocale()), bidi::isolated(name));
}

// The window losing or getting back the activation (a sheet opening over it) repaints no
// sidebar row while the palette draws active and inactive alike; with a palette that
// doesn't, the rows are repainted in the inactive colours.
TEST_F(ShellTest, TheSidebarRepaintsOnActivationOnlyWhenThePaletteTellsThemApart)
{
    start();
    QListView &list = sidebarList();
    // A window that isn't exposed gets no paint events, and the count of zero below would then
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.window()));
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts and lets the event through: returning true would swallow the paint and change
            // what is being measured.
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    // An item view paints on its viewport, so the filter sits there and not on the list itself.
    list.viewport()->installEventFilter(&counter);
    const auto paintsAfterActivationChanges = [&] {
        // Paints still due from showing or a palette change land first: until a
        // pass over the posted events paints nothing.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // One quiet pass counts as settled: if the count was 3 before the pass and is 4 after
            // it, another pass follows.
            const int seen = counter.paints;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return counter.paints == seen;
        }));
        counter.paints = 0;
        // The two changes are sent straight to the list, so the test depends neither on a second
        // window nor on when the window system grants activation.
        for (const QEvent::Type type : { QEvent::WindowDeactivate, QEvent::WindowActivate }) {
            QEvent change(type);
            QCoreApplication::sendEvent(&list, &change);
            QCoreApplication::processEvents();
        }
        return counter.paints;
    };
    // The first half rests on the two colour groups being equal, so a palette that already differs
    // stops the test here.
    ASSERT_TRUE(list.palette().isEqual(QPalette::Active, QPalette::Inactive));
    EXPECT_EQ(paintsAfterActivationChanges(), 0);

    QPalette apart = list.palette();
    // One colour that differs in the inactive group is enough. The repaint caused by setPalette
    // itself is absorbed by the settling wait and doesn't count.
    apart.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
    list.setPalette(apart);
    EXPECT_GT(paintsAfterActivationChanges(), 0);
}

TEST_F(ShellTest, ClickingARowSelectsItAndRecordsItAsRecent)
{
    start();
    content();
    // Copied before the click, so the ID compared below is that of the action as it was listed at
    // the start.
    const AIAction target = *action(QStringLiteral("Tell Me a Joke"));
    clickRow(target.name);
    pump();
    EXPECT_EQ(vm->selectedActionID(), target.id);
    ASSERT_FALSE(vm->recentActionIDs().isEmpty());
    EXPECT_EQ(vm->recentActionIDs().first(), target.id);
    // Read back from the store and not from the view model, so the choice has also been saved by
    // now.
    EXPECT_EQ(store->loadHomeLayout().selectedActionID, target.id);
    // The selection shown follows the view model.
    vm->selectAction(*action(QStringLiteral("Git Ideas")));
    pump();
    ASSERT_TRUE(sidebarList().currentIndex().isValid());
    EXPECT_EQ(sidebarList().currentIndex().data().toString(), QStringLiteral("Git Ideas"));
}

// The rows come from a model rebuilt on each change of the list: a row shows its action's current
// name and symbol, and the selection shown stays on the selected action wherever its row moves.
TEST_F(ShellTest, TheSidebarRowsFollowTheListAndTheSelectionFollowsItsAction)
{
    start();
    content();
    const AIAction target = *action(QStringLiteral("Git Ideas"));
    // Selected through the view model and not by a click, so the rest of the test watches the list
    // following and not leading.
    vm->selectAction(target);
    pump();
    const auto current = [&] { return sidebarList().currentIndex().data().toString(); };
    ASSERT_EQ(current(), target.name);

    vm->togglePinned(target);
    pump();
    EXPECT_TRUE(sidebarRows().contains(QStringLiteral("Quick Actions: Git Ideas")));
    EXPECT_EQ(current(), target.name);
    // The selection holds one row and it is the current one. After a rebuild the old row must not
    // stay selected beside the new one.
    EXPECT_EQ(sidebarList().selectionModel()->selectedIndexes(), QModelIndexList { sidebarList().currentIndex() });

    // The edit takes the same way as in the studio: open the action, change a copy of the draft,
    // hand it back and save. The ID stays the same, and the selection is held by that ID, so a new
    // name doesn't lose it.
    vm->beginEditingAction(*action(QStringLiteral("Git Ideas")));
    AIAction renamed = vm->studioDraft();
    renamed.name = QStringLiteral("Git Ideas & More");
    renamed.icon = QStringLiteral("sparkles");
    vm->setStudioDraft(renamed);
    vm->saveStudioDraft();
    pump();
    EXPECT_EQ(vm->selectedActionID(), target.id);
    EXPECT_EQ(current(), renamed.name);
    EXPECT_FALSE(row(QStringLiteral("Git Ideas")).isValid());
    const QModelIndex shown = row(renamed.name);
    ASSERT_TRUE(shown.isValid());
    // Qt renders a tooltip that looks like markup as rich text, so the name goes through
    // plainToolTip before it is set.
    EXPECT_EQ(shown.data(Qt::ToolTipRole).toString(), ui::plainToolTip(renamed.name));
    EXPECT_FALSE(shown.data(Qt::DecorationRole).value<QIcon>().isNull());

    // Deleting the selected action leaves no stale row or selection behind.
    vm->deleteAction(*action(renamed.name));
    pump();
    EXPECT_FALSE(row(renamed.name).isValid());
    // Either outcome is accepted: another action may be selected after the deletion, or none. What
    // counts is that the list agrees with the view model. The role used here holds the action's
    // ID.
    if (vm->selectedActionID())
        EXPECT_EQ(sidebarList().currentIndex().data(Qt::UserRole + 1).toUuid(), *vm->selectedActionID());
    else
        EXPECT_FALSE(sidebarList().currentIndex().isValid());
}

TEST_F(ShellTest, NewAndMoreOpenTheirSheets)
{
    content();
    QTest::mouseClick(find<QPushButton>(&content(), QStringLiteral("sidebarNew")), Qt::LeftButton);
    pump();
    EXPECT_TRUE(vm->isStudioPresented());
    ASSERT_NE(sheets().dialog(Sheet::studio), nullptr);
    EXPECT_TRUE(sheets().dialog(Sheet::studio)->isVisible());
    // Closes the first sheet by its flag, so the next button is tried from the plain main window.
    vm->setStudioPresented(false);
    pump();
    QTest::mouseClick(find<QPushButton>(&content(), QStringLiteral("sidebarMore")), Qt::LeftButton);
    pump();
    EXPECT_TRUE(vm->isMoreSheetPresented());
    EXPECT_NE(sheets().dialog(Sheet::more), nullptr);
}

// Each flag opens its own sheet and closes it again; Escape writes the flag back.
TEST_F(ShellTest, EachSheetFollowsItsFlagAndEscapeWritesItBack)
{
    content();
    // A sheet with the way to set its flag and the way to read it, so the loop below can put each
    // of them through the same three closings: by flag, by Escape and by Ctrl+W.
    struct Case
    {
        Sheet sheet;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    const Case cases[] = {
        { Sheet::more, [&](bool on) { vm->setMoreSheetPresented(on); }, [&] { return vm->isMoreSheetPresented(); } },
        { Sheet::studio, [&](bool on) { vm->setStudioPresented(on); }, [&] { return vm->isStudioPresented(); } },
        { Sheet::inputModal, [&](bool on) { vm->setInputModalPresented(on); },
            [&] { return vm->isInputModalPresented(); } },
        { Sheet::library, [&](bool on) { vm->setActionLibraryPresented(on); },
            [&] { return vm->isActionLibraryPresented(); } },
        { Sheet::engineRoom, [&](bool on) { vm->setEngineRoomPresented(on); },
            [&] { return vm->isEngineRoomPresented(); } },
        { Sheet::usage, [&](bool on) { vm->setUsagePresented(on); }, [&] { return vm->isUsagePresented(); } },
        { Sheet::connect,
            [&](bool on) {
                // This sheet has no yes-or-no flag. It is open while a provider is set, so an
                // empty optional stands for closed.
                vm->setProviderConnectSheetProvider(on ? std::optional(AIProvider::gemini) : std::nullopt);
            },
            [&] { return vm->providerConnectSheetProvider().has_value(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sheet));
        c.set(true);
        pump();
        // Guarded, because a closed dialog may be deleted while the test still holds it. The
        // pointer then turns null, and the check after closing accepts both a deleted and a hidden
        // dialog.
        QPointer<ui::SheetDialog> dialog = sheets().dialog(c.sheet);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        // Only this sheet is open.
        for (int other = 0; other < ui::SheetPresenter::kSheetCount; ++other) {
            if (Sheet(other) != c.sheet) {
                EXPECT_EQ(sheets().dialog(Sheet(other)), nullptr);
            }
        }

        // Closing from the view model's side: the presenter has to forget the dialog as well, or
        // the next opening would find the old one.
        c.set(false);
        pump();
        EXPECT_EQ(sheets().dialog(c.sheet), nullptr);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());

        c.set(true);
        pump();
        dialog = sheets().dialog(c.sheet);
        ASSERT_NE(dialog, nullptr);
        // Closing from the dialog's side, where the flag has to follow. If it stayed set, the view
        // model would take the sheet for open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        pump();
        EXPECT_FALSE(c.get());
        EXPECT_EQ(sheets().dialog(c.sheet), nullptr);

        // A dialog of the main window, without minimise or maximise; Ctrl+W closes it as Escape does.
        c.set(true);
        pump();
        dialog = sheets().dialog(c.sheet);
        ASSERT_NE(dialog, nullptr);
        const Qt::WindowFlags flags = dialog->windowFlags();
        // The low bits hold the window type as one value and not as separate flags, so they are
        // masked out and compared as a whole.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Without customized hints X11 adds minimise and maximise to every dialog.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        // The transient parent is what tells the window system to keep the sheet above the main
        // window.
        EXPECT_EQ(dialog->windowHandle()->transientParent(), app->mainWindow()->windowHandle());
        // Ctrl+W is tried in an active window, since Qt matches window shortcuts against the
        // active one.
        EXPECT_TRUE(activate(dialog));
        // A sheet with no focused child takes the key itself, so the key is sent in either case.
        QWidget *focused = dialog->focusWidget() ? dialog->focusWidget() : dialog.data();
        QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
        pump();
        EXPECT_FALSE(c.get());
        EXPECT_EQ(sheets().dialog(c.sheet), nullptr);
    }
}

TEST_F(ShellTest, NoMenuBarTheTopBarEndsWithThePrimaryMenuHoldingSettingsAndQuit)
{
    MainWindow &main = showMain();
    EXPECT_EQ(main.menuWidget(), nullptr);
    // Checks for a menu bar anywhere below the window, beyond the place that menuWidget reports.
    EXPECT_EQ(main.findChild<QMenuBar *>(), nullptr);

    auto *button = main.findChild<QPushButton *>(QStringLiteral("topBarMenu"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisibleTo(&main));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Main Menu"));
    // Last in the bar: every other button of the bar is to its left.
    for (QPushButton *other : button->parentWidget()->findChildren<QPushButton *>()) {
        if (other != button && other->isVisibleTo(&main)) {
            EXPECT_LT(other->x(), button->x()) << other->objectName().toStdString();
        }
    }

    QTest::mouseClick(button, Qt::LeftButton);
    // Looked up after the click, so it doesn't matter whether the menu exists before it is first
    // opened.
    auto *menu = main.findChild<QMenu *>(QStringLiteral("primaryMenu"));
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->isVisible());
    EXPECT_EQ(menu->property("variant").toString(), QStringLiteral("kit"));
    QStringList commands;
    // Text and shortcut are joined into one string, such as "&Quit Quenvara|Ctrl+Q", so a lost
    // shortcut fails together with a changed text. The ampersand marks the mnemonic letter and
    // isn't shown.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            commands << action->text() + QLatin1Char('|') + action->shortcut().toString();
    EXPECT_EQ(commands, QStringList({ QStringLiteral("&Settings…|Ctrl+,"), QStringLiteral("&Quit Quenvara|Ctrl+Q") }));

    // Choosing "Settings…" in it opens the settings window.
    QAction *settings = menu->actions().constFirst();
    // Picks the entry and confirms it with Return, which triggers the action and closes the menu
    // as a user at the keyboard would.
    menu->setActiveAction(settings);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QTRY_VERIFY(app->settingsWindow() && app->settingsWindow()->isVisible());
    app->settingsWindow()->close();
}

TEST_F(ShellTest, ControlCommaAndControlQWorkFromEveryFocusOfTheWindow)
{
    MainWindow &main = showMain();
    ASSERT_TRUE(activate(&main));
    auto *quit = main.findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    // Counts how often Quit is triggered, which shows that the shortcut arrived without depending
    // on what quitting does.
    QSignalSpy quits(quit, &QAction::triggered);
    // A text editor, a list and several buttons: widgets that handle keys in different ways and
    // could take the combination for themselves.
    const char *targets[] = { "quickInputEditor", "sidebarList", "topBarMenu", "topBarActions", "sidebarNew" };
    for (const char *name : targets) {
        SCOPED_TRACE(name);
        auto *target = main.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        // Focus has to have arrived before the key is sent, or the pass would try another widget
        // than the one it names.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(app->settingsWindow() && app->settingsWindow()->isVisible());
        app->settingsWindow()->close();
        // The settings window took the activation with it, so the main window has to get it back
        // before the second shortcut.
        ASSERT_TRUE(activate(&main));
        const int before = quits.count();
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        // Exactly one more: a shortcut registered twice would be ambiguous and trigger nothing,
        // and one handled twice would add two.
        EXPECT_EQ(quits.count(), before + 1);
    }
}

TEST_F(ShellTest, AtItsMinimumSizeTheWindowShowsFiveSidebarRowsAndTheWholeInputCard)
{
    MainWindow &main = showMain();
    EXPECT_EQ(main.minimumSize(), MainWindow::kMinimumSize);
    // Asks for far less than is allowed, so the size that results is the minimum itself.
    main.resize(100, 100);
    QTRY_COMPARE(main.size(), MainWindow::kMinimumSize);
    pump();
    QListView &list = sidebarList();
    int fullyShown = 0;
    for (int i = 0; i < list.model()->rowCount(); ++i) {
        const QModelIndex item = list.model()->index(i, 0);
        // A row counts when its whole rectangle lies within the viewport. Headers don't count, and
        // neither does a row cut off at the edge.
        if (item.flags() != Qt::NoItemFlags && list.viewport()->rect().contains(list.visualRect(item)))
            ++fullyShown;
    }
    EXPECT_GE(fullyShown, 5);
    auto *scroll = main.findChild<QScrollArea *>(QStringLiteral("actionHubScroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget *card = main.findChild<QWidget *>(QStringLiteral("inputCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisibleTo(&main));
    // The card's rectangle in viewport coordinates, which take the scroll position into account,
    // so the check tells whether the card is visible in full without scrolling.
    const QRect shown(card->mapTo(scroll->viewport(), QPoint()), card->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
        << scroll->viewport()->width() << "x" << scroll->viewport()->height();
}

TEST_F(ShellTest, TheSettingsWindowClosesWithEscapeAndControlW)
{
    content();
    // Both ways of closing go through the same steps, each time on a window that was opened anew.
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        { Qt::Key_Escape, Qt::NoModifier },
        { Qt::Key_W, Qt::ControlModifier },
    };
    for (const auto &[key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        app->openSettings();
        QWidget *settings = app->settingsWindow();
        ASSERT_TRUE(activate(settings));
        // The key goes to the widget that has the focus, as a real key press would, or to the
        // window if none has it.
        QWidget *focused = settings->focusWidget() ? settings->focusWidget() : settings;
        QTest::keyClick(focused, key, modifiers);
        pump();
        EXPECT_FALSE(settings->isVisible());
        // Ctrl+, brings it back.
        app->openSettings();
        pump();
        EXPECT_TRUE(settings->isVisible());
        // Closes it again, so the next pass begins with a closed window and not with one left
        // open.
        settings->close();
    }
}

TEST_F(ShellTest, EachSheetOpensLargeEnoughForItsContent)
{
    content();
    // A day with runs on two models, so the usage sheet has its tiles and rows (the
    // offscreen screen is 600 px tall, which bounds how many rows can open unscrolled).
    for (const char *model : { "gpt-5", "claude-opus-4-1" }) {
        // The provider follows from the model's name: "claude-opus-4-1" is recorded for Anthropic
        // and "gpt-5" for OpenAI. Two providers give the sheet more than one group to lay out.
        vm->recordUsage(cloudTextResult(
            QString::fromLatin1(model).startsWith(QLatin1String("claude")) ? AIProvider::anthropic : AIProvider::openAI,
            QStringLiteral("ok"), QString::fromLatin1(model), TokenUsage { 1200, 300 }));
    }
    struct Case
    {
        Sheet sheet;
        std::function<void(bool)> set;
        // A default QSize is -1 by -1, so a case without a required size passes the comparisons
        // below with any dialog.
        QSize atLeast;
    };
    const Case cases[] = {
        { Sheet::engineRoom, [&](bool on) { vm->setEngineRoomPresented(on); }, QSize(760, 620) },
        { Sheet::usage, [&](bool on) { vm->setUsagePresented(on); }, QSize() },
        { Sheet::more, [&](bool on) { vm->setMoreSheetPresented(on); }, QSize() },
        { Sheet::connect,
            [&](bool on) {
                vm->setProviderConnectSheetProvider(on ? std::optional(AIProvider::openAI) : std::nullopt);
            },
            QSize() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sheet));
        c.set(true);
        pump();
        ui::SheetDialog *dialog = sheets().dialog(c.sheet);
        ASSERT_NE(dialog, nullptr);
        EXPECT_GE(dialog->width(), c.atLeast.width());
        EXPECT_GE(dialog->height(), c.atLeast.height());
        const auto scrolls = dialog->findChildren<QScrollArea *>();
        for (QScrollArea *scroll : scrolls) {
            // Areas that are hidden or never show a vertical bar are left out. For the others, a
            // maximum of 0 means that there is nothing to scroll and the content fits.
            if (scroll->isVisibleTo(dialog) && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << scroll->objectName().toStdString();
            }
        }
        c.set(false);
        pump();
    }
}

TEST_F(ShellTest, EverySheetHasTheKitHeaderOnTopWithItsTitleOnceAndItsCloseCommandInIt)
{
    content();
    struct Case
    {
        Sheet sheet;
        std::function<void(bool)> set;
        // A null title or close name means that the case doesn't fix it. The title must still be
        // non-empty, and the checks on the button's place still apply.
        const char *title;
        const char *close;
    };
    const Case cases[] = {
        { Sheet::more, [&](bool on) { vm->setMoreSheetPresented(on); }, "More", "moreDone" },
        { Sheet::studio, [&](bool on) { vm->setStudioPresented(on); }, "Action Studio", "studioClose" },
        { Sheet::inputModal, [&](bool on) { vm->setInputModalPresented(on); }, "Input Required", "inputModalCancel" },
        { Sheet::library, [&](bool on) { vm->setActionLibraryPresented(on); }, nullptr, nullptr },
        { Sheet::engineRoom, [&](bool on) { vm->setEngineRoomPresented(on); }, "Engine Room", "engineRoomClose" },
        { Sheet::usage, [&](bool on) { vm->setUsagePresented(on); }, "Usage", "usageClose" },
        { Sheet::connect,
            [&](bool on) {
                vm->setProviderConnectSheetProvider(on ? std::optional(AIProvider::gemini) : std::nullopt);
            },
            nullptr, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sheet));
        c.set(true);
        pump();
        ui::SheetDialog *dialog = sheets().dialog(c.sheet);
        ASSERT_NE(dialog, nullptr);
        const auto headers = dialog->findChildren<ui::SheetHeader *>();
        // More than one header would leave it open which title and which close button count, so
        // the case stops here.
        ASSERT_EQ(headers.size(), 1);
        ui::SheetHeader *header = headers.first();
        EXPECT_TRUE(header->isVisibleTo(dialog));
        const QString title = header->titleLabel()->text();
        EXPECT_FALSE(title.isEmpty());
        if (c.title) {
            EXPECT_EQ(title, QString::fromUtf8(c.title));
        }
        // The title shows once: no second heading repeats it in the content.
        int repeats = 0;
        // The header's own label is among those counted, so 1 means the title stands there and
        // nowhere else.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            repeats += label->isVisibleTo(dialog) && label->text() == title ? 1 : 0;
        EXPECT_EQ(repeats, 1);
        // The close command is the header's button, on the leading side and above everything else.
        QPushButton *close = header->closeButton();
        EXPECT_EQ(close->parentWidget(), header);
        if (c.close) {
            EXPECT_EQ(close->objectName(), QString::fromLatin1(c.close));
        }
        // The left edge of the button has to lie in the first quarter of the sheet: below x 100 in
        // one 400 pixels wide.
        EXPECT_LT(close->mapTo(dialog, QPoint()).x(), dialog->width() / 4);
        EXPECT_LT(header->mapTo(dialog, QPoint()).y(), 40);
        // No other round close glyph: the old studio "×" is gone.
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button != close && button->isVisibleTo(dialog)) {
                // Compares the accessible names of the other visible buttons with the close
                // button's text, so a second close command is found even if it shows a mere glyph.
                EXPECT_NE(button->accessibleName(), close->text()) << button->objectName().toStdString();
            }
        }
        c.set(false);
        pump();
    }
}

TEST_F(ShellTest, DismissingTheStudioForgetsTheEditedAction)
{
    content();
    vm->beginEditingAction(vm->actions().first());
    pump();
    // Confirms that an edit is under way. Without it, the empty ID at the end would prove nothing.
    ASSERT_TRUE(vm->editingActionID());
    ASSERT_NE(sheets().dialog(Sheet::studio), nullptr);
    QTest::keyClick(sheets().dialog(Sheet::studio), Qt::Key_Escape);
    pump();
    EXPECT_FALSE(vm->isStudioPresented());
    // The ID has to go along with the sheet, or the next action made in the studio could be taken
    // for a change to this one.
    EXPECT_FALSE(vm->editingActionID());
}

TEST_F(ShellTest, TheConnectSheetOpensOnceAboveTheEngineRoomSheet)
{
    content();
    vm->setEngineRoomPresented(true);
    pump();
    ui::SheetDialog *engineRoom = sheets().dialog(Sheet::engineRoom);
    ASSERT_NE(engineRoom, nullptr);
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    ui::SheetDialog *connect = sheets().dialog(Sheet::connect);
    ASSERT_NE(connect, nullptr);
    // The parent is the sheet already open and not the main window. With the main window as
    // parent, the new dialog would be a sibling and could end up behind the first.
    EXPECT_EQ(connect->parentWidget(), engineRoom);
    ASSERT_NE(connect->windowHandle(), nullptr);
    EXPECT_EQ(connect->windowHandle()->transientParent(), engineRoom->windowHandle());
    EXPECT_EQ(connect->windowTitle(), QStringLiteral("Connect OpenAI"));
    // Another provider replaces the sheet; there is never a second one.
    vm->presentConnectSheet(AIProvider::anthropic);
    pump();
    int open = 0;
    // Counts real windows instead of asking the presenter, which names one dialog for each kind
    // and so couldn't reveal a leftover second one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ui::SheetDialog *>(w) && w->isVisible()
            && w->windowTitle().startsWith(QStringLiteral("Connect")))
            ++open;
    EXPECT_EQ(open, 1);
    EXPECT_EQ(sheets().dialog(Sheet::connect)->windowTitle(), QStringLiteral("Connect Anthropic"));
    // Closing the Engine Room's Close button turns its flag off.
    vm->setProviderConnectSheetProvider(std::nullopt);
    pump();
    QTest::mouseClick(
        find<QPushButton>(sheets().dialog(Sheet::engineRoom), QStringLiteral("engineRoomClose")), Qt::LeftButton);
    pump();
    EXPECT_FALSE(vm->isEngineRoomPresented());
    EXPECT_EQ(sheets().dialog(Sheet::engineRoom), nullptr);
}

TEST_F(ShellTest, TheInputModalRunsThePendingActionOrCancelsIt)
{
    content();
    const AIAction pending = *action(QStringLiteral("One-Sentence Summary"));
    // The pending action is set before the sheet opens, so the modal knows from the start what it
    // will run.
    vm->setPendingActionForInput(pending);
    vm->setInputModalPresented(true);
    pump();
    ui::SheetDialog *dialog = sheets().dialog(Sheet::inputModal);
    ASSERT_NE(dialog, nullptr);
    auto *editor = find<QPlainTextEdit>(dialog, QStringLiteral("inputModalEditor"));
    auto *modal = qobject_cast<ui::InputModalView *>(dialog->content());
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quenvara"));
    EXPECT_GE(modal->minimumWidth(), 560);

    // Blank text keeps the modal open.
    QTest::keyClicks(editor, QStringLiteral("   "));
    // The spaces reach the view model as typed, so it is the confirming step that turns them down.
    EXPECT_EQ(vm->inputModalText(), QStringLiteral("   "));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    pump();
    EXPECT_TRUE(vm->isInputModalPresented());

    // Removes the three spaces typed before, so the text that follows is exactly "  hello  ".
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("  hello  "));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    pump();
    EXPECT_FALSE(vm->isInputModalPresented());
    // The outer spaces are gone: "  hello  " arrives in the quick input as "hello".
    EXPECT_EQ(vm->quickInput(), QStringLiteral("hello"));
    EXPECT_FALSE(vm->pendingActionForInput());

    // Sets the same action again, because the run above cleared it. Cancelling has to clear it as
    // well, or it would still be waiting when the modal next opens.
    vm->setPendingActionForInput(pending);
    vm->setInputModalPresented(true);
    pump();
    QTest::mouseClick(
        find<QPushButton>(sheets().dialog(Sheet::inputModal), QStringLiteral("inputModalCancel")), Qt::LeftButton);
    pump();
    EXPECT_FALSE(vm->isInputModalPresented());
    EXPECT_FALSE(vm->pendingActionForInput());
}

// The store's note (restored, actions unreadable, can't save) is seen over the
// home in every phase, stays out of the run's own note, and goes when dismissed.
TEST_F(ShellTest, AStoreNoteShowsOverEveryPhaseAndLeavesTheRunsNoteAlone)
{
    const AIAction local = makeAction(QStringLiteral("Offline"), AIProvider::localFallback);
    // An action with the local fallback as its provider, stored and selected before the start, so
    // the run below needs no connected provider.
    storeActions({ local });
    store->saveSelectedActionID(local.id);
    ui::ContentView &view = content();
    auto *banner = find<ui::StoreNoteBanner>(&view, QStringLiteral("storeNoteBanner"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisibleTo(&view));

    const QString note = QStringLiteral("The settings can't be saved: /home/u/defaults.db is a directory.");
    vm->showStoreNote(note);
    // Checked with no pump between, so the banner has to appear within the call that sets the
    // note.
    EXPECT_TRUE(banner->isVisibleTo(&view));
    EXPECT_EQ(banner->text(), note);

    vm->setQuickInput(QStringLiteral("hello"));
    vm->runSelectedAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->homePhase() == HomePhase::output; }));
    EXPECT_TRUE(banner->isVisible()) << "still seen with the result up";
    // Taken before the second store note and compared after it, so the check holds whether or not
    // the run left a note of its own.
    const std::optional<QString> runNote = vm->statusNote();
    vm->showStoreNote(QStringLiteral("2 saved actions could not be read and are left out."));
    EXPECT_EQ(vm->statusNote(), runNote);
    EXPECT_EQ(banner->text(), QStringLiteral("2 saved actions could not be read and are left out."));

    // Dismissing clears the note in the view model as well as hiding the banner, so it can't come
    // back with the next update.
    QTest::mouseClick(find<QPushButton>(banner, QStringLiteral("storeNoteDismiss")), Qt::LeftButton);
    EXPECT_FALSE(vm->storeNote());
    EXPECT_FALSE(banner->isVisibleTo(&view));
}

} // namespace
} // namespace qv::test
