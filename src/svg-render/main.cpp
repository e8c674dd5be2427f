// quenvara-svg-render WIDTH HEIGHT
// Reads an SVG drawing on standard input and writes it as a WIDTH x HEIGHT PNG on
// standard output, fitted, centred and on white. The app runs it as a short-lived
// child with memory and time limits, so a hostile drawing can only take this
// process down. No base file is given to librsvg, so the drawing can't pull in
// local files.
//
// Exit status: 0 done; 1 the drawing could not be read or drawn; 2 usage error;
// 3 the PNG could not be encoded. A message goes to standard error.

#include <cairo.h>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <librsvg/rsvg.h>
#include <malloc.h>
#include <memory>
#include <png.h>
#include <string>
#include <string_view>
#include <unistd.h>

// The libraries give up on an allocation quietly (gdk-pixbuf skips an embedded
// image it can't allocate, and the drawing would come out without it), so the
// first allocation that fails under the memory limit ends the drawing at once.
// These wrap glibc's own allocator; free() stays glibc's.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
}

namespace {

[[noreturn]] void outOfMemory()
{
    static const char message[] = "the drawing needs more memory than it may use\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

} // namespace

extern "C" void *malloc(size_t size)
{
    void *pointer = __libc_malloc(size);
    if (!pointer && size)
        outOfMemory();
    return pointer;
}

extern "C" void *calloc(size_t count, size_t size)
{
    void *pointer = __libc_calloc(count, size);
    if (!pointer && count && size)
        outOfMemory();
    return pointer;
}

extern "C" void *realloc(void *pointer, size_t size)
{
    void *moved = __libc_realloc(pointer, size);
    if (!moved && size)
        outOfMemory();
    return moved;
}

namespace {

enum ExitCode : int { succeeded = 0, renderFailed = 1, usageError = 2, encodingFailed = 3 };

constexpr int kMaxSide = 16384;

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

int fail(int code, std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    return code;
}

int failWith(GError *error)
{
    const std::string message = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return fail(renderFailed, message);
}

bool readSide(const char *text, int &side)
{
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), side);
    return error == std::errc() && end == view.data() + view.size() && side >= 1 && side <= kMaxSide;
}

bool readAll(int fd, std::string &bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buffer, size_t(n));
    }
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return true;
}

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

// The drawing is on white, so every pixel is opaque: an RGB PNG at zlib's fastest
// level (most of a drawing is flat colour, which that still packs tightly).
bool encodePNG(cairo_surface_t *surface, std::string &out)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *pixels = cairo_image_surface_get_data(surface);
    if (!pixels)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    std::string row(size_t(width) * 3, '\0');
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Cairo's ARGB32 is one native-endian word per pixel.
        const auto *source = reinterpret_cast<const uint32_t *>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = source[x];
            row[size_t(x) * 3] = char((pixel >> 16) & 0xff);
            row[size_t(x) * 3 + 1] = char((pixel >> 8) & 0xff);
            row[size_t(x) * 3 + 2] = char(pixel & 0xff);
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Filters allocate and free whole surfaces over and over; from the heap that
    // costs a fraction of fresh mappings each time. Memory goes back when the process ends.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    int width = 0;
    int height = 0;
    if (argc != 3 || !readSide(argv[1], width) || !readSide(argv[2], height))
        return fail(usageError, "usage: quenvara-svg-render WIDTH HEIGHT (1 to 16384) < drawing.svg > drawing.png");

    std::string svg;
    if (!readAll(STDIN_FILENO, svg))
        return fail(renderFailed, "standard input could not be read");
    if (svg.empty())
        return fail(renderFailed, "the SVG data is empty");

    GError *error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), gsize(svg.size()), &error));
    if (!handle)
        return failWith(error);

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(renderFailed, cairo_status_to_string(cairo_surface_status(surface.get())));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());

    // render_document fits the drawing into the viewport keeping its aspect ratio, centred.
    const RsvgRectangle viewport { 0, 0, double(width), double(height) };
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
        return failWith(error);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return fail(renderFailed, cairo_status_to_string(cairo_status(cr.get())));

    cairo_surface_flush(surface.get());
    std::string png;
    if (!encodePNG(surface.get(), png) || png.empty())
        return fail(encodingFailed, "the drawing could not be encoded as PNG");
    if (!writeAll(STDOUT_FILENO, png))
        return fail(encodingFailed, "standard output could not be written");
    return succeeded;
}
