#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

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
// alone: with no base file, the drawing cannot pull in local files.
namespace SVGRasterizer {

// Size in points, one pixel per point. Throws SVGRasterizerError. Thread-safe:
// every call has its own handle and surface.
QByteArray render(const QByteArray &svg, QSizeF size);

// render() on a worker thread, so a complex drawing doesn't stall the window.
QCoro::Task<QByteArray> rasterize(QByteArray svg, QSizeF size);

} // namespace SVGRasterizer

} // namespace qv
