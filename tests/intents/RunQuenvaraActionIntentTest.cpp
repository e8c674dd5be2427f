/*
 * Runs RunQuenvaraActionIntent from input to dialog against an IntentWorld and checks the text,
 * the isRunResult flag and the side effects. The fixture's perform() turns an action into an
 * entity, fills the intent and awaits it with the world's view model factory. Tests store the
 * action first, and set a key and queue an answer when it runs on OpenAI. Refusals come back as
 * dialogs with the flag false, while failures of the run itself arrive as exceptions through the
 * await.
 */
#include "intents/RunQuenvaraActionIntent.h"

#include "engines/local-preview/LocalPreviewEngine.h"
#include "intents/IntentTestSupport.h"
#include "model/BuiltInCatalog.h"
#include "support/Await.h"
#include "system-actions/SystemActionOrchestratorError.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// GoogleTest creates a new fixture object for each test, so stored actions, keys and counters do
// not carry over.
class RunQuenvaraActionIntentTest : public ::testing::Test
{
protected:
    IntentDialog perform(const AIAction &action, const QString &input)
    {
        // The intent receives just the entity, so the prompt, engine and destination must come
        // from the stored action. Store it before calling this.
        return perform(QuenvaraActionEntity::of(action), input);
    }
    IntentDialog perform(const QuenvaraActionEntity &entity, const QString &input)
    {
        RunQuenvaraActionIntent intent;
        intent.action = entity;
        intent.input = input;
        // Awaited within the same statement because the intent is a local and the factory a
        // temporary; both have to outlive the coroutine.
        return await(intent.perform(world.viewModelFactory()));
    }

    IntentWorld world;
};

TEST_F(RunQuenvaraActionIntentTest, BlankInputIsAnsweredBeforeAnythingIsBuiltOrRead)
{
    const AIAction action = intentAction(QStringLiteral("Notes"), AIProvider::localFallback);
    world.storeActions({ action });
    // Taken after storeActions(), so that the set-up's own writes are not counted against the
    // intent.
    const int writesBefore = world.defaults->writeCount();
    for (const QString &blank : { QString(), QStringLiteral("   "), QStringLiteral(" \n\t\r\n ") }) {
        const IntentDialog dialog = perform(action, blank);
        EXPECT_EQ(dialog, (IntentDialog { QStringLiteral("Input is empty."), false }));
    }
    // With neither action nor input set, the reply is still the one for empty input: that check
    // comes before any look at the action.
    RunQuenvaraActionIntent unset;
    EXPECT_EQ(await(unset.perform(world.viewModelFactory())).text, QStringLiteral("Input is empty."));
    // Covers the three blank inputs and the unset intent together.
    EXPECT_EQ(world.viewModelsMade, 0);
    EXPECT_EQ(world.defaults->writeCount(), writesBefore);
}

TEST_F(RunQuenvaraActionIntentTest, InputIsRunTrimmedAndTheResultIsGivenBackExactly)
{
    AIAction action = intentAction(QStringLiteral("Writer"), AIProvider::openAI);
    world.storeActions({ action });
    // Without a key the run would stop with ProviderConnectionRequiredError before reaching the
    // scripted service.
    world.credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    world.openAI->answers.push_back(ResultPayload::text(QStringLiteral("\n\n  Line one\nLine two  \n\n")));

    const IntentDialog dialog = perform(action, QStringLiteral("  \n draft this \t\n"));

    // Trimming applies to the input alone: the blank lines and indentation around the answer must
    // survive.
    EXPECT_EQ(dialog, (IntentDialog { QStringLiteral("\n\n  Line one\nLine two  \n\n"), true }));
    ASSERT_EQ(world.openAI->prompts.size(), 1);
    // The input loses its outer whitespace and becomes "draft this", which then replaces
    // {User_Input} in the "Work on:" template.
    EXPECT_EQ(world.openAI->prompts.first(), QStringLiteral("Work on:\ndraft this"));
}

TEST_F(RunQuenvaraActionIntentTest, DialogTextFollowsThePayload)
{
    // Text made up of nothing but whitespace counts as empty and gets the fixed sentence, and a
    // PDF's preview text is not shown. The flag is true in every case, even where the payload has
    // no text to give back.
    const struct
    {
        ResultPayload payload;
        QString dialog;
    } cases[] = {
        { ResultPayload::text(QStringLiteral("Done: 3 items")), QStringLiteral("Done: 3 items") },
        { ResultPayload::text(QString()), QStringLiteral("Action completed.") },
        { ResultPayload::text(QStringLiteral(" \n\t \n")), QStringLiteral("Action completed.") },
        { ResultPayload::imagePNG(QByteArrayLiteral("\x89PNG")), QStringLiteral("Image generated.") },
        { ResultPayload::pdfFile(QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf")), QStringLiteral("preview")),
            QStringLiteral("PDF generated.") },
    };
    // Streams the expected text so that a failure shows which case it belongs to.
    for (const auto &c : cases)
        EXPECT_EQ(RunQuenvaraActionIntent::dialogFor(c.payload), (IntentDialog { c.dialog, true }))
            << c.dialog.toStdString();
}

TEST_F(RunQuenvaraActionIntentTest, ImageAndPdfRunsAnswerWithTheirFixedTexts)
{
    const AIAction image = intentAction(QStringLiteral("Poster"), AIProvider::openAI,
        ActionDestination::output(OutputDestination::showInApp), OutputFormat::image);
    const AIAction pdf = intentAction(QStringLiteral("Report"), AIProvider::localFallback,
        ActionDestination::output(OutputDestination::showInApp), OutputFormat::pdf);
    world.storeActions({ image, pdf });
    world.credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    // One answer is enough: the PDF action runs on the local fallback and takes nothing from the
    // OpenAI queue.
    world.openAI->answers.push_back(ResultPayload::imagePNG(QByteArrayLiteral("\x89PNG image")));

    EXPECT_EQ(
        perform(image, QStringLiteral("a lighthouse")), (IntentDialog { QStringLiteral("Image generated."), true }));
    EXPECT_EQ(
        perform(pdf, QStringLiteral("quarterly numbers")), (IntentDialog { QStringLiteral("PDF generated."), true }));
}

TEST_F(RunQuenvaraActionIntentTest, ActionGoneSinceItWasPickedIsAnswered)
{
    const AIAction kept = intentAction(QStringLiteral("Kept"), AIProvider::localFallback);
    const AIAction deleted = intentAction(QStringLiteral("Deleted"), AIProvider::localFallback);
    // Leaves out the second action, so its entity carries an id the store does not know.
    world.storeActions({ kept });
    EXPECT_EQ(
        perform(deleted, QStringLiteral("text")), (IntentDialog { QStringLiteral("Action no longer exists."), false }));
    // Shows that the on-device model was not asked for a response either.
    EXPECT_EQ(world.localModel->responses, 0);
}

TEST_F(RunQuenvaraActionIntentTest, ComposeActionsAreRefusedWithoutRunningAnything)
{
    for (const SystemDestinationKind kind :
        { SystemDestinationKind::mailCompose, SystemDestinationKind::messagesCompose }) {
        // A new world for each kind keeps the prompts and compose calls of one pass from affecting
        // the checks of the next.
        IntentWorld fresh;
        const AIAction action
            = intentAction(QStringLiteral("Draft"), AIProvider::openAI, ActionDestination::system(kind));
        fresh.storeActions({ action });
        // With a key present, the refusal cannot be mistaken for a missing connection.
        fresh.credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
        RunQuenvaraActionIntent intent { QuenvaraActionEntity::of(action), QStringLiteral("to: a@b.c hello") };
        const IntentDialog dialog = await(intent.perform(fresh.viewModelFactory()));
        EXPECT_EQ(dialog.text,
            QStringLiteral("This action opens a draft in your mail app: run it from the Quenvara window."));
        EXPECT_FALSE(dialog.isRunResult);
        // The refusal has to come before generation, not just before the draft opens, so both the
        // prompts and the compose calls must be empty.
        EXPECT_TRUE(fresh.openAI->prompts.isEmpty());
        EXPECT_EQ(fresh.compose->calls, 0);
    }
}

TEST_F(RunQuenvaraActionIntentTest, HiddenDestinationStillStoredIsRunAndRefusedByTheOrchestrator)
{
    const AIAction hidden = intentAction(QStringLiteral("Inbox"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::mailListInboxThreads));
    world.storeActions({ hidden });
    // The query would not offer this action, but an entity can still name it. The intent does not
    // filter it out, and the orchestrator's error passes through perform() uncaught.
    EXPECT_THROW(perform(hidden, QStringLiteral("today")), SystemActionOrchestratorError);
}

TEST_F(RunQuenvaraActionIntentTest, CloudEngineWithoutKeyFailsWithTheConnectionError)
{
    const AIAction action = intentAction(QStringLiteral("Writer"), AIProvider::anthropic);
    world.storeActions({ action });
    try {
        perform(action, QStringLiteral("text"));
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "the run should fail";
    } catch (const AppViewModel::ProviderConnectionRequiredError &error) {
        // The error must name the action's own engine.
        EXPECT_EQ(error.provider(), AIProvider::anthropic);
    }
}

TEST_F(RunQuenvaraActionIntentTest, DefaultEngineFallsBackToTheLocalPreviewWhenTheDeviceModelIsNotReady)
{
    std::optional<AIAction> invoice;
    for (const AIAction &action : builtInCatalog()) {
        // Looked up by its exact name, so renaming this catalog entry makes the assertion below
        // fail.
        if (action.name == QStringLiteral("Extract Invoice Info"))
            invoice = action;
    }
    // Has to be a fatal assertion, since the optional is dereferenced right after it.
    ASSERT_TRUE(invoice);
    world.storeActions({ *invoice });
    const QString text = QStringLiteral("Invoice Number: INV-7\nTotal: $40.00");
    // The expected text comes from the engine itself, so the test pins the route taken rather than
    // the wording. The input has no outer whitespace, so trimming leaves both sides working on the
    // same text.
    EXPECT_EQ(perform(*invoice, text), (IntentDialog { LocalPreviewEngine::respond(*invoice, text), true }));
}

TEST_F(RunQuenvaraActionIntentTest, CopyDestinationLeavesTheOutputOnTheClipboard)
{
    const AIAction action = intentAction(
        QStringLiteral("Writer"), AIProvider::openAI, ActionDestination::output(OutputDestination::copyToClipboard));
    world.storeActions({ action });
    world.credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
    world.openAI->answers.push_back(ResultPayload::text(QStringLiteral("Copied text")));

    // Copying does not replace the reply: the dialog carries the same text as the clipboard.
    EXPECT_EQ(perform(action, QStringLiteral("x")).text, QStringLiteral("Copied text"));
    EXPECT_EQ(world.clipboard->plainText, QStringLiteral("Copied text"));
}

} // namespace
} // namespace qv::test
