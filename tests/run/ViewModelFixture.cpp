/*
 * Builds a real AppViewModel over in-memory fakes, so a test can script what the engines answer
 * and observe the outcome. A request reaches an overridden service method, which packs its
 * arguments into a call record and hands it to a ScriptedCalls member; that logs the call, picks
 * the outcome and waits at a gate while held. Gates wake their waiter through a zero timer, so a
 * test has to turn the event loop with settle() or waitFor() to see the effect. Seeding comes
 * before start(), and the destructor releases held calls before it drops the view model.
 */
#include "run/ViewModelFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaMethod>
#include <algorithm>

namespace qv::test {

int CountingDefaults::totalWrites() const
{
    int total = 0;
    for (const int writes : m_writes)
        total += writes;
    return total;
}

QStringList CountingDefaults::writtenKeys() const
{
    // A removed key is listed too, since remove() counts as a write. QHash has no stable order, so
    // the sort is what lets a test compare against a literal list.
    QStringList keys = m_writes.keys();
    keys.sort();
    return keys;
}

QByteArray CountingDefaults::everything() const
{
    QByteArray all;
    for (const QString &key : m_values.keys()) {
        all += key.toUtf8() + '=';
        // Bytes win over text, and text is read only when there are no bytes. A key "a" holding
        // the text "b" adds "a=b" and a line break.
        if (const auto bytes = m_values.data(key))
            all += *bytes;
        else if (const auto text = m_values.string(key))
            all += text->toUtf8();
        all += '\n';
    }
    return all;
}

GenerationResult cloudTextResult(
    AIProvider provider, const QString &text, const QString &model, std::optional<TokenUsage> usage)
{
    GenerationResult result;
    result.payload = ResultPayload::text(text);
    result.usage = usage;
    result.provider = provider;
    result.modelID = model;
    result.debugInfo = GenerationDebugInfo { QStringLiteral("request"), QStringLiteral("response"), {} };
    return result;
}

namespace {

cloud::CloudEndpoint unusedEndpoint()
{
    // Never contacted: every call is answered by the script.
    return { QUrl(QStringLiteral("http://127.0.0.1:9")), std::chrono::milliseconds(1000) };
}

std::function<GenerationResult(const CloudCall &)> echoAnswer(AIProvider provider)
{
    // The answer repeats the model it was called with, so the result shows which model the view
    // model chose.
    return [provider](const CloudCall &call) {
        return cloudTextResult(provider, QStringLiteral("OK"), call.model, TokenUsage { 10, 2, 12 });
    };
}

} // namespace

FakeOpenAIService::FakeOpenAIService()
    : OpenAIService(unusedEndpoint())
    , text(echoAnswer(AIProvider::openAI))
    , image([](const CloudCall &call) {
        GenerationResult result;
        result.payload = ResultPayload::imagePNG(QByteArrayLiteral("\x89PNG fake"));
        result.provider = AIProvider::openAI;
        result.modelID = call.model;
        return result;
    })
{
}

QCoro::Task<GenerationResult> FakeOpenAIService::generateImage(
    QString prompt, QString model, QString apiKey, CancellationToken cancel)
{
    // Image calls have their own script, so holding or failing them leaves text calls alone. The
    // empty list, 0 and nullopt fill the fields an image call has no argument for.
    return image.respond({ prompt, model, apiKey, {}, 0, std::nullopt }, cancel);
}

QCoro::Task<GenerationResult> FakeOpenAIService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxOutputTokens, CancellationToken cancel)
{
    // QCoro tasks start eagerly, so the call is already recorded when this returns, even if nobody
    // has awaited the task yet.
    return text.respond({ prompt, model, apiKey, attachments, maxOutputTokens, std::nullopt }, cancel);
}

FakeGeminiService::FakeGeminiService()
    : GeminiService(unusedEndpoint())
    , text(echoAnswer(AIProvider::gemini))
{
}

QCoro::Task<GenerationResult> FakeGeminiService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, OutputFormat format, CancellationToken cancel)
{
    return text.respond({ prompt, model, apiKey, attachments, 0, format }, cancel);
}

FakeAnthropicService::FakeAnthropicService()
    : AnthropicService(unusedEndpoint())
    , text(echoAnswer(AIProvider::anthropic))
{
}

QCoro::Task<GenerationResult> FakeAnthropicService::generate(QString prompt, QString model, QString apiKey,
    QList<InputAttachment> attachments, qint64 maxTokens, CancellationToken cancel)
{
    return text.respond({ prompt, model, apiKey, attachments, maxTokens, std::nullopt }, cancel);
}

FakeOnDeviceModelService::FakeOnDeviceModelService()
    : OnDeviceModelService(nullptr)
    , text([](const OnDeviceCall &) { return QStringLiteral("On-device answer."); })
{
}

QCoro::Task<OnDeviceModelStatusSnapshot> FakeOnDeviceModelService::statusSnapshot(CancellationToken)
{
    // Counted per call, and the current `status` is copied into the reply, so a test can change it
    // between two reads.
    ++statusReads;
    co_return OnDeviceModelStatusSnapshot(status);
}

QCoro::Task<QString> FakeOnDeviceModelService::generate(
    QString prompt, std::optional<QString> instructions, QString useCase, CancellationToken token)
{
    return text.respond({ prompt, instructions, useCase }, token);
}

FakeOnDeviceImageService::FakeOnDeviceImageService()
    : image([](const QString &) -> QByteArray {
        // takeOutcome() catches this and respond() rethrows it, so the caller sees the error on
        // awaiting the task; a held call fails only once it is let go.
        throw OnDeviceImageServiceError(QStringLiteral("Image generation is not available on this device."));
    })
{
}

QCoro::Task<QByteArray> FakeOnDeviceImageService::generateImage(QString prompt, CancellationToken token)
{
    return image.respond(prompt, token);
}

FakeCalendarService::FakeCalendarService()
    : script([](const CalendarCall &call) {
        return CalendarActionOutcome { QStringLiteral("Done: ") + call.operation, {}, std::nullopt };
    })
{
}

QCoro::Task<CalendarActionOutcome> FakeCalendarService::createEvent(QString text)
{
    // No cancel token is handed on, so a held calendar call ends only through release().
    return script.respond({ QStringLiteral("create"), text });
}

QCoro::Task<CalendarActionOutcome> FakeCalendarService::listUpcomingEvents(QString text)
{
    return script.respond({ QStringLiteral("list"), text });
}

QCoro::Task<CalendarActionOutcome> FakeCalendarService::editEvent(QString text)
{
    return script.respond({ QStringLiteral("edit"), text });
}

QCoro::Task<CalendarActionOutcome> FakeCalendarService::deleteEvent(QString text)
{
    return script.respond({ QStringLiteral("delete"), text });
}

FakeComposeService::FakeComposeService()
    : script([](const ComposeCall &) { return CommunicationComposeOutcome::opened; })
{
}

QCoro::Task<CommunicationComposeOutcome> FakeComposeService::composeEmail(ComposeDraft draft)
{
    return script.respond({ QStringLiteral("mail"), draft });
}

QCoro::Task<CommunicationComposeOutcome> FakeComposeService::composeMessage(ComposeDraft draft)
{
    return script.respond({ QStringLiteral("message"), draft });
}

void FakePauseScheduler::release()
{
    // The list is emptied before the gates open. Each paused coroutine keeps its own reference to
    // its gate, and `m_hold` stays as it was, so later pauses still wait.
    for (const std::shared_ptr<Gate> &gate : std::exchange(m_gates, {}))
        gate->open();
}

void FakePauseScheduler::releaseNext()
{
    if (!m_gates.isEmpty())
        m_gates.takeFirst()->open();
}

int FakePauseScheduler::heldCount() const
{
    // A cancelled pause leaves its opened gate in the list, so the size alone would be too high:
    // three gates with one cancelled count as 2.
    return int(std::count_if(
        m_gates.cbegin(), m_gates.cend(), [](const std::shared_ptr<Gate> &gate) { return !gate->isOpen(); }));
}

QCoro::Task<void> FakePauseScheduler::pause(std::chrono::nanoseconds duration, CancellationToken cancel)
{
    // An index, not a reference, because other pauses may append and move the elements while this
    // one is suspended. It stays valid only if nobody shortens `pauses` meanwhile.
    const qsizetype index = pauses.size();
    pauses.append({ duration, false });
    if (!m_hold)
        co_return;
    auto gate = std::make_shared<Gate>();
    m_gates.append(gate);
    CancellationRegistration registration(cancel, [gate] { gate->open(); });
    co_await gate->wait();
    // Read after waking, so a cancel that follows release() within the same loop turn still counts
    // as cancelled. The pause returns normally either way and does not throw.
    pauses[index].cancelled = cancel.isCancelled();
}

ChangeRecorder::ChangeRecorder(AppViewModel &viewModel)
{
    const QMetaObject &meta = AppViewModel::staticMetaObject;
    // Looked up by its text signature, so renaming record() means changing this string as well.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    // Starting at methodOffset() skips inherited signals such as objectNameChanged.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed"))
            connect(&viewModel, method, this, slot);
    }
}

void ChangeRecorder::record()
{
    // sender() and senderSignalIndex() hold only while a signal is being delivered, so record()
    // must not be called directly.
    QByteArray name = sender()->metaObject()->method(senderSignalIndex()).name();
    // The constructor connects only names with this ending, so the seven characters are there to
    // cut.
    name.chop(int(qstrlen("Changed")));
    names.append(QString::fromLatin1(name));
}

ViewModelFixture::ViewModelFixture()
    : store(std::make_shared<LocalStore>(defaults, clock))
{
}

ViewModelFixture::~ViewModelFixture()
{
    // Ends anything still running, so no job outlives its fakes.
    if (vm)
        vm->startOver();
    // A call told to ignore its cancel wakes only through release(), so startOver() alone would
    // leave it suspended.
    openAI->text.release();
    openAI->image.release();
    gemini->text.release();
    anthropic->text.release();
    onDeviceModel->text.release();
    onDeviceImage->image.release();
    calendar->script.release();
    compose->script.release();
    pauses->release();
    settle();
    // The recorder goes first, so nothing emitted during the view model's destruction is recorded.
    // The last settle() runs while the fakes still exist.
    changes.reset();
    vm.reset();
    settle();
}

void ViewModelFixture::storeActions(const QList<AIAction> &actions) { store->saveActions(actions); }

void ViewModelFixture::storeHomeLayout(const HomeLayoutState &layout)
{
    // Goes through the counting defaults, so seeding adds to the write counts; a test that checks
    // writes should reset them afterwards.
    defaults->setData(QString::fromLatin1(StoreKeys::homeLayout), *encode(layout));
}

void ViewModelFixture::storeProviderSettings(const ProviderSettings &settings)
{
    // The legacy key is only ever read, so it is written here by hand.
    Json json = toJson(settings);
    if (settings.legacyOpenAIAPIKey)
        json["openAIAPIKey"] = settings.legacyOpenAIAPIKey->toStdString();
    defaults->setData(QString::fromLatin1(StoreKeys::providerSettings), QByteArray::fromStdString(json.dump()));
}

void ViewModelFixture::storeProviderConnections(const ProviderConnectionState &connections)
{
    defaults->setData(QString::fromLatin1(StoreKeys::providerConnections), *encode(connections));
}

void ViewModelFixture::storeLedger(const DailyUsageLedger &ledger)
{
    defaults->setData(QString::fromLatin1(StoreKeys::dailyUsage), *encode(ledger));
}

void ViewModelFixture::storeAutomationOptions(const HomeAutomationOptions &options)
{
    store->saveHomeAutomationOptions(options);
}

AppViewModel::Dependencies ViewModelFixture::dependencies()
{
    AppViewModel::Dependencies deps;
    deps.store = store;
    deps.openAIService = openAI;
    deps.geminiService = gemini;
    deps.anthropicService = anthropic;
    // Read when the view model is built, so `onDeviceService` must be set before start().
    deps.onDeviceModelService = onDeviceService ? onDeviceService : onDeviceModel;
    deps.onDeviceImageService = onDeviceImage;
    deps.credentialStore = credentials;
    deps.systemActionOrchestrator = std::make_shared<SystemActionOrchestrator>(calendar, compose, clock);
    deps.clipboard = clipboard;
    deps.urlOpener = urlOpener;
    deps.clock = clock;
    deps.pauseScheduler = pauses;
    // Fixed, so locale-dependent text does not vary with the machine running the tests.
    deps.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return deps;
}

AppViewModel &ViewModelFixture::start()
{
    vm = AppViewModel::create(dependencies());
    // Attached after create() returns, so signals emitted during creation are not in `changes`.
    changes = std::make_unique<ChangeRecorder>(*vm);
    return *vm;
}

void ViewModelFixture::settle()
{
    // Posted jobs post their own follow-ups (a woken call, the next step): a few rounds cover them.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ViewModelFixture::waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(5000);
    // The predicate is tested before the deadline, so one that already holds returns true without
    // running any event. It runs once per round and should be cheap.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

AIAction makeAction(const QString &name, AIProvider provider, qint64 sortOrder)
{
    AIAction action;
    // A fresh id per call keeps two actions with the same name distinct.
    action.id = QUuid::createUuid();
    action.name = name;
    action.icon = QStringLiteral("bolt.fill");
    action.colorHex = QStringLiteral("2563EB");
    action.systemPrompt = QStringLiteral("Do it.\n\nInput:\n{User_Input}");
    action.provider = provider;
    action.outputFormat = OutputFormat::text;
    action.destination = ActionDestination::output(OutputDestination::showInApp);
    action.sortOrder = sortOrder;
    return action;
}

} // namespace qv::test
