// Loading and saving the stored records through the real settings file.
#include "BenchMain.h"
#include "model/BuiltInCatalog.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <QTemporaryDir>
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
    QString path = dir.path() + QStringLiteral("/suite/defaults.dat");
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

BENCHMARK(BM_LoadActions)->Arg(22)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadActionsFromFile)->Arg(22)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveActions)->Arg(22)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecentActionIDs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
