// The command-line entry, whole process and cold: every iteration starts the
// app's binary afresh and runs a Local Preview Engine action over an invoice
// (nothing local or remote can answer, as on a machine without keys or a
// local runtime). Target: under 150 ms a run.
#include "BenchMain.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_RunActionProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunActionProcessFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return qv::bench::runBenchmarks(argc, argv);
}
