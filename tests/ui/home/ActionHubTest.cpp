/*
 * Drives the home canvas over a real view model and checks what it shows, what clicks, keys and
 * drops do to the model, and where the keyboard focus goes. Most tests store their actions, start
 * the view model and build the hub in that order, then look parts up by object name, so renaming a
 * part in a view breaks its lookups here. Runs are asynchronous: a test waits for homePhase() or
 * another model value to change, and holds a fake when it needs the processing phase to last. The
 * last test goes through the main window instead of the bare hub.
 */
#include "ActionHubFixture.h"
#include "ui/home/HomeOutputView.h"
#include "ui/home/HomeProcessingView.h"
#include "ui/home/HomeTopBar.h"
#include "ui/home/PinnedActionStrip.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <stdexcept>

namespace qv::test {
namespace {

// A pinned action on the local fallback provider. The sort order is a parameter because it decides
// the place in the strip.
AIAction pinned(const QString &name, qint64 sortOrder)
{
    AIAction action = makeAction(name, AIProvider::localFallback, sortOrder);
    action.isPinned = true;
    return action;
}

class ActionHubTest : public ActionHubFixture
{
protected:
    // Returns the chips in the order findChildren() meets them, so comparing lists checks their
    // order as well as their names. It does not ask whether a chip is visible.
    QStringList stripNames()
    {
        QStringList names;
        for (QWidget *chip : hub->findChildren<QWidget *>(QStringLiteral("quickActionChip")))
            names.append(chip->accessibleName());
        return names;
    }
    // The row as the user sees it.
    QString selectedRowName() { return part<ui::ClampedLabel>("selectedActionName")->text(); }
};

// Checks the choice twice for each case: first in the static quickActions(), then in the chips on
// screen, so a failure tells whether the selection or the strip is at fault.
TEST_F(ActionHubTest, QuickActionsTakeTheFirstFourPinnedElseTheFirstFourVisible)
{
    struct Case
    {
        const char *label;
        QList<AIAction> actions;
        QStringList expected;
    };
    // Sort orders 10 to 19, all ahead of the pinned action's 99 in the case below. That action
    // must still be the one shown, so pinning outweighs order.
    QList<AIAction> tenUnpinned;
    for (int i = 0; i < 10; ++i)
        tenUnpinned.append(makeAction(QStringLiteral("Plain %1").arg(i), AIProvider::localFallback, 10 + i));
    // In the first case P50 is the fifth pin and drops out, and the unpinned action stays out
    // despite its sort order of 1. In the second, Foxtrot (5) leads, alpha and Bravo (both 10)
    // follow by name regardless of case, and Charlie beats delta at 20 for the last place.
    // Comparing raw character codes would put Bravo before alpha.
    const QList<Case> cases {
        { "five pinned give the first four pinned in display order",
            { pinned("P50", 50), pinned("P10", 10), makeAction("Unpinned", AIProvider::localFallback, 1),
                pinned("P40", 40), pinned("P30", 30), pinned("P20", 20) },
            { "P10", "P20", "P30", "P40" } },
        { "no pinned action: the first four visible, by sort order then name",
            { makeAction("delta", AIProvider::localFallback, 20), makeAction("Bravo", AIProvider::localFallback, 10),
                makeAction("alpha", AIProvider::localFallback, 10), makeAction("Echo", AIProvider::localFallback, 30),
                makeAction("Charlie", AIProvider::localFallback, 20),
                makeAction("Foxtrot", AIProvider::localFallback, 5) },
            { "Foxtrot", "alpha", "Bravo", "Charlie" } },
        { "one pinned action hides every unpinned one", tenUnpinned + QList<AIAction> { pinned("Only", 99) },
            { "Only" } },
        { "no visible action: an empty strip", {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The hub is built on a reference to the view model, so it must go first. New defaults and
        // a new store then keep one case's actions from reaching the next.
        hub.reset();
        vm.reset();
        defaults = std::make_shared<CountingDefaults>();
        store = std::make_shared<LocalStore>(defaults, clock);
        // Comes before start(), so the view model starts with these actions already in the store.
        storeOnly(c.actions);
        start();
        QStringList fromModel;
        for (const AIAction &action : ui::ActionHubView::quickActions(*vm))
            fromModel.append(action.name);
        EXPECT_EQ(fromModel, c.expected);

        // The strip belongs to the classic layout, so that layout is chosen before the hub is
        // built.
        vm->setNewRunExperienceEnabled(false);
        buildHub();
        EXPECT_EQ(stripNames(), c.expected);
    }
}

TEST_F(ActionHubTest, BothLayoutsShowTheirOwnInputSectionAndShareTheRunPhases)
{
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::useDefault);
    storeOnly({ action, pinned("Pinned One", 5) }, action);
    start();
    buildHub();
    QWidget *section = part("inputSection");
    // isVisibleTo(hub) asks whether a part would show whenever the hub does, so the answer depends
    // on the layout's own hiding and not on the state of the window.
    const auto shown = [&](const char *name) { return part(name)->isVisibleTo(hub.get()); };

    // The run experience: the action header and row, the card and the bar; no strip.
    EXPECT_TRUE(shown("actionHeader"));
    EXPECT_TRUE(shown("selectedActionRow"));
    EXPECT_FALSE(shown("pinnedActionStrip"));
    EXPECT_TRUE(shown("inputCard"));
    EXPECT_TRUE(shown("primaryActionBar"));
    EXPECT_EQ(selectedRowName(), QStringLiteral("Summarize"));
    // Compared with the model's own summary and not a fixed text, so the test checks the wiring
    // and leaves the wording to the model.
    EXPECT_EQ(part<ui::ClampedLabel>("selectedActionSummary")->text(), vm->routeSummary(action));

    // The classic layout: strip, card, bar; no header, row or banner.
    vm->setNewRunExperienceEnabled(false);
    pump();
    EXPECT_TRUE(shown("pinnedActionStrip"));
    EXPECT_FALSE(shown("actionHeader"));
    EXPECT_FALSE(shown("selectedActionRow"));
    EXPECT_FALSE(shown("connectBanner"));
    EXPECT_TRUE(shown("inputCard"));
    EXPECT_TRUE(shown("primaryActionBar"));
    EXPECT_EQ(stripNames(), QStringList { QStringLiteral("Pinned One") });

    // A chip selects its action.
    QTest::mouseClick(hub->findChild<QWidget *>(QStringLiteral("quickActionChip")), Qt::LeftButton);
    EXPECT_EQ(vm->selectedAction()->name, QStringLiteral("Pinned One"));
    // The chip is looked up again after the click, so the check does not depend on the old widget
    // outliving the change of selection.
    EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("quickActionChip"))->property("selected").toBool());

    // Processing and output look the same in both layouts: the input section goes away.
    for (bool runExperience : { false, true }) {
        SCOPED_TRACE(runExperience);
        vm->setNewRunExperienceEnabled(runExperience);
        vm->setQuickInput(QStringLiteral("notes to summarize"));
        // Must come before the run starts. Otherwise the run could pass through processing before
        // the wait below gets to see it.
        pauses->hold(true);
        vm->runSelectedAction();
        ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
        EXPECT_FALSE(section->isVisibleTo(hub.get()));
        EXPECT_TRUE(hub->findChild<ui::HomeProcessingView *>()->isVisibleTo(hub.get()));
        EXPECT_FALSE(hub->findChild<ui::HomeOutputView *>()->isVisibleTo(hub.get()));
        // Ends the hold for later pauses as well as releasing the current one, so the run can
        // reach its output.
        pauses->hold(false);
        pauses->release();
        ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
        EXPECT_FALSE(section->isVisibleTo(hub.get()));
        EXPECT_FALSE(hub->findChild<ui::HomeProcessingView *>()->isVisibleTo(hub.get()));
        EXPECT_TRUE(hub->findChild<ui::HomeOutputView *>()->isVisibleTo(hub.get()));
        // Also puts the hub back in the input phase, where the next pass of the loop has to begin.
        vm->returnToInputIfShowingOutput();
        EXPECT_TRUE(section->isVisibleTo(hub.get()));
    }
}

TEST_F(ActionHubTest, ACloudSuggestionShowsTheBannerWhoseButtonOpensThatConnection)
{
    const AIAction cloud = makeAction(QStringLiteral("Cloud Action"), AIProvider::openAI);
    storeOnly({ cloud }, cloud);
    start();
    buildHub();
    QWidget *banner = part("connectBanner");
    QWidget *section = part("inputSection");
    // Asked relative to the input section and not the hub. After a run the section itself is
    // hidden, which would make the banner count as hidden whatever its own state.
    EXPECT_FALSE(banner->isVisibleTo(section)) << "no suggestion, no banner";

    vm->setQuickInput(QStringLiteral("hello"));
    vm->runSelectedAction();
    // The suggestion is set by the run and not by the selection, so the test waits for it before
    // looking at the banner.
    ASSERT_TRUE(waitFor([&] { return vm->suggestedConnectionProvider() == AIProvider::openAI; }));
    EXPECT_TRUE(banner->isVisibleTo(section));
    EXPECT_EQ(part<QLabel>("connectBannerText")->text(), QStringLiteral("Connect OpenAI to run this action."));
    auto *button = part<QPushButton>("connectBannerButton");
    EXPECT_EQ(button->text(), QStringLiteral("Connect OpenAI"));
    button->click();
    // The button opens nothing by itself here; it asks the view model for the sheet of the
    // suggested provider, and that request is what is checked.
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::openAI);

    // Leaving the result clears the suggestion and the banner with it.
    vm->setProviderConnectSheetProvider(std::nullopt);
    vm->returnToInputIfShowingOutput();
    EXPECT_FALSE(banner->isVisibleTo(section));
}

TEST_F(ActionHubTest, ALocalPreviewRunSuggestsNothingAndShowsNoBanner)
{
    const AIAction local = makeAction(QStringLiteral("Offline"), AIProvider::localFallback);
    storeOnly({ local }, local);
    start();
    buildHub();
    vm->setQuickInput(QStringLiteral("hello"));
    vm->runSelectedAction();
    // Waits for the finished run first. Before that, an absent suggestion would prove nothing.
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    EXPECT_EQ(vm->suggestedConnectionProvider(), std::nullopt);
    EXPECT_FALSE(part("connectBanner")->isVisibleTo(part("inputSection")));
}

TEST_F(ActionHubTest, WithoutASelectionTheRowAsksForOneAndRunIsDisabled)
{
    // Hides the built-in actions and adds none, so nothing is left that could be selected.
    storeOnly({});
    start();
    buildHub();
    EXPECT_TRUE(part("selectActionPrompt")->isVisibleTo(hub.get()));
    EXPECT_EQ(part<QLabel>("selectActionPrompt")->text(), QStringLiteral("Select an action"));
    EXPECT_FALSE(part("selectedActionName")->isVisibleTo(hub.get()));
    auto *run = part<QPushButton>("runButton");
    EXPECT_FALSE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_FALSE(vm->statusNote()) << "a disabled Run calls nothing";
    // Disabling depends on the missing selection and applies to Run; the button beside it stays
    // usable.
    EXPECT_TRUE(part<QPushButton>("automationButton")->isEnabled());

    // Ctrl+Return does what the disabled Run does: nothing.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    // No execution and no note: the shortcut must neither start a run nor leave a message saying
    // why it did not.
    EXPECT_FALSE(vm->activeExecutionID());
    EXPECT_FALSE(vm->statusNote());

    // The row still opens the library.
    QTest::mouseClick(part("selectedActionRow"), Qt::LeftButton);
    EXPECT_TRUE(vm->isActionLibraryPresented());
}

TEST_F(ActionHubTest, TheHeaderAndTopBarButtonsOpenTheirScreens)
{
    const AIAction action = makeAction(QStringLiteral("Summarize"));
    storeOnly({ action }, action);
    start();
    buildHub();
    QTest::mouseClick(part("actionHeaderAllActions"), Qt::LeftButton);
    EXPECT_TRUE(vm->isActionLibraryPresented());
    // Closes the library again, so that the next check can succeed only through the top bar's own
    // button.
    vm->setActionLibraryPresented(false);
    QTest::mouseClick(part("topBarActions"), Qt::LeftButton);
    EXPECT_TRUE(vm->isActionLibraryPresented());
    QTest::mouseClick(part("topBarEngineRoom"), Qt::LeftButton);
    EXPECT_TRUE(vm->isEngineRoomPresented());
    QTest::mouseClick(part("topBarMore"), Qt::LeftButton);
    EXPECT_TRUE(vm->isMoreSheetPresented());
    EXPECT_EQ(accessibleName(part("brandMark")), QStringLiteral("Quenvara"));
    EXPECT_TRUE(part("brandMark")->findChildren<QWidget *>().isEmpty()) << "one element";
}

// Follows the focus through a whole run: it arrives late at first show, leaves during processing,
// stays away in the output and arrives late again on return.
TEST_F(ActionHubTest, TheEditorTakesTheFocusAfterTheDelayOnlyInTheInputPhase)
{
    const AIAction action = makeAction(QStringLiteral("Summarize"));
    storeOnly({ action }, action);
    start();
    buildHub();
    hub->activateWindow();
    // A widget can hold the keyboard focus only in an active window, so the focus checks mean
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(hub.get()));
    QWidget *input = editor();
    EXPECT_FALSE(input->hasFocus()) << "not before the delay";
    // The second is an upper bound and not the expected delay; the wait ends as soon as the editor
    // has the focus.
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 1000));

    // Holds the on-device engine's text, which keeps the run in processing while the focus is
    // checked.
    onDeviceModel->text.hold(true);
    vm->setQuickInput(QStringLiteral("some text"));
    vm->runSelectedAction();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
    EXPECT_FALSE(input->hasFocus()) << "processing takes the focus away at once";
    onDeviceModel->text.hold(false);
    onDeviceModel->text.release();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    // Waits beyond the editor's focus delay, so a timer armed during the run would have fired by
    // now and shown itself in the next check.
    ASSERT_TRUE(waitPastTimersDueWithin(ui::ActionHubView::kEditorFocusDelayMs));
    EXPECT_FALSE(input->hasFocus()) << "no focus outside the input phase";

    vm->returnToInputIfShowingOutput();
    // One turn of the event loop is too short for the delay. The editor must still be without
    // focus here and gain it in the wait that follows.
    ASSERT_TRUE(waitOneTurn());
    EXPECT_FALSE(input->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 1000));
}

TEST_F(ActionHubTest, KeyboardPathRunsFromTheEditorAndTabsToRunThenAutomation)
{
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback);
    storeOnly({ action }, action);
    start();
    buildHub();
    hub->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(hub.get()));
    // Sets the focus directly, so the tab order is tested without first waiting for the delayed
    // focus.
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), part("runButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), part("automationButton"));
    // A plain text edit normally inserts a tab character on this key, so the empty text shows that
    // the editor passes Tab on.
    EXPECT_TRUE(editor()->toPlainText().isEmpty()) << "Tab moved the focus instead of typing";

    editor()->setFocus();
    QTest::keyClicks(editor(), QStringLiteral("Ship it"));
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    ASSERT_TRUE(vm->lastPreparedInput());
    // Reads the input the run was prepared with, which proves that the typed text travelled
    // through the model and not just that some run finished.
    EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("Ship it"));
}

TEST_F(ActionHubTest, ADropOnThePageHandsEveryURLToTheViewModelInOrder)
{
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback);
    storeOnly({ action }, action);
    start();
    buildHub();
    const QUrl pdf = writePDF(QStringLiteral("report.pdf"));
    const QUrl txt = writeFile(QStringLiteral("notes.txt"));
    // One readable file, one web address and one unsupported type. They should end as one
    // attachment and two notice lines, with the web address first because it was dropped before
    // the text file.
    EXPECT_TRUE(dropOn(hub.get(), urls({ pdf, QUrl(QStringLiteral("https://example.invalid/web.png")), txt })));
    // Reading the files finishes after the drop has returned, so the test waits for the notice
    // before it counts attachments.
    ASSERT_TRUE(waitFor([&] { return vm->inputAttachmentNotice().has_value(); }));
    ASSERT_EQ(vm->quickAttachments().size(), 1);
    EXPECT_EQ(vm->quickAttachments().first().filename, QStringLiteral("report.pdf"));
    // The web address reached the view model too (its notice, never a fetch), in drop order.
    EXPECT_EQ(vm->inputAttachmentNotice(),
        QStringLiteral("Could not read PNG file: web.png\nUnsupported file type: .txt (notes.txt)"));
    // With an action selected the drop runs it.
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));

    // Text alone is not taken; an empty list changes nothing.
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("just words"));
    // The helper gives up when the drag enter is refused, so no drop event is sent here at all.
    EXPECT_FALSE(dropOn(hub.get(), text));
}

TEST_F(ActionHubTest, ADragOverThePageHighlightsTheCard)
{
    // Stores no actions first; buildHub() starts the view model itself when the test has not done
    // so.
    buildHub();
    auto *card = part<ui::HomeInputCard>("inputCard");
    const auto mime = urls({ QUrl(QStringLiteral("https://example.invalid/x.png")) });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The drag enters the page at its corner and not the card, yet the card must light up, since
    // the whole page accepts the drop. The leave event has to undo it, or the highlight would stay
    // after a cancelled drag.
    QCoreApplication::sendEvent(hub.get(), &enter);
    EXPECT_TRUE(card->isDropTargeted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(hub.get(), &leave);
    EXPECT_FALSE(card->isDropTargeted());
}

TEST_F(ActionHubTest, AWholeRunFromTheWindowReachesTheLocalPreviewEngine)
{
    // No key and no local runtime: the on-device engine reports itself unavailable.
    onDeviceModel->status = { false, QStringLiteral("Unavailable"), QStringLiteral("Unknown reason") };
    // The status covers the question whether the engine is available, and the failure covers a
    // call made regardless. Either way the run is left with the local preview engine.
    onDeviceModel->text.fail(std::runtime_error("no local model runtime"));
    start();
    // Looks for a shipped action by its name. The assertion after the loop stops the test if the
    // catalog no longer has it.
    for (const AIAction &action : vm->actions()) {
        if (action.name == QLatin1String("One-Sentence Summary"))
            vm->selectAction(action);
    }
    ASSERT_EQ(vm->selectedAction()->name, QStringLiteral("One-Sentence Summary"));
    MainWindow &window = showMain();
    auto *input = find<ui::QuickInputEditor>(&window, QStringLiteral("quickInputEditor"));
    auto *topBar = find<ui::HomeTopBar>(&window, QStringLiteral("homeTopBar"));
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Quarterly numbers are up. Hiring is paused until June."));
    // Checks that typing reaches the model before the run, so a later failure can be told apart
    // from lost input.
    EXPECT_EQ(vm->quickInput(), QStringLiteral("Quarterly numbers are up. Hiring is paused until June."));

    // Keeps the run in processing so that the window can be examined halfway.
    pauses->hold(true);
    QTest::mouseClick(find<QPushButton>(&window, QStringLiteral("runButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
    auto *processing = window.findChild<ui::HomeProcessingView *>();
    EXPECT_TRUE(processing->isVisible());
    EXPECT_FALSE(input->isVisible());
    EXPECT_TRUE(topBar->shownStatusTitle().startsWith(QStringLiteral("Running")));

    pauses->hold(false);
    pauses->release();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    // get_if returns null unless the engine state is a result, and asText() is checked in the same
    // way before it is used, so a failed run ends in a test failure and not a crash.
    const auto *result = std::get_if<EngineState::Result>(&vm->engineState().value);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->payload.asText(), nullptr);
    EXPECT_FALSE(result->payload.asText()->text.trimmed().isEmpty());
    EXPECT_TRUE(window.findChild<ui::HomeOutputView *>()->isVisible());
    // The title names the engine that produced the result, which shows that the run really fell
    // back to the local preview.
    EXPECT_EQ(topBar->shownStatusTitle(), QStringLiteral("Result \u2022 Local Preview Engine"));
}

} // namespace
} // namespace qv::test
