/*
 * Checks how a run is routed: which provider and model an action resolves to, which engine then
 * answers, which steps are shown, which note is left and which error comes out. Table tests set
 * the key and the on-device switch with arrange(), call the routing step directly through routed()
 * and compare its outcome with the steps and the status note. Other tests take a complete run
 * through the pipeline and read what the scripted engines recorded or what the debug info holds.
 * Engines, key store and view model live on across the cases of a table, so call counts are
 * compared as differences and startOver() separates the cases.
 */
#include "engines/local-preview/LocalPreviewEngine.h"
#include "run/RunPipelineFixture.h"

namespace qv::test {
namespace {

using Routed = AppViewModel::RoutedExecutionResult;

class RoutingTest : public RunPipelineFixture
{
protected:
    // The view model is up before a test body begins, so bodies can use vm, settings and keys at
    // once.
    void SetUp() override { start(); }

    // A routed run that either answers or fails; the error's text is kept.
    struct Outcome
    {
        // Holds the answer, or the marker "<image>" for an image payload. It stays empty after an
        // error, so comparing it with an expected answer also catches an unexpected failure.
        std::optional<QString> text;
        std::optional<QString> error;
        // Keeps the thrown object itself, so that a test can rethrow it and look at its exact type
        // and fields.
        std::exception_ptr failure;
    };

    // The OpenAI key (none when absent), the on-device switch, and a fresh step record.
    void arrange(const std::optional<QString> &openAIKey, bool onDeviceEnabled)
    {
        // The key store is shared by the cases, so a key from the case before must go first;
        // otherwise a "no key" case would run with it.
        credentials->deleteAPIKey(AIProvider::openAI);
        if (openAIKey)
            credentials->setKey(AIProvider::openAI, *openAIKey);
        changeSettings([&](ProviderSettings &s) { s.enableOnDevice = onDeviceEnabled; });
        recordSteps();
    }

    // Calls the routing step itself and not a whole run, so that an error arrives here as an
    // exception. Steps and note are still left on the fixture and the view model, where the caller
    // reads them. The default input is the text from which the local engine's expected answer is
    // worked out.
    Outcome routed(const AIAction &action, const QString &input = QStringLiteral("Quarterly numbers are up."))
    {
        Outcome outcome;
        try {
            const Routed result = await(vm->executeRoutedAction(action, input));
            if (const auto *text = result.payload.asText())
                outcome.text = text->text;
            else if (result.payload.asImagePNG())
                outcome.text = QStringLiteral("<image>");
        } catch (const Error &error) {
            outcome.error = error.errorDescription();
            // This works only inside the handler. The pointer keeps the thrown type, although the
            // error is caught here through a reference to Error.
            outcome.failure = std::current_exception();
        } catch (const std::exception &error) {
            // A foreign exception leaves its message but no failure pointer, so a test that
            // asserts on the pointer notices it too.
            outcome.error = QString::fromUtf8(error.what());
        }
        return outcome;
    }
};

TEST_F(RoutingTest, ResolvesProviderAndModel)
{
    struct Case
    {
        const char *label;
        AIProvider actionProvider;
        std::optional<QString> override;
        AIProvider defaultProvider;
        AIProvider expectedProvider;
        std::optional<QString> expectedModel;
    };
    // An override counts only when the action names its provider: with useDefault, "gpt-4.1" is
    // passed over and OpenAI's default "gpt-5" is used. A named provider's override is trimmed,
    // and one that is blank after trimming gives way to that provider's default. When the stored
    // default is itself useDefault there is nothing left to follow, and the on-device model is
    // taken, without a model id.
    const Case cases[] = {
        { "default openAI ignores override", AIProvider::useDefault, QStringLiteral("gpt-4.1"), AIProvider::openAI,
            AIProvider::openAI, QStringLiteral("gpt-5") },
        { "stored useDefault falls to Apple", AIProvider::useDefault, std::nullopt, AIProvider::useDefault,
            AIProvider::onDevice, std::nullopt },
        { "own override trimmed", AIProvider::gemini, QStringLiteral("  gemini-2.5-pro \n"), AIProvider::openAI,
            AIProvider::gemini, QStringLiteral("gemini-2.5-pro") },
        { "blank override gives default model", AIProvider::anthropic, QStringLiteral("   "), AIProvider::openAI,
            AIProvider::anthropic, QStringLiteral("claude-opus-4-1-20250805") },
        { "local has no model", AIProvider::localFallback, std::nullopt, AIProvider::openAI, AIProvider::localFallback,
            std::nullopt },
        { "Apple keeps its override", AIProvider::onDevice, QStringLiteral("x-model"), AIProvider::openAI,
            AIProvider::onDevice, QStringLiteral("x-model") },
        { "default Gemini", AIProvider::useDefault, std::nullopt, AIProvider::gemini, AIProvider::gemini,
            QStringLiteral("gemini-2.5-flash") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        changeSettings([&](ProviderSettings &s) { s.defaultProvider = c.defaultProvider; });
        AIAction action = runAction(c.actionProvider);
        action.modelOverrideID = c.override;
        // The provider is resolved first because the model depends on it: the action alone may say
        // just useDefault.
        const AIProvider provider = vm->resolvedProvider(action);
        EXPECT_EQ(provider, c.expectedProvider);
        EXPECT_EQ(vm->resolvedModel(action, provider), c.expectedModel);
    }
}

TEST_F(RoutingTest, RequireAPIKeyRefusesMissingAndBlankKeys)
{
    EXPECT_THROW(vm->requireAPIKey(AIProvider::gemini), AppViewModel::ProviderConnectionRequiredError);
    // A stored key made of whitespace is refused like a missing one, so it never reaches a cloud
    // engine as a credential.
    credentials->setKey(AIProvider::gemini, QStringLiteral(" \n "));
    try {
        vm->requireAPIKey(AIProvider::gemini);
        // Without this line a call that did not throw would leave the try block quietly and the
        // test would pass.
        ADD_FAILURE() << "blank key accepted";
    } catch (const AppViewModel::ProviderConnectionRequiredError &error) {
        EXPECT_EQ(error.provider(), AIProvider::gemini);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Gemini is not connected yet."));
    }
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm-key"));
    EXPECT_EQ(vm->requireAPIKey(AIProvider::gemini), QStringLiteral("gm-key"));
}

TEST_F(RoutingTest, ComposesAttachmentTextsAndImageCount)
{
    // Builds an attachment from what matters here: kind, name and extracted text, where nullopt
    // means that no text was extracted. The MIME type and the empty bytes are filler.
    const auto attachment = [](InputAttachmentKind kind, const char *name, std::optional<QString> text) {
        return InputAttachment { QUuid::createUuid(), kind, QString::fromLatin1(name), QStringLiteral("x/y"), {},
            text };
    };
    struct Case
    {
        const char *label;
        QList<InputAttachment> attachments;
        QString expected;
    };
    // Text and image count are separate contributions. The PDF adds a block with its text trimmed
    // from "  hello  " to "hello"; the PNG adds one to the count; the SVG does both, so one SVG
    // and one PDF give two blocks and a count of 1. A PDF with blank text adds neither a block nor
    // the "Attached documents:" heading, so the prompt stays "P".
    const Case cases[] = {
        { "none", {}, QStringLiteral("P") },
        { "pdf then png",
            { attachment(InputAttachmentKind::pdf, "a.pdf", QStringLiteral("  hello  ")),
                attachment(InputAttachmentKind::image, "b.png", std::nullopt) },
            QStringLiteral("P\n\nAttached documents:\n[PDF a.pdf]\nhello\n\nAttached images: 1.") },
        { "pdf without text adds nothing", { attachment(InputAttachmentKind::pdf, "c.pdf", QStringLiteral(" \n")) },
            QStringLiteral("P") },
        { "svg counts as image, two blocks",
            { attachment(InputAttachmentKind::svg, "d.svg", QStringLiteral("label")),
                attachment(InputAttachmentKind::pdf, "e.pdf", QStringLiteral("body")) },
            QStringLiteral(
                "P\n\nAttached documents:\n[SVG d.svg]\nlabel\n\n[PDF e.pdf]\nbody\n\nAttached images: 1.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AppViewModel::composePromptWithAttachments(QStringLiteral("P"), c.attachments), c.expected);
    }
}

// Text routes: which engine answers, the steps shown, the note left.
TEST_F(RoutingTest, TextRoutesAndFallbacks)
{
    // There is no full stop here, yet the expected notes end in one: the note closes the sentence
    // itself when it appends the reason.
    const QString onDeviceFailure = QStringLiteral("No local model runtime is running");
    struct Case
    {
        const char *label;
        AIProvider provider;
        bool onDeviceEnabled;
        bool onDeviceFails;
        std::optional<QString> openAIKey;
        bool openAIFails;
        QStringList expectedSteps;
        std::optional<QString> expectedNote;
        std::optional<QString> expectedText; // absent: expect expectedError
        std::optional<QString> expectedError;
    };
    // The expected text is asked of the engine itself, so the table checks that the local engine
    // was chosen and not how it words its answer. The input has to equal the default input of
    // routed().
    const QString localText = LocalPreviewEngine::respond(
        runAction(AIProvider::localFallback), QStringLiteral("Quarterly numbers are up."));
    // Switching the on-device model off and seeing it fail are different routes. Switched off, it
    // goes straight to the local engine, with no step shown and the stored OpenAI key unused.
    // After a failure OpenAI is tried if a usable key exists, and a blank key counts as none. If
    // OpenAI fails as well, its error comes out and the local engine does not step in. A missing
    // key on an action that names OpenAI is an error too, not a reason to fall back.
    const Case cases[] = {
        { "on-device answers", AIProvider::onDevice, true, false, std::nullopt, false,
            { QStringLiteral("Generating with the on-device model") }, std::nullopt,
            QStringLiteral("On-device answer."), std::nullopt },
        { "on-device switched off", AIProvider::onDevice, false, false, QStringLiteral("sk"), false, {},
            QStringLiteral("The on-device model is disabled in settings. Local preview engine was used."), localText,
            std::nullopt },
        { "on-device fails, no key", AIProvider::onDevice, true, true, std::nullopt, false,
            { QStringLiteral("Generating with the on-device model") },
            QStringLiteral("On-device model unavailable. Local preview engine was used instead. No local model runtime "
                           "is running."),
            localText, std::nullopt },
        { "on-device fails, blank key", AIProvider::onDevice, true, true, QStringLiteral("  "), false,
            { QStringLiteral("Generating with the on-device model") },
            QStringLiteral("On-device model unavailable. Local preview engine was used instead. No local model runtime "
                           "is running."),
            localText, std::nullopt },
        { "on-device fails, OpenAI answers", AIProvider::onDevice, true, true, QStringLiteral("sk"), false,
            { QStringLiteral("Generating with the on-device model"),
                QStringLiteral("On-device model unavailable, trying OpenAI") },
            QStringLiteral("On-device model unavailable. OpenAI was used instead. No local model runtime is running."),
            QStringLiteral("OK"), std::nullopt },
        { "on-device fails, OpenAI fails too", AIProvider::onDevice, true, true, QStringLiteral("sk"), true,
            { QStringLiteral("Generating with the on-device model"),
                QStringLiteral("On-device model unavailable, trying OpenAI") },
            std::nullopt, std::nullopt, QStringLiteral("quota") },
        { "OpenAI", AIProvider::openAI, true, false, QStringLiteral("sk"), false,
            { QStringLiteral("Generating with OpenAI") }, std::nullopt, QStringLiteral("OK"), std::nullopt },
        { "OpenAI without key", AIProvider::openAI, true, false, std::nullopt, false, {}, std::nullopt, std::nullopt,
            QStringLiteral("OpenAI is not connected yet.") },
        { "local", AIProvider::localFallback, true, false, std::nullopt, false,
            { QStringLiteral("Generating with local preview engine") }, std::nullopt, localText, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        arrange(c.openAIKey, c.onDeviceEnabled);
        if (c.onDeviceFails)
            onDeviceModel->text.fail(OnDeviceModelServiceError::unavailable(onDeviceFailure));
        // The plain OpenAI case comes after the one that fails with "quota" and expects "OK" with
        // no reset between them, so the table relies on a scripted failure being used up by one
        // call.
        if (c.openAIFails)
            openAI->text.fail(OpenAIServiceError::requestFailed(QStringLiteral("quota")));
        // The engine's call list keeps growing through the table, so one more call is measured
        // against this count.
        const int openAICallsBefore = openAI->text.count();
        const Outcome outcome = routed(runAction(c.provider));

        EXPECT_EQ(steps, c.expectedSteps);
        EXPECT_EQ(vm->statusNote(), c.expectedNote);
        EXPECT_EQ(outcome.text, c.expectedText);
        // An unexpected error needs no check of its own: it leaves the text empty, which the line
        // above compares with the expected answer.
        if (c.expectedError) {
            EXPECT_EQ(outcome.error, c.expectedError);
        }
        // Picks out the two cases that fall back to OpenAI by the step they show. The one where
        // OpenAI fails is among them, since the request was still made.
        if (c.expectedSteps.contains(QStringLiteral("On-device model unavailable, trying OpenAI"))) {
            // An ASSERT, because last() on an empty list is not allowed.
            ASSERT_EQ(openAI->text.count(), openAICallsBefore + 1);
            const auto &call = openAI->text.calls.last();
            // The fallback sends the rendered prompt, the default model and the cap.
            EXPECT_EQ(call.prompt, QStringLiteral("Summarize:\nQuarterly numbers are up."));
            EXPECT_EQ(call.model, QStringLiteral("gpt-5"));
            EXPECT_EQ(call.maxTokens, 2048);
        }
        // Ends the case, so that its result and note do not carry over: the failing OpenAI case
        // expects no note, and the case before it leaves one.
        vm->startOver();
    }
}

TEST_F(RoutingTest, CloudEnginesGetPromptModelKeyAndLimits)
{
    // Three different keys, so that an engine handed another provider's key would show up in the
    // checks below.
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-o"));
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
    credentials->setKey(AIProvider::anthropic, QStringLiteral("an"));
    const InputAttachment png { QUuid::createUuid(), InputAttachmentKind::image, QStringLiteral("p.png"),
        QStringLiteral("image/png"), QByteArray("png"), std::nullopt };

    AIAction openAIAction = runAction(AIProvider::openAI);
    openAIAction.modelOverrideID = QStringLiteral("gpt-4.1-mini");
    runAndWait(openAIAction, given(QStringLiteral("hi"), { png }));
    // Asserted before calls[0] is read, as indexing an empty list would bring down the test
    // program.
    ASSERT_EQ(openAI->text.count(), 1);
    EXPECT_EQ(openAI->text.calls[0].model, QStringLiteral("gpt-4.1-mini"));
    EXPECT_EQ(openAI->text.calls[0].apiKey, QStringLiteral("sk-o"));
    EXPECT_EQ(openAI->text.calls[0].maxTokens, 2048);
    // Cloud engines get the attachments themselves, not their composed text.
    EXPECT_EQ(openAI->text.calls[0].prompt, QStringLiteral("Summarize:\nhi"));
    EXPECT_EQ(openAI->text.calls[0].attachments, QList<InputAttachment> { png });

    // The second run asks for JSON, to see that the action's output format reaches the engine and
    // is not replaced by plain text.
    runAndWait(runAction(AIProvider::gemini, OutputFormat::json), given(QStringLiteral("hi")));
    ASSERT_EQ(gemini->text.count(), 1);
    EXPECT_EQ(gemini->text.calls[0].format, OutputFormat::json);
    EXPECT_EQ(gemini->text.calls[0].model, QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(gemini->text.calls[0].apiKey, QStringLiteral("gm"));

    runAndWait(runAction(AIProvider::anthropic), given(QStringLiteral("hi")));
    ASSERT_EQ(anthropic->text.count(), 1);
    EXPECT_EQ(anthropic->text.calls[0].maxTokens, 2048);
    EXPECT_EQ(anthropic->text.calls[0].model, QStringLiteral("claude-opus-4-1-20250805"));
    // The result now shown is that of the last of the three runs, the Anthropic one.
    EXPECT_EQ(resultText(), QStringLiteral("OK"));
}

TEST_F(RoutingTest, OnDeviceModelGetsComposedPromptTemplateAndUseCase)
{
    changeSettings([](ProviderSettings &s) { s.onDeviceUseCase = QStringLiteral("contentTagging"); });
    const InputAttachment pdf { QUuid::createUuid(), InputAttachmentKind::pdf, QStringLiteral("a.pdf"),
        QStringLiteral("application/pdf"), QByteArray("%PDF"), QStringLiteral("doc text") };
    runAndWait(runAction(AIProvider::onDevice), given(QStringLiteral("hello"), { pdf }));
    ASSERT_EQ(onDeviceModel->text.count(), 1);
    const auto &call = onDeviceModel->text.calls[0];
    // The on-device model gets no attachment list here but the documents' text inside the prompt.
    // The placeholder ends the template, so the document block follows directly after "hello".
    EXPECT_EQ(call.prompt, QStringLiteral("Summarize:\nhello\n\nAttached documents:\n[PDF a.pdf]\ndoc text"));
    // The instructions are the unrendered template, with the placeholder still in it, while the
    // prompt above is the rendered one.
    EXPECT_EQ(call.instructions, QStringLiteral("Summarize:\n{User_Input}"));
    EXPECT_EQ(call.useCase, QStringLiteral("contentTagging"));
}

TEST_F(RoutingTest, ImageRoutesRefusalsAndFallbacks)
{
    struct Case
    {
        const char *label;
        AIProvider provider;
        bool onDeviceEnabled;
        bool onDeviceAnswers;
        std::optional<QString> openAIKey;
        QStringList expectedSteps;
        std::optional<QString> expectedNote;
        std::optional<QString> expectedError; // absent: an image comes back
        int expectedOpenAIImageCalls;
    };
    // Images have no local engine to fall back on, so routes that end in a local answer for text
    // end in an error here. With the on-device model switched off, even a stored OpenAI key does
    // not help: the run is refused and asks for OpenAI to be connected. Only a failed on-device
    // attempt moves on to OpenAI, and just when a key is stored. Refusals show no step, because no
    // engine was started.
    const Case cases[] = {
        { "Gemini refuses", AIProvider::gemini, true, false, QStringLiteral("sk"), {}, std::nullopt,
            QStringLiteral("Gemini does not support Image output."), 0 },
        { "Anthropic refuses", AIProvider::anthropic, true, false, QStringLiteral("sk"), {}, std::nullopt,
            QStringLiteral("Anthropic does not support Image output."), 0 },
        { "local refuses", AIProvider::localFallback, true, false, QStringLiteral("sk"), {}, std::nullopt,
            QStringLiteral("Local Preview Engine does not support Image output."), 0 },
        { "on-device off, key stored", AIProvider::onDevice, false, false, QStringLiteral("sk"), {}, std::nullopt,
            QStringLiteral("The on-device model is disabled. Connect OpenAI to generate images."), 0 },
        { "on-device fails, no key", AIProvider::onDevice, true, false, std::nullopt,
            { QStringLiteral("Generating image with the on-device model") }, std::nullopt,
            QStringLiteral("On-device image generation is unavailable. Connect OpenAI to generate images."), 0 },
        { "on-device fails, OpenAI answers", AIProvider::onDevice, true, false, QStringLiteral("sk"),
            { QStringLiteral("Generating image with the on-device model"),
                QStringLiteral("On-device model unavailable, trying OpenAI image generation") },
            QStringLiteral("On-device image generation unavailable. OpenAI was used instead."), std::nullopt, 1 },
        { "on-device answers", AIProvider::onDevice, true, true, QStringLiteral("sk"),
            { QStringLiteral("Generating image with the on-device model") }, std::nullopt, std::nullopt, 0 },
        { "OpenAI", AIProvider::openAI, true, false, QStringLiteral("sk"),
            { QStringLiteral("Generating image with OpenAI") }, std::nullopt, std::nullopt, 1 },
        { "OpenAI without key", AIProvider::openAI, true, false, std::nullopt, {}, std::nullopt,
            QStringLiteral("OpenAI is not connected yet."), 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        arrange(c.openAIKey, c.onDeviceEnabled);
        // Without a scripted image the on-device engine fails, which is what the two "on-device
        // fails" cases count on. The length is given by hand: one byte for \x89, three for PNG,
        // one for the space and five for "apple" make 10.
        if (c.onDeviceAnswers)
            onDeviceImage->image.answer(QByteArray("\x89PNG apple", 10));
        const int imageCallsBefore = openAI->image.count();
        // Taken after arrange(), so that whatever arrange() does with the key store is not counted
        // as part of the run.
        const int keyReadsBefore = credentials->readCount();
        const Outcome outcome = routed(runAction(c.provider, OutputFormat::image));

        EXPECT_EQ(steps, c.expectedSteps);
        EXPECT_EQ(vm->statusNote(), c.expectedNote);
        // Compared for every case, so the cases that expect an image also require that no error
        // was caught.
        EXPECT_EQ(outcome.error, c.expectedError);
        if (!c.expectedError) {
            EXPECT_EQ(outcome.text, QStringLiteral("<image>"));
        }
        EXPECT_EQ(openAI->image.count() - imageCallsBefore, c.expectedOpenAIImageCalls);
        // For these three providers the output format has to be turned down before the key is
        // looked up. On-device and OpenAI runs are left out because their routes may need the key.
        if (c.provider != AIProvider::onDevice && c.provider != AIProvider::openAI) {
            EXPECT_EQ(credentials->readCount(), keyReadsBefore) << "a refusal reads no key";
        }
        if (c.expectedOpenAIImageCalls > 0) {
            // The image request carries OpenAI's default text model, the same id that the text
            // routes send.
            EXPECT_EQ(openAI->image.calls.last().model, QStringLiteral("gpt-5"));
        }
        vm->startOver();
    }
}

TEST_F(RoutingTest, UnsupportedImageErrorCarriesProviderAndFormat)
{
    // No key or setting is arranged, since the refusal comes before either matters.
    const Outcome outcome = routed(runAction(AIProvider::gemini, OutputFormat::image));
    // Rethrowing an empty exception pointer is undefined, so the test stops here when no app error
    // was caught.
    ASSERT_TRUE(outcome.failure);
    try {
        // Rethrowing brings back the concrete type, which the helper had caught through its base;
        // the message alone could not show the provider and the format.
        std::rethrow_exception(outcome.failure);
    } catch (const AppViewModel::UnsupportedOutputProviderError &error) {
        EXPECT_EQ(error.provider(), AIProvider::gemini);
        EXPECT_EQ(error.outputFormat(), OutputFormat::image);
    } catch (...) {
        ADD_FAILURE() << "wrong error type";
    }
}

// The results the view model builds itself, as the debug tabs show them.
TEST_F(RoutingTest, OwnResultsCarryTheirDebugRows)
{
    // A constant, so the rows below can match only while the runs read a fixed clock.
    const QString timestamp = QStringLiteral("2026-03-14T09:30:00Z");
    const InputAttachment png { QUuid::createUuid(), InputAttachmentKind::image, QStringLiteral("p.png"),
        QStringLiteral("image/png"), QByteArray("png"), std::nullopt };

    runAndWait(runAction(AIProvider::localFallback), given(QStringLiteral("Tea is good."), { png }));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    // The request text leaves out the attached image, which shows up just as a count of 1 in the
    // rows.
    EXPECT_EQ(vm->latestRunDebugInfo()->requestText, QStringLiteral("Prompt:\nSummarize:\nTea is good."));
    EXPECT_EQ(vm->latestRunDebugInfo()->responseText, resultText());
    // The rows are compared as a list, so their order matters as much as their content.
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows,
        (QList<DebugInfoRow> { { QStringLiteral("Provider"), QStringLiteral("Local Preview Engine") },
            { QStringLiteral("Endpoint"), QStringLiteral("local-fallback://text") },
            { QStringLiteral("Input attachments"), QStringLiteral("1") }, { QStringLiteral("Timestamp"), timestamp },
            { QStringLiteral("Model"), QStringLiteral("local-fallback") } }));
    EXPECT_EQ(vm->activeProviderLabel(), QStringLiteral("Local Preview Engine"));

    // A blank use case gives no Model row at all, not an empty one, so the list below has four
    // rows.
    changeSettings([](ProviderSettings &s) { s.onDeviceUseCase = QStringLiteral("  "); });
    runAndWait(runAction(AIProvider::onDevice), given(QStringLiteral("x")));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows,
        (QList<DebugInfoRow> { { QStringLiteral("Provider"), QStringLiteral("On-Device Model") },
            { QStringLiteral("Endpoint"), QStringLiteral("on-device://generate") },
            { QStringLiteral("Input attachments"), QStringLiteral("0") },
            { QStringLiteral("Timestamp"), timestamp } }));

    changeSettings([](ProviderSettings &s) { s.onDeviceUseCase = QStringLiteral("general"); });
    runAndWait(runAction(AIProvider::onDevice), given(QStringLiteral("x")));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    // With "general" as the use case the same run has the four rows from before plus a Model row
    // at the end, five in total.
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows.size(), 5);
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows.last(),
        (DebugInfoRow { QStringLiteral("Model"), QStringLiteral("general") }));

    // 42 arbitrary bytes: the response text states their number and does not show the data itself.
    onDeviceImage->image.answer(QByteArray(42, 'p'));
    runAndWait(runAction(AIProvider::onDevice, OutputFormat::image), given(QStringLiteral("a cat")));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    EXPECT_EQ(vm->latestRunDebugInfo()->requestText, QStringLiteral("Prompt:\nSummarize:\na cat"));
    EXPECT_EQ(vm->latestRunDebugInfo()->responseText, QStringLiteral("[Binary PNG image received: 42 bytes]"));
    // An image result has rows of its own: Model comes second, and there is no row for input
    // attachments.
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows,
        (QList<DebugInfoRow> { { QStringLiteral("Provider"), QStringLiteral("On-Device Model") },
            { QStringLiteral("Model"), QStringLiteral("on-device-image") },
            { QStringLiteral("Endpoint"), QStringLiteral("on-device-image://generate") },
            { QStringLiteral("Timestamp"), timestamp } }));
}

// The offline engine answers the user's input, not the template around it.
TEST_F(RoutingTest, LocalPreviewEngineReadsTheUsersInput)
{
    AIAction summary = runAction(AIProvider::localFallback);
    summary.name = QStringLiteral("One-Sentence Summary");
    // The template has wording that the input lacks, "sums up the text", so an engine that was fed
    // the rendered prompt could give itself away by repeating it.
    summary.systemPrompt = QStringLiteral("Write one sentence that sums up the text. Keep it short.\n\n{User_Input}");
    const QString input = QStringLiteral("The launch moved to May. Marketing needs two more weeks.");
    const InputAttachment png { QUuid::createUuid(), InputAttachmentKind::image, QStringLiteral("p.png"),
        QStringLiteral("image/png"), QByteArray("png"), std::nullopt };

    runAndWait(summary, given(input, { png }));
    // The engine receives the user's input with the attachment summary added, here a count of 1
    // for the PNG, but without the template's sentences.
    const QString expected = LocalPreviewEngine::respond(summary, input + QStringLiteral("\n\nAttached images: 1."));
    EXPECT_EQ(resultText(), expected);
    // Needed besides the comparison above, since the expected text comes from the same engine,
    // which is also given the action and its template.
    EXPECT_FALSE(resultText().contains(QStringLiteral("sums up the text")));
    // The debug tab still shows the rendered prompt.
    ASSERT_TRUE(vm->latestRunDebugInfo());
    EXPECT_TRUE(vm->latestRunDebugInfo()->requestText.contains(QStringLiteral("Write one sentence")));
}

} // namespace
} // namespace qv::test
