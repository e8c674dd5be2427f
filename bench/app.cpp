// The whole app in a real window (run through scripts/bench-app.sh, under Xvfb
// inside the test sandbox):
//   - cold start of the binary to the first painted main window (< 300 ms);
//   - resident memory 5 s after start, and before/after 100 and 400 runs
//     handed over by share URLs from second launches (< 60 MB, no growth);
//   - the window over a home with 22, 1,000 and 10,000 actions: first paint
//     (< 300 ms), memory (< 100 MB) and the settings file's replacements
//     (each a whole write and an fdatasync) at start and per run;
//   - CPU and wake-ups over 30 s idle (~0 %, no polling timers);
//   - the longest main-thread stall of the app in this process during a run
//     with a 20 MB attachment and during a 50-page PDF load (< 30 ms);
//   - a run reading the clipboard of an X client that never answers: the
//     window keeps painting, the run ends within 1.5 s;
//   - in this process: the library sheet at 22 and 10,000 actions (opening
//     < 200 ms, each search key and the clearing < 16 ms, memory given back on
//     closing), a 1 MB one-line template opened in the studio and results of
//     1, 5 and 10 MB collapsed and expanded (< 100 ms stalls).
// Cloud runs go to a loopback fake of OpenAI with a made-up key in the
// sandbox's keyring; nothing leaves the machine.
#include "BenchMain.h"
#include "MainThreadStall.h"
#include "app/AppLaunch.h"
#include "app/QuenvaraApp.h"
#include "model/BuiltInCatalog.h"
#include "model/HomeState.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "run/AppViewModel.h"
#include "run/io/PDFExportService.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"
#include "support/LoopbackServer.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <sys/inotify.h>
#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

using namespace qv;

namespace {

// Made up: nothing here is a real credential.
const QString kKey = QStringLiteral("sk-bench-0123456789abcdef");
const QByteArray kOpenAIReply = R"({"id":"resp_bench","status":"completed","output":[{"type":"message","content":[
    {"type":"output_text","text":"A short answer from the fake."}]}],
    "usage":{"input_tokens":20,"output_tokens":6,"total_tokens":26}})";

// Every request gets a completed Responses reply with usage.
void answerLikeOpenAI(test::LoopbackServer &server)
{
    server.setDefaultReply(test::ScriptedReply::withBody(200, kOpenAIReply));
}

// The launched app talks to this fake for OpenAI and finds no on-device runtime.
void pointEnginesAt(test::LoopbackServer &openAI)
{
    answerLikeOpenAI(openAI);
    qputenv("OPENAI_BASE_URL", openAI.url().toString().toUtf8());
    qputenv("OLLAMA_HOST", QByteArray("127.0.0.1:") + QByteArray::number(test::closedLoopbackPort()));
}

bool inTestSession()
{
    // Only scripts/sandbox.sh's private session may get the app's keyring entries.
    return qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE");
}

void makePrivateDir(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A home of its own (or this process's), nothing local to reach, OpenAI at `openAI` when given.
QProcessEnvironment appEnvironment(const QString &home, const QUrl &openAI = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        makePrivateDir(home + QStringLiteral("/run"));
    }
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort());
    environment.insert(QStringLiteral("OLLAMA_HOST"), closed);
    for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
        environment.insert(QString::fromLatin1(variable), QStringLiteral("http://") + closed);
    if (!openAI.isEmpty())
        environment.insert(QStringLiteral("OPENAI_BASE_URL"), openAI.toString());
    environment.insert(QStringLiteral("QUENVARA_BENCH_FIRST_PAINT"), QStringLiteral("1"));
    return environment;
}

// /proc figures of one process.
struct ProcessSample
{
    double rssMB = 0;
    qint64 cpuTicks = 0;
    qint64 mainThreadSwitches = 0;
    // Per thread id, so threads that come or go between two samples don't count.
    QMap<QString, qint64> threadSwitches;
    int threads = 0;
};

// Context switches of the threads alive in both samples: each is one wake-up of a sleeping thread (or a preemption).
qint64 wakeupsBetween(const ProcessSample &first, const ProcessSample &second)
{
    qint64 total = 0;
    for (auto it = second.threadSwitches.cbegin(); it != second.threadSwitches.cend(); ++it) {
        if (first.threadSwitches.contains(it.key()))
            total += it.value() - first.threadSwitches.value(it.key());
    }
    return total;
}

QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 switchesOf(const QString &statusPath)
{
    const QByteArray status = readProc(statusPath);
    return statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches");
}

ProcessSample sample(qint64 pid)
{
    ProcessSample s;
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    s.rssMB = double(statusField(readProc(base + QStringLiteral("/status")), "VmRSS")) / 1024.0;
    // Fields after the command name: state is 3, utime 14, stime 15.
    const QByteArray stat = readProc(base + QStringLiteral("/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12)
        s.cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
    s.mainThreadSwitches = switchesOf(base + QStringLiteral("/task/%1/status").arg(pid));
    const QStringList tasks = QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    s.threads = int(tasks.size());
    for (const QString &task : tasks)
        s.threadSwitches[task] = switchesOf(base + QStringLiteral("/task/") + task + QStringLiteral("/status"));
    return s;
}

// The real binary, started and waited for until its window first painted.
class RunningApp
{
public:
    ~RunningApp() { stop(); }

    // True once the app reported its first paint; the times are then set.
    bool start(const QProcessEnvironment &environment, const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setReadChannel(QProcess::StandardError);
        QElapsedTimer clock;
        clock.start();
        // QUENVARA_BENCH_BINARY: another build's binary, to compare with in the same run.
        m_process.start(qEnvironmentVariable("QUENVARA_BENCH_BINARY", QStringLiteral(QUENVARA_BINARY)), arguments);
        QByteArray seen;
        while (clock.elapsed() < 20000) {
            if (!m_process.waitForReadyRead(50) && m_process.state() == QProcess::NotRunning)
                return false;
            seen += m_process.readAllStandardError();
            const qsizetype at = seen.indexOf("quenvara: first paint ");
            if (at >= 0 && seen.indexOf('\n', at) > 0) {
                externalMs = double(clock.nsecsElapsed()) / 1e6;
                inProcessMs = seen.mid(at + 22).split(' ').value(0).toDouble();
                // The CPU the start took, all threads, shortly after the paint: on a busy machine
                // the wall time says more about the others than about the app.
                cpuMs = double(sample(pid()).cpuTicks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
                return true;
            }
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    qint64 pid() const { return m_process.processId(); }

    double externalMs = 0;
    double inProcessMs = 0;
    double cpuMs = 0;

private:
    QProcess m_process;
};

void sleepFor(int ms) { QThread::msleep(ms); }

// Process spawn to the first painted window; a fresh home each time (the catalog is seeded on the way),
// or one home started before (the usual start).
void startToFirstPaint(benchmark::State &state, bool fresh)
{
    QTemporaryDir shared;
    double inProcess = 0;
    double worst = 0;
    if (!fresh) {
        RunningApp warmUp;
        if (!warmUp.start(appEnvironment(shared.path()))) {
            state.SkipWithError("the app did not paint its window");
            return;
        }
    }
    for (auto _ : state) {
        QTemporaryDir own;
        RunningApp app;
        if (!app.start(appEnvironment(fresh ? own.path() : shared.path()))) {
            state.SkipWithError("the app did not paint its window");
            return;
        }
        state.SetIterationTime(app.externalMs / 1000.0);
        inProcess += app.inProcessMs;
        worst = std::max(worst, app.externalMs);
        state.PauseTiming();
        app.stop();
        state.ResumeTiming();
    }
    state.counters["main_to_paint_ms"] = inProcess / double(state.iterations());
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 300;
}

void BM_ColdStartToFirstPaint(benchmark::State &state) { startToFirstPaint(state, true); }
BENCHMARK(BM_ColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_StartToFirstPaint(benchmark::State &state) { startToFirstPaint(state, false); }
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// main() to first paint with OLLAMA_HOST at a runtime that accepts and never answers, against
// a closed port, in alternating starts of one home: start-up must not wait for the runtime
// (target: within 1.2x).
void BM_FirstPaintWithStuckRuntime(benchmark::State &state)
{
    QTemporaryDir home;
    test::LoopbackServer stuck;
    test::ScriptedReply hang;
    hang.hang = true;
    stuck.setDefaultReply(hang);
    const QString stuckHost = QStringLiteral("127.0.0.1:%1").arg(stuck.port());
    {
        RunningApp warmUp;
        if (!warmUp.start(appEnvironment(home.path()))) {
            state.SkipWithError("the app did not paint its window");
            return;
        }
    }
    double closedTotal = 0;
    double stuckTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        double pair[2] = { 0, 0 };
        for (const bool withStuck : { false, true }) {
            QProcessEnvironment environment = appEnvironment(home.path());
            if (withStuck)
                environment.insert(QStringLiteral("OLLAMA_HOST"), stuckHost);
            RunningApp app;
            if (!app.start(environment)) {
                state.SkipWithError("the app did not paint its window");
                return;
            }
            pair[withStuck ? 1 : 0] = app.inProcessMs;
            app.stop();
        }
        closedTotal += pair[0];
        stuckTotal += pair[1];
        ++rounds;
        state.SetIterationTime(pair[1] / 1000.0);
    }
    state.counters["closed_port_ms"] = closedTotal / rounds;
    state.counters["stuck_runtime_ms"] = stuckTotal / rounds;
    state.counters["ratio"] = closedTotal > 0 ? stuckTotal / closedTotal : 0;
    state.counters["target_ratio"] = 1.2;
}
BENCHMARK(BM_FirstPaintWithStuckRuntime)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Resident memory 5 s after start, then CPU time and wake-ups over 30 s with nothing happening.
void BM_IdleProcess(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        RunningApp app;
        if (!app.start(appEnvironment(home.path()))) {
            state.SkipWithError("the app did not paint its window");
            return;
        }
        sleepFor(5000);
        const ProcessSample atFive = sample(app.pid());
        sleepFor(30000);
        const ProcessSample atThirtyFive = sample(app.pid());
        const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
        state.counters["rss_5s_MB"] = atFive.rssMB;
        state.counters["rss_35s_MB"] = atThirtyFive.rssMB;
        state.counters["idle_cpu_percent"]
            = double(atThirtyFive.cpuTicks - atFive.cpuTicks) / ticksPerSecond / 30.0 * 100.0;
        state.counters["main_thread_wakeups_30s"] = double(atThirtyFive.mainThreadSwitches - atFive.mainThreadSwitches);
        state.counters["all_thread_wakeups_30s"] = double(wakeupsBetween(atFive, atThirtyFive));
        state.counters["threads"] = atThirtyFive.threads;
    }
}
BENCHMARK(BM_IdleProcess)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The app's records in this process's home: a new action on the default engine (OpenAI, connected, the
// made-up key in the sandbox's keyring). Returns the action's id.
std::optional<QUuid> prepareOpenAIHome(const QString &settingsPath = sharedDefaultsPath(), qsizetype actionCount = 0)
{
    QDir().mkpath(QFileInfo(settingsPath).path());
    LocalStore store { std::make_shared<SqliteDefaults>(settingsPath) };
    QList<AIAction> actions = store.loadActions();
    if (actions.isEmpty() && actionCount > 0)
        actions = builtInCatalog();
    // The user's own, up to `actionCount` with the one added below.
    const AIAction model = actions.first();
    for (qsizetype i = actions.size(); i < actionCount - 1; ++i) {
        AIAction added = model;
        added.id = QUuid::createUuid();
        added.name = QStringLiteral("My action %1").arg(i);
        added.sortOrder = 1000 + int(i);
        actions.append(added);
    }
    AIAction action = AppViewModel::newActionDraft();
    action.name = QStringLiteral("Bench Notes");
    action.systemPrompt = QStringLiteral("Turn this into short notes.\n\n{User_Input}");
    actions.append(action);
    store.saveActions(actions);
    ProviderSettings settings = store.loadProviderSettings();
    settings.defaultProvider = AIProvider::openAI;
    store.saveProviderSettings(settings);
    KeychainCredentialStore(QString::fromLatin1(identity::kApplicationID)).saveAPIKey(kKey, AIProvider::openAI);
    return action.id;
}

void forgetKey()
{
    KeychainCredentialStore(QString::fromLatin1(identity::kApplicationID)).deleteAPIKey(AIProvider::openAI);
}

qint64 totalTokensToday(const QString &settingsPath)
{
    LocalStore store { std::make_shared<SqliteDefaults>(settingsPath) };
    qint64 total = 0;
    for (const ProviderUsageEntry &entry : store.loadDailyUsageLedger().entries)
        total += entry.totalTokens;
    return total;
}

// One run handed over as a user's share does: the request in the shared settings file, then a second
// launch with the URL; done when the run's usage is in the ledger.
// `beforeLaunch` runs once the request is written, before the second launch.
bool handOverOneRun(const QUuid &action, int index, const QProcessEnvironment &environment,
    const QString &settingsPath = sharedDefaultsPath(), const std::function<void()> &beforeLaunch = {})
{
    const qint64 before = totalTokensToday(settingsPath);
    ShareHandoffRequest request;
    request.actionID = action;
    request.inputText = QStringLiteral("Run %1: the council approved the bike lanes on Main Street.").arg(index);
    request.sourceApp = QStringLiteral("Bench");
    request.createdAt = QDateTime::currentDateTimeUtc();
    SqliteDefaults(settingsPath)
        .setData(QString::fromLatin1(StoreKeys::pendingShareHandoff), encode(request).value_or(QByteArray()));
    if (beforeLaunch)
        beforeLaunch();
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUENVARA_BINARY), { QStringLiteral("quenvara://share-handoff") });
    if (!second.waitForFinished(10000) || second.exitCode() != 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (totalTokensToday(settingsPath) == before) {
        if (clock.elapsed() > 10000)
            return false;
        sleepFor(10);
    }
    return true;
}

// Resident memory after 5 s, after 10 runs and at each of `marks` (each run handed over by a second launch).
void memoryOverRuns(benchmark::State &state, const QList<int> &marks)
{
    if (!inTestSession()) {
        state.SkipWithError("needs the sandbox's keyring (scripts/bench-app.sh)");
        return;
    }
    test::LoopbackServer openAI;
    answerLikeOpenAI(openAI);
    const int runs = marks.last();
    for (auto _ : state) {
        const std::optional<QUuid> action = prepareOpenAIHome();
        // This process's own home, so the records above are the app's.
        const QProcessEnvironment environment = appEnvironment(QString(), openAI.url());
        RunningApp app;
        if (!action || !app.start(environment)) {
            forgetKey();
            state.SkipWithError("the app did not paint its window");
            return;
        }
        sleepFor(5000);
        const double idle = sample(app.pid()).rssMB;
        double afterTen = 0;
        QMap<int, double> atMark;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= runs; ++i) {
            if (!handOverOneRun(*action, i, environment)) {
                forgetKey();
                state.SkipWithError("a handed-over run did not finish");
                return;
            }
            if (i == 10) {
                sleepFor(1000);
                afterTen = sample(app.pid()).rssMB;
            } else if (marks.contains(i) && i != runs) {
                atMark[i] = sample(app.pid()).rssMB;
            }
        }
        const double runSeconds = double(clock.elapsed()) / 1000.0;
        sleepFor(5000);
        atMark[runs] = sample(app.pid()).rssMB;
        state.counters["rss_idle_MB"] = idle;
        state.counters["rss_10_runs_MB"] = afterTen;
        for (auto it = atMark.cbegin(); it != atMark.cend(); ++it)
            state.counters[QStringLiteral("rss_%1_runs_MB").arg(it.key()).toStdString()] = it.value();
        state.counters[QStringLiteral("growth_10_to_%1_MB").arg(runs).toStdString()] = atMark[runs] - afterTen;
        state.counters["requests"] = openAI.requestCount();
        state.counters["seconds_per_run"] = runSeconds / double(runs);
        forgetKey();
    }
}

void BM_MemoryOverHundredRuns(benchmark::State &state) { memoryOverRuns(state, { 100 }); }
BENCHMARK(BM_MemoryOverHundredRuns)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same over 400 runs, sampled on the way: flat after the first few.
void BM_MemoryOverFourHundredRuns(benchmark::State &state) { memoryOverRuns(state, { 100, 200, 300, 400 }); }
BENCHMARK(BM_MemoryOverFourHundredRuns)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Write transactions on the settings database, seen through inotify.
class SettingsReplacements
{
public:
    explicit SettingsReplacements(const QString &path)
        : m_path(path)
        , m_name(QFileInfo(path).fileName().toLocal8Bit() + "-journal")
        , m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Each write transaction deletes its rollback journal as it commits.
        ::inotify_add_watch(m_watch, QFile::encodeName(QFileInfo(path).path()).constData(), IN_DELETE);
    }
    ~SettingsReplacements() { ::close(m_watch); }
    SettingsReplacements(const SettingsReplacements &) = delete;
    SettingsReplacements &operator=(const SettingsReplacements &) = delete;

    // Write transactions since the last call; the database's size is added to `bytes` for each, an upper
    // bound (BM_WindowRunSave in bench_storage counts the bytes a run writes).
    qint64 take(qint64 *bytes = nullptr)
    {
        qint64 count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len && qstrcmp(event->name, m_name.constData()) == 0) {
                    ++count;
                    if (bytes)
                        *bytes += QFileInfo(m_path).size();
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    QString m_path;
    QByteArray m_name;
    int m_watch;
};

// The window over a home with this many actions (the catalog's 22 and the user's own): start to the first
// paint, resident memory 5 s after start, the settings file's replacements during a start over settings
// the app wrote before, and per run handed over by a second launch (which also takes the request out of
// the file). Targets: first paint < 300 ms and < 100 MB at 10,000 actions; one write per run.
void BM_WindowAtActions(benchmark::State &state)
{
    if (!inTestSession()) {
        state.SkipWithError("needs the sandbox's keyring (scripts/bench-app.sh)");
        return;
    }
    constexpr int kRuns = 5;
    test::LoopbackServer openAI;
    answerLikeOpenAI(openAI);
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/.config/") + QLatin1String(identity::kSharedSuiteName)
        + QStringLiteral("/defaults.db");
    const std::optional<QUuid> action = prepareOpenAIHome(path, state.range(0));
    const QProcessEnvironment environment = appEnvironment(home.path(), openAI.url());
    {
        // The first start may still settle what the seeding left out.
        RunningApp first;
        if (!action || !first.start(environment)) {
            forgetKey();
            state.SkipWithError("the app did not paint its window");
            return;
        }
        sleepFor(2000);
    }
    SettingsReplacements replacements(path);
    double inProcess = 0;
    double cpu = 0;
    double worst = 0;
    qint64 startWrites = 0;
    qint64 startBytes = 0;
    for (auto _ : state) {
        RunningApp app;
        if (!app.start(environment)) {
            forgetKey();
            state.SkipWithError("the app did not paint its window");
            return;
        }
        state.SetIterationTime(app.externalMs / 1000.0);
        inProcess += app.inProcessMs;
        cpu += app.cpuMs;
        worst = std::max(worst, app.externalMs);
        state.PauseTiming();
        sleepFor(1000);
        startWrites += replacements.take(&startBytes);
        app.stop();
        startWrites += replacements.take(&startBytes);
        state.ResumeTiming();
    }
    RunningApp app;
    if (!app.start(environment)) {
        forgetKey();
        state.SkipWithError("the app did not paint its window");
        return;
    }
    sleepFor(5000);
    const double rss = sample(app.pid()).rssMB;
    replacements.take();
    qint64 runWrites = 0;
    qint64 runBytes = 0;
    for (int i = 1; i <= kRuns; ++i) {
        // The benchmark's own write of the request is not the app's.
        if (!handOverOneRun(*action, i, environment, path, [&] { replacements.take(); })) {
            forgetKey();
            state.SkipWithError("a handed-over run did not finish");
            return;
        }
        sleepFor(300);
        runWrites += replacements.take(&runBytes);
    }
    const double iterations = double(state.iterations());
    state.counters["actions"] = double(LocalStore(std::make_shared<SqliteDefaults>(path)).loadActions().size());
    state.counters["file_bytes"] = double(QFileInfo(path).size());
    state.counters["main_to_paint_ms"] = inProcess / iterations;
    state.counters["cpu_to_paint_ms"] = cpu / iterations;
    state.counters["worst_ms"] = worst;
    state.counters["rss_5s_MB"] = rss;
    // Per start and quit of the window, nothing run.
    state.counters["start_writes"] = double(startWrites) / iterations;
    state.counters["start_bytes"] = double(startBytes) / iterations;
    state.counters["writes_per_run"] = double(runWrites) / kRuns;
    state.counters["syncs_per_run"] = double(runWrites) / kRuns;
    state.counters["bytes_per_run"] = double(runBytes) / kRuns;
    forgetKey();
}
BENCHMARK(BM_WindowAtActions)
    ->Arg(22)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The app in this process, started as main() starts it, its window shown.
struct InProcessApp
{
    InProcessApp()
    {
        launched = launch.start(*qApp, {}) == AppLaunch::Outcome::running;
        // The start-up and first paint are measured on their own; settle before measuring.
        QElapsedTimer settle;
        settle.start();
        while (launched && settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    AppViewModel &vm() const { return launch.app()->viewModel(); }
    AppLaunch launch;
    bool launched = false;
};

QUrl writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
}

// About 20 MB of PNG: noise does not compress.
QUrl twentyMBPNG()
{
    static QUrl url;
    if (url.isEmpty()) {
        QImage image(2300, 2300, QImage::Format_ARGB32);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random->generate();
        }
        image.save(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("twenty.png")), "PNG", 0);
        url = QUrl::fromLocalFile(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("twenty.png")));
        // On disk before measuring: the app's own settings writes sync, and would wait for these pages too.
        ::sync();
    }
    return url;
}

QUrl fiftyPagePDF()
{
    static QUrl url;
    if (url.isEmpty()) {
        const QString sentence = QStringLiteral("The quarterly figures rose in every region we track. ");
        QString text;
        while (text.size() < 50 * 2930)
            text += sentence;
        url = writeFile(QStringLiteral("fifty.pdf"), PDFExportService::renderPDF(text, QStringLiteral("Fifty pages")));
        ::sync();
    }
    return url;
}

QCoro::Task<void> untilOutput(AppViewModel &vm)
{
    while (vm.homePhase() != HomePhase::output)
        co_await qCoro(&vm, &AppViewModel::homePhaseChanged);
}

// Drop a 20 MB image on the canvas and run an action on OpenAI (the fake) with it, window shown.
void BM_StallRunWithTwentyMBAttachment(benchmark::State &state)
{
    if (!inTestSession()) {
        state.SkipWithError("needs the sandbox's keyring (scripts/bench-app.sh)");
        return;
    }
    test::LoopbackServer openAI;
    pointEnginesAt(openAI);
    const std::optional<QUuid> actionID = prepareOpenAIHome();
    const QUrl png = twentyMBPNG();
    // How long the key's Secret Service lookup takes here (a run does it on a worker).
    double slowestLookup = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer lookup;
        lookup.start();
        benchmark::DoNotOptimize(
            KeychainCredentialStore(QString::fromLatin1(identity::kApplicationID)).apiKey(AIProvider::openAI));
        slowestLookup = std::max(slowestLookup, double(lookup.nsecsElapsed()) / 1e6);
    }
    state.counters["keyring_lookup_ms"] = slowestLookup;
    state.counters["attachment_MB"] = double(QFileInfo(png.toLocalFile()).size()) / 1e6;
    {
        InProcessApp app;
        AppViewModel &vm = app.vm();
        const auto action = std::find_if(vm.actions().cbegin(), vm.actions().cend(),
            [&](const AIAction &candidate) { return candidate.id == actionID; });
        if (!app.launched || action == vm.actions().cend()) {
            forgetKey();
            state.SkipWithError("the app did not start");
            return;
        }
        const AIAction chosen = *action;
        bench::reportStall(state, [&]() -> QCoro::Task<void> {
            vm.startOver();
            // Awaited arguments are named locals (GCC 12 and temporaries in co_await).
            QList<QUrl> urls;
            urls.append(png);
            co_await vm.handleDroppedFiles(urls);
            vm.setQuickInput(QStringLiteral("Describe this picture."));
            vm.run(chosen);
            co_await untilOutput(vm);
        });
    }
    state.counters["requests"] = openAI.requestCount();
    forgetKey();
}
BENCHMARK(BM_StallRunWithTwentyMBAttachment)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The meter alone on an idle window: what the machine's own scheduling adds to every figure above.
void BM_StallIdleBaseline(benchmark::State &state)
{
    InProcessApp app;
    if (!app.launched) {
        state.SkipWithError("the app did not start");
        return;
    }
    bench::reportStall(state, []() -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300);
        co_await qCoro(&timer, &QTimer::timeout);
    });
}
BENCHMARK(BM_StallIdleBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Drop a 50-page PDF on the canvas, window shown.
void BM_StallFiftyPagePDFLoad(benchmark::State &state)
{
    const QUrl pdf = fiftyPagePDF();
    InProcessApp app;
    if (!app.launched) {
        state.SkipWithError("the app did not start");
        return;
    }
    AppViewModel &vm = app.vm();
    bench::reportStall(state, [&]() -> QCoro::Task<void> {
        vm.clearInput();
        QList<QUrl> urls;
        urls.append(pdf);
        co_await vm.handleDroppedFiles(urls);
    });
    state.counters["attachments"] = double(vm.quickAttachments().size());
}
BENCHMARK(BM_StallFiftyPagePDFLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

#ifdef QV_CLIPBOARD_OWNER
// A run whose template reads the clipboard while another program holds it and
// never hands the text over (arg 0: it ignores every request; 1: it lists its
// formats, never the text; 3 and 4: it sends 1 KB or 1 MB INCR chunks
// forever), window shown, OpenAI the fake. The window must go on painting and
// the run end within 1.5 s, with empty clipboard text, and memory stay under
// 200 MB. Arg 2, an owner that answers, is the same run for comparison.
void BM_StallRunWithSilentClipboardOwner(benchmark::State &state)
{
    if (!inTestSession() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs the sandbox's keyring and an X server (scripts/bench-app.sh)");
        return;
    }
    test::LoopbackServer openAI;
    pointEnginesAt(openAI);
    const std::optional<QUuid> actionID = prepareOpenAIHome();
    const QUrl held = writeFile(QStringLiteral("held.txt"), "held text");
    const QStringList modes[] = { { QStringLiteral("silent") }, { QStringLiteral("targets") },
        { QStringLiteral("text"), held.toLocalFile() }, { QStringLiteral("endless"), QStringLiteral("1024") },
        { QStringLiteral("endless"), QStringLiteral("1048576") } };
    const QByteArray expected = state.range(0) == 2 ? "with [held text]" : "with []";
    QProcess owner;
    owner.start(QStringLiteral(QV_CLIPBOARD_OWNER), modes[state.range(0)]);
    QByteArray said;
    while (!said.contains("owner") && owner.waitForReadyRead(5000))
        said += owner.readAllStandardOutput();
    // The peak from here on, not the earlier benchmarks' (Linux resets it on "5").
    if (QFile clearRefs(QStringLiteral("/proc/self/clear_refs")); clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    double slowestRun = 0;
    bool expectedClipboardText = true;
    {
        InProcessApp app;
        AppViewModel &vm = app.vm();
        const auto action = std::find_if(vm.actions().cbegin(), vm.actions().cend(),
            [&](const AIAction &candidate) { return candidate.id == actionID; });
        if (!said.contains("owner") || !app.launched || action == vm.actions().cend()) {
            forgetKey();
            state.SkipWithError("the owner or the app did not start");
            return;
        }
        AIAction chosen = *action;
        chosen.systemPrompt = QStringLiteral("Compare {User_Input} with [{Clipboard}]");
        // The window's first run builds the result panel: not what is measured here.
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            vm.setQuickInput(QStringLiteral("the typed text"));
            vm.run(chosen);
            co_await untilOutput(vm);
        }());
        bench::reportStall(state, [&]() -> QCoro::Task<void> {
            vm.startOver();
            vm.setQuickInput(QStringLiteral("the typed text"));
            QElapsedTimer run;
            run.start();
            vm.run(chosen);
            co_await untilOutput(vm);
            slowestRun = std::max(slowestRun, double(run.elapsed()));
        });
        for (const test::RecordedRequest &request : openAI.requests())
            expectedClipboardText = expectedClipboardText && request.body.contains(expected);
    }
    owner.kill();
    owner.waitForFinished();
    state.counters["run_ms"] = slowestRun;
    state.counters["run_target_ms"] = 1500;
    state.counters["peak_rss_MB"]
        = double(statusField(readProc(QStringLiteral("/proc/self/status")), "VmHWM")) / 1024.0;
    state.counters["requests"] = openAI.requestCount();
    state.counters["expected_clipboard_text"] = expectedClipboardText ? 1 : 0;
    forgetKey();
}
BENCHMARK(BM_StallRunWithSilentClipboardOwner)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgNames({ "owner" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
#endif

// ---- Big lists and texts in the window: the library sheet at 10,000 actions, a 1 MB one-line
// template in the studio, results of 1, 5 and 10 MB. In this process (InProcessApp) over the
// process's own home, which each benchmark puts back as it found it.

// The settings file as it was, written back when this goes.
class KeptSettings
{
public:
    KeptSettings()
    {
        QFile file(sharedDefaultsPath());
        m_existed = file.open(QIODevice::ReadOnly);
        if (m_existed)
            m_bytes = file.readAll();
    }
    ~KeptSettings()
    {
        QFile::remove(sharedDefaultsPath());
        if (!m_existed)
            return;
        QFile file(sharedDefaultsPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(m_bytes);
    }
    KeptSettings(const KeptSettings &) = delete;
    KeptSettings &operator=(const KeptSettings &) = delete;

private:
    bool m_existed = false;
    QByteArray m_bytes;
};

double residentMB() { return sample(QCoreApplication::applicationPid()).rssMB; }

// CPU time of the calling thread: what a busy machine changes less than the wall time.
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

QCoro::Task<void> sleepMs(int ms) { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }

// Until the counter has seen a paint after `before` (at most 20 s), then `settle` ms more for
// whatever the paint posted. Gives the time from `clock`'s start to that paint, in ms.
QCoro::Task<double> untilPainted(const PaintCounter *counter, int before, QElapsedTimer clock, int settle = 50)
{
    double at = -1;
    while (clock.elapsed() < 20000) {
        if (counter->paints > before) {
            at = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        co_await sleepMs(1);
    }
    co_await sleepMs(settle);
    co_return at;
}

QWidget *topLevelNamed(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// A key pressed and released on a widget, as the window system would deliver it.
void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Runs the event loop for `ms` ms.
void settleFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The library sheet in the window over a home of this many actions (the catalog's and the user's
// own, as BM_WindowAtActions prepares them): opened as the "Manage Actions" button does, a search
// typed into its field one key at a time, cleared with Ctrl+A and Backspace, closed with Escape.
// Each figure is the longest main-thread stall (ms) from the request until the sheet (or its
// list) has painted and the loop is idle again. Targets at 10,000 actions: opening < 200 ms,
// each key and the clearing < 16 ms, memory given back on closing.
void BM_LibrarySheetInWindow(benchmark::State &state)
{
    KeptSettings kept;
    QFile::remove(sharedDefaultsPath());
    if (!prepareOpenAIHome(sharedDefaultsPath(), state.range(0))) {
        state.SkipWithError("no home");
        return;
    }
    forgetKey();
    InProcessApp app;
    if (!app.launched) {
        state.SkipWithError("the app did not start");
        return;
    }
    AppViewModel &vm = app.vm();
    const QString typed = QStringLiteral("notes");
    double openStall = 0;
    double openMs = 0;
    double keyStall = 0;
    double keyMs = 0;
    double clearStall = 0;
    double clearMs = 0;
    double openCpu = 0;
    double keyCpu = 0;
    double clearCpu = 0;
    double closeStall = 0;
    double rssBefore = 0;
    double rssOpen = 0;
    double rssAfterClose = 0;
    bool destroyed = true;
    bool filtered = true;
    for (auto _ : state) {
        settleFor(300);
        rssBefore = std::max(rssBefore, residentMB());
        QPointer<QWidget> sheet;
        QLineEdit *search = nullptr;
        QListView *list = nullptr;
        std::unique_ptr<PaintCounter> listPaints;
        openStall = std::max(openStall, bench::longestStall([&]() -> QCoro::Task<void> {
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuMs();
            vm.presentActionLibrary();
            sheet = topLevelNamed(QStringLiteral("librarySheetDialog"));
            if (!sheet)
                throw std::runtime_error("no library sheet");
            search = sheet->findChild<QLineEdit *>(QStringLiteral("librarySearch"));
            list = sheet->findChild<QListView *>(QStringLiteral("libraryList"));
            if (!search || !list)
                throw std::runtime_error("no search field or list");
            listPaints = std::make_unique<PaintCounter>(list->viewport());
            openMs = std::max(openMs, co_await untilPainted(listPaints.get(), 0, clock, 0));
            openCpu = std::max(openCpu, threadCpuMs() - cpu);
            co_await sleepMs(50);
        }));
        rssOpen = std::max(rssOpen, residentMB());
        if (!sheet) {
            state.SkipWithError("the library sheet did not open");
            return;
        }
        const int allRows = list->model()->rowCount();
        for (const QChar letter : typed) {
            keyStall = std::max(keyStall, bench::longestStall([&]() -> QCoro::Task<void> {
                QElapsedTimer clock;
                clock.start();
                const double cpu = threadCpuMs();
                const int before = listPaints->paints;
                pressKey(search, Qt::Key_A + (letter.unicode() - 'a'), Qt::NoModifier, QString(letter));
                keyMs = std::max(keyMs, co_await untilPainted(listPaints.get(), before, clock, 0));
                keyCpu = std::max(keyCpu, threadCpuMs() - cpu);
                co_await sleepMs(50);
            }));
        }
        filtered = filtered && search->text() == typed && list->model()->rowCount() < allRows;
        rssOpen = std::max(rssOpen, residentMB());
        clearStall = std::max(clearStall, bench::longestStall([&]() -> QCoro::Task<void> {
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuMs();
            const int before = listPaints->paints;
            pressKey(search, Qt::Key_A, Qt::ControlModifier);
            pressKey(search, Qt::Key_Backspace);
            clearMs = std::max(clearMs, co_await untilPainted(listPaints.get(), before, clock, 0));
            clearCpu = std::max(clearCpu, threadCpuMs() - cpu);
            co_await sleepMs(50);
        }));
        filtered = filtered && search->text().isEmpty() && list->model()->rowCount() == allRows;
        rssOpen = std::max(rssOpen, residentMB());
        listPaints.reset();
        closeStall = std::max(closeStall, bench::longestStall([&]() -> QCoro::Task<void> {
            pressKey(search, Qt::Key_Escape);
            co_await sleepMs(100);
        }));
        settleFor(500);
        destroyed = destroyed && sheet.isNull() && !vm.isActionLibraryPresented();
        rssAfterClose = std::max(rssAfterClose, residentMB());
    }
    state.counters["actions"] = double(vm.actions().size());
    state.counters["open_ms"] = openStall;
    state.counters["open_paint_ms"] = openMs;
    state.counters["key_ms"] = keyStall;
    state.counters["key_paint_ms"] = keyMs;
    state.counters["clear_ms"] = clearStall;
    state.counters["clear_paint_ms"] = clearMs;
    state.counters["open_cpu_ms"] = openCpu;
    state.counters["key_cpu_ms"] = keyCpu;
    state.counters["clear_cpu_ms"] = clearCpu;
    state.counters["close_ms"] = closeStall;
    state.counters["rss_before_MB"] = rssBefore;
    state.counters["rss_open_MB"] = rssOpen;
    state.counters["rss_after_close_MB"] = rssAfterClose;
    state.counters["sheet_destroyed"] = destroyed ? 1 : 0;
    state.counters["search_filtered"] = filtered ? 1 : 0;
}
BENCHMARK(BM_LibrarySheetInWindow)
    ->Arg(22)
    ->Arg(10000)
    ->ArgNames({ "actions" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

QString megabytesOnOneLine(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QStringLiteral("an echo of a very long pasted line ");
    text.truncate(bytes);
    return text;
}

// A home whose user has one more action `action`, added to the catalog.
std::optional<QUuid> homeWith(AIAction action)
{
    QFile::remove(sharedDefaultsPath());
    QDir().mkpath(QFileInfo(sharedDefaultsPath()).path());
    LocalStore store { std::make_shared<SqliteDefaults>(sharedDefaultsPath()) };
    QList<AIAction> actions = builtInCatalog();
    action.sortOrder = 1000;
    actions.append(action);
    store.saveActions(actions);
    return store.loadActions().size() == actions.size() ? std::optional<QUuid>(action.id) : std::nullopt;
}

std::optional<AIAction> actionWithID(const AppViewModel &vm, const std::optional<QUuid> &id)
{
    for (const AIAction &action : vm.actions()) {
        if (action.id == id)
            return action;
    }
    return std::nullopt;
}

// An action whose template is 1 MB on one line, opened in the studio as its "Edit" does: the
// longest main-thread stall until the prompt editor has painted (< 100 ms); then the studio's
// closing (Escape).
void BM_StudioWithMegabyteLineTemplate(benchmark::State &state)
{
    KeptSettings kept;
    AIAction big = AppViewModel::newActionDraft();
    big.name = QStringLiteral("Bench Long Template");
    big.systemPrompt = megabytesOnOneLine(1000000 - 14) + QStringLiteral(" {User_Input}");
    const std::optional<QUuid> id = homeWith(big);
    InProcessApp app;
    const std::optional<AIAction> action = app.launched ? actionWithID(app.vm(), id) : std::nullopt;
    if (!action) {
        state.SkipWithError("the app did not start with the action");
        return;
    }
    AppViewModel &vm = app.vm();
    double openStall = 0;
    double openMs = 0;
    double closeStall = 0;
    bool whole = true;
    for (auto _ : state) {
        settleFor(300);
        QPointer<QWidget> studio;
        QWidget *editor = nullptr;
        openStall = std::max(openStall, bench::longestStall([&]() -> QCoro::Task<void> {
            QElapsedTimer clock;
            clock.start();
            vm.beginEditingAction(*action);
            studio = topLevelNamed(QStringLiteral("studioSheetDialog"));
            editor = studio ? studio->findChild<QWidget *>(QStringLiteral("studioPrompt")) : nullptr;
            if (!editor)
                throw std::runtime_error("no studio prompt editor");
            auto *view = qobject_cast<QAbstractScrollArea *>(editor);
            const PaintCounter paints(view ? view->viewport() : editor);
            openMs = std::max(openMs, co_await untilPainted(&paints, 0, clock));
        }));
        if (!studio) {
            state.SkipWithError("the studio did not open");
            return;
        }
        if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
            whole = whole && plain->toPlainText().size() >= big.systemPrompt.size();
        closeStall = std::max(closeStall, bench::longestStall([&]() -> QCoro::Task<void> {
            pressKey(studio->focusWidget() ? studio->focusWidget() : studio.data(), Qt::Key_Escape);
            co_await sleepMs(100);
        }));
        settleFor(300);
        if (studio) {
            state.SkipWithError("the studio did not close on Escape");
            return;
        }
    }
    state.counters["template_chars"] = double(big.systemPrompt.size());
    state.counters["open_ms"] = openStall;
    state.counters["open_paint_ms"] = openMs;
    state.counters["close_ms"] = closeStall;
    state.counters["target_ms"] = 100;
    state.counters["editor_has_template"] = whole ? 1 : 0;
}
BENCHMARK(BM_StudioWithMegabyteLineTemplate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A run of the offline Local Preview Engine, which echoes its input, on a one-line input of N MB
// in the canvas: the longest main-thread stall from the run until its result has painted collapsed
// (`result_ms`), then from the click on "Expand" until the whole text has painted (`expand_ms`),
// then from "Collapse" (`collapse_ms`). Target: < 100 ms each.
void BM_BigResultInWindow(benchmark::State &state)
{
    KeptSettings kept;
    AIAction echo = AppViewModel::newActionDraft();
    echo.name = QStringLiteral("Bench Echo");
    echo.provider = AIProvider::localFallback;
    echo.systemPrompt = QStringLiteral("{User_Input}");
    const std::optional<QUuid> id = homeWith(echo);
    InProcessApp app;
    const std::optional<AIAction> action = app.launched ? actionWithID(app.vm(), id) : std::nullopt;
    if (!action) {
        state.SkipWithError("the app did not start with the action");
        return;
    }
    AppViewModel &vm = app.vm();
    const QString input = megabytesOnOneLine(state.range(0) * 1000000);
    QWidget *window = topLevelNamed(QStringLiteral("mainWindow"));
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    // The window's first run builds the result panel: not what is measured here.
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        vm.run(*action, QStringLiteral("warm up"), QList<InputAttachment>());
        co_await untilOutput(vm);
    }());
    double resultStall = 0;
    double resultMs = 0;
    double expandStall = 0;
    double expandMs = 0;
    double collapseStall = 0;
    qsizetype shownChars = 0;
    for (auto _ : state) {
        // The text is in the canvas already, as after a paste (measured on its own).
        vm.startOver();
        vm.setQuickInput(input);
        settleFor(500);
        QWidget *preview = window->findChild<QWidget *>(QStringLiteral("resultText"));
        if (!preview) {
            state.SkipWithError("no result preview");
            return;
        }
        resultStall = std::max(resultStall, bench::longestStall([&]() -> QCoro::Task<void> {
            const PaintCounter paints(preview);
            QElapsedTimer clock;
            clock.start();
            vm.run(*action);
            co_await untilOutput(vm);
            resultMs = std::max(resultMs, co_await untilPainted(&paints, 0, clock));
        }));
        QPushButton *expand = nullptr;
        for (QPushButton *button : window->findChildren<QPushButton *>(QStringLiteral("expand"))) {
            if (button->isVisible())
                expand = button;
        }
        auto *full = window->findChild<QPlainTextEdit *>(QStringLiteral("resultTextExpanded"));
        if (!expand || !full) {
            state.SkipWithError("no Expand button or expanded text");
            return;
        }
        expandStall = std::max(expandStall, bench::longestStall([&]() -> QCoro::Task<void> {
            const PaintCounter paints(full->viewport());
            QElapsedTimer clock;
            clock.start();
            expand->click();
            expandMs = std::max(expandMs, co_await untilPainted(&paints, 0, clock));
        }));
        shownChars = full->document()->characterCount();
        collapseStall = std::max(collapseStall, bench::longestStall([&]() -> QCoro::Task<void> {
            const PaintCounter paints(preview);
            QElapsedTimer clock;
            clock.start();
            expand->click();
            co_await untilPainted(&paints, 0, clock);
        }));
    }
    state.counters["result_ms"] = resultStall;
    state.counters["result_paint_ms"] = resultMs;
    state.counters["expand_ms"] = expandStall;
    state.counters["expand_paint_ms"] = expandMs;
    state.counters["collapse_ms"] = collapseStall;
    state.counters["expanded_chars"] = double(shownChars);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_BigResultInWindow)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->ArgNames({ "MB" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// 400 small PNGs pasted at once (the paste of a file list takes the drop's path): the longest
// main-thread stall from the paste until every chip is in and painted. Target: < 30 ms.
void BM_StallFourHundredPastedPNGs(benchmark::State &state)
{
    KeptSettings kept;
    QList<QUrl> files;
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (int i = 0; i < 400; ++i)
        files.append(writeFile(QStringLiteral("pasted-%1.png").arg(i), png));
    InProcessApp app;
    QWidget *window = topLevelNamed(QStringLiteral("mainWindow"));
    if (!app.launched || !window) {
        state.SkipWithError("the app did not start");
        return;
    }
    AppViewModel &vm = app.vm();
    bench::reportStall(state, [&]() -> QCoro::Task<void> {
        vm.startOver();
        vm.clearInput();
        co_await sleepMs(100);
        QList<QUrl> pasted = files;
        co_await vm.handleDroppedFiles(pasted);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000
            && window->findChildren<QWidget *>(QStringLiteral("attachmentChip")).size() < files.size())
            co_await sleepMs(1);
        co_await sleepMs(100);
    });
}
BENCHMARK(BM_StallFourHundredPastedPNGs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// OpenAI (the fake) answering with N KB of text, whose reply the Details show as one long JSON
// line: from the click on "Details" until its text has painted, the longest main-thread stall
// (`details_ms`, target < 30 ms) and the time to that paint (`details_paint_ms`).
void BM_DetailsInWindow(benchmark::State &state)
{
    if (!inTestSession()) {
        state.SkipWithError("needs the sandbox's keyring (scripts/bench-app.sh)");
        return;
    }
    KeptSettings kept;
    test::LoopbackServer openAI;
    pointEnginesAt(openAI);
    QString answer;
    while (answer.size() < state.range(0) * 1000)
        answer += QStringLiteral("A sentence of the long answer, with words. ");
    answer.truncate(state.range(0) * 1000);
    QJsonObject content { { QStringLiteral("type"), QStringLiteral("output_text") },
        { QStringLiteral("text"), answer } };
    QJsonObject message { { QStringLiteral("type"), QStringLiteral("message") },
        { QStringLiteral("content"), QJsonArray { content } } };
    QJsonObject reply { { QStringLiteral("id"), QStringLiteral("resp_bench") },
        { QStringLiteral("status"), QStringLiteral("completed") },
        { QStringLiteral("output"), QJsonArray { message } } };
    openAI.setDefaultReply(test::ScriptedReply::withBody(200, QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    const std::optional<QUuid> actionID = prepareOpenAIHome();
    double stall = 0;
    double paintMs = 0;
    {
        InProcessApp app;
        const std::optional<AIAction> action = app.launched ? actionWithID(app.vm(), actionID) : std::nullopt;
        QWidget *window = topLevelNamed(QStringLiteral("mainWindow"));
        if (!action || !window) {
            forgetKey();
            state.SkipWithError("the app did not start with the action");
            return;
        }
        AppViewModel &vm = app.vm();
        for (auto _ : state) {
            QCoro::waitFor([&]() -> QCoro::Task<void> {
                vm.startOver();
                vm.setQuickInput(QStringLiteral("Make notes of this."));
                vm.run(*action);
                co_await untilOutput(vm);
            }());
            settleFor(300);
            QPushButton *details = nullptr;
            for (QPushButton *button : window->findChildren<QPushButton *>(QStringLiteral("details"))) {
                if (button->isVisible())
                    details = button;
            }
            auto *text = window->findChild<QPlainTextEdit *>(QStringLiteral("debugText"));
            if (!details || !text) {
                state.SkipWithError("no Details button or debug text");
                break;
            }
            stall = std::max(stall, bench::longestStall([&]() -> QCoro::Task<void> {
                const PaintCounter paints(text->viewport());
                QElapsedTimer clock;
                clock.start();
                details->click();
                paintMs = std::max(paintMs, co_await untilPainted(&paints, 0, clock, 300));
            }));
            details->click();
            settleFor(100);
        }
    }
    forgetKey();
    state.counters["details_ms"] = stall;
    state.counters["details_paint_ms"] = paintMs;
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_DetailsInWindow)
    ->Arg(1)
    ->Arg(30)
    ->Arg(1000)
    ->ArgNames({ "KB" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Memory given back: resident size once the window has settled (`rss_start_MB`), after a 10 MB
// result of the offline engine (`rss_big_MB`), then after Back and a 1 KB run and 3 s
// (`rss_after_MB`). Target: within 15 MB of the start. A 1 KB run before the big one gives what
// the first result alone costs (`rss_1KB_run_MB`); the heap's figures are glibc's at the end.
void BM_MemoryAfterBigResult(benchmark::State &state)
{
    KeptSettings kept;
    AIAction echo = AppViewModel::newActionDraft();
    echo.name = QStringLiteral("Bench Echo");
    echo.provider = AIProvider::localFallback;
    echo.systemPrompt = QStringLiteral("{User_Input}");
    const std::optional<QUuid> id = homeWith(echo);
    InProcessApp app;
    const std::optional<AIAction> action = app.launched ? actionWithID(app.vm(), id) : std::nullopt;
    if (!action) {
        state.SkipWithError("the app did not start with the action");
        return;
    }
    AppViewModel &vm = app.vm();
    const auto runWith = [&](const QString &input) {
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            vm.startOver();
            vm.setQuickInput(input);
            vm.run(*action);
            co_await untilOutput(vm);
        }());
    };
    double start = 0;
    double small = 0;
    double big = 0;
    double after = 0;
    for (auto _ : state) {
        settleFor(1000);
        start = residentMB();
        runWith(megabytesOnOneLine(1000));
        settleFor(1000);
        small = residentMB();
        runWith(megabytesOnOneLine(state.range(0) * 1000000));
        settleFor(1000);
        big = residentMB();
        vm.startOver();
        settleFor(300);
        runWith(megabytesOnOneLine(1000));
        settleFor(3000);
        after = residentMB();
    }
    state.counters["rss_start_MB"] = start;
    state.counters["rss_1KB_run_MB"] = small;
    state.counters["rss_big_MB"] = big;
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_in_use_MB"] = double(heap.uordblks) / 1e6;
    state.counters["heap_free_MB"] = double(heap.fordblks) / 1e6;
#endif
    state.counters["rss_after_MB"] = after;
    state.counters["target_after_MB"] = start + 15;
}
BENCHMARK(BM_MemoryAfterBigResult)->Arg(10)->ArgNames({ "MB" })->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] { AppLaunch::applyIdentity(); });
}
