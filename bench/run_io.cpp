// Input and output work that runs beside the window: loading a long PDF,
// rasterizing a busy SVG and printing a long text to PDF. Each is timed on
// its own, and again through its async entry while a 1 ms timer on the main
// thread records the longest stall.

#include "BenchMain.h"
#include "MainThreadStall.h"
#include "run/io/AttachmentLoader.h"
#include "run/io/PDFExportService.h"
#include "run/io/SVGRasterizer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <poppler-qt6.h>

using namespace qv;

namespace {

// Each round adds six sentences of 86 characters and a blank line, 518 in all. For 102,400 that
// takes 198 rounds, 102,564 characters, and the surplus is cut off. The text is ASCII, so
// characters and UTF-8 bytes are the same number.
QString paragraphText(qsizetype bytes)
{
    const QString sentence
        = QStringLiteral("The quarterly figures rose in every region we track, and the notes below explain why. ");
    QString text;
    while (text.size() < bytes) {
        text += sentence.repeated(6);
        text += QStringLiteral("\n\n");
    }
    text.truncate(bytes);
    return text;
}

// About fifty pages of print, made by our own exporter.
QUrl fiftyPagePDF()
{
    // The static URL makes the export happen once per process; the loading benchmark and its stall
    // twin then read the same file.
    static QUrl url;
    if (url.isEmpty()) {
        const QByteArray pdf = PDFExportService::renderPDF(paragraphText(50 * 2930), QStringLiteral("Fifty pages"));
        QFile file(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("fifty.pdf")));
        file.open(QIODevice::WriteOnly);
        // The file closes at the end of this block, which flushes the data before a caller can
        // open the URL.
        file.write(pdf);
        url = QUrl::fromLocalFile(file.fileName());
    }
    return url;
}

// Thousands of shapes with gradients, strokes, transparency and text.
QByteArray complexSVG()
{
    QByteArray svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="900" viewBox="0 0 1600 900"><defs>)"
          R"(<linearGradient id="g"><stop offset="0" stop-color="#1a6"/><stop offset="1" stop-color="#a16"/></linearGradient>)"
          R"(<filter id="b"><feGaussianBlur stdDeviation="3"/></filter></defs>)";
    for (int i = 0; i < 3000; ++i) {
        // The steps 37 and 91 share no factor with 1600 and 900, so positions repeat only after
        // 14,400 shapes and these 3000 all differ. Shape 50, for example, lands at x 250, y 50.
        const int x = (i * 37) % 1600;
        const int y = (i * 91) % 900;
        // The svg delimiter is needed because the markup contains a closing bracket followed by a
        // quote, as in url(#g), which would end a plain raw string early.
        svg += QString::fromLatin1(
            R"svg(<path d="M%1 %2 q 40 -60 80 0 t 80 0" fill="url(#g)" fill-opacity="0.6" stroke="#333" stroke-width="1.5"/>)svg")
                   .arg(x)
                   .arg(y)
                   .toUtf8();
        // One shape in fifty also gets a blurred circle and a label, 60 of each in total.
        if (i % 50 == 0)
            svg += QString::fromLatin1(
                R"svg(<circle cx="%1" cy="%2" r="30" fill="#08f" filter="url(#b)"/><text x="%1" y="%2" font-size="18">Label %3</text>)svg")
                       .arg(x)
                       .arg(y)
                       .arg(i)
                       .toUtf8();
    }
    svg += "</svg>";
    return svg;
}

// The text is built on the first call and kept, so later callers get a reference that stays valid
// until the process ends.
const QString &hundredKBText()
{
    static const QString text = paragraphText(100 * 1024);
    return text;
}

void BM_LoadFiftyPagePDF(benchmark::State &state)
{
    const QUrl url = fiftyPagePDF();
    for (auto _ : state) {
        const auto result = loadAttachmentsSync({ url });
        // A load that failed or found no text could be quick and give a flattering time, so it is
        // reported as an error. SkipWithError does not leave the function, hence the return.
        if (result.attachments.size() != 1 || !result.attachments[0].extractedText) {
            state.SkipWithError("no text extracted");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    // Opened again after the loop just to report the page count beside the time, since the text
    // length only approximates fifty pages.
    QFile file(url.toLocalFile());
    file.open(QIODevice::ReadOnly);
    if (const auto document = Poppler::Document::loadFromData(file.readAll()))
        state.counters["pages"] = document->numPages();
}
BENCHMARK(BM_LoadFiftyPagePDF)->Unit(benchmark::kMillisecond);

void BM_RasterizeComplexSVG(benchmark::State &state)
{
    const QByteArray svg = complexSVG();
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGRasterizer::render(svg, QSizeF(1024, 1024)));
    state.counters["svg_kB"] = double(svg.size()) / 1024;
}
BENCHMARK(BM_RasterizeComplexSVG)->Unit(benchmark::kMillisecond);

// A drawing that costs next to nothing to draw: what is left is the cost of the
// renderer process itself (start, librsvg set-up, PNG encoding, exit).
void BM_RasterizeTinySVGThroughTheRendererProcess(benchmark::State &state)
{
    const QByteArray svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)";
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGRasterizer::render(svg, QSizeF(1024, 1024)));
}
BENCHMARK(BM_RasterizeTinySVGThroughTheRendererProcess)->Unit(benchmark::kMillisecond);

void BM_ExportHundredKBTextToPDF(benchmark::State &state)
{
    for (auto _ : state) {
        // Each export leaves a file behind. It is removed with the clock paused, so files do not
        // pile up and the deletion is not counted.
        const QUrl url = PDFExportService::exportPDF(hundredKBText(), QStringLiteral("Long report"));
        state.PauseTiming();
        QFile::remove(url.toLocalFile());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportHundredKBTextToPDF)->Unit(benchmark::kMillisecond);

void BM_LoadFiftyPagePDFStall(benchmark::State &state)
{
    // Making the list here keeps a possible first export of the PDF out of the stall measurement.
    const QList<QUrl> urls { fiftyPagePDF() };
    // The captured reference lives in the lambda object, not in the coroutine's frame, so that
    // object must outlive the suspended task. Awaiting inside a void task also drops the loaded
    // attachments, whose type reportStall then need not know.
    bench::reportStall(state, [&urls]() -> QCoro::Task<void> { co_await loadAttachments(urls); });
}
BENCHMARK(BM_LoadFiftyPagePDFStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RasterizeComplexSVGStall(benchmark::State &state)
{
    const QByteArray svg = complexSVG();
    bench::reportStall(
        state, [&svg]() -> QCoro::Task<void> { co_await SVGRasterizer::rasterize(svg, QSizeF(1024, 1024)); });
}
BENCHMARK(BM_RasterizeComplexSVGStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportHundredKBTextToPDFStall(benchmark::State &state)
{
    // No capture is needed: the text is static and outlives the task.
    bench::reportStall(state, []() -> QCoro::Task<void> {
        co_await PDFExportService::exportPDFAsync(hundredKBText(), QStringLiteral("Long report"));
    });
}
BENCHMARK(BM_ExportHundredKBTextToPDFStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the benchmarks run, because the SVG ones draw through this program. The
    // macro has to expand to a string literal for QStringLiteral to accept it.
    qv::SVGRasterizer::setRendererProgram(QStringLiteral(QUENVARA_SVG_RENDER));
    return qv::bench::runBenchmarks(argc, argv);
}
