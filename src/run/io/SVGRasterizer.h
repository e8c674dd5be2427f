#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <chrono>

namespace qv {

enum class SVGRasterizerErrorCase { renderFailed, invalidSVGData, encodingFailed };

class SVGRasterizerError final : public Error
{
public:
    explicit SVGRasterizerError(SVGRasterizerErrorCase errorCase, QString message = {})
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    static SVGRasterizerError renderFailed(QString message)
    {
        return SVGRasterizerError(SVGRasterizerErrorCase::renderFailed, std::move(message));
    }
    static SVGRasterizerError invalidSVGData() { return SVGRasterizerError(SVGRasterizerErrorCase::invalidSVGData); }
    static SVGRasterizerError encodingFailed() { return SVGRasterizerError(SVGRasterizerErrorCase::encodingFailed); }

    SVGRasterizerErrorCase errorCase() const { return m_case; }
    // The detail carried by renderFailed.
    const QString &message() const { return m_message; }
    QString errorDescription() const override;

private:
    SVGRasterizerErrorCase m_case;
    QString m_message;
};

// Draws an SVG into PNG bytes, fitted and centred on white, from the bytes
// alone: with no base file, the drawing cannot pull in local files. The drawing
// is made by a short-lived child process (quenvara-svg-render) with a memory
// and a time limit, so a hostile file (say, a huge embedded image) costs the
// app nothing but a failed attachment.
namespace SVGRasterizer {

// What one drawing may cost the child process.
struct Limits
{
    // Address space, in bytes.
    qint64 memoryBytes = qint64(1) << 30;
    // Wall-clock time; the processor time is capped at the same number of seconds, rounded up.
    std::chrono::milliseconds time { 10000 };
};

// The renderer program: `path`, or, when empty, quenvara-svg-render next to the running binary.
void setRendererProgram(const QString &path);
QString rendererProgram();
void setLimits(Limits limits);
Limits limits();

// Size in points, one pixel per point. Throws SVGRasterizerError (renderFailed
// when the child fails, is missing, or goes over a limit). Thread-safe: every
// call has its own process.
QByteArray render(const QByteArray &svg, QSizeF size);

// render() on a worker thread, so a complex drawing doesn't stall the window.
QCoro::Task<QByteArray> rasterize(QByteArray svg, QSizeF size);

} // namespace SVGRasterizer

} // namespace qv
