/*
 * Exercises the top bar, the pinned action strip and the primary action bar as standalone widgets,
 * with no view model or main window behind them. State goes in through setters, and the results
 * are read from accessible names, properties and the signals that real mouse clicks emit. Most
 * children are found by object name, so renaming one in the widgets breaks these tests.
 */
#include "ui/home/HomeTopBar.h"
#include "ui/home/PinnedActionStrip.h"
#include "ui/home/PrimaryActionBar.h"
#include "ui/support/GuiFixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(HomeBarsTest, TheStatusPillShowsTheStatusTitle)
{
    struct Case
    {
        EngineState state;
        QString label;
        QString title;
    };
    const QList<Case> cases {
        { EngineState::processing("Preparing payload"), "OpenAI", "Running \u2022 OpenAI" },
        { EngineState::error("Broken", std::nullopt), "None", "Issue" },
        { EngineState::ready(), "", "Ready \u2022 " },
    };
    ui::HomeTopBar bar;
    QWidget *pill = find<QWidget>(&bar, QStringLiteral("topBarStatus"));
    EXPECT_EQ(accessibleName(pill), QStringLiteral("Ready"));
    // One bar takes all the cases in turn, so each title must fully replace the one before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        bar.setStatus(c.label, c.state);
        EXPECT_EQ(accessibleName(pill), c.title);
        EXPECT_EQ(bar.shownStatusTitle(), c.title);
    }
}

TEST(HomeBarsTest, TheTopBarButtonsSignalInOrder)
{
    ui::HomeTopBar bar;
    // All three handlers append to one list, so the final comparison catches a wrong signal, a
    // doubled one and a missing one alike.
    QStringList calls;
    QObject::connect(&bar, &ui::HomeTopBar::openActionsRequested, [&] { calls << "actions"; });
    QObject::connect(&bar, &ui::HomeTopBar::openEngineRoomRequested, [&] { calls << "engineRoom"; });
    QObject::connect(&bar, &ui::HomeTopBar::moreRequested, [&] { calls << "more"; });
    bar.show();
    for (const char *name : { "topBarActions", "topBarEngineRoom", "topBarMore" })
        QTest::mouseClick(find<QWidget>(&bar, QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList { "actions", "engineRoom", "more" }));
}

TEST(HomeBarsTest, TheStripMarksOnlyTheSelectedChipAndReportsClicks)
{
    AIAction first = makeAction(QStringLiteral("First"));
    AIAction second = makeAction(QStringLiteral("Meal & Plan"));
    ui::PinnedActionStrip strip;
    strip.show();
    QList<AIAction> picked;
    QObject::connect(&strip, &ui::PinnedActionStrip::actionSelected, [&](const AIAction &a) { picked << a; });
    int openAll = 0;
    QObject::connect(&strip, &ui::PinnedActionStrip::openAllRequested, [&] { ++openAll; });

    // Searches again on every call, so no chip pointer is held across a setActions call that could
    // replace the chips.
    const auto chips = [&] { return strip.findChildren<QWidget *>(QStringLiteral("quickActionChip")); };
    strip.setActions({}, std::nullopt);
    EXPECT_TRUE(chips().isEmpty());

    strip.setActions({ first, second }, second.id);
    pump();
    ASSERT_EQ(chips().size(), 2);
    // Qt reads a single ampersand in button text as a mnemonic marker, so this name shows that it
    // reaches assistive tools unaltered.
    EXPECT_EQ(accessibleName(chips()[1]), QStringLiteral("Meal & Plan"));
    EXPECT_FALSE(chips()[0]->property("selected").toBool());
    EXPECT_TRUE(chips()[1]->property("selected").toBool());

    // A fresh id matches neither action. The second chip, marked by the previous call, must lose
    // its mark and no other chip may gain it.
    strip.setActions({ first, second }, QUuid::createUuid());
    EXPECT_FALSE(chips()[0]->property("selected").toBool());
    EXPECT_FALSE(chips()[1]->property("selected").toBool());

    QTest::mouseClick(chips()[0], Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].id, first.id);
    QTest::mouseClick(find<QPushButton>(&strip, QStringLiteral("stripAllActions")), Qt::LeftButton);
    EXPECT_EQ(openAll, 1);
}

TEST(HomeBarsTest, ADisabledRunIgnoresClicksWhileAutomationStillWorks)
{
    ui::PrimaryActionBar bar;
    bar.show();
    QSignalSpy run(&bar, &ui::PrimaryActionBar::runRequested);
    QSignalSpy automation(&bar, &ui::PrimaryActionBar::automationRequested);
    bar.setCanRun(false);
    QTest::mouseClick(bar.runButton(), Qt::LeftButton);
    QTest::mouseClick(bar.automationButton(), Qt::LeftButton);
    EXPECT_EQ(run.count(), 0);
    EXPECT_EQ(automation.count(), 1);
    // The count was still 0 after the disabled click and becomes exactly 1 after the next one, so
    // the ignored click is dropped and not delivered late.
    bar.setCanRun(true);
    QTest::mouseClick(bar.runButton(), Qt::LeftButton);
    EXPECT_EQ(run.count(), 1);
    EXPECT_EQ(bar.runButton()->text(), QStringLiteral("Run"));
    EXPECT_EQ(bar.automationButton()->text(), QStringLiteral("Automation"));
    EXPECT_FALSE(bar.runButton()->autoDefault());
}

} // namespace
} // namespace qv::test
