// One run per engine from run() to the result state and the usage ledger,
// through the real services: the cloud clients against a loopback server, the
// on-device service over an in-process local model runtime.

#include "engines/local-preview/LocalPreviewEngine.h"
#include "run/RunPipelineFixture.h"
#include "support/LoopbackServer.h"

namespace qv::test {
namespace {

// A local model runtime that answers every prompt with a fixed text and keeps what it was asked.
class ScriptedLocalModel final : public LocalLanguageModel
{
public:
    // Reports the model as available for any use case, so the on-device run never depends on what
    // the machine provides.
    QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase, CancellationToken) override
    {
        co_return LocalModelAvailability::available();
    }
    QCoro::Task<QString> respond(
        std::optional<QString> instructions, QString prompt, LocalGenerationOptions options, CancellationToken) override
    {
        // The arguments are stored before the reply, so a test can inspect exactly what reached
        // the runtime once its run has ended.
        asked.append({ instructions, prompt, options });
        // The padding is deliberate: OnDeviceModel expects "Local model says hi." without it,
        // which shows that the reply is trimmed on its way to the result state.
        co_return QStringLiteral("  Local model says hi.  ");
    }

    struct Asked
    {
        std::optional<QString> instructions;
        QString prompt;
        LocalGenerationOptions options;
    };
    QList<Asked> asked;
};

// Builds the view model over real services. The three cloud clients share one loopback server, so
// its request count covers all of them, and a count of zero shows that a run contacted none.
class EndToEndTest : public RunPipelineFixture
{
protected:
    void SetUp() override
    {
        // The services have to be replaced before create(), because the dependencies are moved
        // into the view model there.
        AppViewModel::Dependencies deps = dependencies();
        const cloud::CloudEndpoint endpoint { server.url() };
        deps.openAIService = std::make_shared<OpenAIService>(endpoint);
        deps.geminiService = std::make_shared<GeminiService>(endpoint);
        deps.anthropicService = std::make_shared<AnthropicService>(endpoint);
        deps.onDeviceModelService = std::make_shared<OnDeviceModelService>(localModel);
        vm = AppViewModel::create(std::move(deps));
        // The recorder is bound to this particular view model, so it can only be made after vm.
        changes = std::make_unique<ChangeRecorder>(*vm);
    }

    // A canvas run of `action` over typed text, to its end.
    void runFromCanvas(const AIAction &action)
    {
        // The outer spaces check input trimming: the prompts expected below contain "Ship the
        // release on Friday." with nothing around it.
        vm->setQuickInput(QStringLiteral("  Ship the release on Friday.  "));
        runAndWait(action, AppViewModel::InputStrategy::smart());
    }

    // Expects exactly one entry, so it suits a test with a single billed run. Call it last: a
    // failed ASSERT leaves only this helper, not the test that called it.
    void expectLedger(AIProvider provider, const QString &model, qint64 total)
    {
        ASSERT_EQ(vm->dailyUsageLedger().entries.size(), 1);
        const ProviderUsageEntry &entry = vm->dailyUsageLedger().entries.first();
        EXPECT_EQ(entry.provider, provider);
        EXPECT_EQ(entry.modelID, model);
        EXPECT_EQ(entry.totalTokens, total);
        // Saved at once.
        EXPECT_EQ(store->loadDailyUsageLedger(), vm->dailyUsageLedger());
    }

    LoopbackServer server;
    std::shared_ptr<ScriptedLocalModel> localModel = std::make_shared<ScriptedLocalModel>();
};

TEST_F(EndToEndTest, OpenAIText)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-e2e"));
    // The reply is queued before the run starts, since runFromCanvas() returns only when the run
    // is over.
    server.enqueue(ScriptedReply::withBody(200, R"({"id":"resp_1","status":"completed",
        "output":[{"type":"message","content":[{"type":"output_text","text":"Released on Friday."}]}],
        "usage":{"input_tokens":11,"output_tokens":7,"total_tokens":18}})"));
    runFromCanvas(runAction(AIProvider::openAI));

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v1/responses");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-e2e");
    // The body is JSON, so the line break in the prompt appears as a backslash followed by n,
    // hence the doubled backslash here.
    EXPECT_TRUE(request.body.contains("Summarize:\\nShip the release on Friday."));
    EXPECT_EQ(vm->engineState(),
        EngineState::result(ResultPayload::text(QStringLiteral("Released on Friday.")), QStringLiteral("OpenAI")));
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_TRUE(vm->latestRunDebugInfo());
    // The reply names no model, so the ledger's "gpt-5" comes from the run's own side. The total
    // is the reported 18, which equals 11 + 7.
    expectLedger(AIProvider::openAI, QStringLiteral("gpt-5"), 18);
}

TEST_F(EndToEndTest, OpenAIImage)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-e2e"));
    server.enqueue(ScriptedReply::withBody(200, R"({"data":[{"b64_json":"iVBORw0K"}]})"));
    runFromCanvas(runAction(AIProvider::openAI, OutputFormat::image));

    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).target, "/v1/images/generations");
    const auto *result = vm->engineState().asResult();
    // Each pointer is asserted before it is used, so a run that ended in another state fails the
    // test instead of crashing it.
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->payload.asImagePNG());
    // The payload holds the decoded bytes, not the base64 text found in the reply.
    EXPECT_EQ(result->payload.asImagePNG()->data, QByteArray::fromBase64("iVBORw0K"));
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty()) << "image replies report no usage";
}

TEST_F(EndToEndTest, Anthropic)
{
    credentials->setKey(AIProvider::anthropic, QStringLiteral("an-e2e"));
    server.enqueue(ScriptedReply::withBody(200, R"({"id":"msg_1","model":"claude-x","stop_reason":"end_turn",
        "content":[{"type":"text","text":"Friday it is."}],"usage":{"input_tokens":20,"output_tokens":5}})"));
    runFromCanvas(runAction(AIProvider::anthropic));

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "an-e2e");
    EXPECT_EQ(vm->engineState(),
        EngineState::result(ResultPayload::text(QStringLiteral("Friday it is.")), QStringLiteral("Anthropic")));
    // The reply says "claude-x", yet the entry carries another model ID, so the ledger does not
    // take the model from the reply. This reply gives no total either: 25 is the sum of 20 input
    // and 5 output tokens.
    expectLedger(AIProvider::anthropic, QStringLiteral("claude-opus-4-1-20250805"), 25);
}

TEST_F(EndToEndTest, Gemini)
{
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm-e2e"));
    server.enqueue(ScriptedReply::withBody(200, R"({"candidates":[
        {"content":{"parts":[{"text":"Friday."}]},"finishReason":"STOP"}],
        "usageMetadata":{"promptTokenCount":9,"candidatesTokenCount":2,"totalTokenCount":11}})"));
    runFromCanvas(runAction(AIProvider::gemini));

    ASSERT_EQ(server.requestCount(), 1);
    // For Gemini the model is part of the request path, and the same ID must appear in the ledger
    // entry below.
    EXPECT_EQ(server.requests().at(0).target, "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(vm->engineState(),
        EngineState::result(ResultPayload::text(QStringLiteral("Friday.")), QStringLiteral("Gemini")));
    expectLedger(AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 11);
}

TEST_F(EndToEndTest, OnDeviceModel)
{
    // Neither a key nor a server reply is set up, so the run has to succeed without both.
    runFromCanvas(runAction(AIProvider::onDevice));

    ASSERT_EQ(localModel->asked.size(), 1);
    EXPECT_EQ(localModel->asked[0].prompt, QStringLiteral("Summarize:\nShip the release on Friday."));
    // The instructions keep the raw template with its placeholder, while the prompt above has the
    // placeholder replaced by the trimmed text.
    EXPECT_EQ(localModel->asked[0].instructions, QStringLiteral("Summarize:\n{User_Input}"));
    EXPECT_EQ(localModel->asked[0].options, LocalGenerationOptions {});
    EXPECT_EQ(vm->engineState(),
        EngineState::result(
            ResultPayload::text(QStringLiteral("Local model says hi.")), QStringLiteral("On-Device Model")));
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(EndToEndTest, LocalPreviewEngine)
{
    AIAction action = runAction(AIProvider::localFallback);
    action.name = QStringLiteral("One-Sentence Summary");
    runFromCanvas(action);

    // The expected text comes from calling the engine directly with the trimmed input, so this
    // checks that the run reaches the engine with the right arguments, not how the engine words
    // its answer.
    EXPECT_EQ(vm->engineState(),
        EngineState::result(
            ResultPayload::text(LocalPreviewEngine::respond(action, QStringLiteral("Ship the release on Friday."))),
            QStringLiteral("Local Preview Engine")));
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace qv::test
