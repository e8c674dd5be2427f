// The run pipeline's own overhead, without its two fixed 90 ms step pauses
// (they end at once here): from run() to the request arriving at a loopback
// OpenAI server for typed text, and a whole Local Preview Engine run
// (targets: under 5 ms each).

#include "BenchMain.h"
#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "platform/AppIdentity.h"
#include "platform/secrets/MemoryKeychain.h"
#include "platform/settings/MemoryDefaults.h"
#include "run/AppViewModel.h"
#include "run/PauseScheduler.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"

// The test suite's loopback server and in-memory clipboard, built into this program.
#include "../tests/support/FakeClipboard.h"
#include "../tests/support/LoopbackServer.cpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

// Step pauses that end at once, so only the pipeline's own work is timed.
class NoPauses final : public PauseScheduler
{
public:
    // Completes without suspending, whatever duration it is given, and doesn't look at the
    // cancellation token.
    QCoro::Task<void> pause(std::chrono::nanoseconds, CancellationToken) override { co_return; }
};

// An on-device model that is there but never asked.
class ReadyModel final : public LocalLanguageModel
{
public:
    QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase, CancellationToken) override
    {
        co_return LocalModelAvailability::available();
    }
    QCoro::Task<QString> respond(std::optional<QString>, QString, LocalGenerationOptions, CancellationToken) override
    {
        co_return QString();
    }
};

// Builds the view model from the real services over in-memory settings, keychain and clipboard.
// The three cloud services share one endpoint, so a single loopback server can stand behind them
// all.
std::shared_ptr<AppViewModel> makeViewModel(const QUrl &cloudURL)
{
    auto keychain = std::make_shared<MemoryKeychain>();
    // Stored under the same service name, "bench", that the credential store below is given; with
    // different names the store would not find the key. Only OpenAI gets one, as no benchmark here
    // runs another cloud provider.
    keychain->setItem(QStringLiteral("bench"), *credentialAccount(AIProvider::openAI), QByteArrayLiteral("sk-bench"));
    const cloud::CloudEndpoint endpoint { cloudURL };
    AppViewModel::Dependencies deps;
    deps.store = std::make_shared<LocalStore>(std::make_shared<MemoryDefaults>());
    deps.openAIService = std::make_shared<OpenAIService>(endpoint);
    deps.geminiService = std::make_shared<GeminiService>(endpoint);
    deps.anthropicService = std::make_shared<AnthropicService>(endpoint);
    deps.onDeviceModelService = std::make_shared<OnDeviceModelService>(std::make_shared<ReadyModel>());
    deps.onDeviceImageService = std::make_shared<OnDeviceImageService>();
    deps.credentialStore = std::make_shared<KeychainCredentialStore>(QStringLiteral("bench"), keychain);
    deps.clipboard = std::make_shared<test::FakeClipboard>();
    deps.pauseScheduler = std::make_shared<NoPauses>();
    return AppViewModel::create(std::move(deps));
}

AIAction benchAction(AIProvider provider)
{
    AIAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("One-Sentence Summary");
    action.systemPrompt = QStringLiteral("Summarize this in one sentence.\n\nInput:\n{User_Input}");
    action.provider = provider;
    return action;
}

const QString kInput = QStringLiteral("The quarterly report shows revenue growth of twelve percent, driven mainly "
                                      "by the new subscription tier. Churn fell slightly.");

// Pumps this thread's event loop, since the run needs it to make progress, until the view model
// has no active execution. There is no overall time limit: 10 ms bounds a single round, not the
// wait.
void waitForRunToEnd(const AppViewModel &viewModel)
{
    while (viewModel.activeExecutionID())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void BM_RunToOpenAIRequest(benchmark::State &state)
{
    test::LoopbackServer server;
    // A default reply answers every iteration's request alike, so nothing has to be queued per
    // run.
    server.setDefaultReply(test::ScriptedReply::withBody(200, R"({"output_text":"Revenue grew twelve percent."})"));
    const auto viewModel = makeViewModel(server.url());
    const AIAction action = benchAction(AIProvider::openAI);
    // The running total of requests, not a count per iteration: the third run waits until the
    // server has seen 3. This relies on each run sending exactly one request, as an extra one
    // would let the next wait return too early.
    int requests = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        viewModel->run(action, AppViewModel::InputStrategy::explicitInput(PreparedRunInput { kInput, {} }));
        if (!server.waitForRequests(++requests)) {
            state.SkipWithError("the request never arrived");
            return;
        }
        // Google Benchmark expects seconds, so 2,500,000 ns becomes 0.0025 and is shown as 2.5 ms.
        // The time is taken before the run is finished off, which leaves the handling of the reply
        // out of the figure.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The next run() must not start while this run is still active, or its time would include
        // leftover work.
        waitForRunToEnd(*viewModel);
    }
}
// UseManualTime makes the reported figure come from SetIterationTime; otherwise the whole loop
// body would be timed.
BENCHMARK(BM_RunToOpenAIRequest)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LocalPreviewRun(benchmark::State &state)
{
    // No loopback server is started here: the URL only fills the endpoint that makeViewModel
    // requires, as the action's provider is localFallback.
    const auto viewModel = makeViewModel(QUrl(QStringLiteral("http://127.0.0.1:9")));
    const AIAction action = benchAction(AIProvider::localFallback);
    for (auto _ : state) {
        viewModel->run(action, AppViewModel::InputStrategy::explicitInput(PreparedRunInput { kInput, {} }));
        // Inside the timed part on purpose, so the figure covers the run up to its end and not
        // just the call that starts it.
        waitForRunToEnd(*viewModel);
    }
    // A run that fails early would look fast, so the final state must hold a result. The check
    // comes after the loop and sees only the last run.
    if (!viewModel->engineState().asResult())
        state.SkipWithError("the run did not end with a result");
}
BENCHMARK(BM_LocalPreviewRun)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
