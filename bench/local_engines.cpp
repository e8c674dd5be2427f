/*
 * Times LocalPreviewEngine::respond on about a megabyte of text, for seven action names against
 * five input shapes. The benchmark argument is the shape's number: it selects the text in
 * shapedInput and the label in shapeNames. The switch, the name table and the DenseRange(0, 4)
 * calls must therefore agree in order and count. The text is made before the timed loop, so only
 * the response is measured.
 */
#include "BenchMain.h"
#include "engines/local-preview/LocalPreviewEngine.h"
#include "model/AIAction.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace qv;

constexpr qsizetype megabyte = 1 << 20;

// Inputs a user could paste: plain prose, many short lines, and the shapes
// that hurt backtracking patterns (long white space after a keyword).
QString shapedInput(int shape)
{
    switch (shape) {
    case 0: {
        // The standard fixes this generator's sequence for a given seed, and a plain remainder
        // avoids the library distributions, whose results may differ between implementations.
        std::mt19937 random(1);
        const char *words[] = { "invoice", "total", "due date", "meeting", "ship", "the", "plan", ".", "\n", "$12.50" };
        QString text;
        while (text.size() < megabyte)
            text += QString::fromLatin1(words[random() % std::size(words)]) + u' ';
        return text;
    }
    case 1:
        // Five characters a line: 209,715 copies make 1,048,575 characters, one short of a
        // megabyte.
        return QStringLiteral("task\n").repeated(megabyte / 5);
    case 2:
        // The closing mark ends the white space with something that is no value, so a pattern that
        // expects one can fail only after crossing the whole run.
        return QStringLiteral("inv") + QString(megabyte, u' ') + u'!';
    case 3:
        return QStringLiteral("Total") + QString(megabyte, u' ') + u'!';
    default:
        return QStringLiteral("Date:") + QString(megabyte, u'\t') + u';';
    }
}

const char *const shapeNames[] = { "prose", "lines", "inv+spaces", "total+spaces", "date+tabs" };

void respondToMegabyte(benchmark::State &state, const char *actionName)
{
    AIAction action;
    action.name = QString::fromLatin1(actionName);
    const QString input = shapedInput(int(state.range(0)));
    state.SetLabel(shapeNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(LocalPreviewEngine::respond(action, input));
    // QChar is two bytes, so a megabyte of characters counts as 2 MiB per iteration.
    state.SetBytesProcessed(state.iterations() * input.size() * qsizetype(sizeof(QChar)));
}

BENCHMARK_CAPTURE(respondToMegabyte, invoice, "Extract Invoice Info")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, translation, "Translate")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, summary, "One-Sentence Summary")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, keyPoints, "Summarize")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, mergeRequest, "Git Ideas")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, meeting, "Meeting Notes to Tasks")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(respondToMegabyte, fallback, "Weekend Plan Builder")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
