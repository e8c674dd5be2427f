#include "run/io/SVGRasterizer.h"

#include "platform/BackgroundWork.h"

#include <cairo.h>
#include <cmath>
#include <librsvg/rsvg.h>
#include <memory>

namespace qv {

QString SVGRasterizerError::errorDescription() const
{
    switch (m_case) {
    case SVGRasterizerErrorCase::renderFailed:
        return QStringLiteral("Failed to render SVG: ") + m_message;
    case SVGRasterizerErrorCase::invalidSVGData:
        return QStringLiteral("The SVG data is invalid.");
    case SVGRasterizerErrorCase::encodingFailed:
        return QStringLiteral("Failed to encode SVG preview as PNG.");
    }
    return {};
}

namespace SVGRasterizer {

namespace {

// Beyond this a single drawing would need gigabytes of pixels.
constexpr double kMaxSide = 16384;

struct HandleDeleter
{
    void operator()(RsvgHandle *handle) const { g_object_unref(handle); }
};
struct SurfaceDeleter
{
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter
{
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};

QString takeMessage(GError *error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return message;
}

cairo_status_t appendToBuffer(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<QByteArray *>(closure)->append(reinterpret_cast<const char *>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

QByteArray render(const QByteArray &svg, QSizeF size)
{
    if (svg.isEmpty())
        throw SVGRasterizerError::invalidSVGData();
    const double width = std::round(size.width());
    const double height = std::round(size.height());
    if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide))
        throw SVGRasterizerError::renderFailed(QStringLiteral("Invalid output size."));

    // No base file: librsvg then refuses every external reference (images, stylesheets, xi:include).
    GError *error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.constData()), gsize(svg.size()), &error));
    if (!handle)
        throw SVGRasterizerError::renderFailed(takeMessage(error));

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw SVGRasterizerError::renderFailed(
            QString::fromUtf8(cairo_status_to_string(cairo_surface_status(surface.get()))));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));

    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());

    // render_document fits the drawing into the viewport keeping its aspect ratio, centred.
    const RsvgRectangle viewport { 0, 0, width, height };
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
        throw SVGRasterizerError::renderFailed(takeMessage(error));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw SVGRasterizerError::renderFailed(QString::fromUtf8(cairo_status_to_string(cairo_status(cr.get()))));

    cairo_surface_flush(surface.get());
    QByteArray png;
    if (cairo_surface_write_to_png_stream(surface.get(), appendToBuffer, &png) != CAIRO_STATUS_SUCCESS || png.isEmpty())
        throw SVGRasterizerError::encodingFailed();
    return png;
}

QCoro::Task<QByteArray> rasterize(QByteArray svg, QSizeF size)
{
    return runInBackground([svg = std::move(svg), size] { return render(svg, size); });
}

} // namespace SVGRasterizer

} // namespace qv
