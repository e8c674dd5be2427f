/*
 * Feeds key presses, clicks and searches to the action library sheet, then compares the rows it
 * lists and the state left in the view model. The usual path is seed(), which stores known actions
 * and a home layout, then start(), which loads them and drops the rest, then open(), which shows a
 * view on that view model. The order matters because start() keeps just the ids that
 * storeActions() has collected by then. Checks read the rows through section() and row(), while
 * selection, recents and the presented flags are read from vm. The tests with InTheApp in their
 * name go through startApp() and look up the library inside the real sheet dialog instead of the
 * fixture's own view.
 */
#include "ui/studio/ActionLibrarySheetView.h"

#include "app/MainWindow.h"
#include "ui/common/Sheet.h"
#include "ui/common/Theme.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/studio/ActionLibraryModel.h"
#include "ui/support/GuiFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Readable failures for lists of names.
static void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qv::test {
namespace {

// Holds the seeded actions and the view under test. A test that needs view model state in place
// before the sheet exists calls start() itself; the others let open() do it.
class ActionLibraryViewTest : public GuiFixture
{
protected:
    // Summarize (pinned), Translate (recent), Plan Meals, and a hidden kind.
    void seed()
    {
        // Summarize is both pinned here and first in the recent list below, so it shows which of
        // the two sections wins. Translate is recent and selected, and Plan Meals is neither
        // pinned nor recent, so each section gets exactly one row.
        summarize = makeAction(QStringLiteral("Summarize"), AIProvider::openAI, 10);
        summarize.isPinned = true;
        summarize.skills = { QStringLiteral("reading") };
        translate = makeAction(QStringLiteral("Translate"), AIProvider::anthropic, 20);
        plan = makeAction(QStringLiteral("Plan Meals & Shop"), AIProvider::localFallback, 30);
        plan.skills = { QStringLiteral("kitchen"), QStringLiteral("groceries") };
        // The name holds "Search Mail" on purpose for the search test: if hidden kinds were
        // filtered after the search, or not at all, the query "search mail" would turn this row
        // up.
        hidden = makeAction(QStringLiteral("Search Mail Summary"), AIProvider::useDefault, 5);
        hidden.destination = ActionDestination::system(SystemDestinationKind::mailSearchMessages);
        storeActions({ summarize, translate, plan, hidden });
        HomeLayoutState layout;
        layout.selectedActionID = translate.id;
        layout.recentActionIDs = { summarize.id, translate.id };
        storeHomeLayout(layout);
    }

    // Start-up merges the built-in catalog in; only the seeded actions stay.
    void start()
    {
        // The qualified name is needed, as a plain start() would call this function again without
        // end.
        GuiFixture::start();
        // The loop deletes from the view model's list, so it walks a list of its own; iterating
        // over what vm hands out directly could leave the loop on a changed list.
        const QList<AIAction> all = vm->actions();
        for (const AIAction &action : all) {
            if (!seeded.contains(action.id))
                vm->deleteAction(action);
        }
        // Whatever the deletions above left in changes is dropped, so a test that reads it starts
        // from nothing.
        changes->clear();
    }

    // Hides the fixture's function of the same name to note the ids as well. Actions stored past
    // this function would be deleted again by start(), because their ids would not be in seeded.
    void storeActions(const QList<AIAction> &actions)
    {
        for (const AIAction &action : actions)
            seeded.insert(action.id);
        GuiFixture::storeActions(actions);
    }

    // Builds a new view each time, on the view model that is already there if there is one. The
    // new view is constructed before the old one in the pointer is destroyed, so a test that must
    // not have two at once resets view first.
    ui::ActionLibrarySheetView &open()
    {
        // Starting a second time would throw away what a test has set on vm beforehand, such as
        // the presented flags.
        if (!vm)
            start();
        view = std::make_unique<ui::ActionLibrarySheetView>(*vm);
        // A fixed size keeps the seeded rows inside the viewport, which centerOf() needs for its
        // clicks to land on a row.
        view->resize(640, 560);
        view->show();
        // Key and focus handling depends on the window being active. The check is an EXPECT
        // because an ASSERT returns without a value, which a function returning a reference cannot
        // do.
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }

    // Returns the names of one section in the order the view lists them, without the title row. It
    // also fails the test when a section is reported as hidden but still has rows, so each call
    // checks that the two answers agree.
    QStringList section(const QString &name) const
    {
        QStringList out;
        if (!view->isSectionShown(name) && !view->rows(name).isEmpty())
            ADD_FAILURE() << "rows listed under a hidden section " << name.toStdString();
        for (const QModelIndex &index : view->rows(name))
            out << index.data().toString();
        return out;
    }

    // Looks through pinned, recent and all in that order and returns the first row with the name.
    // When there is none it records a failure and returns an invalid index. The result is a plain
    // QModelIndex, so it must be fetched again after anything that changes the rows.
    QModelIndex row(const QString &name) const
    {
        for (const QString &s : { QStringLiteral("pinned"), QStringLiteral("recent"), QStringLiteral("all") }) {
            for (const QModelIndex &index : view->rows(s)) {
                if (index.data().toString() == name)
                    return index;
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    QListView *list() const { return view->list(); }

    // Where a row is drawn, in the list's viewport.
    QPoint centerOf(const QModelIndex &index) const { return list()->visualRect(index).center(); }

    // Focuses a row as the keyboard would.
    void focusRow(const QModelIndex &index)
    {
        // Focus comes first, since an item view may choose a current row of its own on gaining
        // focus; the row set afterwards is the one that stays.
        list()->setFocus();
        list()->setCurrentIndex(index);
    }

    // Both halves are needed: a list keeps its current row after the focus has gone to the search
    // field, so the current index alone would not show where the keys go.
    bool focusedOn(const QModelIndex &index) const
    {
        return view->focusWidget() == list() && list()->currentIndex() == index;
    }

    // Types the text key by key, so the view sees every prefix of it as a search of its own. An
    // empty text just clears the field.
    void search(const QString &text)
    {
        auto *field = find<QLineEdit>(view.get(), QStringLiteral("librarySearch"));
        field->clear();
        QTest::keyClicks(field, text);
    }

    // isVisibleTo() asks whether the widget would show when the view does, so the answer does not
    // hang on the state of the window itself.
    bool emptyShown() const
    {
        return find<QWidget>(view.get(), QStringLiteral("libraryEmptyState"))->isVisibleTo(view.get());
    }
    QString emptyTitle() const { return find<QLabel>(view.get(), QStringLiteral("libraryEmptyTitle"))->text(); }

    // Opens a row's menu from the keyboard and triggers one of its items.
    void chooseFromMenu(const QString &rowName, const QString &item)
    {
        // The ASSERTs below leave this helper alone, not the test that called it, so a caller's
        // later checks still run after a failed menu.
        const QModelIndex r = row(rowName);
        ASSERT_TRUE(r.isValid());
        focusRow(r);
        // The key press returns while the menu is still open, so the view has to show it without
        // blocking. A menu run with exec() would hold the test on this line.
        QTest::keyClick(list(), Qt::Key_Menu);
        QMenu *menu = view->openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "libraryRowMenu");
        auto *action = menu->findChild<QAction *>(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        // The item is triggered after the menu has closed, as happens with a real choice, so the
        // menu and its actions must outlive close(). The pump() afterwards gives queued updates
        // their turn before the caller looks at the rows.
        menu->close();
        action->trigger();
        pump();
    }

    // Ids that start() spares when it deletes the rest of the start-up list. It grows with each
    // storeActions() call and is emptied by hand where a test seeds more than once.
    QSet<QUuid> seeded;
    // Copies of what was stored. They do not follow later changes in the view model, so tests use
    // them mainly for their ids and as the expected old value.
    AIAction summarize, translate, plan, hidden;
    // Being a member of the derived fixture, the view is destroyed before the members of
    // GuiFixture, among them the view model it was built on.
    std::unique_ptr<ui::ActionLibrarySheetView> view;
};

// With the seeded data the list has six rows: the Pinned title, Summarize, the Recent title,
// Translate, the All Actions title and Plan Meals. The hidden action has no row.
TEST_F(ActionLibraryViewTest, SectionsSplitPinnedRecentAndTheRest)
{
    seed();
    open();
    EXPECT_EQ(section("pinned"), QStringList { "Summarize" });
    // Summarize is recent too but shows only under Pinned.
    EXPECT_EQ(section("recent"), QStringList { "Translate" });
    // The hidden action is missing here although it is neither pinned nor recent, so this is where
    // it would appear if it were listed.
    EXPECT_EQ(section("all"), QStringList { "Plan Meals & Shop" });
    EXPECT_FALSE(emptyShown());

    // Marks: the selected row has the check mark, the pinned one the pin; texts are plain.
    using Model = ui::ActionLibraryModel;
    // The selection comes from the stored home layout, not from a click, so this also shows that
    // the sheet picks up a choice made before it opened.
    EXPECT_TRUE(row("Translate").data(Model::SelectedRole).toBool());
    EXPECT_FALSE(row("Translate").data(Model::PinnedRole).toBool());
    EXPECT_TRUE(row("Summarize").data(Model::PinnedRole).toBool());
    EXPECT_FALSE(row("Summarize").data(Model::SelectedRole).toBool());
    EXPECT_EQ(row("Translate").data(Model::ProviderRole).toString(), "Anthropic");
    EXPECT_EQ(row("Plan Meals & Shop").data(Model::ProviderRole).toString(), "Local");
    // The spoken text is the name, the provider and then the mark, joined by commas. This gives a
    // screen reader the check mark and the pin, which are otherwise only painted.
    EXPECT_EQ(row("Translate").data(Qt::AccessibleTextRole).toString(), "Translate, Anthropic, selected");
    EXPECT_EQ(row("Summarize").data(Qt::AccessibleTextRole).toString(), "Summarize, OpenAI, pinned");
    // Section titles are rows of their own that cannot be chosen.
    ASSERT_TRUE(row("Summarize").row() > 0);
    // A title is the row right above the first row of its section. The check before this line
    // rules out row 0, for which the index here would be -1 and invalid.
    const QModelIndex title = view->model().index(row("Summarize").row() - 1);
    EXPECT_EQ(title.data().toString(), "Pinned");
    EXPECT_EQ(title.flags(), Qt::NoItemFlags);

    // The hidden kind is never listed, even when the search names it.
    search(QStringLiteral("search mail"));
    // Actions do exist, so the empty state must blame the search term and not claim that there are
    // no actions yet.
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(emptyTitle(), "No Matching Actions");
    EXPECT_EQ(find<QLabel>(view.get(), "libraryEmptyMessage")->text(), "Try a different search term.");
}

// The queries run one after the other on the same view, so each also checks that the rows hidden
// by the previous query come back when they match again.
TEST_F(ActionLibraryViewTest, SearchTrimsIgnoresCaseAndFindsSkills)
{
    seed();
    open();
    const struct
    {
        // Three spaces trim to an empty query, which lists everything. "kitchen groceries" is held
        // by neither skill of Plan Meals alone but by the two in sequence, so comparing the query
        // with one skill at a time would miss it.
        QString query;
        QStringList pinned, recent, all;
    } cases[] = {
        { QStringLiteral("   "), { "Summarize" }, { "Translate" }, { "Plan Meals & Shop" } },
        { QStringLiteral("trans"), {}, { "Translate" }, {} },
        { QStringLiteral("  TRANS  "), {}, { "Translate" }, {} },
        { QStringLiteral("kitchen groceries"), {}, {}, { "Plan Meals & Shop" } },
        { QStringLiteral("READING"), { "Summarize" }, {}, {} },
    };
    for (const auto &c : cases) {
        search(c.query);
        EXPECT_EQ(section("pinned"), c.pinned) << c.query.toStdString();
        EXPECT_EQ(section("recent"), c.recent) << c.query.toStdString();
        EXPECT_EQ(section("all"), c.all) << c.query.toStdString();
        // "All Actions" is there even with no rows.
        EXPECT_TRUE(view->isSectionShown(QStringLiteral("all")));
        // Each query here matches at least one row, so the message never takes the place of the
        // list, even when the pinned and recent sections are both empty.
        EXPECT_FALSE(emptyShown());
    }
}

// Each key typed narrows the last search; keys that widen it, a combining mark
// that makes a new character of the last one, and a changed list all search again.
TEST_F(ActionLibraryViewTest, TypingKeyByKeyNarrowsAndWidensTheSearch)
{
    // All three names begin with "No", and the next letters part them one by one. Unicode has no
    // single character for q with an acute accent, so that name keeps a q followed by a combining
    // mark, which readers see as one character.
    storeActions({ makeAction(QStringLiteral("Note q\u0301"), AIProvider::openAI, 1),
        makeAction(QStringLiteral("Notebook"), AIProvider::openAI, 2),
        makeAction(QStringLiteral("No entry"), AIProvider::openAI, 3) });
    open();
    auto *field = find<QLineEdit>(view.get(), QStringLiteral("librarySearch"));
    const struct
    {
        // The steps share one field and build on the text the previous step left there, so they
        // cannot be reordered or run singly.
        std::function<void()> edit;
        const char *what;
        QStringList all;
    } steps[] = {
        { [&] { QTest::keyClicks(field, QStringLiteral("no")); }, "no", { "Note q\u0301", "Notebook", "No entry" } },
        { [&] { QTest::keyClicks(field, QStringLiteral("t")); }, "not", { "Note q\u0301", "Notebook" } },
        { [&] { QTest::keyClicks(field, QStringLiteral("eb")); }, "noteb", { "Notebook" } },
        { [&] {
             // Two backspaces take "noteb" back to "not". The last result held just Notebook, so
             // filtering it again could never bring the accented note back.
             QTest::keyClick(field, Qt::Key_Backspace);
             QTest::keyClick(field, Qt::Key_Backspace);
         },
            "not again", { "Note q\u0301", "Notebook" } },
        { [&] {
             // A plain q finds nothing, because in the stored name it is part of an accented
             // character. The next step adds the accent and must find the note, although the list
             // it would narrow is empty.
             field->clear();
             QTest::keyClicks(field, QStringLiteral("q"));
         },
            "q", {} },
        { [&] { QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("\u0301"), Qt::NoModifier); },
            "q and its accent", { "Note q\u0301" } },
        { [&] {
             // The list changes while "not" stays in the field. duplicateAction() adds a copy of
             // an action that was never stored, so "Nothing Copy" appears and "Nothing" itself
             // does not.
             field->clear();
             QTest::keyClicks(field, QStringLiteral("not"));
             vm->duplicateAction(makeAction(QStringLiteral("Nothing"), AIProvider::openAI, 4));
         },
            "not, one more action", { "Note q\u0301", "Notebook", "Nothing Copy" } },
        { [&] { QTest::keyClicks(field, QStringLiteral("h")); }, "noth", { "Nothing Copy" } },
    };
    for (const auto &step : steps) {
        // Nothing is pumped between the edit and the check, so the rows have to be up to date as
        // soon as the key or the change has been handled.
        step.edit();
        EXPECT_EQ(section("all"), step.all) << step.what;
    }
}

TEST_F(ActionLibraryViewTest, NoVisibleActionsSaysNoActionsYet)
{
    // The store is not empty here, but its single action is of a kind the library does not list.
    // The message goes by what could be listed, not by the number of stored actions.
    AIAction onlyHidden = makeAction(QStringLiteral("Unsend"), AIProvider::useDefault);
    onlyHidden.destination = ActionDestination::system(SystemDestinationKind::messagesUnsendRecent);
    storeActions({ onlyHidden });
    open();
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(emptyTitle(), "No Actions Yet");
    EXPECT_EQ(find<QLabel>(view.get(), "libraryEmptyMessage")->text(), "Create your first action to get started.");
    // Spaces count as no search, so the title must not change to "No Matching Actions".
    search(QStringLiteral("  "));
    EXPECT_EQ(emptyTitle(), "No Actions Yet");
}

TEST_F(ActionLibraryViewTest, ActivationSelectsRecordsRecentAndClosesBothSheets)
{
    seed();
    start();
    // Both flags are raised before the click, so finding them lowered at the end shows that the
    // activation did it.
    vm->setMoreSheetPresented(true);
    vm->presentActionLibrary();
    open();
    // Mouse events of a list go to its viewport, and centerOf() gives a point in the same
    // coordinates. A single click is enough to activate a row.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centerOf(row("Plan Meals & Shop")));
    EXPECT_EQ(vm->selectedActionID(), plan.id);
    ASSERT_FALSE(vm->recentActionIDs().isEmpty());
    // Plan Meals was not among the recent actions before, so it is added in front of Summarize and
    // Translate.
    EXPECT_EQ(vm->recentActionIDs().first(), plan.id);
    EXPECT_FALSE(vm->isActionLibraryPresented());
    EXPECT_FALSE(vm->isMoreSheetPresented());
}

TEST_F(ActionLibraryViewTest, ReturnKeyActivatesTheFocusedRow)
{
    seed();
    start();
    vm->presentActionLibrary();
    open();
    // The rows are 0 Pinned, 1 Summarize, 2 Recent and 3 Translate. Down from the field lands on
    // row 1, the next Down goes from 1 to 3, and from there Up leads to 1 and then back to the
    // field.
    auto *field = find<QLineEdit>(view.get(), "librarySearch");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(focusedOn(row("Summarize")));
    // Down steps over the "Recent" title; Up from the first row goes back to the search.
    QTest::keyClick(list(), Qt::Key_Down);
    ASSERT_TRUE(focusedOn(row("Translate")));
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Up);
    // The list has no title to stop on above Summarize, since titles cannot be chosen, so the
    // second Up leaves the list instead of staying on its first row.
    ASSERT_EQ(view->focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Down);
    ASSERT_TRUE(focusedOn(row("Translate")));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(vm->selectedActionID(), translate.id);
    EXPECT_FALSE(vm->isActionLibraryPresented());
}

TEST_F(ActionLibraryViewTest, MenuOffersPinEditDuplicateDelete)
{
    seed();
    open();
    focusRow(row("Summarize"));
    QTest::keyClick(list(), Qt::Key_Menu);
    QMenu *menu = view->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // The order is part of the check, as the texts are compared as one list. The first text
    // depends on the row: Summarize is pinned, so it reads "Unpin".
    for (QAction *action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList { "Unpin", "Edit", "Duplicate", "Delete" }));
    // Delete is marked both as the menu's default action and by its role property, and the checks
    // need both. defaultAction() would be null if no item were set as default.
    EXPECT_EQ(menu->defaultAction()->objectName(), "libraryMenuDelete");
    EXPECT_EQ(menu->defaultAction()->property("role").toString(), "destructive");
    // The first menu has to be gone before the next key press, or openMenu() could still answer
    // with it.
    menu->close();
    pump();
    // Shift+F10 opens it too; an unpinned row offers "Pin".
    focusRow(row("Plan Meals & Shop"));
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(view->openMenu(), nullptr);
    EXPECT_EQ(view->openMenu()->actions().first()->text(), "Pin");
}

TEST_F(ActionLibraryViewTest, UnpinMovesTheRowToRecentOrAll)
{
    seed();
    open();
    chooseFromMenu("Summarize", "libraryMenuPin");
    // Summarize was stored first, and unpinning does not move it in the stored list; it changes
    // section in the sheet alone.
    EXPECT_FALSE(vm->actions()[0].isPinned);
    EXPECT_TRUE(section("pinned").isEmpty());
    EXPECT_FALSE(view->isSectionShown(QStringLiteral("pinned")));
    // Summarize is among the recent actions, most recent first.
    EXPECT_EQ(section("recent"), (QStringList { "Summarize", "Translate" }));

    // Plan Meals has never been recent, so unpinning returns it to All Actions, whereas Summarize
    // went to Recent. Both choices go through the same menu item, which toggles.
    chooseFromMenu("Plan Meals & Shop", "libraryMenuPin");
    EXPECT_EQ(section("pinned"), QStringList { "Plan Meals & Shop" });
    chooseFromMenu("Plan Meals & Shop", "libraryMenuPin");
    EXPECT_EQ(section("all"), QStringList { "Plan Meals & Shop" });
}

TEST_F(ActionLibraryViewTest, DuplicateAddsACopyUnderAllActions)
{
    seed();
    open();
    // The original is pinned and recent. The copy takes over neither, which is why it is listed
    // under All Actions.
    chooseFromMenu("Summarize", "libraryMenuDuplicate");
    EXPECT_EQ(section("all"), (QStringList { "Plan Meals & Shop", "Summarize Copy" }));
    // Four seeded actions, the hidden one included, plus the copy make five.
    EXPECT_EQ(vm->actions().size(), 5);
    EXPECT_FALSE(vm->actions().last().isPinned);
}

TEST_F(ActionLibraryViewTest, DeleteRemovesAtOnceFromMenuAndKeyboard)
{
    seed();
    open();
    chooseFromMenu("Translate", "libraryMenuDelete");
    EXPECT_TRUE(section("recent").isEmpty());
    // The four seeded actions become three here and two after the second deletion: Summarize and
    // the hidden one. No question is asked in between, as the row is gone right after the choice.
    EXPECT_EQ(vm->actions().size(), 3);
    for (const AIAction &action : vm->actions())
        EXPECT_NE(action.id, translate.id);

    focusRow(row("Plan Meals & Shop"));
    // The key acts on the current row, which is why the row is focused first. No action row
    // follows Plan Meals, so the focus has to go back to Summarize.
    QTest::keyClick(list(), Qt::Key_Delete);
    pump();
    EXPECT_TRUE(section("all").isEmpty());
    EXPECT_EQ(vm->actions().size(), 2);
    // The focus moves on to a remaining row instead of getting lost.
    EXPECT_TRUE(focusedOn(row("Summarize")));
}

// A change to one row keeps the keyboard on the action that was current,
// wherever that row moves; deleting the current row hands on to the next.
enum class RowChange { remove, pin, duplicate };
// One change made while some row is current, and the name that should be current afterwards. Names
// stand in for rows because the row numbers shift with each kind of change.
struct CurrentRowCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters that GoogleTest allows in names.
    const char *label;
    RowChange change;
    const char *current;
    const char *changed;
    const char *currentAfter;
};

// GoogleTest finds this by argument lookup, since it is in the same namespace as the struct;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CurrentRowCase &c, std::ostream *out) { *out << c.label; }

// Adds the parameter to the library fixture, so the cases can use the same helpers as the plain
// tests.
class ActionLibraryCurrentRowTest : public ActionLibraryViewTest, public testing::WithParamInterface<CurrentRowCase>
{
};

TEST_P(ActionLibraryCurrentRowTest, TheCurrentRowStaysOnItsAction)
{
    const CurrentRowCase &c = GetParam();
    const QStringList names { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot" };
    // None of the six is pinned or recent, so they all start under All Actions and the list begins
    // in the order of the names.
    QList<AIAction> actions;
    for (qsizetype i = 0; i < names.size(); ++i)
        actions.append(makeAction(names[i], AIProvider::openAI, int(i + 1) * 10));
    storeActions(actions);
    open();
    ASSERT_EQ(section("all"), names);
    focusRow(row(QString::fromLatin1(c.current)));
    // A copy, so it stays valid when the call below alters the view model's list. The names are
    // unique, so the search by name finds one action.
    AIAction changed;
    for (const AIAction &action : vm->actions()) {
        if (action.name == QLatin1String(c.changed))
            changed = action;
    }
    switch (c.change) {
    case RowChange::remove:
        vm->deleteAction(changed);
        break;
    case RowChange::pin:
        vm->togglePinned(changed);
        break;
    case RowChange::duplicate:
        vm->duplicateAction(changed);
        break;
    }
    pump();
    // Each change alters this section: a deletion and a pin take a name out, and a copy adds one.
    // If it were unchanged, the checks below would pass without having tested anything.
    ASSERT_NE(section("all"), names);
    // Taken from the list itself and not looked up by name, since the question is where the list
    // has put its current row. Deleting Charlie, for example, leaves the current row on Delta.
    const QModelIndex current = list()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data().toString().toStdString(), c.currentAfter);
    EXPECT_TRUE(focusedOn(row(QString::fromLatin1(c.currentAfter))));
}

// Each change is tried below, above and on the current row. The function at the end turns the
// label into the test name, so a failure reads ".../DeleteTheCurrentRow" instead of ending in a
// number.
INSTANTIATE_TEST_SUITE_P(DeletePinDuplicate, ActionLibraryCurrentRowTest,
    testing::Values(CurrentRowCase { "DeleteBelowTheCurrentRow", RowChange::remove, "Bravo", "Delta", "Bravo" },
        CurrentRowCase { "DeleteAboveTheCurrentRow", RowChange::remove, "Echo", "Bravo", "Echo" },
        CurrentRowCase { "DeleteTheCurrentRow", RowChange::remove, "Charlie", "Charlie", "Delta" },
        CurrentRowCase { "PinBelowTheCurrentRow", RowChange::pin, "Delta", "Foxtrot", "Delta" },
        CurrentRowCase { "PinAboveTheCurrentRow", RowChange::pin, "Echo", "Bravo", "Echo" },
        CurrentRowCase { "PinTheCurrentRow", RowChange::pin, "Charlie", "Charlie", "Charlie" },
        CurrentRowCase { "DuplicateBelowTheCurrentRow", RowChange::duplicate, "Bravo", "Delta", "Bravo" },
        CurrentRowCase { "DuplicateAboveTheCurrentRow", RowChange::duplicate, "Echo", "Bravo", "Echo" },
        CurrentRowCase { "DuplicateTheCurrentRow", RowChange::duplicate, "Charlie", "Charlie", "Charlie" }),
    [](const testing::TestParamInfo<CurrentRowCase> &info) { return std::string(info.param.label); });

TEST_F(ActionLibraryViewTest, EditOpensTheStudioAndClosesBothSheets)
{
    seed();
    start();
    vm->setMoreSheetPresented(true);
    vm->presentActionLibrary();
    open();
    chooseFromMenu("Plan Meals & Shop", "libraryMenuEdit");
    EXPECT_TRUE(vm->isStudioPresented());
    EXPECT_EQ(vm->editingActionID(), plan.id);
    // No studio view exists in this test, so the draft is still exactly what the Edit item handed
    // to the view model. An open studio could already have corrected the model or the format.
    EXPECT_EQ(vm->studioDraft(), plan);
    EXPECT_FALSE(vm->isActionLibraryPresented());
    EXPECT_FALSE(vm->isMoreSheetPresented());
}

TEST_F(ActionLibraryViewTest, InTheAppActivationClosesTheSheet)
{
    seed();
    startApp();
    showMain();
    // This sets the state; the dialog itself is looked up after pump(), once the presenter has had
    // the chance to react.
    vm->presentActionLibrary();
    pump();
    ui::SheetDialog *dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::library);
    ASSERT_NE(dialog, nullptr);
    auto *library = dialog->findChild<ui::ActionLibrarySheetView *>();
    ASSERT_NE(library, nullptr);
    // Each opening starts with an empty search.
    EXPECT_TRUE(find<QLineEdit>(library, "librarySearch")->text().isEmpty());
    // Closing may delete the dialog or merely hide it. The guarded pointer turns null on deletion,
    // so the last check can accept either outcome without touching a dead object.
    QPointer<QDialog> guard(dialog);
    QTest::mouseClick(find<QPushButton>(library, "libraryClose"), Qt::LeftButton);
    EXPECT_FALSE(vm->isActionLibraryPresented());
    pump(20);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// Escape has two meanings here, and which one applies depends on whether the search field holds
// text at that moment.
TEST_F(ActionLibraryViewTest, InTheAppEscapeClearsASearchFirstAndClosesOnTheSecondPress)
{
    seed();
    startApp();
    MainWindow &main = showMain();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    vm->presentActionLibrary();
    pump();
    ui::SheetDialog *dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::library);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The helper returns a list of the faults it found, so comparing with an empty list prints
    // them when the check fails.
    EXPECT_EQ(tabStopFaults(dialog), QStringList());
    auto *search = find<QLineEdit>(dialog, "librarySearch");
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, QStringLiteral("sum"));
    QTest::keyClick(search, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(search->text().isEmpty());
    // The first press has to be used up by the field. If it also reached the dialog, the sheet
    // would close along with the search.
    EXPECT_TRUE(vm->isActionLibraryPresented());
    EXPECT_TRUE(dialog->isVisible());
    QPointer<QDialog> guard(dialog);
    QTest::keyClick(search, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(vm->isActionLibraryPresented());
    EXPECT_TRUE(waitFor([&] { return guard.isNull() || !guard->isVisible(); }));
}

TEST_F(ActionLibraryViewTest, InTheAppEditFromAboveTheMoreSheetLeavesTheStudioOpen)
{
    seed();
    startApp();
    showMain();
    vm->presentMoreSheet();
    pump();
    // The library opened from the More sheet (after its pause), stacked on it.
    QTest::mouseClick(find<QWidget>(app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::more),
                          "moreManageActions"),
        Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm->isActionLibraryPresented(); }));
    pump(20);
    ui::SheetPresenter *sheets = app->mainWindow()->content()->sheets();
    ui::SheetDialog *library = sheets->dialog(ui::SheetPresenter::Sheet::library);
    ASSERT_NE(library, nullptr);
    // Raised again so that both flags are set when Edit is chosen, whatever opening the library
    // did to this one.
    vm->setMoreSheetPresented(true);
    pump(20);

    view.reset();
    // The sheet has a view of its own. row(), focusRow() and chooseFromMenu() work on the
    // fixture's view, so the steps are written out here for the one in the dialog.
    auto *shown = library->findChild<ui::ActionLibrarySheetView *>();
    ASSERT_NE(shown, nullptr);
    // Matched by id, not by name, and kept invalid until a row matches, so a missing action stops
    // the test at the check after the loop.
    QModelIndex target;
    for (const QModelIndex &r : shown->rows(QStringLiteral("all")))
        target = r.data(ui::ActionLibraryModel::ActionIDRole).toUuid() == plan.id ? r : target;
    ASSERT_TRUE(target.isValid());
    shown->list()->setFocus();
    shown->list()->setCurrentIndex(target);
    QTest::keyClick(shown->list(), Qt::Key_Menu);
    ASSERT_NE(shown->openMenu(), nullptr);
    // Fetched before the menu closes and used after it, as in chooseFromMenu(). Triggering it
    // takes down the sheet that holds the menu, so nothing below may use library or shown.
    QAction *edit = shown->openMenu()->findChild<QAction *>("libraryMenuEdit");
    shown->openMenu()->close();
    edit->trigger();
    pump(50);
    EXPECT_FALSE(vm->isActionLibraryPresented());
    EXPECT_FALSE(vm->isMoreSheetPresented());
    // The presenter answers null for a sheet that is not open, so these two checks cover the
    // dialogs, and the two before them cover the flags.
    EXPECT_EQ(sheets->dialog(ui::SheetPresenter::Sheet::library), nullptr);
    EXPECT_EQ(sheets->dialog(ui::SheetPresenter::Sheet::more), nullptr);
    // The studio outlives the sheets it was opened from.
    ui::SheetDialog *studio = sheets->dialog(ui::SheetPresenter::Sheet::studio);
    ASSERT_NE(studio, nullptr);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_EQ(vm->editingActionID(), plan.id);
}

TEST_F(ActionLibraryViewTest, ReturnEnterAndSpaceActivateWhileATitleDoesNothing)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        // Activating a row changes the selection and the recent list and lowers the presented
        // flag, so each key gets newly seeded data and a new view model.
        seeded.clear();
        vm.reset();
        seed();
        start();
        vm->presentActionLibrary();
        open();
        // A click on a section title chooses nothing and leaves the sheet open.
        const QModelIndex title = view->model().index(0);
        // Row 0 is the Pinned title, because seed() pins one action. Checking the role first makes
        // sure that the click below really hits a title.
        ASSERT_TRUE(title.data(ui::ActionLibraryModel::IsHeaderRole).toBool());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centerOf(title));
        EXPECT_TRUE(vm->isActionLibraryPresented());
        // Translate is the seeded selection, so it also serves as the starting value for the
        // change to Plan Meals below.
        EXPECT_EQ(vm->selectedActionID(), translate.id);

        focusRow(row("Plan Meals & Shop"));
        QTest::keyClick(list(), key);
        EXPECT_EQ(vm->selectedActionID(), plan.id) << key;
        EXPECT_FALSE(vm->isActionLibraryPresented()) << key;
    }
}

// Long names are cut inside their column: they neither widen the sheet nor
// push the marks out; a row whose symbol can't be drawn keeps its text where the others have it.
TEST_F(ActionLibraryViewTest, LongNamesAreCutAndKeepTheMarksInView)
{
    seed();
    start();
    open();
    // The hints with short names are the yardstick; the same two numbers are expected again after
    // one name has become very long.
    const int shortHint = view->sizeHint().width();
    const int shortMinimum = view->minimumSizeHint().width();
    view.reset();

    // Goes through the studio's own steps. beginEditingAction() marks which action is meant, so
    // saving replaces it instead of adding another, and the changed copy then takes the place of
    // the draft.
    const auto save = [this](const AIAction &action) {
        vm->beginEditingAction(action);
        vm->setStudioDraft(action);
        vm->saveStudioDraft();
    };
    AIAction longer = translate;
    // Twelve times 31 characters, less the space at the end, makes 371. Saving trims names, so
    // without trimmed() the look-up of the row by this name would fail.
    longer.name = QStringLiteral("An uncommonly long action name ").repeated(12).trimmed();
    save(longer);
    // A copy: pinning replaces the list the view model hands out.
    const QList<AIAction> saved = vm->actions();
    for (const AIAction &action : saved) {
        // togglePinned() flips the state, so it is called just for an unpinned action; the long
        // one ends up pinned either way.
        if (action.id == longer.id && !action.isPinned)
            vm->togglePinned(action);
    }
    AIAction unknownSymbol = plan;
    unknownSymbol.icon = QStringLiteral("no.such.symbol");
    save(unknownSymbol);
    // The long row is now selected as well as pinned, so it has to find room for both marks.
    vm->selectAction(longer);
    pump();
    open();
    EXPECT_EQ(view->sizeHint().width(), shortHint);
    EXPECT_EQ(view->minimumSizeHint().width(), shortMinimum);
    // A maximum of 0 means that there is nothing to scroll sideways, so no row is wider than the
    // viewport.
    EXPECT_EQ(list()->horizontalScrollBar()->maximum(), 0);

    const QModelIndex longRow = row(longer.name);
    ASSERT_TRUE(longRow.isValid());
    const QRect rect = list()->visualRect(longRow);
    // Works out the parts of a row from its rectangle and index alone, so the layout can be
    // checked as numbers without looking at pixels.
    const auto geometry = ui::ActionLibraryDelegate::geometry(rect, longRow);
    ASSERT_FALSE(geometry.check.isNull());
    ASSERT_FALSE(geometry.pin.isNull());
    // From left to right come the name, the check mark and the pin, without overlap and all inside
    // the viewport.
    EXPECT_LT(geometry.name.right(), geometry.check.left());
    EXPECT_LT(geometry.check.right(), geometry.pin.left());
    EXPECT_LE(geometry.pin.right(), list()->viewport()->width());
    const QModelIndex other = row("Summarize");
    EXPECT_EQ(
        ui::ActionLibraryDelegate::geometry(list()->visualRect(row("Plan Meals & Shop")), row("Plan Meals & Shop"))
            .name.left(),
        ui::ActionLibraryDelegate::geometry(list()->visualRect(other), other).name.left());

    // The marks are painted where they belong: blue check, orange pin.
    const QImage shot = list()->viewport()->grab().toImage();
    // True as soon as one pixel in the area is within 40 of the tint in red, green and blue alike.
    // The margin allows for softened edges, where the mark blends into the row behind it.
    const auto hasTint = [&](const QRect &area, const QColor &tint) {
        // The rectangles are in logical pixels and the image is in device pixels. At a ratio of 2
        // the point (10, 5) is read at (20, 10).
        const qreal ratio = shot.devicePixelRatio();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = shot.pixelColor(int(x * ratio), int(y * ratio));
                if (qAbs(pixel.red() - tint.red()) < 40 && qAbs(pixel.green() - tint.green()) < 40
                    && qAbs(pixel.blue() - tint.blue()) < 40)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasTint(geometry.check, ui::Theme::instance().colors().systemBlue));
    EXPECT_TRUE(hasTint(geometry.pin, ui::Theme::instance().colors().systemOrange));
    // The counter-check: if the tolerance were too wide or the area were wrong, orange would be
    // found in the name as well.
    EXPECT_FALSE(hasTint(geometry.name, ui::Theme::instance().colors().systemOrange));
}

// Thousands of actions are rows of one list, not widgets; searching and
// clearing the search swap the rows without making any.
TEST_F(ActionLibraryViewTest, ThousandsOfActionsMakeNoWidgetPerRow)
{
    // The numbers are padded to four digits, from "Action 0000" to "Action 2999", so a search for
    // a prefix has a result that can be counted.
    QList<AIAction> many;
    for (int i = 0; i < 3000; ++i)
        many.append(makeAction(QStringLiteral("Action %1").arg(i, 4, 10, QLatin1Char('0')), AIProvider::openAI, i));
    storeActions(many);
    open();
    // Counted once with all rows listed and again at the end. The upper limit shows that the rows
    // are not widgets, and the equal count shows that searching left none behind.
    const qsizetype widgets = view->findChildren<QWidget *>().size();
    EXPECT_LT(widgets, 60);
    EXPECT_EQ(view->rows(QStringLiteral("all")).size(), 3000);
    // "action 12" matches 1200 to 1299, which is 100 rows. "Action 0012" does not match, because
    // its padding comes between the space and the 12.
    search(QStringLiteral("action 12"));
    EXPECT_EQ(section("all").size(), 100);
    search(QString());
    EXPECT_EQ(view->rows(QStringLiteral("all")).size(), 3000);
    EXPECT_EQ(view->findChildren<QWidget *>().size(), widgets);
}

} // namespace
} // namespace qv::test
