// The command-line entry, whole process and cold: every iteration starts the
// app's binary afresh and runs a Local Preview Engine action over an invoice
// (nothing local or remote can answer, as on a machine without keys or a
// local runtime). Target: under 150 ms a run.
#include "BenchMain.h"
#include "model/BuiltInCatalog.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif
#ifndef QV_CLI_FLOOR
#error "QV_CLI_FLOOR names the minimal Qt Core program"
#endif

namespace {

const QByteArray kInvoice = QByteArrayLiteral("ACME Supplies\nInvoice Number: INV-2041\nInvoice Date: 2026-03-01\n"
                                              "Due Date: 2026-03-31\nTotal: $1,250.00\n");

quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A home of its own, with nothing to reach.
QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(
        home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
    environment.insert(QStringLiteral("OLLAMA_HOST"), closed);
    for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
        environment.insert(QString::fromLatin1(variable), QStringLiteral("http://") + closed);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

bool runOnce(const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUENVARA_BINARY),
        { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Extract Invoice Info") });
    process.write(kInvoice);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && process.readAllStandardOutput().contains("INV-2041");
}

// The usual case: the settings file is already there.
void BM_RunActionProcess(benchmark::State &state)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path());
    if (!runOnce(environment)) {
        state.SkipWithError("the binary did not run the action");
        return;
    }
    for (auto _ : state) {
        if (!runOnce(environment)) {
            state.SkipWithError("the binary did not run the action");
            return;
        }
    }
}

// The first run on a machine: the catalog is seeded and saved on the way.
void BM_RunActionProcessFirstRun(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const QProcessEnvironment environment = isolatedEnvironment(home.path());
        state.ResumeTiming();
        if (!runOnce(environment)) {
            state.SkipWithError("the binary did not run the action");
            return;
        }
    }
}

// What one run writes to the settings when nothing in them changes, at 22
// actions (the catalog) and with the user's own added: write transactions
// (each one deletes its rollback journal as it commits), per run. Target: none.
void BM_RunActionSettingsWrites(benchmark::State &state)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path());
    const QString folder = home.path() + QStringLiteral("/.config/") + QLatin1String(qv::identity::kSharedSuiteName);
    const QString path = folder + QStringLiteral("/defaults.db");
    {
        QList<qv::AIAction> actions = qv::builtInCatalog();
        const qv::AIAction model = actions.first();
        for (qsizetype i = actions.size(); i < state.range(0); ++i) {
            qv::AIAction added = model;
            added.id = QUuid::createUuid();
            added.name = QStringLiteral("My action %1").arg(i);
            added.sortOrder = 1000 + i;
            actions.append(added);
        }
        QDir().mkpath(folder);
        qv::LocalStore(std::make_shared<qv::SqliteDefaults>(path)).saveActions(actions);
    }
    // The first run may still settle what the seeding left out.
    if (!runOnce(environment)) {
        state.SkipWithError("the binary did not run the action");
        return;
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_DELETE | IN_MODIFY);
    qint64 commits = 0;
    qint64 modified = 0;
    for (auto _ : state) {
        if (!runOnce(environment)) {
            state.SkipWithError("the binary did not run the action");
            break;
        }
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len && qstrcmp(event->name, "defaults.db-journal") == 0 && (event->mask & IN_DELETE))
                    ++commits;
                if (event->len && qstrcmp(event->name, "defaults.db") == 0 && (event->mask & IN_MODIFY))
                    ++modified;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    ::close(watch);
    state.counters["commits_per_run"] = benchmark::Counter(double(commits), benchmark::Counter::kAvgIterations);
    state.counters["db_writes_per_run"] = benchmark::Counter(double(modified), benchmark::Counter::kAvgIterations);
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}

struct Measured
{
    double ms = 0;
    double maxRssMB = 0;
    bool ok = false;
    QByteArray output;
};

// Starts `program` with `arguments`, feeds it `input` and waits for it: its wall time from the
// spawn to its exit and its own peak resident size (wait4's, so no other child counts).
Measured spawnMeasured(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    const QByteArray &input)
{
    std::vector<QByteArray> argumentBytes { QFile::encodeName(program) };
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString &entry : environment.toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    Measured measured;
    if (spawned == 0) {
        if (!input.isEmpty())
            (void)!::write(in[1], input.constData(), size_t(input.size()));
    }
    ::close(in[1]);
    char buffer[65536];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        measured.output.append(buffer, got);
    ::close(out[0]);
    if (spawned != 0)
        return measured;
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    measured.ms = double(clock.nsecsElapsed()) / 1e6;
    measured.maxRssMB = double(usage.ru_maxrss) / 1024.0;
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measured;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `run-action` of the offline engine with a text result against a minimal Qt Core program that
// reads standard input and the settings file and prints (the floor), started in turn, medians
// over the iterations: wall time and peak resident size of each, and their ratios (target
// <= 2 each). Then the same run with a PDF result (`pdf_*`). QUENVARA_BENCH_BINARY names another
// build's binary to measure instead.
void BM_RunActionAgainstFloor(benchmark::State &state)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path());
    if (!runOnce(environment)) {
        state.SkipWithError("the binary did not run the action");
        return;
    }
    {
        const QString path = home.path() + QStringLiteral("/.config/") + QLatin1String(qv::identity::kSharedSuiteName)
            + QStringLiteral("/defaults.db");
        qv::LocalStore store(std::make_shared<qv::SqliteDefaults>(path));
        QList<qv::AIAction> actions = store.loadActions();
        qv::AIAction pdf = actions.first();
        pdf.id = QUuid::createUuid();
        pdf.name = QStringLiteral("Bench PDF");
        pdf.provider = qv::AIProvider::localFallback;
        pdf.outputFormat = qv::OutputFormat::pdf;
        actions.append(pdf);
        store.saveActions(actions);
    }
    const QStringList textRun { QStringLiteral("run-action"), QStringLiteral("--action"),
        QStringLiteral("Extract Invoice Info") };
    const QStringList pdfRun { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Bench PDF") };
    // Another build's binary, to compare with in the same run.
    const QString binary = qEnvironmentVariable("QUENVARA_BENCH_BINARY", QStringLiteral(QUENVARA_BINARY));
    std::vector<double> appMs, appMB, floorMs, floorMB, pdfMs, pdfMB;
    for (auto _ : state) {
        const Measured floor = spawnMeasured(QStringLiteral(QV_CLI_FLOOR), {}, environment, kInvoice);
        const Measured app = spawnMeasured(binary, textRun, environment, kInvoice);
        const Measured pdf = spawnMeasured(binary, pdfRun, environment, kInvoice);
        if (!floor.ok || !app.ok || !app.output.contains("INV-2041") || !pdf.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        floorMs.push_back(floor.ms);
        floorMB.push_back(floor.maxRssMB);
        appMs.push_back(app.ms);
        appMB.push_back(app.maxRssMB);
        pdfMs.push_back(pdf.ms);
        pdfMB.push_back(pdf.maxRssMB);
    }
    state.counters["app_ms"] = median(appMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["time_ratio"] = median(appMs) / median(floorMs);
    state.counters["app_MB"] = median(appMB);
    state.counters["floor_MB"] = median(floorMB);
    state.counters["rss_ratio"] = median(appMB) / median(floorMB);
    state.counters["pdf_ms"] = median(pdfMs);
    state.counters["pdf_MB"] = median(pdfMB);
}
BENCHMARK(BM_RunActionAgainstFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK(BM_RunActionProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunActionSettingsWrites)
    ->Arg(22)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_RunActionProcessFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
