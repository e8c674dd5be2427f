// A clipboard owner that never hands its contents over must not hold up a run
// or "Paste": after the limit they go on as if the clipboard were empty, an
// answer that comes later changes nothing, and nothing reads the clipboard in
// a way that would block on the owner.

#include "run/RunPipelineFixture.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <functional>
#include <string_view>

namespace qv::test {
namespace {

class ClipboardOwnerTest : public RunPipelineFixture
{
protected:
    AIAction clipboardAction() const
    {
        AIAction action = runAction(AIProvider::openAI);
        action.systemPrompt = QStringLiteral("Compare {User_Input} with [{Clipboard}]");
        return action;
    }

    void startConnected()
    {
        storeActions({ clipboardAction() });
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
        start();
        settle();
        clipboard->plainText = QStringLiteral("held by the owner");
    }
};

TEST_F(ClipboardOwnerTest, ARunRendersWithEmptyClipboardTextWhenTheOwnerNeverAnswers)
{
    const struct
    {
        bool silent;
        QString prompt;
    } cases[] = {
        { false, QStringLiteral("Compare typed with [held by the owner]") },
        { true, QStringLiteral("Compare typed with []") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.silent);
        startConnected();
        clipboard->ownerSilent = c.silent;
        runAndWait(clipboardAction(), given(QStringLiteral("typed")));
        ASSERT_EQ(openAI->text.calls.size(), 1);
        EXPECT_EQ(openAI->text.calls.first().prompt, c.prompt);
        EXPECT_EQ(clipboard->lastRead, ClipboardRead::text) << "the template needs only the text";
        EXPECT_EQ(clipboard->blockingReads, 0);
        ASSERT_TRUE(vm->engineState().asResult());

        const EngineState shown = vm->engineState();
        changes->clear();
        clipboard->answerLate();
        settle();
        EXPECT_EQ(changes->names, QStringList()) << "a late answer changes nothing";
        EXPECT_EQ(vm->engineState(), shown);
        openAI->text.calls.clear();
    }
}

TEST_F(ClipboardOwnerTest, ClipboardInputAndPasteSayTheClipboardIsEmptyWhenTheOwnerNeverAnswers)
{
    startConnected();
    clipboard->ownerSilent = true;

    // Ctrl+V in the canvas: no text to put at the caret, and the note.
    ASSERT_EQ(vm->statusNote(), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(vm->clipboardTextForCanvas()), std::nullopt);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Clipboard is empty."));

    runAndWait(clipboardAction(), AppViewModel::InputStrategy::clipboardOnly());
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Clipboard is empty."));
    EXPECT_TRUE(openAI->text.calls.isEmpty());

    vm->setQuickInput(QString());
    QCoro::waitFor(vm->pasteFromClipboard());
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Clipboard is empty."));
    EXPECT_EQ(vm->quickInput(), QString());
    EXPECT_EQ(clipboard->blockingReads, 0);

    // The same owner answering: both read it.
    clipboard->answerLate();
    clipboard->ownerSilent = false;
    QCoro::waitFor(vm->pasteFromClipboard());
    EXPECT_EQ(vm->quickInput(), QStringLiteral("held by the owner"));
    EXPECT_EQ(QCoro::waitFor(vm->clipboardTextForCanvas()), QStringLiteral("held by the owner"));
}

// An owner offering more than a read takes in: where a user asked for the
// contents they're told why nothing came; the template's text is left empty.
TEST_F(ClipboardOwnerTest, ContentsTooLargeToReadAreSaidSoWhereAskedForAndEmptyInTheTemplate)
{
    const struct
    {
        const char *asker;
        std::function<void()> ask;
    } askers[] = {
        { "Paste", [this] { QCoro::waitFor(vm->pasteFromClipboard()); } },
        { "Ctrl+V in the canvas", [this] { EXPECT_EQ(QCoro::waitFor(vm->clipboardTextForCanvas()), std::nullopt); } },
        { "a run on the clipboard",
            [this] {
                vm->setQuickInput(QString());
                runAndWait(clipboardAction(), AppViewModel::InputStrategy::clipboardOnly());
            } },
    };
    for (const auto &asker : askers) {
        SCOPED_TRACE(asker.asker);
        startConnected();
        clipboard->contentsTooLarge = true;
        vm->setQuickInput(QStringLiteral("kept"));
        ASSERT_EQ(vm->statusNote(), std::nullopt);
        asker.ask();
        EXPECT_EQ(vm->statusNote(), QStringLiteral("The clipboard content is too large to read."));
        EXPECT_TRUE(openAI->text.calls.isEmpty());
        if (std::string_view(asker.asker) == "Paste") {
            EXPECT_EQ(vm->quickInput(), QStringLiteral("kept")) << "the canvas keeps what it had";
        }
    }

    runAndWait(clipboardAction(), given(QStringLiteral("typed")));
    ASSERT_EQ(openAI->text.calls.size(), 1);
    EXPECT_EQ(openAI->text.calls.first().prompt, QStringLiteral("Compare typed with []"));
    EXPECT_EQ(clipboard->blockingReads, 0);
}

// Every edit of the canvas compares it with the clipboard's text to spot a
// paste; with a silent owner that comparison is dropped, not waited for.
TEST_F(ClipboardOwnerTest, APasteTypedIntoTheCanvasIsNotSpottedWhileTheOwnerNeverAnswers)
{
    for (const bool silent : { false, true }) {
        SCOPED_TRACE(silent);
        startConnected();
        HomeAutomationOptions options = vm->homeAutomationOptions();
        options.autoRunOnPaste = true;
        vm->setHomeAutomationOptions(options);
        clipboard->ownerSilent = silent;

        vm->setQuickInput(QStringLiteral("held by the owner"));
        vm->quickInputDidChange(QString(), QStringLiteral("held by the owner"));
        ASSERT_TRUE(waitFor([&] { return clipboard->probes > 0; }));
        settle();
        if (silent) {
            // Past the limit, and then the owner's late answer: still no run.
            QElapsedTimer waited;
            waited.start();
            ASSERT_TRUE(waitFor([&] { return waited.elapsed() > 1500; }));
            clipboard->answerLate();
            settle();
            EXPECT_FALSE(vm->lastPreparedInput()) << "a run started";
            EXPECT_EQ(clipboard->blockingReads, 0);
        } else {
            ASSERT_TRUE(waitFor([&] { return vm->lastPreparedInput().has_value(); }));
            EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("held by the owner"));
        }
        vm->startOver();
        settle();
    }
}

} // namespace
} // namespace qv::test
