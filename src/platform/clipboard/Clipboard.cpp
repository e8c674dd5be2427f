/*
 * Reads and writes Qt's global clipboard, answering absent, empty or false when there is no
 * clipboard object. The synchronous reads look up the current mime data anew and check that the
 * format is there before taking it. Writes hand a mime object to replaceContents() and then read
 * the clipboard back, so their result depends on what it holds afterwards. readContents() alone
 * may leave the calling thread: it passes X11 reads of another program's contents to
 * x11::SelectionReader.
 */
#include "platform/clipboard/Clipboard.h"

#include "platform/clipboard/X11Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <chrono>

namespace qv {

namespace {

QClipboard *systemClipboard() { return QGuiApplication::clipboard(); }

const QMimeData *contents()
{
    QClipboard *clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

// Each write hands over a fresh QMimeData: the clipboard owns and may delete it.
bool replaceContents(QMimeData *mime)
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard) {
        // Nobody takes ownership on this path, so the object is freed here. Callers must not touch
        // `mime` after the call, whatever it returns.
        delete mime;
        return false;
    }
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

} // namespace

std::optional<QString> SystemClipboard::text() const
{
    const QMimeData *mime = contents();
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

std::optional<QByteArray> SystemClipboard::data(const QString &mimeType) const
{
    const QMimeData *mime = contents();
    if (!mime || !mime->hasFormat(mimeType))
        return std::nullopt;
    return mime->data(mimeType);
}

std::optional<QImage> SystemClipboard::image() const
{
    const QMimeData *mime = contents();
    if (!mime || !mime->hasImage())
        return std::nullopt;
    // Data that reports an image can still convert to a null QImage, which counts as absent.
    auto image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return std::nullopt;
    return image;
}

QList<QUrl> SystemClipboard::urls() const
{
    const QMimeData *mime = contents();
    if (!mime || !mime->hasUrls())
        return {};
    return mime->urls();
}

QFuture<std::optional<ClipboardContents>> SystemClipboard::readContents(ClipboardRead what) const
{
    QClipboard *clipboard = systemClipboard();
    // Only X11 reads are taken off the main thread; ours answer at once, and
    // on Wayland Qt's read of the compositor's pipe has a limit of its own.
    if (!clipboard || clipboard->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return Clipboard::readContents(what);
    // 900 ms stays within the "about a second" that readContents() promises its callers.
    return x11::SelectionReader::shared().read(qgetenv("DISPLAY"), what, std::chrono::milliseconds(900));
}

void SystemClipboard::clear()
{
    if (QClipboard *clipboard = systemClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

bool SystemClipboard::writeText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    return replaceContents(mime) && this->text() == text;
}

bool SystemClipboard::writeImage(const QImage &image)
{
    if (image.isNull())
        return false;
    auto *mime = new QMimeData;
    mime->setImageData(image);
    if (!replaceContents(mime))
        return false;
    // Unlike the other writes this compares no content: any image found afterwards counts as
    // success.
    const QMimeData *back = contents();
    return back && back->hasImage();
}

bool SystemClipboard::writeData(const QString &mimeType, const QByteArray &bytes)
{
    auto *mime = new QMimeData;
    mime->setData(mimeType, bytes);
    return replaceContents(mime) && data(mimeType) == bytes;
}

} // namespace qv
