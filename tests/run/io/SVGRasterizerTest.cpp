#include "run/io/SVGRasterizer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using qv::SVGRasterizerError;
using qv::SVGRasterizerErrorCase;
namespace SVGRasterizer = qv::SVGRasterizer;

const QSizeF kSide(1024, 1024);

QImage rasterize(const QByteArray &svg)
{
    const QByteArray png = SVGRasterizer::render(svg, kSide);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    return QImage::fromData(png, "PNG");
}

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
    const QImage image = rasterize(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
        <rect x="5" width="5" height="10" fill="#0000ff" fill-opacity="0.5"/></svg>)");
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_EQ(image.pixelColor(100, 500), QColor(Qt::white));
    const QColor half = image.pixelColor(900, 500);
    EXPECT_EQ(half.alpha(), 255);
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
    EXPECT_EQ(failureOf(QByteArray()), SVGRasterizerErrorCase::invalidSVGData);
    EXPECT_EQ(failureOf("this is not a drawing"), SVGRasterizerErrorCase::renderFailed);
    EXPECT_EQ(failureOf("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"), SVGRasterizerErrorCase::renderFailed);
    EXPECT_EQ(failureOf("<html><body>hi</body></html>"), SVGRasterizerErrorCase::renderFailed);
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
        co_return std::nullopt;
    };
    EXPECT_EQ(QCoro::waitFor(failure()), SVGRasterizerErrorCase::invalidSVGData);
}

} // namespace
