/*
 * Turns local files and clipboard payloads into attachments for a run, with a notice for each file
 * that could not be used. The two coroutines hand their input to the background pool, where the
 * synchronous functions read files, extract PDF text and rasterize SVGs, so the calling thread is
 * not blocked. Files are sorted by extension alone. One that fails adds its notice and the rest
 * still load, so callers should look at both lists of the result.
 */
#include "run/io/AttachmentLoader.h"

#include "platform/BackgroundPool.h"
#include "run/io/SVGRasterizer.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <dlfcn.h>

namespace qv {

namespace {

constexpr double kSVGSide = 1024;

// The PDF reader's module: beside the running program once installed, else where the build made it.
using ExtractPDFText = bool (*)(const QByteArray *, QString *);
ExtractPDFText pdfTextExtractor()
{
    // Searched for once, on first use; pool threads that arrive together wait for the same search.
    // A failure is remembered as well, so the module is not tried again while the program runs. It
    // is never closed, since the function pointer stays in use.
    static const ExtractPDFText extract = [] {
        const QString name = QStringLiteral("libquenvara-pdf-text.so");
        QStringList candidates { QCoreApplication::applicationDirPath() + QLatin1Char('/') + name };
#ifdef QUENVARA_PDF_TEXT_MODULE
        candidates.append(QStringLiteral(QUENVARA_PDF_TEXT_MODULE));
#endif
        for (const QString &candidate : candidates) {
            // RTLD_NOW makes an unresolved symbol fail here rather than in a later call. The first
            // module that loads is final: if it lacks the function, the null from dlsym is
            // returned and no other candidate is tried. The cast is unchecked, so the signature
            // above must match the module's.
            if (void *module = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL))
                return reinterpret_cast<ExtractPDFText>(::dlsym(module, "quenvaraExtractPDFText"));
        }
        // dlerror describes the latest failure, which with two candidates is the second one's.
        qWarning("The PDF reader's module could not be loaded: %s", ::dlerror());
        return ExtractPDFText(nullptr);
    }();
    return extract;
}

struct FileName
{
    // The last path component, as written.
    QString name;
    // The extension, lower-cased; empty when there is none.
    QString extension;
};

FileName describe(const QUrl &url)
{
    // cleanPath drops a trailing slash, which would otherwise leave the name empty: "/tmp/a.png/"
    // gives "a.png".
    const QString name = QFileInfo(QDir::cleanPath(url.path())).fileName();
    // The last dot counts: "a.tar.PNG" gives "png", while ".png" has its dot at 0 and gives no
    // extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    return { name, extension };
}

// Only regular files: opening a FIFO named "x.pdf" would block the loader.
std::optional<QByteArray> readRegularFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll can't report an error itself, so without this check a file read halfway would pass
    // as complete.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

InputAttachment makeAttachment(InputAttachmentKind kind, QString filename, QString mimeType, QByteArray bytes,
    std::optional<QString> extractedText = std::nullopt)
{
    return { QUuid::createUuid(), kind, std::move(filename), std::move(mimeType), std::move(bytes),
        std::move(extractedText) };
}

const QString kPNGMime = QStringLiteral("image/png");
const QString kPDFMime = QStringLiteral("application/pdf");

} // namespace

std::optional<QString> extractPDFText(const QByteArray &pdf)
{
    const ExtractPDFText extract = pdfTextExtractor();
    QString text;
    // nullopt means the text could not be read; an empty text from a successful call is passed on
    // as it is.
    if (!extract || !extract(&pdf, &text))
        return std::nullopt;
    return text;
}

AttachmentLoadResult loadAttachmentsSync(const QList<QUrl> &urls)
{
    AttachmentLoadResult result;
    for (const QUrl &url : urls) {
        const FileName file = describe(url);
        if (file.extension == QLatin1String("png")) {
            if (auto bytes = readRegularFile(url))
                result.attachments.append(makeAttachment(InputAttachmentKind::image, file.name, kPNGMime, *bytes));
            else
                result.notices.append(QStringLiteral("Could not read PNG file: ") + file.name);
        } else if (file.extension == QLatin1String("pdf")) {
            if (auto bytes = readRegularFile(url)) {
                // A PDF whose text can't be extracted is still attached, just without text.
                auto text = extractPDFText(*bytes);
                result.attachments.append(
                    makeAttachment(InputAttachmentKind::pdf, file.name, kPDFMime, *bytes, std::move(text)));
            } else {
                result.notices.append(QStringLiteral("Could not read PDF file: ") + file.name);
            }
        } else if (file.extension == QLatin1String("svg")) {
            // Stays empty both when the file can't be read and when it can't be rendered, so the
            // two share one notice.
            std::optional<QByteArray> png;
            if (const auto bytes = readRegularFile(url)) {
                try {
                    png = SVGRasterizer::render(*bytes, QSizeF(kSVGSide, kSVGSide));
                } catch (const SVGRasterizerError &) {
                }
            }
            if (png)
                result.attachments.append(makeAttachment(InputAttachmentKind::svg, file.name, kPNGMime, *png));
            else
                result.notices.append(QStringLiteral("Could not rasterize SVG file: ") + file.name);
        } else {
            // A file "README" is reported as "Unsupported file type: .unknown (README)".
            const QString shown = file.extension.isEmpty() ? QStringLiteral("unknown") : file.extension;
            result.notices.append(QStringLiteral("Unsupported file type: .") + shown + QStringLiteral(" (") + file.name
                + QLatin1Char(')'));
        }
    }
    return result;
}

AttachmentLoadResult makeAttachmentsSync(const PlatformClipboard::Payload &payload)
{
    AttachmentLoadResult result;
    // The kinds don't exclude each other: a payload with an image, a PDF and files yields all of
    // them, in that order. Clipboard data has no file name, so fixed ones are used.
    if (payload.imagePNGData) {
        result.attachments.append(makeAttachment(
            InputAttachmentKind::image, QStringLiteral("ClipboardImage.png"), kPNGMime, *payload.imagePNGData));
    }
    if (payload.pdfData) {
        result.attachments.append(makeAttachment(InputAttachmentKind::pdf, QStringLiteral("ClipboardDocument.pdf"),
            kPDFMime, *payload.pdfData, extractPDFText(*payload.pdfData)));
    }
    if (!payload.fileURLs.isEmpty()) {
        AttachmentLoadResult files = loadAttachmentsSync(payload.fileURLs);
        result.attachments.append(std::move(files.attachments));
        // Replacing the list loses nothing, because the image and PDF steps above add no notices.
        result.notices = std::move(files.notices);
    }
    return result;
}

namespace {

// The futures are made outside the coroutines: GCC 12 frees a capturing lambda twice when it sits in a
// co_await expression.
QFuture<AttachmentLoadResult> loadInBackground(QList<QUrl> urls)
{
    // The lambda owns the list, so the worker doesn't depend on the caller's data staying alive.
    return QtConcurrent::run(backgroundPool(), [urls = std::move(urls)] { return loadAttachmentsSync(urls); });
}

QFuture<AttachmentLoadResult> makeInBackground(PlatformClipboard::Payload payload)
{
    return QtConcurrent::run(backgroundPool(), [payload = std::move(payload)] { return makeAttachmentsSync(payload); });
}

} // namespace

QCoro::Task<AttachmentLoadResult> loadAttachments(QList<QUrl> urls)
{
    co_return co_await loadInBackground(std::move(urls));
}

QCoro::Task<AttachmentLoadResult> makeAttachments(PlatformClipboard::Payload payload)
{
    co_return co_await makeInBackground(std::move(payload));
}

} // namespace qv
