/*
 * Opens the automation sheet from the hub's button and clicks its switches, checking each change
 * in the view model, on the switch itself and in the write counts of the defaults store. Both
 * tests need start() and buildHub() first, because the sheet is reached through the hub. The first
 * test then rebuilds the hub and view model to read the options back, while the second expects no
 * write at all.
 */
#include "ActionHubFixture.h"
#include "ui/common/Sheet.h"

#include <QLabel>
#include <QLayout>

namespace qv::test {
namespace {

class AutomationSheetTest : public ActionHubFixture
{
protected:
    ui::SheetDialog *openSheet()
    {
        QTest::mouseClick(part("automationButton"), Qt::LeftButton);
        pump();
        return hub->automationSheet();
    }
};

TEST_F(AutomationSheetTest, EachSwitchFlipsItsOptionAndSavesOnceAndItSurvivesARestart)
{
    start();
    buildHub();
    ui::SheetDialog *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Automation"));
    EXPECT_GE(sheet->content()->minimumWidth(), 460);
    // Sized to its two rows, with its title once: in the sheet's header.
    EXPECT_EQ(sheet->height(), sheet->layout()->totalSizeHint().height());
    int titles = 0;
    // Counts over the whole sheet, so a second title inside the content would make this 2.
    for (QLabel *label : sheet->findChildren<QLabel *>())
        titles += label->text() == QStringLiteral("Automation") ? 1 : 0;
    EXPECT_EQ(titles, 1);
    EXPECT_NE(sheet->findChild<ui::SheetHeader *>(), nullptr);
    auto *autoRun = find<ui::ToggleSwitch>(sheet, QStringLiteral("autoRunOnPasteSwitch"));
    auto *autoCopy = find<ui::ToggleSwitch>(sheet, QStringLiteral("autoCopyResultSwitch"));
    EXPECT_TRUE(autoRun->isChecked());
    EXPECT_FALSE(autoCopy->isChecked());
    EXPECT_EQ(accessibleName(autoCopy), QStringLiteral("Auto-copy Result"));

    // Zeroed after startup, so the counts below hold just the clicks: 1 after the first switch, 2
    // after the second.
    defaults->resetWriteCounts();
    QTest::mouseClick(autoCopy, Qt::LeftButton);
    EXPECT_TRUE(vm->homeAutomationOptions().autoCopyResult);
    EXPECT_TRUE(autoCopy->isChecked());
    EXPECT_EQ(defaults->writes(StoreKeys::homeAutomationOptions), 1);
    // With one write under the options key, a total of 1 means no other key was touched.
    EXPECT_EQ(defaults->totalWrites(), 1);

    QTest::mouseClick(autoRun, Qt::LeftButton);
    EXPECT_FALSE(vm->homeAutomationOptions().autoRunOnPaste);
    EXPECT_EQ(defaults->writes(StoreKeys::homeAutomationOptions), 2);
    EXPECT_EQ(accessibleName(part("pasteButton")), QStringLiteral("Paste"));

    // The More sheet writes the same record; the open sheet follows it.
    HomeAutomationOptions options = vm->homeAutomationOptions();
    options.autoCopyResult = false;
    vm->setHomeAutomationOptions(options);
    EXPECT_FALSE(autoCopy->isChecked());
    // Had the switch kept its old checked state, this click would turn the option off instead of
    // on.
    QTest::mouseClick(autoCopy, Qt::LeftButton);
    EXPECT_TRUE(vm->homeAutomationOptions().autoCopyResult);

    QTest::mouseClick(find<QPushButton>(sheet, QStringLiteral("automationDone")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return hub->automationSheet() == nullptr; }));

    // A new start reads the saved options.
    hub.reset();
    // The hub goes first, while the view model it shows still exists.
    vm.reset();
    start();
    EXPECT_TRUE(vm->homeAutomationOptions().autoCopyResult);
    EXPECT_FALSE(vm->homeAutomationOptions().autoRunOnPaste);
}

TEST_F(AutomationSheetTest, OpeningAndClosingWithoutTouchingASwitchStoresNothing)
{
    start();
    buildHub();
    // Reset before the sheet opens, so a write made by opening it would count too.
    defaults->resetWriteCounts();
    ui::SheetDialog *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(find<QPushButton>(sheet, QStringLiteral("automationDone")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return hub->automationSheet() == nullptr; }));
    EXPECT_EQ(defaults->totalWrites(), 0);

    // Escape dismisses it just the same.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return hub->automationSheet() == nullptr; }));
    EXPECT_EQ(defaults->totalWrites(), 0);
}

} // namespace
} // namespace qv::test
