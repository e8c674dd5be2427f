/*
 * Gives the intent tests one object, IntentWorld, that wires real application classes to fakes and
 * hands out the two callables the code under test needs: a view model factory and an action
 * loader. A test stores its actions, sets keys and queues answers, passes a callable on, and
 * afterwards reads the recorded prompts, counters and clipboard. View models made by one world
 * share its store, credentials, clipboard and clock, so the effects of one run are still there for
 * the next. The free functions at the end build a sample action and the expected display order of
 * the catalog.
 */
#pragma once

// A small world for the intent and command-line tests: the real store, view
// model, orchestrator and Local Preview Engine over in-memory defaults, with
// a scripted OpenAI, an on-device model that is never ready (text runs fall
// back to the Local Preview Engine), a compose service that only records,
// and counters for every time the store or a view model is reached.

#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "intents/QuenvaraActionQuery.h"
#include "intents/RunQuenvaraActionIntent.h"
#include "model/ActionOrdering.h"
#include "model/BuiltInCatalog.h"
#include "platform/local-model/OllamaLanguageModel.h"
#include "platform/settings/MemoryDefaults.h"
#include "storage/LocalStore.h"
#include "support/FakeClipboard.h"
#include "support/FakeClock.h"
#include "support/FakeCredentialStore.h"
#include "system-actions/SystemActionOrchestrator.h"

#include <QLocale>
#include <chrono>
#include <deque>
#include <memory>

namespace qv::test {

inline cloud::CloudEndpoint unreachableEndpoint()
{
    // Never contacted: the scripted clients answer every call themselves.
    return { QUrl(QStringLiteral("http://127.0.0.1:9")), std::chrono::milliseconds(1000) };
}

// OpenAI answering from a queue (text and image calls alike), recording prompts.
class ScriptedOpenAIService final : public OpenAIService
{
public:
    ScriptedOpenAIService()
        : OpenAIService(unreachableEndpoint())
    {
    }

    // Push payloads in the order the calls will come: a payload is not matched to the kind of
    // call, so an image queued first goes to a text call that arrives first.
    std::deque<ResultPayload> answers;
    QStringList prompts;

    QCoro::Task<GenerationResult> generateImage(QString prompt, QString model, QString, CancellationToken) override
    {
        co_return answer(prompt, model);
    }
    QCoro::Task<GenerationResult> generate(
        QString prompt, QString model, QString, QList<InputAttachment>, qint64, CancellationToken) override
    {
        co_return answer(prompt, model);
    }

private:
    // Runs to completion without suspending, so references to the calling coroutine's own
    // parameters are fine here.
    GenerationResult answer(const QString &prompt, const QString &model)
    {
        prompts.append(prompt);
        GenerationResult result;
        // An empty queue is not an error. With one payload queued, the first call gets it and the
        // second gets "OK". The emptiness test must guard both front() and pop_front(), which are
        // undefined on an empty deque.
        result.payload = answers.empty() ? ResultPayload::text(QStringLiteral("OK")) : answers.front();
        if (!answers.empty())
            answers.pop_front();
        result.provider = AIProvider::openAI;
        result.modelID = model;
        return result;
    }
};

// An on-device model that is never ready.
class UnreadyLocalModel final : public LocalLanguageModel
{
public:
    int responses = 0;

    QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase, CancellationToken) override
    {
        co_return LocalModelAvailability::unavailable(LocalModelUnavailableReason::noChatModel);
    }
    QCoro::Task<QString> respond(std::optional<QString>, QString, LocalGenerationOptions, CancellationToken) override
    {
        // Counted before the throw, so an attempt shows up even though it fails.
        ++responses;
        throw LocalModelError(LocalModelError::Kind::unreachable);
        // Not reached, but the co_return keyword is what makes this body a coroutine. Without it
        // the exception would leave the call itself instead of surfacing when the task is awaited.
        co_return QString();
    }
};

// Reports every draft as opened and discards its content; mail and message drafts share one
// counter.
class RecordingComposeService final : public CommunicationComposeServing
{
public:
    int calls = 0;
    QCoro::Task<CommunicationComposeOutcome> composeEmail(ComposeDraft) override
    {
        ++calls;
        co_return CommunicationComposeOutcome::opened;
    }
    QCoro::Task<CommunicationComposeOutcome> composeMessage(ComposeDraft) override
    {
        ++calls;
        co_return CommunicationComposeOutcome::opened;
    }
};

// Keep a world alive, and in place, for as long as a callable from it may be invoked: both lambdas
// capture its address. Member order matters too, since the store is initialised from the defaults
// and the clock declared above it.
struct IntentWorld
{
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    // A fixed start time in UTC keeps results independent of the machine's clock and time zone.
    std::shared_ptr<FakeClock> clock
        = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc()), QTimeZone::utc());
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(defaults, clock);
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<ScriptedOpenAIService> openAI = std::make_shared<ScriptedOpenAIService>();
    std::shared_ptr<UnreadyLocalModel> localModel = std::make_shared<UnreadyLocalModel>();
    std::shared_ptr<RecordingComposeService> compose = std::make_shared<RecordingComposeService>();
    // How often a view model was built and the offered actions were loaded.
    int viewModelsMade = 0;
    int actionLoads = 0;

    // Call this before the first load, because loading from an empty store seeds the built-in
    // catalog.
    void storeActions(const QList<AIAction> &actions) { store->saveActions(actions); }

    RunQuenvaraActionIntent::ViewModelFactory viewModelFactory()
    {
        return [this] {
            // Counted when the factory is invoked, not when it is obtained, so zero means the code
            // under test did not ask for a view model.
            ++viewModelsMade;
            AppViewModel::Dependencies dependencies;
            dependencies.store = store;
            dependencies.openAIService = openAI;
            // Unlike OpenAI, Gemini and Anthropic are the real service classes with no queued
            // answers, so a test that needs a successful cloud run should use an OpenAI action.
            dependencies.geminiService = std::make_shared<GeminiService>(unreachableEndpoint());
            dependencies.anthropicService = std::make_shared<AnthropicService>(unreachableEndpoint());
            dependencies.onDeviceModelService = std::make_shared<OnDeviceModelService>(localModel);
            dependencies.onDeviceImageService = std::make_shared<OnDeviceImageService>();
            dependencies.credentialStore = credentials;
            dependencies.systemActionOrchestrator = std::make_shared<SystemActionOrchestrator>(nullptr, compose, clock);
            dependencies.clipboard = clipboard;
            dependencies.clock = clock;
            dependencies.locale = QLocale::c();
            return AppViewModel::create(std::move(dependencies));
        };
    }

    QuenvaraActionQuery::ActionLoader actionLoader()
    {
        return [this] {
            ++actionLoads;
            // Uses the same C-locale collator as visibleCatalogNamesInDisplayOrder(), which lets
            // tests compare the two orders name by name on any machine.
            return loadShortcutActions(*store, displayOrderCollator(QLocale::c()));
        };
    }
};

// An action over "{User_Input}".
inline AIAction intentAction(const QString &name, AIProvider provider,
    ActionDestination destination = ActionDestination::output(OutputDestination::showInApp),
    OutputFormat format = OutputFormat::text, qint64 sortOrder = 10)
{
    AIAction action;
    // Each call gives a new id, so two actions with the same name are still different; keep the
    // returned value if it must match what was stored.
    action.id = QUuid::createUuid();
    action.name = name;
    action.icon = QStringLiteral("sparkles");
    action.colorHex = QStringLiteral("6366F1");
    action.systemPrompt = QStringLiteral("Work on:\n{User_Input}");
    action.provider = provider;
    action.outputFormat = format;
    action.destination = destination;
    action.sortOrder = sortOrder;
    return action;
}

// The names of the built-in catalog's visible actions, in display order.
inline QStringList visibleCatalogNamesInDisplayOrder()
{
    QList<AIAction> catalog = builtInCatalog();
    catalog.removeIf([](const AIAction &action) { return action.destination.isHidden(); });
    // Sorted with the application's own helper, so comparing against this list checks that the
    // helper is applied, not that its order is right.
    sortActionsInDisplayOrder(catalog, displayOrderCollator(QLocale::c()));
    QStringList names;
    for (const AIAction &action : catalog)
        names.append(action.name);
    return names;
}

} // namespace qv::test
