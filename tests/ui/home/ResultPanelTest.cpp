/*
 * Drives the home screen's result panel through its ready, processing, result and error faces and
 * checks what shows, what the view model does and what reaches the clipboard and the fake
 * providers. Most tests start the app, call showOutput, send a reply through a run helper such as
 * runText or runImage, and then find widgets by object name. A few build a ResultPanelView
 * straight on the view model instead, to reach states that a normal run passes too quickly or not
 * at all. The fakes and the view model are shared fixture state, so a test that holds a call or a
 * pause releases it again before it ends, and a result is left before the next one where the test
 * needs a fresh start.
 */
#include "ui/common/LongTextEdit.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>

namespace qv::test {
namespace {

using ResultPanelTest = ResultFixture;

// Visible push buttons of a face, left to right.
QStringList visibleButtons(QWidget *face)
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : face->findChildren<QPushButton *>()) {
        // Asks whether the button would show if the face did, so the answer doesn't depend on the
        // window being on screen. Buttons in folded or hidden sections drop out here.
        if (button->isVisibleTo(face))
            buttons.append(button);
    }
    // Reading order: row by row, left to right.
    std::sort(buttons.begin(), buttons.end(), [face](QPushButton *a, QPushButton *b) {
        // Takes the vertical middle, so a tall and a short button centred in one row get about the
        // same y. Mapping to the face puts buttons with different parents into one coordinate
        // system.
        const QPoint pa = a->mapTo(face, QPoint(0, a->height() / 2));
        const QPoint pb = b->mapTo(face, QPoint(0, b->height() / 2));
        // Middles up to 4 pixels apart count as one row: 20 and 23 are ordered by x, while 20 and
        // 52 are ordered by y.
        if (qAbs(pa.y() - pb.y()) > 4)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    QStringList texts;
    // The accessible name is set apart from the text, and a button without one adds an empty
    // string, so a forgotten name fails the comparison in the calling test.
    for (QPushButton *button : buttons)
        texts.append(button->accessibleName());
    return texts;
}

TEST_F(ResultPanelTest, ReadyFaceShowsOnlyItsTitleAndHint)
{
    startApp();
    // Built directly on the view model with no run before it, so the engine is still ready and the
    // first face is the one to show.
    ui::ResultPanelView view(*vm);
    view.resize(500, 300);
    view.show();
    pump();
    auto *face = find<QWidget>(&view, QStringLiteral("readyFace"));
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->isVisibleTo(&view));
    QStringList texts;
    for (QLabel *label : face->findChildren<QLabel *>())
        texts.append(label->text());
    // Compares the whole list in child order, so an extra label in the face fails as surely as a
    // changed text.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("Result"), QStringLiteral("Choose an action and click Run.") }));
    // Asks the whole view and not just the ready face, so a button left visible by another face is
    // caught too.
    EXPECT_TRUE(visibleButtons(&view).isEmpty());
    EXPECT_FALSE(find<QLabel>(&view, QStringLiteral("statusNote"))->isVisibleTo(&view));
}

TEST_F(ResultPanelTest, ProcessingFaceCutsALongStepAfterTwoLines)
{
    startApp();
    // Keeps the model's answer back, so the panel stays in processing for as long as the checks
    // need it.
    onDeviceModel->text.hold();
    AIAction onDevice = makeAction(QStringLiteral("On Device"), AIProvider::onDevice);
    ui::ResultPanelView view(*vm);
    // Narrow on purpose: the step's text has to wrap to at least three lines, or there would be
    // nothing to cut.
    view.resize(150, 300);
    view.show();
    vm->run(onDevice, QStringLiteral("x"), QList<InputAttachment> {});
    // The step with the model's name is up once the call has reached the fake, so the checks wait
    // for that and not for a fixed time.
    ASSERT_TRUE(waitFor([&] { return onDeviceModel->text.heldCount() == 1; }));
    pump();
    auto *step = find<ui::ClampedLabel>(&view, QStringLiteral("processingStep"));
    ASSERT_TRUE(step);
    EXPECT_TRUE(find<QWidget>(&view, QStringLiteral("processingFace"))->isVisibleTo(&view));
    // The label hands back the full step although it draws two lines of it, so the cut has to be
    // checked separately through isClamped and visibleLineCount.
    EXPECT_EQ(step->text(), QStringLiteral("Generating with the on-device model"));
    EXPECT_TRUE(step->isClamped()) << "the step needs three or more lines at this width";
    EXPECT_EQ(step->visibleLineCount(), 2);
    // Lets the run finish while the view still exists, so no call is left waiting when the test's
    // locals are destroyed.
    onDeviceModel->text.release();
    waitForOutput();
}

TEST_F(ResultPanelTest, TextResultShowsSixLinesUntilExpandedThenAllWithRefine)
{
    startApp();
    showOutput();
    // Ten lines are more than the six of the preview, so expanding has something to reveal.
    runText(lines(10));
    ASSERT_TRUE(panel());
    EXPECT_TRUE(shown("resultFace"));
    EXPECT_EQ(widget<QLabel>("resultProvider")->text(), QStringLiteral("\u2022 OpenAI"));
    // Two widgets hold the same text: a clamped label for the preview and a text view for the
    // expanded state. Expanding swaps which of them is visible, so each check below looks at both.
    auto *clamped = widget<ui::ClampedLabel>("resultText");
    auto *full = widget<ui::LongTextEdit>("resultTextExpanded");
    EXPECT_EQ(clamped->text(), lines(10));
    EXPECT_EQ(clamped->visibleLineCount(), 6);
    EXPECT_FALSE(full->isVisibleTo(panel()));
    EXPECT_FALSE(shown("refineRow"));
    EXPECT_EQ(button("expand")->text(), QStringLiteral("Expand"));

    QTest::mouseClick(button("expand"), Qt::LeftButton);
    pump();
    EXPECT_EQ(button("expand")->text(), QStringLiteral("Collapse"));
    EXPECT_FALSE(clamped->isVisibleTo(panel()));
    EXPECT_TRUE(full->isVisibleTo(panel()));
    EXPECT_EQ(full->text(), lines(10));
    // Ten line spacings or more means the ten lines stand in the view without scrolling inside it.
    EXPECT_GE(full->height(), 10 * full->fontMetrics().lineSpacing());
    EXPECT_TRUE(full->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(full->isReadOnly());
    EXPECT_TRUE(shown("refineRow"));
    EXPECT_EQ(widget<QLineEdit>("refineField")->placeholderText(), QStringLiteral("Refine this output..."));

    // The same button folds the text again, and both the six-line limit and the hidden refine row
    // have to come back with it.
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    pump();
    EXPECT_EQ(button("expand")->text(), QStringLiteral("Expand"));
    EXPECT_EQ(clamped->visibleLineCount(), 6);
    EXPECT_TRUE(clamped->isVisibleTo(panel()));
    EXPECT_FALSE(shown("refineRow"));
}

// The collapsed text is selectable as a label's text is, and read as a read-only text.
TEST_F(ResultPanelTest, TheCollapsedTextIsSelectableAndReadAsReadOnlyText)
{
    startApp();
    showOutput();
    const QString reply = QStringLiteral("alpha beta gamma\nsecond line here");
    runText(reply);
    ASSERT_TRUE(panel());
    auto *clamped = widget<ui::ClampedLabel>("resultText");
    ASSERT_TRUE(clamped->isVisibleTo(panel()));
    // Half a line spacing is the middle of the first line and one and a half the middle of the
    // second: with a spacing of 16 these are y 8 and y 24.
    const int line = clamped->fontMetrics().lineSpacing();
    // The width of "alpha be" puts x inside the word "beta" whatever the font, so the double-click
    // below can't land on a neighbour.
    const int beta = clamped->fontMetrics().horizontalAdvance(QStringLiteral("alpha be"));
    struct Case
    {
        const char *gesture;
        std::function<void()> act;
        QString selected;
    };
    const Case cases[] = {
        { "a drag across the first line into the second",
            [&] {
                QTest::mousePress(clamped, Qt::LeftButton, {}, QPoint(0, line / 2));
                // Sent by hand so that the left button is listed as held, which makes the move a
                // drag. Its x is the width of "second", so the selection ends right after that
                // word on the second line.
                QMouseEvent move(QEvent::MouseMove,
                    QPointF(clamped->fontMetrics().horizontalAdvance(QStringLiteral("second")), line * 1.5),
                    clamped->mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(clamped, &move);
                QTest::mouseRelease(clamped, Qt::LeftButton, {}, move.position().toPoint());
            },
            QStringLiteral("alpha beta gamma\nsecond") },
        { "a double-click on a word", [&] { QTest::mouseDClick(clamped, Qt::LeftButton, {}, QPoint(beta, line / 2)); },
            QStringLiteral("beta") },
        { "Ctrl+A after a click",
            [&] {
                QTest::mouseClick(clamped, Qt::LeftButton, {}, QPoint(2, line / 2));
                QTest::keyClick(clamped, Qt::Key_A, Qt::ControlModifier);
            },
            reply },
    };
    // The cases run in order on one label, so each starts with the selection the last one left.
    // The double-click has to replace the dragged range with "beta", not add to it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gesture);
        c.act();
        EXPECT_EQ(clamped->selectedText(), c.selected);
    }
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(clamped);
    ASSERT_TRUE(iface);
    // Qt reports a plain label as static text. The editable role together with the read-only state
    // is how a text that can be selected but not changed is announced.
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
}

TEST_F(ResultPanelTest, ResultBarCopiesAndRestartsAndTheNoteShowsAsItStands)
{
    startApp();
    showOutput();
    // The outer spaces would vanish if the text were trimmed, and the ampersand would be lost if
    // it were taken for a shortcut mark.
    runText(QStringLiteral("  Indented & kept  "));
    // No refine button is in the list, because the result is still collapsed. The order is the one
    // visibleButtons reads off the screen.
    EXPECT_EQ(visibleButtons(find<QWidget>(panel(), QStringLiteral("resultFace"))),
        (QStringList { QStringLiteral("Details"), QStringLiteral("Expand"), QStringLiteral("Copy"),
            QStringLiteral("Share"), QStringLiteral("Restart") }));
    EXPECT_EQ(widget<ui::ClampedLabel>("resultText")->text(), QStringLiteral("  Indented & kept  "));

    QTest::mouseClick(button("copy"), Qt::LeftButton);
    pump();
    EXPECT_EQ(clipboard->plainText, QStringLiteral("  Indented & kept  "));
    EXPECT_TRUE(shown("statusNote"));
    EXPECT_EQ(widget<QLabel>("statusNote")->text(), QStringLiteral("Copied result to clipboard."));
    // QLabel guesses the format by default and would render text that looks like markup, so the
    // plain format has to be set explicitly.
    EXPECT_EQ(widget<QLabel>("statusNote")->textFormat(), Qt::PlainText);

    // Restart takes the phase back to input and the engine back to ready, so both are checked
    // besides the panel being gone.
    QTest::mouseClick(button("restart"), Qt::LeftButton);
    pump();
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_TRUE(vm->engineState().isReady());
    EXPECT_EQ(panel(), nullptr) << "the panel leaves with the output phase";
}

// The reply mixes a right-to-left override, an isolate that its own line doesn't close, and a
// closing mark with nothing open on its line. Exact comparison shows that balancing them for
// display changes neither the held text nor the copy.
TEST_F(ResultPanelTest, AReplyWithOverridesIsShownAndCopiedAsItCame)
{
    // Marks for display are added at paint time only: the panel and the copy hold the reply as sent.
    const QString reply = QChar(0x202E) + QStringLiteral("reversed line\nTotal: 42 ") + QChar(0x2067)
        + QStringLiteral("open\n") + QChar(0x2069) + QStringLiteral("stray pop");
    startApp();
    showOutput();
    runText(reply);
    EXPECT_EQ(widget<ui::ClampedLabel>("resultText")->text(), reply);
    EXPECT_EQ(widget<ui::LongTextEdit>("resultTextExpanded")->text(), reply);
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    pump();
    EXPECT_EQ(clipboard->plainText, reply);
}

TEST_F(ResultPanelTest, RefineNeedsMoreThanSpacesAndReturnDoesNotRun)
{
    startApp();
    showOutput();
    runText(QStringLiteral("Draft"));
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    pump();
    auto *field = widget<QLineEdit>("refineField");
    QPushButton *refine = button("refine");
    EXPECT_FALSE(refine->isEnabled());
    QTest::keyClicks(field, QStringLiteral("   "));
    // The view model keeps the spaces as typed; it is the button that judges them to be no
    // request.
    EXPECT_EQ(vm->refinePrompt(), QStringLiteral("   "));
    EXPECT_FALSE(refine->isEnabled());
    QTest::keyClicks(field, QStringLiteral("shorter"));
    EXPECT_TRUE(refine->isEnabled());

    // Counted before the key press, so a run started by Return would show up as one call more.
    const qsizetype calls = openAI->text.count();
    QTest::keyClick(field, Qt::Key_Return);
    pump();
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_EQ(openAI->text.count(), calls);

    QTest::mouseClick(refine, Qt::LeftButton);
    waitForOutput();
    // Stops the test here if no call came, because the next line reads the last one.
    ASSERT_EQ(openAI->text.count(), calls + 1);
    // The field holds three spaces and then "shorter", yet the word follows the line break
    // directly, so the request is trimmed on its way into the prompt.
    EXPECT_TRUE(openAI->text.calls.last().prompt.contains(QStringLiteral("Refine request:\nshorter")))
        << openAI->text.calls.last().prompt.toStdString();
}

TEST_F(ResultPanelTest, ImageAndPDFPreviews)
{
    startApp();
    showOutput();

    // A wide picture, 400 by 100: its height has to stay between the two limits, whatever the
    // panel's width makes of it.
    runImage(pngBytes(400, 100));
    EXPECT_TRUE(shown("resultImageCard"));
    EXPECT_FALSE(shown("resultImageFallback"));
    const int height = widget<ui::ImageView>("resultImage")->height();
    EXPECT_GE(height, ui::ResultPanelView::imageMinimumHeight);
    EXPECT_LE(height, ui::ResultPanelView::imageMaximumHeight);
    EXPECT_FALSE(shown("expand"));
    EXPECT_FALSE(shown("refineRow"));

    // Leaves the shown result first, so the next image arrives as a run of its own and not on top
    // of the old one.
    vm->returnToInputIfShowingOutput();
    // A picture twenty times as tall as it is wide would push the action bar far down if the upper
    // limit didn't hold.
    runImage(pngBytes(100, 2000));
    EXPECT_LE(widget<ui::ImageView>("resultImage")->height(), ui::ResultPanelView::imageMaximumHeight);

    vm->returnToInputIfShowingOutput();
    // Bytes that don't decode as an image swap the card for a message. The result itself still
    // counts, so Copy and Restart stay.
    runImage(QByteArray("not a png"));
    EXPECT_FALSE(shown("resultImageCard"));
    EXPECT_TRUE(shown("resultImageFallback"));
    QStringList fallback;
    for (QLabel *label : widget<QWidget>("resultImageFallback")->findChildren<QLabel *>())
        fallback.append(label->text());
    EXPECT_EQ(fallback, QStringList { QStringLiteral("Image generated, but preview could not be rendered.") });
    EXPECT_TRUE(shown("copy"));
    EXPECT_TRUE(shown("restart"));

    vm->returnToInputIfShowingOutput();
    // Eight lines against a preview of five, so the limit is really reached. The file name is
    // checked by its ending alone.
    runPDF(lines(8, QStringLiteral("Page line")));
    EXPECT_TRUE(shown("resultPdfCard"));
    EXPECT_TRUE(widget<QLabel>("resultPdfName")->text().endsWith(QStringLiteral(".pdf")))
        << widget<QLabel>("resultPdfName")->text().toStdString();
    auto *preview = widget<ui::ClampedLabel>("resultPdfPreview");
    EXPECT_EQ(preview->visibleLineCount(), 5);
    EXPECT_FALSE(shown("expand"));
    EXPECT_FALSE(shown("refineRow"));
}

TEST_F(ResultPanelTest, DetailsOnlyWithDebugInformationAndClosedForTheNextResult)
{
    startApp();
    showOutput();
    // The false asks for a run without debug information, and then even the button that would open
    // the details is hidden.
    runText(QStringLiteral("No details"), false);
    EXPECT_FALSE(shown("details"));
    EXPECT_FALSE(shown("debugSection"));

    vm->returnToInputIfShowingOutput();
    runText(QStringLiteral("With details"));
    ASSERT_TRUE(shown("details"));
    EXPECT_EQ(button("details")->text(), QStringLiteral("Details"));
    QTest::mouseClick(button("details"), Qt::LeftButton);
    // Read straight after the click with no pump between, so the toggle has to take effect within
    // the click itself.
    EXPECT_EQ(button("details")->text(), QStringLiteral("Hide Details"));
    EXPECT_TRUE(shown("debugSection"));
    // Below the action bar, above the refine row.
    EXPECT_GT(widget<QWidget>("debugSection")->y(), button("copy")->mapTo(panel(), QPoint()).y());

    // A new run goes through processing: a new panel, details closed, the first tab again.
    runText(QStringLiteral("Next run"));
    EXPECT_EQ(button("details")->text(), QStringLiteral("Details"));
    EXPECT_FALSE(shown("debugSection"));
    EXPECT_EQ(panel()->debugTab(), ui::DebugTab::response);
}

// A gone result leaves no copy in the hidden face: not its text (collapsed or expanded), its
// details or its share item; closed details keep no copy of the request either.
TEST_F(ResultPanelTest, AGoneResultOrClosedDetailsKeepNoCopy)
{
    startApp();
    showOutput();
    runText(QStringLiteral("An answer to let go of"));
    // The panel is hidden, not deleted, while no output shows: held here to look inside.
    ui::ResultPanelView *kept = panel();
    // Fetched while the result is up. The pointers stay good after panel() turns null, because the
    // panel is kept and reused.
    auto *full = widget<ui::LongTextEdit>("resultTextExpanded");
    auto *collapsed = widget<ui::ClampedLabel>("resultText");
    auto *details = widget<ui::LongTextEdit>("debugText");
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    QTest::mouseClick(button("details"), Qt::LeftButton);
    pump();
    ASSERT_EQ(full->text(), QStringLiteral("An answer to let go of"));
    // The details show the raw response, so this text proves there is something to let go of
    // before the folding below.
    ASSERT_EQ(details->text(), QStringLiteral("{\"ok\":true}"));
    ASSERT_TRUE(panel()->shareMenu());

    // Folding empties the details and unfolding fills them again from the result, so clearing the
    // view loses nothing while the result lasts.
    QTest::mouseClick(button("details"), Qt::LeftButton);
    pump();
    EXPECT_FALSE(shown("debugSection"));
    EXPECT_TRUE(details->text().isEmpty());
    QTest::mouseClick(button("details"), Qt::LeftButton);
    pump();
    EXPECT_EQ(details->text(), QStringLiteral("{\"ok\":true}"));

    // Runs the same checks for both ways of leaving a result. The new answer at the end of a pass
    // fills the panel again, so the second way also starts with text to drop.
    for (const auto leave : { &AppViewModel::startOver, &AppViewModel::returnToInputIfShowingOutput }) {
        ((*vm).*leave)();
        pump();
        ASSERT_FALSE(panel());
        EXPECT_TRUE(full->text().isEmpty());
        EXPECT_TRUE(collapsed->text().isEmpty());
        EXPECT_TRUE(details->text().isEmpty());
        EXPECT_FALSE(kept->shareMenu());
        runText(QStringLiteral("Another answer"));
        // The same panel comes back for the next result, which is why anything left in it would
        // outlive the result it belonged to.
        ASSERT_EQ(panel(), kept);
        EXPECT_EQ(collapsed->text(), QStringLiteral("Another answer"));
    }
}

TEST_F(ResultPanelTest, OpenedSectionsFadeInOnlyWhileAnimationsRun)
{
    startApp();
    showOutput();
    runText(QStringLiteral("Text"));
    QTest::mouseClick(button("details"), Qt::LeftButton);
    // With animations off the section opens at once and no effect is ever attached to it.
    EXPECT_EQ(widget<QWidget>("debugSection")->graphicsEffect(), nullptr);
    QTest::mouseClick(button("details"), Qt::LeftButton);

    // The switch is static and so shared by the whole process, which is why the test turns it off
    // again at the end.
    ui::Theme::setAnimationsEnabled(true);
    QTest::mouseClick(button("details"), Qt::LeftButton);
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    EXPECT_NE(widget<QWidget>("debugSection")->graphicsEffect(), nullptr);
    EXPECT_NE(widget<QWidget>("refineRow")->graphicsEffect(), nullptr);
    // The effects have to be removed once the fade is over: a widget that keeps one is drawn
    // through an offscreen image on each repaint.
    EXPECT_TRUE(waitFor([&] {
        return !widget<QWidget>("debugSection")->graphicsEffect() && !widget<QWidget>("refineRow")->graphicsEffect();
    }));
    ui::Theme::setAnimationsEnabled(false);
}

TEST_F(ResultPanelTest, AResultReplacingAResultKeepsExpansionAndTabButClosesDetails)
{
    startApp();
    showOutput();
    runText(lines(10));
    ui::ResultPanelView *first = panel();
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    QTest::mouseClick(button("details"), Qt::LeftButton);
    QTest::mouseClick(button("debugTabInfo"), Qt::LeftButton);
    EXPECT_EQ(panel()->debugTab(), ui::DebugTab::info);

    // Puts a new result in place while the output is up, with no processing phase between. The
    // same panel therefore stays and decides for itself what to keep.
    showSharedResult(QStringLiteral("Shared output"));
    EXPECT_EQ(panel(), first);
    EXPECT_TRUE(panel()->isExpanded());
    EXPECT_FALSE(panel()->isDetailsExpanded());
    EXPECT_FALSE(shown("debugSection"));
    EXPECT_EQ(widget<ui::LongTextEdit>("resultTextExpanded")->text(), QStringLiteral("Shared output"));
    EXPECT_EQ(widget<QLabel>("resultProvider")->text(), QStringLiteral("\u2022 Share Extension"));

    QTest::mouseClick(button("details"), Qt::LeftButton);
    EXPECT_TRUE(shown("debugInfoList")) << "the Info tab stays picked";
    EXPECT_TRUE(button("debugTabInfo")->isChecked());
}

TEST_F(ResultPanelTest, ErrorFaceOffersRetryConnectAndRestartInOrder)
{
    // The action's provider has no key, so the run ends in an error that carries both a technical
    // text and a suggestion to connect.
    startApp(offline);
    showOutput();
    runAction(offline);
    ASSERT_TRUE(shown("errorFace"));
    EXPECT_EQ(widget<QLabel>("errorTitle")->text(), QStringLiteral("Error"));
    EXPECT_EQ(widget<QLabel>("errorMessage")->text(), QStringLiteral("Gemini is not connected."));
    EXPECT_EQ(visibleButtons(widget<QWidget>("errorFace")),
        (QStringList { QStringLiteral("Retry"), QStringLiteral("Connect Gemini"), QStringLiteral("Restart") }));

    // Technical details start folded.
    auto *toggle = widget<QAbstractButton>("technicalDetails");
    EXPECT_TRUE(shown("technicalDetails"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Technical details"));
    EXPECT_FALSE(shown("technicalContent"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(shown("technicalContent"));
    EXPECT_EQ(widget<QLabel>("technicalText")->text(), QStringLiteral("Add your API key to continue."));

    // Overwrites the clipboard first, so finding the details there afterwards can come from the
    // button alone.
    clipboard->writeText(QStringLiteral("something else"));
    const int changes = clipboard->changeCount;
    // With the pauses held, the toast can't go away before it is looked at.
    pauses->hold(true);
    QTest::mouseClick(button("copyDetails"), Qt::LeftButton);
    EXPECT_EQ(clipboard->plainText, QStringLiteral("Add your API key to continue."));
    EXPECT_GT(clipboard->changeCount, changes);
    ASSERT_TRUE(vm->clipboardToast());
    EXPECT_EQ(vm->clipboardToast()->message, QStringLiteral("Copied"));
    pauses->hold(false);
    pauses->release();

    QTest::mouseClick(button("connect"), Qt::LeftButton);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::gemini);
}

TEST_F(ResultPanelTest, ErrorWithoutTechnicalTextOrSuggestion)
{
    startApp();
    showOutput();
    // Makes the fake's next call fail. This error brings no technical text and no connect
    // suggestion, so the toggle and the middle button are both absent.
    openAI->text.fail(42);
    runAction(writer);
    ASSERT_TRUE(shown("errorFace"));
    EXPECT_EQ(widget<QLabel>("errorMessage")->text(), QStringLiteral("Request failed for provider OpenAI."));
    EXPECT_FALSE(shown("technicalDetails"));
    EXPECT_EQ(visibleButtons(widget<QWidget>("errorFace")),
        (QStringList { QStringLiteral("Retry"), QStringLiteral("Restart") }));

    // The error face has a Restart button under its own object name, apart from the one in the
    // result bar.
    QTest::mouseClick(button("errorRestart"), Qt::LeftButton);
    pump();
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
}

TEST_F(ResultPanelTest, RetryRepeatsTheLastInputAndDoesNothingWithoutContent)
{
    startApp();
    showOutput();
    openAI->text.fail(42);
    runAction(writer, QStringLiteral("  the same words "));
    const qsizetype calls = openAI->text.count();
    QTest::mouseClick(button("retry"), Qt::LeftButton);
    waitForOutput();
    // One call more, and it succeeds: the failure set above was used up by the first run.
    ASSERT_EQ(openAI->text.count(), calls + 1);
    // The outer spaces survive, so Retry sends the input of the last run and not a trimmed copy of
    // it.
    EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("  the same words "));
    EXPECT_TRUE(vm->engineState().asResult());
}

// A run never starts without content, so the panel is asked directly: without
// an active action or a last input, Retry changes nothing.
TEST_F(ResultPanelTest, RetryWithoutAnActionOrInputDoesNothing)
{
    startApp();
    ui::ResultPanelView view(*vm);
    ASSERT_FALSE(vm->activeAction());
    view.retryLastRun();
    // Leaves time for a run started by mistake to show itself before the checks below look for
    // one.
    pump(20);
    EXPECT_FALSE(vm->activeExecutionID());
    EXPECT_EQ(vm->homePhase(), HomePhase::input);

    runText(QStringLiteral("done"));
    // Starting over clears the last input, which gives the second case: a run has happened, but
    // there is nothing left to repeat.
    vm->startOver();
    ASSERT_FALSE(vm->lastPreparedInput());
    const qsizetype calls = openAI->text.count();
    view.retryLastRun();
    pump(20);
    EXPECT_FALSE(vm->activeExecutionID());
    EXPECT_EQ(openAI->text.count(), calls);
    EXPECT_TRUE(vm->engineState().isReady());
}

// A result of megabytes on one line: the preview shows its six lines, the
// expanded text all of it in a view of bounded height, and a copy out of that
// view gives the text as it came.
TEST_F(ResultPanelTest, AHugeOneLineResultStaysBoundedCollapsedAndExpanded)
{
    startApp();
    showOutput();
    QString huge;
    // The piece is 25 characters long, so the loop ends after 120,000 rounds at exactly 3,000,000
    // characters, without a line break among them.
    while (huge.size() < 3000000)
        huge += QStringLiteral("answer words without end ");
    runText(huge, false);
    ASSERT_TRUE(panel());
    auto *clamped = widget<ui::ClampedLabel>("resultText");
    EXPECT_EQ(clamped->visibleLineCount(), 6);
    EXPECT_TRUE(clamped->isClamped());
    const int lineSpacing = clamped->fontMetrics().lineSpacing();
    // Six line spacings with two pixels to spare, so the label's height follows the visible lines
    // and not the length of the text.
    EXPECT_LE(clamped->height(), 6 * lineSpacing + 2);

    QTest::mouseClick(button("expand"), Qt::LeftButton);
    pump();
    auto *full = widget<ui::LongTextEdit>("resultTextExpanded");
    EXPECT_TRUE(full->isVisibleTo(panel()));
    // The text goes in over a few turns of the event loop; the view stays read-only and starts at the top.
    for (int i = 0; i < 1000 && full->isPasting(); ++i)
        pump(5);
    // The loop above gives up after 1000 rounds. This tells a text that was still going in from
    // one that went in wrong.
    EXPECT_FALSE(full->isPasting());
    EXPECT_TRUE(full->isReadOnly());
    EXPECT_EQ(full->textCursor().position(), 0);
    EXPECT_EQ(full->text(), huge);
    // The view stops growing near its line limit and scrolls inside from there on; the lower bound
    // keeps it from shrinking to a strip.
    EXPECT_LE(full->height(), (ui::ResultPanelView::expandedTextLines + 2) * full->fontMetrics().lineSpacing());
    EXPECT_GE(full->height(), 10 * full->fontMetrics().lineSpacing());
}

} // namespace
} // namespace qv::test
