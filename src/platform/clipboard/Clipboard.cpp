#include "platform/clipboard/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace qv {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Asks the CLIPBOARD selection's owner for its TARGETS from a window of our
// own and waits at most `limit` for the answer. True when there is no owner
// or it answered; also true when the display can't be reached (nothing to
// wait for then).
bool x11OwnerAnswers(const QByteArray &display, std::chrono::milliseconds limit)
{
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return true;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t property = internAtom(connection, "QUENVARA_CLIPBOARD_PROBE");
    if (!screen || selection == XCB_ATOM_NONE || targets == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return true;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return true;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_convert_selection(connection, window, selection, targets, property, XCB_CURRENT_TIME);
    xcb_flush(connection);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool answered = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            std::free(event);
            if (answered)
                return true;
        }
        if (xcb_connection_has_error(connection))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(left.count()));
    }
}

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

QFuture<bool> SystemClipboard::ownerAnswers() const
{
    QClipboard *clipboard = systemClipboard();
    // Only X11 reads wait on another program here; ours answer at once.
    if (!clipboard || clipboard->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return QtFuture::makeReadyFuture(true);
    const QByteArray display = qgetenv("DISPLAY");
    return QtConcurrent::run([display] { return x11OwnerAnswers(display, std::chrono::milliseconds(900)); });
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
