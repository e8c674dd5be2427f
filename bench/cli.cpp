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
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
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
