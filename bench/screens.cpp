// The screens' own costs with big data, in this process: the library list at
// 22 and 10,000 actions (open, one search key, clearing the search), the clamped
// result preview and the long-text editor with results of 1, 5 and 10 MB.

#include "BenchMain.h"
#include "MainThreadStall.h"
#include "model/AIAction.h"
#include "model/ActionOrdering.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionLibraryModel.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QListView>
#include <QMimeData>
#include <QUuid>

namespace {

using namespace qv;

QList<AIAction> manyActions(int count)
{
    QList<AIAction> actions;
    actions.reserve(count);
    for (int i = 0; i < count; ++i) {
        AIAction action;
        action.id = QUuid::createUuid();
        action.name = QStringLiteral("Action %1 for notes").arg(i);
        action.icon = i % 2 ? QStringLiteral("bolt.fill") : QStringLiteral("doc.on.doc");
        action.colorHex = QStringLiteral("2563EB");
        action.systemPrompt
            = QStringLiteral("Rewrite the input as a tidy summary with owners and dates.\n\n{User_Input}");
        action.skills = { QStringLiteral("writing"), QStringLiteral("notes") };
        action.isPinned = i % 500 == 0;
        action.sortOrder = i;
        actions.append(action);
    }
    return actions;
}

QString bigText(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QStringLiteral("an echo of a very long pasted line ");
    return text;
}

const QCollator &collator()
{
    static const QCollator c = displayOrderCollator(QLocale(QLocale::English));
    return c;
}

// The library's list with its delegate over `actions`, at the sheet's size.
void showLibrary(QListView &list, ui::ActionLibraryModel &model, const QList<AIAction> &actions)
{
    list.setItemDelegate(new ui::ActionLibraryDelegate(&list));
    model.setActions(actions, {}, collator());
    list.setModel(&model);
    list.resize(600, 520);
    list.show();
}

// The list as the sheet shows it: sorted, folded, laid out and painted once.
void BM_LibraryOpen(benchmark::State &state)
{
    const QList<AIAction> actions = manyActions(int(state.range(0)));
    for (auto _ : state) {
        ui::ActionLibraryModel model;
        QListView list;
        showLibrary(list, model, actions);
        list.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LibraryOpen)->Arg(22)->Arg(10000)->ArgNames({ "actions" })->Unit(benchmark::kMillisecond);

// One key of a search over the actions, or clearing it, each with its relayout.
void BM_LibrarySearchKeyAndClear(benchmark::State &state)
{
    const QList<AIAction> actions = manyActions(int(state.range(0)));
    ui::ActionLibraryModel model;
    QListView list;
    showLibrary(list, model, actions);
    QCoreApplication::processEvents();
    const bool clearing = state.range(1) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        model.setQuery(clearing ? QStringLiteral("notes 99") : QString());
        list.repaint();
        state.ResumeTiming();
        model.setQuery(clearing ? QString() : QStringLiteral("notes 99"));
        list.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LibrarySearchKeyAndClear)
    ->ArgsProduct({ { 22, 10000 }, { 0, 1 } })
    ->ArgNames({ "actions", "clear" })
    ->Unit(benchmark::kMillisecond);

// The collapsed result preview (six lines) of a one-line result of N MB.
void BM_ClampedPreviewOfBigResult(benchmark::State &state)
{
    const QString text = bigText(state.range(0) * 1000000);
    for (auto _ : state) {
        qv::ui::ClampedLabel label;
        label.setMaximumLines(6);
        label.resize(560, 200);
        label.setText(text);
        benchmark::DoNotOptimize(label.heightForWidth(560));
        label.show();
        label.repaint();
    }
}
BENCHMARK(BM_ClampedPreviewOfBigResult)->Arg(1)->Arg(5)->Arg(10)->ArgNames({ "MB" })->Unit(benchmark::kMillisecond);

// The expanded result (read-only) or an editor given a one-line text of N MB, shown and painted.
void BM_LongTextOfBigResult(benchmark::State &state)
{
    const QString text = bigText(state.range(0) * 1000000);
    for (auto _ : state) {
        qv::ui::LongTextEdit edit;
        edit.resize(560, 400);
        edit.show();
        edit.setText(text);
        edit.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LongTextOfBigResult)->Arg(1)->Arg(5)->Arg(10)->ArgNames({ "MB" })->Unit(benchmark::kMillisecond);

// One key typed at the end of a 1 MB single line.
void BM_KeyInAMegabyteLine(benchmark::State &state)
{
    qv::ui::LongTextEdit edit;
    edit.resize(560, 400);
    edit.show();
    edit.setText(bigText(1000000));
    edit.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        edit.insertPlainText(QStringLiteral("x"));
        edit.repaint();
        benchmark::DoNotOptimize(edit.text().size());
    }
}
BENCHMARK(BM_KeyInAMegabyteLine)->Unit(benchmark::kMillisecond);

// A paste of 10 MB into an editor: lines of 80 characters (arg 0) or one line
// (arg 1). The figure is the longest main-thread stall from the paste to the
// editor giving the whole text back; the time is the paste's whole length.
void BM_PasteTenMegabytes(benchmark::State &state)
{
    const QString line = bigText(10000000);
    QString text;
    if (state.range(0) == 0) {
        text.reserve(line.size() + line.size() / 80 + 1);
        for (qsizetype i = 0; i < line.size(); i += 80) {
            text += QStringView(line).mid(i, 80);
            text += QLatin1Char('\n');
        }
    } else {
        text = line;
    }
    double worst = 0;
    bool same = true;
    for (auto _ : state) {
        qv::ui::LongTextEdit edit;
        edit.resize(560, 400);
        edit.show();
        QCoreApplication::processEvents();
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setMimeData(new QMimeData);
        clipboard->setText(text);
        int changes = 0;
        QObject::connect(&edit, &QPlainTextEdit::textChanged, [&] { ++changes; });
        worst = std::max(worst, qv::bench::longestStall([&]() -> QCoro::Task<void> {
            edit.paste();
            while (edit.isPasting())
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            edit.repaint();
        }));
        same = same && edit.text() == text && changes == 1;
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["target_ms"] = 100;
    state.counters["same_text"] = same ? 1 : 0;
}
BENCHMARK(BM_PasteTenMegabytes)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({ "oneLine" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks<QApplication>(argc, argv); }
