/*
 * Assembles the store and services a view model starts with. prefetchStartupStore() can open the
 * store early on another thread; startupDependencies() then takes it, or opens one itself when
 * there is none. A prefetched store is handed out once, either to that call or to
 * discardStartupStore().
 */
#include "intents/StartupGraph.h"

#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"

#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <future>

namespace qv {
namespace {

// Member order matters: destruction runs in reverse, so the future waits for the thread while the
// flag that thread uses still exists.
struct StorePrefetch
{
    std::atomic_bool stop { false };
    std::future<std::shared_ptr<LocalStore>> store;
};

StorePrefetch &storePrefetch()
{
    // The future's destructor waits for the thread, should main() return without taking it.
    static StorePrefetch prefetch;
    return prefetch;
}

// Set once the window is being built; a store opened before that is the command line's.
std::atomic_bool windowProcess { false };

std::shared_ptr<LocalStore> openStore()
{
    auto store = std::make_shared<LocalStore>(std::shared_ptr<UserDefaults>(
        openSharedDefaults(windowProcess ? SettingsUser::window : SettingsUser::commandLine)));
    store->setUnreadableActionsFolder(QFileInfo(sharedDefaultsPath()).absolutePath());
    if (!windowProcess)
        store->setNoticeSink([](const QString &notice) { std::fprintf(stderr, "quenvara: %s\n", qPrintable(notice)); });
    return store;
}

// Blocks until a running prefetch ends and rethrows what it threw. get() leaves the future
// invalid, so a second call returns null.
std::shared_ptr<LocalStore> takePrefetchedStore()
{
    StorePrefetch &prefetch = storePrefetch();
    return prefetch.store.valid() ? prefetch.store.get() : nullptr;
}

} // namespace

void prefetchStartupStore()
{
    // Set before the thread starts, since openStore() reads it there to pick the settings user and
    // decide on the notice sink.
    windowProcess = true;
    StorePrefetch &prefetch = storePrefetch();
    if (prefetch.store.valid())
        return;
    // A discard leaves the flag raised, and a new prefetch would start with its stop signal
    // already given.
    prefetch.stop = false;
    try {
        // Without the explicit policy the work could be deferred until get(), and nothing would
        // happen ahead of time.
        prefetch.store = std::async(std::launch::async, [&prefetch] {
            std::shared_ptr<LocalStore> store = openStore();
            store->decodeActionsAhead(&prefetch.stop);
            return store;
        });
    } catch (const std::system_error &) {
        // No thread to be had: the store is opened when the view model needs it.
    }
}

void discardStartupStore()
{
    // Raised before the wait; in the other order the signal would come only after the decoding had
    // ended.
    storePrefetch().stop = true;
    takePrefetchedStore();
}

AppViewModel::Dependencies startupDependencies(SecretServiceKeychain::UnlockPolicy unlock)
{
    AppViewModel::Dependencies dependencies;
    dependencies.store = takePrefetchedStore();
    if (!dependencies.store)
        dependencies.store = openStore();
    dependencies.openAIService = std::make_shared<OpenAIService>();
    dependencies.geminiService = std::make_shared<GeminiService>();
    dependencies.anthropicService = std::make_shared<AnthropicService>();
    dependencies.onDeviceModelService = std::make_shared<OnDeviceModelService>();
    dependencies.onDeviceImageService = std::make_shared<OnDeviceImageService>();
    dependencies.credentialStore
        = std::make_shared<KeychainCredentialStore>(QString::fromLatin1(identity::kApplicationID), unlock);
    return dependencies;
}

} // namespace qv
