// Loading and saving the stored records through the real settings file.
#include "BenchMain.h"
#include "model/BuiltInCatalog.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The catalog repeated, each copy with its own id, up to `count` actions.
QList<qv::AIAction> actionsOfSize(int count)
{
    const QList<qv::AIAction> catalog = qv::builtInCatalog();
    QList<qv::AIAction> actions;
    actions.reserve(count);
    for (int i = 0; i < count; ++i) {
        qv::AIAction action = catalog[i % catalog.size()];
        action.id = QUuid::createUuid();
        action.sortOrder = 10 * (i + 1);
        actions.append(action);
    }
    return actions;
}

struct StoreOnDisk
{
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/suite/defaults.db");
    std::shared_ptr<qv::SqliteDefaults> defaults = std::make_shared<qv::SqliteDefaults>(path);
    qv::LocalStore store { defaults };
};

void BM_LoadActions(benchmark::State &state)
{
    StoreOnDisk disk;
    disk.store.saveActions(actionsOfSize(int(state.range(0))));
    for (auto _ : state) {
        QList<qv::AIAction> loaded = disk.store.loadActions();
        benchmark::DoNotOptimize(loaded);
    }
}

// A fresh process's first load: the file is read and parsed too.
void BM_LoadActionsFromFile(benchmark::State &state)
{
    StoreOnDisk disk;
    disk.store.saveActions(actionsOfSize(int(state.range(0))));
    for (auto _ : state) {
        qv::LocalStore store(std::make_shared<qv::SqliteDefaults>(disk.path));
        QList<qv::AIAction> loaded = store.loadActions();
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_SaveActions(benchmark::State &state)
{
    StoreOnDisk disk;
    const QList<qv::AIAction> actions = actionsOfSize(int(state.range(0)));
    for (auto _ : state)
        disk.store.saveActions(actions);
}

// One home-layout saver: read, change one field, write the whole file back,
// next to a stored list of 22 actions.
void BM_SaveRecentActionIDs(benchmark::State &state)
{
    StoreOnDisk disk;
    const QList<qv::AIAction> actions = actionsOfSize(22);
    disk.store.saveActions(actions);
    QList<QUuid> recents;
    for (int i = 0; i < 8; ++i)
        recents.append(actions[i].id);
    for (auto _ : state) {
        recents.move(0, recents.size() - 1);
        disk.store.saveRecentActionIDs(recents);
    }
}

// Bytes this process has handed to write() and its kin so far.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// What one run in the window saves (selection, recents, hints and the usage
// ledger, in one step) next to a list of this many actions: bytes written per
// run. Target: < 64 KB at 10,000 actions. Count its syncs with
// `strace -f -c -e trace=fsync,fdatasync` over a fixed number of iterations.
void BM_WindowRunSave(benchmark::State &state)
{
    StoreOnDisk disk;
    const QList<qv::AIAction> actions = actionsOfSize(int(state.range(0)));
    disk.store.saveActions(actions);
    qv::DailyUsageLedger ledger = disk.store.loadDailyUsageLedger();
    qint64 written = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        const qint64 before = bytesWritten();
        ledger.record(qv::AIProvider::openAI, QStringLiteral("gpt-test"), 10, 5, 15, QDateTime::currentDateTime(),
            QTimeZone::systemTimeZone());
        QList<QUuid> recents { actions[run % actions.size()].id, actions[(run + 1) % actions.size()].id };
        disk.defaults->together([&] {
            disk.store.saveSelectionState(recents.first(), recents, qv::HomeHintState {});
            disk.store.saveDailyUsageLedger(ledger);
        });
        written += bytesWritten() - before;
    }
    state.counters["bytes_per_run"] = benchmark::Counter(double(written), benchmark::Counter::kAvgIterations);
    state.counters["file_bytes"] = double(QFileInfo(disk.path).size());
}

BENCHMARK(BM_LoadActions)->Arg(22)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadActionsFromFile)->Arg(22)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveActions)->Arg(22)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecentActionIDs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunSave)->Arg(22)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
