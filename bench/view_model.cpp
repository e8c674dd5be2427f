// View-model start-up: everything the constructor does over stored records,
// with the keychain in memory so the Secret Service round trips stay out;
// those are measured on their own below (they need a Secret Service session).

#include "BenchMain.h"
#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "model/BuiltInCatalog.h"
#include "platform/AppIdentity.h"
#include "platform/secrets/MemoryKeychain.h"
#include "platform/settings/MemoryDefaults.h"
#include "run/AppViewModel.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

// An on-device model that is always there and never asked anything.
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

// The catalog, then made-up actions up to `count`, as a user's list would be stored.
QByteArray storedActions(qsizetype count)
{
    QList<AIAction> actions = builtInCatalog();
    for (qsizetype i = actions.size(); i < count; ++i) {
        AIAction action = actions[i % 22];
        action.id = QUuid::createUuid();
        action.name = QStringLiteral("My action %1").arg(i);
        action.sortOrder = 10 * (i + 1);
        actions.append(action);
    }
    return *encode(actions.mid(0, count));
}

AppViewModel::Dependencies dependencies(
    std::shared_ptr<UserDefaults> defaults, std::shared_ptr<CredentialStore> credentials)
{
    AppViewModel::Dependencies deps;
    deps.store = std::make_shared<LocalStore>(std::move(defaults));
    deps.openAIService = std::make_shared<OpenAIService>();
    deps.geminiService = std::make_shared<GeminiService>();
    deps.anthropicService = std::make_shared<AnthropicService>();
    deps.onDeviceModelService = std::make_shared<OnDeviceModelService>(std::make_shared<ReadyModel>());
    deps.onDeviceImageService = std::make_shared<OnDeviceImageService>();
    deps.credentialStore = std::move(credentials);
    return deps;
}

void BM_ViewModelStartup(benchmark::State &state)
{
    const QByteArray actions = storedActions(state.range(0));
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->setItem(QStringLiteral("bench"), *credentialAccount(AIProvider::openAI), QByteArrayLiteral("sk-bench"));
    auto credentials = std::make_shared<KeychainCredentialStore>(QStringLiteral("bench"), keychain);
    // The services are made once, as the app makes them once; the view model is what is timed.
    AppViewModel::Dependencies deps = dependencies(std::make_shared<MemoryDefaults>(), credentials);
    for (auto _ : state) {
        state.PauseTiming();
        auto defaults = std::make_shared<MemoryDefaults>();
        defaults->setData(QString::fromLatin1(StoreKeys::actions), actions);
        deps.store = std::make_shared<LocalStore>(defaults);
        state.ResumeTiming();
        auto viewModel = AppViewModel::create(deps);
        benchmark::DoNotOptimize(viewModel->selectedAction());
    }
}
BENCHMARK(BM_ViewModelStartup)->Arg(22)->Arg(1000)->Unit(benchmark::kMillisecond);

// The three key reads of the start-up's keychain sync against the desktop's
// Secret Service; skipped where there is none.
void BM_KeychainSyncReads(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("no session bus, so no Secret Service");
        return;
    }
    // Reads only, under a service of its own: nothing of the user's is touched.
    KeychainCredentialStore credentials(QStringLiteral("bench.quenvara.viewmodel"));
    for (auto _ : state) {
        for (const AIProvider provider : { AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic })
            benchmark::DoNotOptimize(credentials.apiKey(provider));
    }
}
BENCHMARK(BM_KeychainSyncReads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
