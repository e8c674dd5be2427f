/*
 * Follows the home screen through a run: the processing card, cancelling, and the output panel
 * with its Back and Run Again buttons. The views read their state from the fixture's view model,
 * and clicks on them act on that same model. To inspect a moment in the middle of a run, the tests
 * put a hold on the pauses or on the text service before starting it, wait until the run is caught
 * there, and lift the hold afterwards.
 */
#include "model/BidiText.h"
#include "ui/common/Symbols.h"
#include "ui/home/HomeProcessingView.h"
#include "ui/home/ResultFixture.h"

#include <QPointer>
#include <QTest>

namespace qv::test {
namespace {

using HomeRunStatesTest = ResultFixture;

TEST_F(HomeRunStatesTest, ProcessingCardShowsTheStepAndTheSelectedAction)
{
    startApp();
    ui::HomeProcessingView view(*vm);
    view.resize(600, 400);
    view.show();
    pump();
    auto *step = find<QLabel>(&view, QStringLiteral("processingStepLine"));
    // No run has started yet, so this is the fallback wording. Once a run is under way, the line
    // must show the engine state's own step instead.
    EXPECT_EQ(step->text(), QStringLiteral("Generating response"));
    EXPECT_TRUE(find<QWidget>(&view, QStringLiteral("processingAction"))->isVisibleTo(&view));
    auto *actionName = find<QLabel>(&view, QStringLiteral("processingActionName"));
    // The visible text isolates the action name, so a right-to-left name cannot reorder the
    // prefix. The accessible name leaves out those invisible control characters.
    EXPECT_EQ(actionName->text(), QStringLiteral("Action: ") + bidi::isolated(QStringLiteral("Writer")));
    EXPECT_EQ(actionName->accessibleName(), QStringLiteral("Action: Writer"));
    auto *symbol = view.findChild<ui::SymbolView *>();
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->symbol(), QStringLiteral("sparkles"));
    EXPECT_GE(view.height(), 280);

    vm->setQuickInput(QStringLiteral("canvas words"));
    // Must come before the run starts, or the run could pass through its processing steps before
    // the wait below sees one.
    pauses->hold();
    vm->runSelectedAction();
    ASSERT_TRUE(waitFor([&] { return vm->engineState().asProcessing(); }));
    pump();
    EXPECT_EQ(step->text(), vm->engineState().asProcessing()->step);
    EXPECT_NE(step->text(), QStringLiteral("Generating response"));
    pauses->hold(false);
    pauses->release();
    waitForOutput();
}

TEST_F(HomeRunStatesTest, WithoutASelectedActionTheCardHasNoActionLine)
{
    // Every built-in name is taken by a hidden action, so nothing is visible or selected.
    QList<AIAction> hidden;
    for (AIAction action : mergeMissingBuiltInActions({})) {
        action.destination = ActionDestination::system(SystemDestinationKind::calendarListUpcomingEvents);
        hidden.append(action);
    }
    // The list has to be in the store before start(), since the view model works from the stored
    // actions.
    storeActions(hidden);
    start();
    ASSERT_FALSE(vm->selectedAction());
    ui::HomeProcessingView view(*vm);
    view.show();
    pump();
    EXPECT_FALSE(find<QWidget>(&view, QStringLiteral("processingAction"))->isVisibleTo(&view));
    EXPECT_EQ(find<QLabel>(&view, QStringLiteral("processingStepLine"))->text(), QStringLiteral("Generating response"));
}

TEST_F(HomeRunStatesTest, CancelReturnsToInputWithItsNote)
{
    startApp();
    ui::HomeProcessingView view(*vm);
    view.show();
    openAI->text.hold();
    vm->setQuickInput(QStringLiteral("canvas words"));
    vm->runSelectedAction();
    // One held call means the request has reached the service, so the click cancels a run that is
    // truly in flight.
    ASSERT_TRUE(waitFor([&] { return openAI->text.heldCount() == 1; }));
    auto *cancel = find<QPushButton>(&view, QStringLiteral("cancelRun"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Checked with no pump after the click: cancelling takes effect before the click handler
    // returns.
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Canceled."));
    EXPECT_TRUE(vm->engineState().isReady());
    settle();
}

TEST_F(HomeRunStatesTest, BackAndRunAgain)
{
    startApp();
    showOutput();
    runText(QStringLiteral("First"));
    // After a run the canvas holds that run's input; Run Again runs it again.
    EXPECT_EQ(vm->quickInput(), QStringLiteral("Input text"));
    auto *runAgain = find<QPushButton>(output.get(), QStringLiteral("runAgain"));
    auto *back = find<QPushButton>(output.get(), QStringLiteral("back"));
    EXPECT_EQ(runAgain->text(), QStringLiteral("Run Again"));
    EXPECT_EQ(back->text(), QStringLiteral("Back"));
    // A QPointer turns null if the panel is deleted, so the comparison at the end proves that the
    // same object survived and not that a new one landed at an old address.
    QPointer<ui::ResultPanelView> first = panel();

    openAI->text.hold();
    // The earlier runText call already used the service, so the check below counts from here.
    const qsizetype calls = openAI->text.count();
    QTest::mouseClick(runAgain, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
    // During processing panel() gives null although the object lives on, as its return after the
    // run shows.
    EXPECT_EQ(panel(), nullptr);
    openAI->text.hold(false);
    openAI->text.release();
    waitForOutput();
    EXPECT_EQ(openAI->text.count(), calls + 1);
    EXPECT_TRUE(openAI->text.calls.last().prompt.contains(QStringLiteral("Input text")));
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel(), first.data()) << "one panel, started over for each output phase";

    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_TRUE(vm->engineState().isReady());
    EXPECT_EQ(panel(), nullptr);
}

} // namespace
} // namespace qv::test
