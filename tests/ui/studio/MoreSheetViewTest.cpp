/*
 * Drives the More sheet with mouse and key events and checks what reaches the view model, the
 * store and the defaults. Rows that lead to another sheet dismiss this one at once and open the
 * next after a pause. Holding that pause lets a test look at the state in between; release() and
 * settle() then carry the job to its end. The sheet is built on its own by open(), except in the
 * last test, which starts the app and follows the real dialogs through SheetPresenter.
 */
#include "ui/studio/MoreSheetView.h"

#include "app/MainWindow.h"
#include "storage/LocalStore.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Widgets.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/support/GuiFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class MoreSheetViewTest : public GuiFixture
{
protected:
    // Shows a new sheet over the model, starting the model first if the test has not. The recorded
    // changes and write counts are cleared last, so later checks count only what happens once the
    // sheet is open, not the start-up or the presenting.
    ui::MoreSheetView &open()
    {
        if (!vm)
            start();
        vm->presentMoreSheet();
        view = std::make_unique<ui::MoreSheetView>(*vm);
        view->show();
        changes->clear();
        defaults->resetWriteCounts();
        return *view;
    }

    void click(const QString &name) { QTest::mouseClick(find<QWidget>(view.get(), name), Qt::LeftButton); }
    // Relies on the naming rule that a row's badge label is the row's object name plus "Badge":
    // "moreAutoRunOnPaste" leads to "moreAutoRunOnPasteBadge".
    QString badge(const QString &row) const { return find<QLabel>(view.get(), row + QStringLiteral("Badge"))->text(); }

    void opensAfterThePause(const QString &row);

    // Held by pointer so that a test can destroy the sheet halfway, while a job it started is
    // still waiting.
    std::unique_ptr<ui::MoreSheetView> view;
};

// Clicks a row that opens another sheet and checks it opens only when the pause ends.
void MoreSheetViewTest::opensAfterThePause(const QString &row)
{
    start();
    // The hold has to be in place before the click, or the pause could end before the in-between
    // state is checked.
    pauses->hold(true);
    open();
    click(row);
    // The click dismisses the More sheet right away, yet neither target is presented. This is the
    // gap between the two sheets.
    EXPECT_FALSE(vm->isMoreSheetPresented());
    EXPECT_FALSE(vm->isEngineRoomPresented());
    EXPECT_FALSE(vm->isUsagePresented());
    ASSERT_EQ(pauses->pauses.size(), 1);
    EXPECT_EQ(pauses->pauses[0].duration, std::chrono::milliseconds(200));

    // The sheet is gone before the command runs; the job does not need it.
    view.reset();
    pump();
    // Read while the job still waits, so the comparison further down covers what the job itself
    // does to the layout.
    const HomeLayoutState layoutBefore = store->loadHomeLayout();
    EXPECT_FALSE(vm->isEngineRoomPresented() || vm->isUsagePresented());
    pauses->release();
    settle();
    // Exactly one of the two must be open: for "moreEngineRoom" this line expects true and the
    // next false, for "moreUsage" the other way round.
    EXPECT_EQ(vm->isEngineRoomPresented(), row == "moreEngineRoom");
    EXPECT_EQ(vm->isUsagePresented(), row == "moreUsage");
    // No hint or layout changes.
    EXPECT_EQ(store->loadHomeLayout(), layoutBefore);
    // Counted since open(), so this covers the click, the dismissal and the opening of the next
    // sheet.
    EXPECT_EQ(defaults->totalWrites(), 0);
}

TEST_F(MoreSheetViewTest, EngineRoomOpensOnlyAfterThePause) { opensAfterThePause(QStringLiteral("moreEngineRoom")); }

TEST_F(MoreSheetViewTest, UsageOpensOnlyAfterThePause) { opensAfterThePause(QStringLiteral("moreUsage")); }

TEST_F(MoreSheetViewTest, ManageActionsMarksItsHintAfterThePause)
{
    start();
    pauses->hold(true);
    open();
    // The hint must start out unseen, or the checks at the end would pass without the click having
    // done anything.
    ASSERT_FALSE(vm->homeHintState().hasSeenChangeActionHint);
    click(QStringLiteral("moreManageActions"));
    EXPECT_FALSE(vm->isActionLibraryPresented());
    pauses->release();
    settle();
    EXPECT_TRUE(vm->isActionLibraryPresented());
    // Checked in the model and again in the stored layout, since a mark kept only in memory would
    // be lost at the next start.
    EXPECT_TRUE(vm->homeHintState().hasSeenChangeActionHint);
    EXPECT_TRUE(store->loadHomeLayout().hintState.hasSeenChangeActionHint);
}

TEST_F(MoreSheetViewTest, NewActionOpensTheStudioWithAFreshDraft)
{
    start();
    // Leaves an edited action behind in the closed studio, so the test can tell a fresh draft from
    // a leftover one.
    vm->beginEditingAction(vm->actions().first());
    vm->setStudioPresented(false);
    open();
    click(QStringLiteral("moreNewAction"));
    settle();
    EXPECT_TRUE(vm->isStudioPresented());
    EXPECT_FALSE(vm->editingActionID().has_value());
    // A fresh draft: not the action edited before, nor any stored one.
    const AIAction fresh = AppViewModel::newActionDraft();
    // Compared field by field with a second fresh draft. The id is left out here and checked
    // against the stored actions instead.
    EXPECT_EQ(vm->studioDraft().name, fresh.name);
    EXPECT_EQ(vm->studioDraft().systemPrompt, fresh.systemPrompt);
    EXPECT_FALSE(vm->studioDraft().isPinned);
    for (const AIAction &action : vm->actions())
        EXPECT_NE(action.id, vm->studioDraft().id);
}

TEST_F(MoreSheetViewTest, AutomationRowsFlipAndSaveTheWholeRecord)
{
    storeAutomationOptions({ true, false });
    start();
    open();
    EXPECT_EQ(badge("moreAutoRunOnPaste"), "On");
    EXPECT_EQ(badge("moreAutoCopyResult"), "Off");

    click(QStringLiteral("moreAutoRunOnPaste"));
    EXPECT_FALSE(vm->homeAutomationOptions().autoRunOnPaste);
    EXPECT_EQ(badge("moreAutoRunOnPaste"), "Off");
    // The second field must still be false: flipping one option saves both, and must not disturb
    // the other.
    EXPECT_EQ(store->loadHomeAutomationOptions(), (HomeAutomationOptions { false, false }));
    click(QStringLiteral("moreAutoRunOnPaste"));
    EXPECT_TRUE(vm->homeAutomationOptions().autoRunOnPaste);
    EXPECT_EQ(badge("moreAutoRunOnPaste"), "On");
    EXPECT_EQ(store->loadHomeAutomationOptions(), (HomeAutomationOptions { true, false }));
    // Two clicks, two writes: each flip is saved once.
    EXPECT_EQ(defaults->writes(StoreKeys::homeAutomationOptions), 2);

    // Space on the focused row does the same; the sheet stays open throughout.
    auto *copy = find<QWidget>(view.get(), "moreAutoCopyResult");
    // A key click goes to the row as a focused widget, so this covers the keyboard path that the
    // mouse clicks above leave out.
    copy->setFocus();
    QTest::keyClick(copy, Qt::Key_Space);
    EXPECT_TRUE(vm->homeAutomationOptions().autoCopyResult);
    EXPECT_EQ(store->loadHomeAutomationOptions(), (HomeAutomationOptions { true, true }));
    EXPECT_EQ(find<ui::SymbolView>(view.get(), "moreAutoCopyResultMark")->symbol(), "checkmark.circle.fill");
    EXPECT_TRUE(vm->isMoreSheetPresented());
}

TEST_F(MoreSheetViewTest, NewRunExperienceSwitchStoresTheValue)
{
    start();
    open();
    auto *toggle = find<ui::ToggleSwitch>(view.get(), "moreNewRunExperience");
    // The switch has to start on, so that a single click turns it off.
    ASSERT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(vm->newRunExperienceEnabled());
    EXPECT_EQ(defaults->writes("quenvara.feature.newRunExperienceEnabled.v1"), 1);
    EXPECT_TRUE(vm->isMoreSheetPresented());
    // A change from elsewhere shows without writing back.
    vm->setNewRunExperienceEnabled(true);
    EXPECT_TRUE(toggle->isChecked());
    // One write from the click and one from the setter. A switch that wrote back when it followed
    // the model would make it three.
    EXPECT_EQ(defaults->writes("quenvara.feature.newRunExperienceEnabled.v1"), 2);
}

TEST_F(MoreSheetViewTest, DoneOnlyClosesTheSheet)
{
    start();
    open();
    click(QStringLiteral("moreDone"));
    settle();
    EXPECT_FALSE(vm->isMoreSheetPresented());
    // The exact list matters: Done may report this one change and no other.
    EXPECT_EQ(changes->names, QStringList { "isMoreSheetPresented" });
    EXPECT_EQ(defaults->totalWrites(), 0);
    // Unlike the rows that open another sheet, Done asks for no pause.
    EXPECT_TRUE(pauses->pauses.isEmpty());
}

TEST_F(MoreSheetViewTest, InTheAppTheEngineRoomOpensAfterTheMoreSheetIsGone)
{
    startApp();
    showMain();
    pauses->hold(true);
    vm->presentMoreSheet();
    pump();
    ui::SheetPresenter *sheets = app->mainWindow()->content()->sheets();
    // A QPointer becomes null when its dialog is deleted. The check after the click can therefore
    // accept either a deleted dialog or one that is merely hidden.
    QPointer<ui::SheetDialog> more = sheets->dialog(ui::SheetPresenter::Sheet::more);
    ASSERT_FALSE(more.isNull());
    QTest::mouseClick(find<QWidget>(more.data(), "moreEngineRoom"), Qt::LeftButton);
    pump(20);
    EXPECT_TRUE(more.isNull() || !more->isVisible());
    // The More dialog is gone and the pause still held, so the next dialog must not exist yet; the
    // two are not on screen together.
    EXPECT_EQ(sheets->dialog(ui::SheetPresenter::Sheet::engineRoom), nullptr);
    pauses->release();
    settle();
    pump(20);
    // The model's flag and the dialog are checked separately, because a set flag alone doesn't
    // prove that the presenter has built the sheet.
    EXPECT_TRUE(vm->isEngineRoomPresented());
    EXPECT_NE(sheets->dialog(ui::SheetPresenter::Sheet::engineRoom), nullptr);
}

} // namespace
} // namespace qv::test
