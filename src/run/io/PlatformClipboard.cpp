/*
 * Turns clipboard contents into a Payload of text, PNG bytes, PDF bytes and local files, and puts
 * run results back on the clipboard. read takes one full snapshot and passes it to payloadOf,
 * which works on that snapshot alone, so a caller that already holds the contents can start there.
 * In the other direction, copyPayload chooses one form for each result and leaves images to
 * copyImage.
 */
#include "run/io/PlatformClipboard.h"

#include "platform/clipboard/Clipboard.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSet>

namespace qv::PlatformClipboard {

namespace {

const QString kPNGMime = QStringLiteral("image/png");
const QString kPDFMime = QStringLiteral("application/pdf");

std::optional<QByteArray> encodePNG(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

bool Payload::hasContent() const
{
    return !text.trimmed().isEmpty() || imagePNGData.has_value() || pdfData.has_value() || !fileURLs.isEmpty();
}

std::optional<QByteArray> readPNGData(const Clipboard &clipboard)
{
    if (auto png = clipboard.data(kPNGMime))
        return png;
    if (const auto image = clipboard.image())
        return encodePNG(*image);
    return std::nullopt;
}

QList<QUrl> uniqueFileURLs(const QList<QUrl> &urls)
{
    QList<QUrl> unique;
    QSet<QString> seen;
    for (const QUrl &url : urls) {
        // The cleaned path is only the key for comparing: /a/./x.png after /a/x.png is skipped,
        // while the URL kept is the one given. Cleaning works on the path's text, so a symlink and
        // its target stay two entries.
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (seen.contains(path))
            continue;
        seen.insert(path);
        unique.append(url);
    }
    return unique;
}

Payload read(const Clipboard &clipboard) { return payloadOf(clipboard.contentsNow(ClipboardRead::everything)); }

QString tooLargeNote() { return QStringLiteral("The clipboard content is too large to read."); }

Payload payloadOf(const ClipboardContents &contents)
{
    Payload payload;
    payload.text = contents.text.value_or(QString());
    // PNG bytes already on the clipboard win over the decoded image, so they are not encoded
    // again. If encoding the image fails, the field stays absent.
    if (const auto png = contents.formats.constFind(kPNGMime); png != contents.formats.constEnd())
        payload.imagePNGData = *png;
    else if (contents.image)
        payload.imagePNGData = encodePNG(*contents.image);
    if (const auto pdf = contents.formats.constFind(kPDFMime); pdf != contents.formats.constEnd())
        payload.pdfData = *pdf;

    // Other URLs must go before the duplicate check: toLocalFile gives an empty path for them, so
    // they would all count as one file.
    QList<QUrl> files;
    for (const QUrl &url : contents.urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    payload.fileURLs = uniqueFileURLs(files);
    return payload;
}

bool copyImage(Clipboard &clipboard, const QByteArray &pngData)
{
    clipboard.clear();
    const QImage image = QImage::fromData(pngData);
    if (!image.isNull())
        return clipboard.writeImage(image);
    return clipboard.writeData(kPNGMime, pngData);
}

bool copyPayload(Clipboard &clipboard, const ResultPayload &payload)
{
    if (const auto *text = payload.asText()) {
        clipboard.clear();
        return clipboard.writeText(text->text);
    }
    if (const auto *image = payload.asImagePNG())
        return copyImage(clipboard, image->data);
    // With text and image ruled out, the rest is taken to be a PDF file; a further kind of result
    // needs its own branch above.
    const auto *pdf = payload.asPDFFile();
    clipboard.clear();
    return clipboard.writeText(pdf->url.path());
}

} // namespace qv::PlatformClipboard
