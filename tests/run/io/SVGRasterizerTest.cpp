/*
 * Checks that SVG data is drawn into a PNG of a requested size, and that bad or too costly
 * drawings end in the right error. The tests go through rasterize for drawings that must work and
 * failureOf for those that must fail, both at the same square size. Others build heavy input to
 * reach the memory and time limits, or change the renderer settings. Those settings are shared by
 * all tests in the process, so a test that changes them holds a RendererSettings object to put
 * them back.
 */
#include "run/io/SVGRasterizer.h"

#include "run/io/AttachmentLoader.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using qv::SVGRasterizerError;
using qv::SVGRasterizerErrorCase;
namespace SVGRasterizer = qv::SVGRasterizer;

const QSizeF kSide(1024, 1024);

QImage rasterize(const QByteArray &svg)
{
    const QByteArray png = SVGRasterizer::render(svg, kSide);
    // Checking the signature first tells a wrong output format apart from a wrong picture.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    return QImage::fromData(png, "PNG");
}

// Returns the error case of a drawing that must fail. If it renders after all, the test is marked
// as failed and encodingFailed is returned only because some value is needed; the callers here
// expect other cases.
SVGRasterizerErrorCase failureOf(const QByteArray &svg)
{
    try {
        SVGRasterizer::render(svg, kSide);
    } catch (const SVGRasterizerError &error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "rendered: " << svg.toStdString();
    return SVGRasterizerErrorCase::encodingFailed;
}

TEST(SVGRasterizer, FitsAWideDrawingWithWhiteBands)
{
    const QImage image
        = rasterize(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
        <rect width="200" height="100" fill="#ff0000"/></svg>)");
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    struct Probe
    {
        int x, y;
        QColor colour;
    };
    // A 2:1 drawing scaled to 1024 wide is 512 high, centred: rows 256 to 767.
    const Probe probes[] = {
        { 512, 10, Qt::white },
        { 512, 250, Qt::white },
        { 512, 260, Qt::red },
        { 2, 512, Qt::red },
        { 1021, 512, Qt::red },
        { 512, 763, Qt::red },
        { 512, 772, Qt::white },
        { 512, 1020, Qt::white },
    };
    for (const Probe &p : probes)
        EXPECT_EQ(image.pixelColor(p.x, p.y).rgb(), p.colour.rgb()) << p.x << "," << p.y;
}

TEST(SVGRasterizer, TransparencyComesOutWhite)
{
    // The rectangle covers the right half, so x = 100 lies on bare background and x = 900 on the
    // blue.
    const QImage image = rasterize(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
        <rect x="5" width="5" height="10" fill="#0000ff" fill-opacity="0.5"/></svg>)");
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_EQ(image.pixelColor(100, 500), QColor(Qt::white));
    const QColor half = image.pixelColor(900, 500);
    EXPECT_EQ(half.alpha(), 255);
    // Half-opaque blue over white gives red 0.5 × 255, about 128, while blue stays 255. The
    // tolerance allows for rounding.
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_EQ(half.blue(), 255);
}

TEST(SVGRasterizer, CannotPullInLocalFiles)
{
    QTemporaryDir dir;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = QDir(dir.path()).filePath("red.png");
    ASSERT_TRUE(red.save(png));

    // The same file is named once as a file URL and once as a plain path. The drawing itself must
    // still succeed, with white where the red image would have been.
    for (const QString &reference : { QUrl::fromLocalFile(png).toString(), png }) {
        const QByteArray svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"
            xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
            <image width="10" height="10" href="%1" xlink:href="%1"/></svg>)")
                                   .arg(reference)
                                   .toUtf8();
        const QImage image = rasterize(svg);
        ASSERT_EQ(image.size(), QSize(1024, 1024));
        EXPECT_EQ(image.pixelColor(512, 512), QColor(Qt::white)) << reference.toStdString();
    }
}

TEST(SVGRasterizer, BadInputFails)
{
    // Empty data is refused as invalid, while data that is present but cannot be drawn counts as a
    // render failure.
    EXPECT_EQ(failureOf(QByteArray()), SVGRasterizerErrorCase::invalidSVGData);
    EXPECT_EQ(failureOf("this is not a drawing"), SVGRasterizerErrorCase::renderFailed);
    EXPECT_EQ(failureOf("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"), SVGRasterizerErrorCase::renderFailed);
    EXPECT_EQ(failureOf("<html><body>hi</body></html>"), SVGRasterizerErrorCase::renderFailed);
}

// Computes the CRC that PNG chunks carry, bit by bit with the lowest bit first. Subtracting the
// low bit from zero gives a mask of all ones or all zeros, so the polynomial is applied only when
// that bit is set.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out one PNG chunk: length, type, data, CRC. The length counts the data alone, but the CRC
// covers type and data; both numbers are big-endian.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(type + data), crc.data());
    return chunk + crc;
}

// A black-and-white PNG of side × side pixels: about 100 kB for 30000, but
// gigabytes once decoded.
QByteArray hugeBlankPNG(int side)
{
    // The header holds the width at byte 0, the height at byte 4 and the bit depth at byte 8. The
    // other bytes stay zero.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(side), header.data());
    qToBigEndian(quint32(side), header.data() + 4);
    header[8] = 1; // bit depth; colour type 0 (grey)
    // Each row is one filter byte plus the pixels at eight per byte, rounded up. For side 64 that
    // is 8 + 1 = 9 bytes and 576 in all; for 30000 it is 3751 bytes and about 112 MB before
    // compression.
    const QByteArray rows(qsizetype(side) * ((side + 7) / 8 + 1), '\0');
    // qCompress puts the length in front of the zlib stream.
    const QByteArray zlib = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// Remembers the renderer limits and program when created and restores them when destroyed, so
// later tests see the old settings even if a test returns early on a failed assertion.
struct RendererSettings
{
    ~RendererSettings()
    {
        SVGRasterizer::setLimits(limits);
        SVGRasterizer::setRendererProgram(program);
    }
    SVGRasterizer::Limits limits = SVGRasterizer::limits();
    QString program = SVGRasterizer::rendererProgram();
};

// A drawing that embeds a 30000 × 30000 image would take gigabytes; the renderer
// process stops at its memory limit and the file gets the usual notice.
TEST(SVGRasterizer, AHugeEmbeddedImageStopsAtTheMemoryLimit)
{
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="100" height="100"><image width="100" height="100" xlink:href="data:image/png;base64,)"
        + hugeBlankPNG(30000).toBase64() + R"("/></svg>)";
    EXPECT_EQ(failureOf(svg), SVGRasterizerErrorCase::renderFailed);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("poster.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
    // Closing writes out the buffered data, so the loader finds the complete file.
    file.close();
    const qv::AttachmentLoadResult loaded = QCoro::waitFor(qv::loadAttachments({ QUrl::fromLocalFile(path) }));
    EXPECT_TRUE(loaded.attachments.isEmpty());
    EXPECT_EQ(loaded.notices, QStringList { QStringLiteral("Could not rasterize SVG file: poster.svg") });

    // The same image at a sane size still draws.
    const QByteArray small = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="100" height="100"><image width="100" height="100" xlink:href="data:image/png;base64,)"
        + hugeBlankPNG(64).toBase64() + R"("/></svg>)";
    EXPECT_EQ(rasterize(small).size(), QSize(1024, 1024));
}

TEST(SVGRasterizer, ADrawingOverTheTimeLimitIsStopped)
{
    const RendererSettings saved;
    // Only the time limit is lowered; the memory limit keeps its saved value.
    SVGRasterizer::setLimits({ saved.limits.memoryBytes, std::chrono::milliseconds(200) });
    // Each level uses the one below ten times: millions of elements to draw.
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="10" height="10"><defs><g id="l0"><rect width="1" height="1" fill="red"/></g>)";
    // Group l1 holds 10 rectangles, l2 holds 100 and so on, so l7 stands for 10 to the power of 7
    // from only a few kilobytes of SVG.
    for (int level = 1; level <= 7; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int copy = 0; copy < 10; ++copy)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    svg += R"(</defs><use xlink:href="#l7"/></svg>)";
    // This has its own try block because the message is checked too, and failureOf returns just
    // the error case. The message tells a timeout from other render failures.
    try {
        SVGRasterizer::render(svg, kSide);
        ADD_FAILURE() << "rendered within the time limit";
    } catch (const SVGRasterizerError &error) {
        EXPECT_EQ(error.errorCase(), SVGRasterizerErrorCase::renderFailed);
        EXPECT_EQ(error.message(), QStringLiteral("The drawing took too long."));
    }
}

TEST(SVGRasterizer, AMissingRendererProgramFailsTheDrawing)
{
    const RendererSettings saved;
    SVGRasterizer::setRendererProgram(QStringLiteral("/nonexistent/quenvara-svg-render"));
    // The drawing is valid, so the missing program is the only reason left for it to fail.
    EXPECT_EQ(failureOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"),
        SVGRasterizerErrorCase::renderFailed);
}

TEST(SVGRasterizer, ErrorTexts)
{
    EXPECT_EQ(SVGRasterizerError::renderFailed("bad").errorDescription(), "Failed to render SVG: bad");
    EXPECT_EQ(SVGRasterizerError::invalidSVGData().errorDescription(), "The SVG data is invalid.");
    EXPECT_EQ(SVGRasterizerError::encodingFailed().errorDescription(), "Failed to encode SVG preview as PNG.");
}

TEST(SVGRasterizer, AsyncRendersOffTheCallerAndPassesErrorsOn)
{
    const QByteArray png = QCoro::waitFor(SVGRasterizer::rasterize(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)", kSide));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(1024, 1024));

    // QCoro 0.8's waitFor never returns when the task throws, so the error is caught inside a coroutine.
    auto failure = []() -> QCoro::Task<std::optional<SVGRasterizerErrorCase>> {
        try {
            co_await SVGRasterizer::rasterize(QByteArray(), kSide);
        } catch (const SVGRasterizerError &error) {
            co_return error.errorCase();
        }
        // Reached only if nothing was thrown; the empty value then fails the comparison below.
        co_return std::nullopt;
    };
    EXPECT_EQ(QCoro::waitFor(failure()), SVGRasterizerErrorCase::invalidSVGData);
}

} // namespace
