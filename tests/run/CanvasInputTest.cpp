/*
 * Drives the ways input reaches the canvas: typed changes that are compared with the clipboard to
 * detect a paste, the paste button, dropped files and the input modal. A run is recognised by
 * lastPreparedInput(), which outlives the run, so a test has to forget an earlier run before it
 * can claim that none started. Paste detection also keeps a marker of the paste it last ran;
 * clearInput() and a drop reset it, but startOver() does not. Detection and runs happen later than
 * the call that causes them, hence the settling and waiting before the checks.
 */
#include "run/CanvasFixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>

namespace qv::test {
namespace {

class CanvasInputTest : public CanvasFixture
{
protected:
    // One offline action, so every run finishes without an engine fake.
    AppViewModel &startWithAction() { return startWith({ action }, action); }

    // Starts from the current options so that the other option keeps its value; needs a started
    // view model.
    void setAutoRunOnPaste(bool on)
    {
        HomeAutomationOptions options = vm->homeAutomationOptions();
        options.autoRunOnPaste = on;
        vm->setHomeAutomationOptions(options);
    }

    // Reports a change as the canvas does, then lets the detection and any run happen.
    void typeChange(const QString &previous, const QString &current)
    {
        // The new text has to be in the view model before the change is reported, as it would be
        // with a real canvas.
        vm->setQuickInput(current);
        vm->quickInputDidChange(previous, current);
        settle();
    }

    // The text of the run that started since the last forgetRun(), if any.
    std::optional<QString> startedRunText() const
    {
        if (!vm->lastPreparedInput())
            return std::nullopt;
        return vm->lastPreparedInput()->userText;
    }
    // Starting over drops the prepared input but keeps the paste marker, the attachments and their
    // notice, which several tests rely on.
    void forgetRun() { vm->startOver(); }

    void paste()
    {
        // The coroutine can end while the run it started is still under way, so a test that needs
        // the output has to wait for it separately.
        QCoro::waitFor(vm->pasteFromClipboard());
        settle();
    }

    // Puts a real PNG into the test's home folder.
    static QUrl writePNG(const QString &name)
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so they are filled before saving.
        image.fill(Qt::red);
        const QString path = QDir(QDir::homePath()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    // Runs the action directly, so it works with auto-run off too, and leaves "earlier" as the
    // prepared input that later checks can recognise.
    void showOutput() { runAndWait(action, { QStringLiteral("earlier"), {} }); }

    AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback);
};

TEST_F(CanvasInputTest, PasteDetectionFollowsTheGrowthThresholds)
{
    const QString eleven = QStringLiteral("hello world");
    const QString twelve = QStringLiteral("hello world!");
    const QString thirteen = QStringLiteral("hello world!!");
    const QString forty = QStringLiteral("The quarterly numbers are in the report.");
    ASSERT_EQ(forty.size(), 40);
    // One user-perceived character made of two code units.
    const QString accented = QStringLiteral("e\u0301");

    struct Case
    {
        const char *name;
        QString clipboard;
        QString previous;
        QString current;
        // Whether the change counts as a paste, which starts a run over the trimmed current text.
        bool runs;
    };
    // A canvas equal to the clipboard runs whatever the growth, even after a deletion. Otherwise
    // the canvas must contain the clipboard and grow by the clipboard's length, held between 2 and
    // 12: a length of 1 needs 2, 11 needs 11, 12 needs 12 and 13 needs only 12. The accented case
    // grows by one character but two code units, so counting code units would wrongly reach the
    // minimum of 2.
    const Case cases[] = {
        { "one character typed into an empty canvas equals the clipboard", "a", "", "a", true },
        { "one character after text grows by one", "a", "x", "xa", false },
        { "one-character clipboard needs a growth of two", "a", "x", "xaa", true },
        { "eleven characters pasted at the end", eleven, "Note: ", "Note: " + eleven, true },
        { "eleven characters with a growth of ten", eleven, "Note: h", "Note: " + eleven, false },
        { "twelve characters need twelve", twelve, "> ", "> " + twelve, true },
        { "twelve characters with eleven", twelve, "> h", "> " + twelve, false },
        { "thirteen characters need only twelve", thirteen, "> h", "> " + thirteen, true },
        { "thirteen characters with eleven", thirteen, "> he", "> " + thirteen, false },
        { "forty characters pasted into the middle", forty, "Start  end", "Start " + forty + " end", true },
        { "the search is case-sensitive", "Hello there", "", "x hello there", false },
        { "deleting back to exactly the clipboard", "keep this", "keep this and more", "keep this", true },
        { "deleting never passes the growth test", "keep", "a keep b c", "a keep b", false },
        { "only white space added", "same", "same", "same  ", false },
        { "a blank clipboard", "  \n", "", "anything at all", false },
        { "an emptied canvas", "text", "text", "  ", false },
        { "growth counts characters, not code units", accented, "x", "x" + accented, false },
    };

    startWithAction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets are needed: clearing drops the marker, so an earlier paste of the same
        // clipboard cannot silence this case, and forgetting drops the input of the previous run.
        vm->clearInput();
        forgetRun();
        clipboard->plainText = c.clipboard;
        typeChange(c.previous, c.current);
        if (c.runs)
            EXPECT_EQ(startedRunText(), c.current.trimmed());
        else
            EXPECT_EQ(startedRunText(), std::nullopt);
    }
}

TEST_F(CanvasInputTest, TypingTheClipboardTextRunsOnlyWhenTheCanvasEqualsIt)
{
    startWithAction();
    clipboard->plainText = QStringLiteral("hello");
    const QString typed = QStringLiteral("hello!");
    // Each step adds one character. At length 5 the canvas equals the clipboard and runs; at
    // length 6 "hello!" still contains it, but a growth of 1 is short of the 5 needed.
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        SCOPED_TRACE(length);
        typeChange(typed.left(length - 1), typed.left(length));
        if (length == 5)
            EXPECT_EQ(startedRunText(), QStringLiteral("hello"));
        else
            EXPECT_EQ(startedRunText(), std::nullopt);
        forgetRun();
    }
}

TEST_F(CanvasInputTest, TheSamePasteRunsOnceUntilClear)
{
    startWithAction();
    clipboard->plainText = QStringLiteral("pasted text");

    typeChange(QString(), QStringLiteral("pasted text"));
    EXPECT_EQ(startedRunText(), QStringLiteral("pasted text"));
    // Without this the first run's text would still be there, and the check for no second run
    // would fail.
    forgetRun();

    // Deleted by hand and pasted again: the marker still holds it.
    typeChange(QStringLiteral("pasted text"), QString());
    typeChange(QString(), QStringLiteral("pasted text"));
    EXPECT_EQ(startedRunText(), std::nullopt);

    // Clearing through the view model drops the marker, which deleting the text by hand did not.
    vm->clearInput();
    typeChange(QString(), QStringLiteral("pasted text"));
    EXPECT_EQ(startedRunText(), QStringLiteral("pasted text"));
}

TEST_F(CanvasInputTest, PasteDetectionDoesNothingWithAutoRunOff)
{
    startWithAction();
    setAutoRunOnPaste(false);
    clipboard->plainText = QStringLiteral("pasted text");
    typeChange(QString(), QStringLiteral("pasted text"));
    EXPECT_EQ(startedRunText(), std::nullopt);
    // With the option off, detection is silent and leaves no note either.
    EXPECT_EQ(vm->statusNote(), std::nullopt);
}

TEST_F(CanvasInputTest, ThePasteButtonsOwnChangeReportStartsNoSecondRun)
{
    startWithAction();
    clipboard->plainText = QStringLiteral("  from the clipboard \n");
    // A canvas that reports every change of the text from inside the change signal.
    QString shown = vm->quickInput();
    // std::exchange stores the new text in shown and returns the old one, so each report carries
    // both. It arrives while the paste is still setting the text, when detection could take the
    // change for a paste made by hand.
    QObject::connect(vm.get(), &AppViewModel::quickInputChanged, vm.get(), [&] {
        const QString previous = std::exchange(shown, vm->quickInput());
        vm->quickInputDidChange(previous, shown);
    });
    // Keeps the run from finishing, so its id is still there to compare after settling.
    pauses->hold();

    QCoro::waitFor(vm->pasteFromClipboard());
    const std::optional<QUuid> pasteRun = vm->activeExecutionID();
    ASSERT_TRUE(pasteRun);
    // Gives the detection its chance to start a second run before the ids are compared.
    settle();

    // The run the paste started is the one under way; no second run replaced it.
    EXPECT_EQ(vm->activeExecutionID(), pasteRun);
    EXPECT_EQ(pauses->heldCount(), 1);
    EXPECT_EQ(startedRunText(), QStringLiteral("from the clipboard"));
}

TEST_F(CanvasInputTest, PasteFillsTheCanvasAndRunsWithAutoRun)
{
    startWithAction();
    vm->setQuickInput(QStringLiteral("old text"));
    clipboard->plainText = QStringLiteral("  new text  ");
    // The clipboard text replaces the old text instead of being added to it, and is trimmed on the
    // way.
    paste();
    EXPECT_EQ(vm->quickInput(), QStringLiteral("new text"));
    waitForRunToFinish();
    EXPECT_EQ(startedRunText(), QStringLiteral("new text"));
}

TEST_F(CanvasInputTest, PasteWithAutoRunOffReturnsAnOutputToInputWithoutRunning)
{
    startWithAction();
    setAutoRunOnPaste(false);
    showOutput();
    // The prepared input stays after the return to the input phase, so finding the same one after
    // the paste shows that no new run started.
    const std::optional<PreparedRunInput> shownRun = vm->lastPreparedInput();

    clipboard->plainText = QStringLiteral("next input");
    paste();
    EXPECT_EQ(vm->quickInput(), QStringLiteral("next input"));
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->engineState(), EngineState::ready());
    EXPECT_EQ(vm->lastPreparedInput(), shownRun);
    EXPECT_EQ(vm->statusNote(), std::nullopt);
}

TEST_F(CanvasInputTest, PasteOfNothingUsable)
{
    startWithAction();
    vm->setQuickInput(QStringLiteral("kept"));

    // White space only counts as empty: the canvas keeps its text.
    clipboard->plainText = QStringLiteral(" \n\t");
    paste();
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Clipboard is empty."));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("kept"));

    // A file of an unsupported type: the canvas is replaced, the notice explains.
    showOutput();
    // Without text, the clipboard offers only the file.
    clipboard->plainText.reset();
    clipboard->uriList = { QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/notes.docx")) };
    const std::optional<PreparedRunInput> shownRun = vm->lastPreparedInput();
    paste();
    EXPECT_EQ(vm->quickInput(), QString());
    EXPECT_TRUE(vm->quickAttachments().isEmpty());
    EXPECT_EQ(vm->inputAttachmentNotice(), QStringLiteral("Unsupported file type: .docx (notes.docx)"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Clipboard has no supported content."));
    // A paste with nothing usable leaves the output on show, unlike the paste of text with
    // auto-run off.
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_EQ(vm->lastPreparedInput(), shownRun);
}

TEST_F(CanvasInputTest, PasteWithoutASelectedActionAsksForOne)
{
    startWithoutVisibleActions();
    clipboard->plainText = QStringLiteral("text");
    paste();
    // The canvas is filled even though no action can run over it.
    EXPECT_EQ(vm->quickInput(), QStringLiteral("text"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Create or select an action first."));
}

TEST_F(CanvasInputTest, ADropRunsOverItsAttachmentsEvenWithAutoRunOff)
{
    startWithAction();
    setAutoRunOnPaste(false);
    vm->setQuickInput(QStringLiteral("typed before the drop"));
    const QUrl png = writePNG(QStringLiteral("chart.png"));

    // One usable file is enough for a run. The other two each add a line to the notice, in the
    // order of the drop, and the attachments replace the typed text.
    QCoro::waitFor(vm->handleDroppedFiles(
        { png, QUrl(QStringLiteral("https://example.invalid/photo.png")), QUrl::fromLocalFile("/nowhere/a.txt") }));
    // The web address got its notice and nothing else: it is never fetched.
    EXPECT_EQ(vm->inputAttachmentNotice(),
        QStringLiteral("Could not read PNG file: photo.png\nUnsupported file type: .txt (a.txt)"));
    ASSERT_EQ(vm->quickAttachments().size(), 1);
    EXPECT_EQ(vm->quickAttachments().first().filename, QStringLiteral("chart.png"));
    EXPECT_EQ(vm->quickInput(), QString());

    waitForRunToFinish();
    ASSERT_TRUE(vm->lastPreparedInput());
    EXPECT_EQ(vm->lastPreparedInput()->userText, QString());
    EXPECT_EQ(vm->lastPreparedInput()->attachments, vm->quickAttachments());
}

TEST_F(CanvasInputTest, ADropResetsThePasteMarker)
{
    startWithAction();
    clipboard->plainText = QStringLiteral("pasted text");
    typeChange(QString(), QStringLiteral("pasted text"));
    forgetRun();

    // Even a drop without a usable file resets the marker; otherwise the same text would not run
    // again below.
    QCoro::waitFor(vm->handleDroppedFiles({ QUrl::fromLocalFile("/nowhere/a.txt") }));
    typeChange(QString(), QStringLiteral("pasted text"));
    EXPECT_EQ(startedRunText(), QStringLiteral("pasted text"));
}

TEST_F(CanvasInputTest, ADropThatCannotRunReturnsAnOutputToInputAndSaysWhy)
{
    startWithAction();
    showOutput();
    // The type is supported but the file does not exist, so the notice speaks of a failed read and
    // not of an unsupported type.
    QCoro::waitFor(vm->handleDroppedFiles({ QUrl::fromLocalFile("/nowhere/missing.pdf") }));
    // A drop that cannot run still leaves the output phase, whereas a paste without supported
    // content stays in it.
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->engineState(), EngineState::ready());
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Dropped files have no supported content."));
    EXPECT_EQ(vm->inputAttachmentNotice(), QStringLiteral("Could not read PDF file: missing.pdf"));
}

TEST_F(CanvasInputTest, ADropWithoutASelectedActionKeepsItsAttachments)
{
    startWithoutVisibleActions();
    QCoro::waitFor(vm->handleDroppedFiles({ writePNG(QStringLiteral("a.png")) }));
    // The attachment is taken before the missing action stops the run, so it stays on the canvas.
    EXPECT_EQ(vm->quickAttachments().size(), 1);
    EXPECT_EQ(vm->inputAttachmentNotice(), std::nullopt);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Create or select an action first."));
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(CanvasInputTest, ImportReturnsAtOnceAndDropsLater)
{
    startWithAction();
    // An empty list adds no attachment and starts nothing that would disturb the import after it.
    vm->importDroppedFiles({});
    vm->importDroppedFiles({ writePNG(QStringLiteral("a.png")) });
    // Checked before the event loop gets a turn, so the import cannot have been done inside the
    // call.
    EXPECT_TRUE(vm->quickAttachments().isEmpty());
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
}

TEST_F(CanvasInputTest, RemovingAttachmentsClearsTheNoticeWithTheLastOne)
{
    startWithAction();
    QCoro::waitFor(vm->handleDroppedFiles(
        { writePNG(QStringLiteral("a.png")), writePNG(QStringLiteral("b.png")), QUrl::fromLocalFile("/x/c.doc") }));
    // Ends the run that the drop started but keeps the two attachments and the notice about the
    // third file.
    vm->startOver();
    settle();
    ASSERT_EQ(vm->quickAttachments().size(), 2);
    // These are copies, because removing an attachment changes the list they come from.
    const InputAttachment first = vm->quickAttachments().at(0);
    const InputAttachment second = vm->quickAttachments().at(1);

    // The notice concerns a file that never became an attachment, yet it stays only as long as
    // some attachment is left.
    vm->removeAttachment(first);
    EXPECT_EQ(vm->quickAttachments(), QList<InputAttachment> { second });
    EXPECT_EQ(vm->inputAttachmentNotice(), QStringLiteral("Unsupported file type: .doc (c.doc)"));

    vm->removeAttachment(second);
    EXPECT_TRUE(vm->quickAttachments().isEmpty());
    EXPECT_EQ(vm->inputAttachmentNotice(), std::nullopt);
}

TEST_F(CanvasInputTest, ClearEmptiesTheCanvasButNotTheNote)
{
    startWithAction();
    QCoro::waitFor(vm->handleDroppedFiles({ QUrl::fromLocalFile("/x/c.doc") }));
    vm->setQuickInput(QStringLiteral("text"));
    // Forgets the changes made by the setup, so the count below covers clearInput() alone.
    changes->clear();
    vm->clearInput();
    EXPECT_EQ(vm->quickInput(), QString());
    EXPECT_TRUE(vm->quickAttachments().isEmpty());
    EXPECT_EQ(vm->inputAttachmentNotice(), std::nullopt);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Dropped files have no supported content."));
    EXPECT_EQ(changes->count(QStringLiteral("statusNote")), 0);
}

TEST_F(CanvasInputTest, TheInputModalRunsItsPendingActionOverTheTrimmedText)
{
    startWithAction();

    // Without a pending action the modal just closes.
    vm->setInputModalPresented(true);
    vm->setInputModalText(QStringLiteral("ignored"));
    vm->submitInputModal();
    EXPECT_FALSE(vm->isInputModalPresented());
    EXPECT_FALSE(vm->activeExecutionID());

    vm->setInputModalPresented(true);
    vm->setPendingActionForInput(action);
    // Blank text is refused: the modal stays open and keeps its pending action, so the next submit
    // needs only new text.
    vm->setInputModalText(QStringLiteral(" \n "));
    vm->submitInputModal();
    EXPECT_TRUE(vm->isInputModalPresented());
    EXPECT_EQ(vm->pendingActionForInput(), action);
    EXPECT_FALSE(vm->activeExecutionID());

    vm->setInputModalText(QStringLiteral("  run this \n"));
    vm->submitInputModal();
    EXPECT_FALSE(vm->isInputModalPresented());
    EXPECT_EQ(vm->pendingActionForInput(), std::nullopt);
    // The trimmed text goes to the canvas as well as to the run.
    EXPECT_EQ(vm->quickInput(), QStringLiteral("run this"));
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    EXPECT_EQ(vm->lastPreparedInput(), (PreparedRunInput { QStringLiteral("run this"), {} }));
    EXPECT_EQ(vm->activeAction()->id, action.id);
}

} // namespace
} // namespace qv::test
