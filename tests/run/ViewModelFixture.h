#pragma once

// A view model over fakes, for every test of src/run.
//
// Shape (extend it in your own files; keep this one general):
// - ViewModelFixture (a ::testing::Test). Before start() a test seeds the
//   shared defaults (`defaults`, or the store* helpers) and the fakes; start()
//   builds the view model (the whole start-up runs) and begins recording its
//   change signals in `changes`. `vm` is the view model, `store` its LocalStore.
// - `defaults`: CountingDefaults, in-memory, with a write counter per key
//   (writes(key), totalWrites(), resetWriteCounts()).
// - `credentials`: FakeCredentialStore (tests/support): setKey, failNextSave,
//   failNextDelete, and its keychain for failed reads.
// - Engines: `openAI`, `gemini`, `anthropic`, `onDeviceModel`,
//   `onDeviceImage`. Each method has a ScriptedCalls: `calls` records every call;
//   answer()/fail() queue outcomes (taken in call order, else the default
//   answer); hold(true) keeps every later call open until release(); a held
//   call whose cancel fires wakes on the next loop turn, is marked aborted and
//   throws CancellationError, as the real clients do (honourCancel(false):
//   it ignores the cancel and answers on release(), a late reply).
//   cloudTextResult() builds a client's answer.
// - Orchestrator: a real SystemActionOrchestrator over `calendar` and
//   `compose` (ScriptedCalls per operation).
// - `clipboard` (FakeClipboard), `urlOpener` (RecordingUrlOpener: what the
//   screens hand to the desktop), `clock` (FakeClock), `pauses`
//   (FakePauseScheduler: pauses end at once unless hold(true); then release()
//   ends them, and a cancel ends them on the next loop turn).
// - `changes` (ChangeRecorder): property names in emission order.
// - settle() runs the event loop until posted jobs and woken calls have run;
//   waitFor(predicate) spins it until the predicate holds (false after 5 s).
// - Gate: a one-shot awaitable (co_await gate.wait()) for fakes of your own.

#include "engines/anthropic/AnthropicService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/on-device/OnDeviceImageService.h"
#include "engines/on-device/OnDeviceModelService.h"
#include "engines/openai/OpenAIService.h"
#include "platform/settings/MemoryDefaults.h"
#include "run/AppViewModel.h"
#include "run/PauseScheduler.h"
#include "storage/LocalStore.h"
#include "support/FakeClipboard.h"
#include "support/FakeClock.h"
#include "support/FakeCredentialStore.h"
#include "support/RecordingUrlOpener.h"
#include "system-actions/SystemActionOrchestrator.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <variant>

namespace qv::test {

// Shared defaults in memory that count every write (set or remove) per key.
class CountingDefaults final : public UserDefaults
{
public:
    std::optional<QByteArray> data(const QString &key) const override { return m_values.data(key); }
    void setData(const QString &key, const QByteArray &value) override
    {
        count(key);
        m_values.setData(key, value);
    }
    bool boolValue(const QString &key) const override { return m_values.boolValue(key); }
    void setBool(const QString &key, bool value) override
    {
        count(key);
        m_values.setBool(key, value);
    }
    std::optional<QString> string(const QString &key) const override { return m_values.string(key); }
    void setString(const QString &key, const QString &value) override
    {
        count(key);
        m_values.setString(key, value);
    }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    void remove(const QString &key) override
    {
        count(key);
        m_values.remove(key);
    }
    void reload() override { }

    int writes(const QString &key) const { return m_writes.value(key); }
    int writes(const char *key) const { return writes(QString::fromLatin1(key)); }
    int totalWrites() const;
    // The keys written since the last reset, sorted.
    QStringList writtenKeys() const;
    void resetWriteCounts() { m_writes.clear(); }
    QList<QString> keys() const { return m_values.keys(); }
    // Every stored value as bytes or text, for checks that a secret reached none of them.
    QByteArray everything() const;

private:
    void count(const QString &key) { ++m_writes[key]; }

    MemoryDefaults m_values;
    QHash<QString, int> m_writes;
};

// A one-shot gate a coroutine can wait at (co_await gate.wait()). open() wakes
// the waiter on the next turn of the event loop, never inside the caller.
class Gate
{
public:
    // Refers to its gate, so copies the compiler makes still wait on it.
    struct Awaiter
    {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

    Awaiter wait() { return { this }; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
    bool isOpen() const { return m_open; }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

// The calls of one fake operation and what they answer.
template <typename Call, typename Answer> class ScriptedCalls
{
public:
    explicit ScriptedCalls(std::function<Answer(const Call &)> defaultAnswer)
        : m_defaultAnswer(std::move(defaultAnswer))
    {
    }

    // Every call, in order.
    QList<Call> calls;
    // Per call: its cancel fired while it was held.
    QList<bool> aborted;

    void answer(Answer answer) { m_outcomes.push_back({ std::move(answer), nullptr }); }
    template <typename E> void fail(E error)
    {
        m_outcomes.push_back({ std::nullopt, std::make_exception_ptr(std::move(error)) });
    }
    // From now on calls wait until release() (or their cancel).
    void hold(bool held = true) { m_hold = held; }
    // false: a held call ignores its cancel and answers on release(), like a
    // reply that was already on its way.
    void honourCancel(bool honour) { m_honourCancel = honour; }
    // Lets every waiting call go on.
    void release()
    {
        for (const std::shared_ptr<Gate> &gate : std::exchange(m_gates, {}))
            gate->open();
    }
    // Calls waiting at their gate right now.
    int heldCount() const
    {
        int held = 0;
        for (const std::shared_ptr<Gate> &gate : m_gates)
            held += gate->isOpen() ? 0 : 1;
        return held;
    }
    qsizetype count() const { return calls.size(); }

    QCoro::Task<Answer> respond(Call call, CancellationToken cancel = {})
    {
        const qsizetype index = calls.size();
        calls.append(call);
        aborted.append(false);
        Outcome outcome = takeOutcome(call);
        if (m_hold) {
            auto gate = std::make_shared<Gate>();
            m_gates.append(gate);
            std::optional<CancellationRegistration> registration;
            if (m_honourCancel)
                registration.emplace(cancel, [gate] { gate->open(); });
            co_await gate->wait();
            if (m_honourCancel && cancel.isCancelled()) {
                aborted[index] = true;
                throw CancellationError();
            }
        }
        if (m_honourCancel)
            cancel.throwIfCancelled();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.answer);
    }

private:
    // An answer, or the error to throw.
    struct Outcome
    {
        std::optional<Answer> answer;
        std::exception_ptr error;
    };

    Outcome takeOutcome(const Call &call)
    {
        if (m_outcomes.empty()) {
            try {
                return { m_defaultAnswer(call), nullptr };
            } catch (...) {
                return { std::nullopt, std::current_exception() };
            }
        }
        Outcome outcome = std::move(m_outcomes.front());
        m_outcomes.pop_front();
        return outcome;
    }

    std::function<Answer(const Call &)> m_defaultAnswer;
    std::deque<Outcome> m_outcomes;
    bool m_hold = false;
    bool m_honourCancel = true;
    QList<std::shared_ptr<Gate>> m_gates;
};

// What a cloud client was asked.
struct CloudCall
{
    // The prompt as sent.
    QString prompt;
    // The model as sent.
    QString model;
    // The key as sent.
    QString apiKey;
    // The attachments as sent.
    QList<InputAttachment> attachments;
    // OpenAI's and Anthropic's output limit; 0 for image calls and Gemini.
    qint64 maxTokens = 0;
    // Gemini's output format.
    std::optional<OutputFormat> format;
};

// A text answer as the cloud clients build one.
GenerationResult cloudTextResult(
    AIProvider provider, const QString &text, const QString &model, std::optional<TokenUsage> usage = std::nullopt);

class FakeOpenAIService final : public OpenAIService
{
public:
    FakeOpenAIService();
    ScriptedCalls<CloudCall, GenerationResult> text;
    ScriptedCalls<CloudCall, GenerationResult> image;

    QCoro::Task<GenerationResult> generateImage(
        QString prompt, QString model, QString apiKey, CancellationToken cancel) override;
    QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel) override;
};

class FakeGeminiService final : public GeminiService
{
public:
    FakeGeminiService();
    ScriptedCalls<CloudCall, GenerationResult> text;

    QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel) override;
};

class FakeAnthropicService final : public AnthropicService
{
public:
    FakeAnthropicService();
    ScriptedCalls<CloudCall, GenerationResult> text;

    QCoro::Task<GenerationResult> generate(QString prompt, QString model, QString apiKey,
        QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel) override;
};

// What the on-device model was asked.
struct OnDeviceCall
{
    // The prompt.
    QString prompt;
    // The instructions.
    std::optional<QString> instructions;
    // The use case.
    QString useCase;
};

class FakeOnDeviceModelService final : public OnDeviceModelService
{
public:
    FakeOnDeviceModelService();
    // What statusSnapshot() reports; available by default.
    OnDeviceModelStatusSnapshot status { true, QStringLiteral("Available"), QStringLiteral("Ready on this computer") };
    int statusReads = 0;
    // Answers "On-device answer." unless scripted.
    ScriptedCalls<OnDeviceCall, QString> text;

    QCoro::Task<OnDeviceModelStatusSnapshot> statusSnapshot(CancellationToken token) override;
    QCoro::Task<QString> generate(
        QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token) override;
};

class FakeOnDeviceImageService final : public OnDeviceImageService
{
public:
    FakeOnDeviceImageService();
    // Fails as the real service does unless scripted.
    ScriptedCalls<QString, QByteArray> image;

    QCoro::Task<QByteArray> generateImage(QString prompt, CancellationToken token) override;
};

// Calendar operations by name ("create", "list", "edit", "delete") with their text.
struct CalendarCall
{
    // Which operation.
    QString operation;
    // The text handed over.
    QString text;
};

class FakeCalendarService final : public CalendarActionServing
{
public:
    FakeCalendarService();
    // One script for all four operations; `calls` tells them apart.
    ScriptedCalls<CalendarCall, CalendarActionOutcome> script;

    QCoro::Task<CalendarActionOutcome> createEvent(QString text) override;
    QCoro::Task<CalendarActionOutcome> listUpcomingEvents(QString text) override;
    QCoro::Task<CalendarActionOutcome> editEvent(QString text) override;
    QCoro::Task<CalendarActionOutcome> deleteEvent(QString text) override;
};

// A compose request: "mail" or "message" with its draft.
struct ComposeCall
{
    // "mail" or "message".
    QString channel;
    // The draft.
    ComposeDraft draft;
};

class FakeComposeService final : public CommunicationComposeServing
{
public:
    FakeComposeService();
    ScriptedCalls<ComposeCall, CommunicationComposeOutcome> script;

    QCoro::Task<CommunicationComposeOutcome> composeEmail(ComposeDraft draft) override;
    QCoro::Task<CommunicationComposeOutcome> composeMessage(ComposeDraft draft) override;
};

class FakePauseScheduler final : public PauseScheduler
{
public:
    struct Pause
    {
        // As asked.
        std::chrono::nanoseconds duration;
        // Its cancel fired before it ended.
        bool cancelled = false;
    };
    QList<Pause> pauses;

    // From now on pauses wait until release() (or their cancel).
    void hold(bool held = true) { m_hold = held; }
    // Ends every held pause, or only the oldest one.
    void release();
    void releaseNext();
    int heldCount() const;

    QCoro::Task<void> pause(std::chrono::nanoseconds duration, CancellationToken cancel) override;

private:
    bool m_hold = false;
    QList<std::shared_ptr<Gate>> m_gates;
};

// Records the view model's change signals in emission order, by property name
// ("statusNote" for statusNoteChanged).
class ChangeRecorder final : public QObject
{
    Q_OBJECT
public:
    explicit ChangeRecorder(AppViewModel &viewModel);
    QStringList names;
    // How often `property` changed.
    int count(const QString &property) const { return int(names.count(property)); }
    void clear() { names.clear(); }

private Q_SLOTS:
    void record();
};

class ViewModelFixture : public ::testing::Test
{
protected:
    ViewModelFixture();
    ~ViewModelFixture() override;

    // Seeding the stored records before start().
    void storeActions(const QList<AIAction> &actions);
    void storeHomeLayout(const HomeLayoutState &layout);
    void storeProviderSettings(const ProviderSettings &settings);
    void storeProviderConnections(const ProviderConnectionState &connections);
    void storeLedger(const DailyUsageLedger &ledger);
    void storeAutomationOptions(const HomeAutomationOptions &options);

    // Builds the view model over the fakes (the start-up runs) and starts recording.
    AppViewModel &start();
    AppViewModel::Dependencies dependencies();

    // Runs the event loop until posted work has run.
    void settle();
    // Spins the event loop until `done` holds; false after 5 s.
    bool waitFor(const std::function<bool()> &done);

    std::shared_ptr<FakeClock> clock
        = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc()), QTimeZone::utc());
    std::shared_ptr<CountingDefaults> defaults = std::make_shared<CountingDefaults>();
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<FakeOpenAIService> openAI = std::make_shared<FakeOpenAIService>();
    std::shared_ptr<FakeGeminiService> gemini = std::make_shared<FakeGeminiService>();
    std::shared_ptr<FakeAnthropicService> anthropic = std::make_shared<FakeAnthropicService>();
    std::shared_ptr<FakeOnDeviceModelService> onDeviceModel = std::make_shared<FakeOnDeviceModelService>();
    // When set, takes the fake's place (the real service over a loopback runtime).
    std::shared_ptr<OnDeviceModelService> onDeviceService;
    std::shared_ptr<FakeOnDeviceImageService> onDeviceImage = std::make_shared<FakeOnDeviceImageService>();
    std::shared_ptr<FakeCalendarService> calendar = std::make_shared<FakeCalendarService>();
    std::shared_ptr<FakeComposeService> compose = std::make_shared<FakeComposeService>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<RecordingUrlOpener> urlOpener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<FakePauseScheduler> pauses = std::make_shared<FakePauseScheduler>();
    std::shared_ptr<AppViewModel> vm;
    std::unique_ptr<ChangeRecorder> changes;
};

// An action with the given name and engine, shown in the app, text format.
AIAction makeAction(const QString &name, AIProvider provider = AIProvider::useDefault, qint64 sortOrder = 10);

} // namespace qv::test
