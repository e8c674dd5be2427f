/*
 * Fetches the clipboard from its X11 owner through a private connection and an unmapped window.
 * readClipboard asks for the list of offered formats, then has Reader convert the wanted ones one
 * after another. Waits for the owner's events share one deadline. Once it passes or the connection
 * breaks, the reader stays failed and the whole read is given up, while a format that the owner
 * merely refuses is skipped.
 */
#include "platform/clipboard/X11Selection.h"

#include <QImage>
#include <QStringList>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace qv::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// xcb replies are malloc'ed and belong to the caller, so they are released with free().
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// One round trip per name. The 0 means that a name the server doesn't know yet is created, so
// XCB_ATOM_NONE comes back only when the request itself failed.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Text targets in the order we prefer them, and how their bytes decode.
struct TextTarget
{
    const char *name;
    // False decodes the bytes as Latin-1, the encoding that X conventions give to STRING.
    bool utf8;
};
constexpr TextTarget kTextTargets[] = {
    { "UTF8_STRING", true },
    { "text/plain;charset=utf-8", true },
    { "STRING", false },
    { "text/plain", false },
};

// Converts one target at a time into a single property of its window, so a value has to be taken
// before the next fetch starts. Connection and window are borrowed, and the window must select
// property changes, or INCR chunks would go unnoticed.
class Reader
{
public:
    Reader(xcb_connection_t *connection, xcb_window_t window, Clock::time_point deadline)
        : m_connection(connection)
        , m_window(window)
        , m_deadline(deadline)
    {
        m_selection = internAtom(connection, "CLIPBOARD");
        m_property = internAtom(connection, "QUENVARA_CLIPBOARD");
        m_incr = internAtom(connection, "INCR");
    }

    // The bytes of one target; absent when the owner refused it. False from
    // `ok()` once the owner stopped answering or the connection broke.
    std::optional<QByteArray> fetch(xcb_atom_t target)
    {
        // Asks the owner to write its data into m_property on our window and then send
        // SelectionNotify. xcb only queues the request, and the wait below doesn't flush, so
        // without the flush it might never leave.
        xcb_convert_selection(m_connection, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        xcb_atom_t answered = XCB_ATOM_NONE;
        const bool notified = waitFor([&](const xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (notify->requestor != m_window || notify->target != target)
                return false;
            answered = notify->property;
            return true;
        });
        // A missing notify has already turned ok() false. A property of None is the owner's
        // refusal and leaves it true, so the caller can go on to another target.
        if (!notified || answered == XCB_ATOM_NONE)
            return std::nullopt;

        xcb_atom_t got = XCB_ATOM_NONE;
        std::optional<QByteArray> bytes = takeProperty(&got);
        if (!bytes)
            return std::nullopt;
        // With type INCR the value just taken is only a size estimate, and the joined chunks
        // replace it. Chunks of 64, 64, 10 and 0 bytes take four waits and give 138 bytes.
        if (got == m_incr) {
            // Deleting the property (takeProperty did) asks for the first
            // chunk; an empty chunk ends the transfer.
            QByteArray whole;
            for (;;) {
                // The owner sets the INCR property before it sends SelectionNotify, so that change
                // was dropped by the first wait and the next new value is a real chunk.
                if (!waitForNewValue())
                    return std::nullopt;
                std::optional<QByteArray> chunk = takeProperty(&got);
                if (!chunk)
                    return std::nullopt;
                if (chunk->isEmpty())
                    break;
                whole += *chunk;
            }
            bytes = std::move(whole);
        }
        return bytes;
    }

    bool ok() const { return m_ok; }
    xcb_atom_t atom(const char *name) const { return internAtom(m_connection, name); }

private:
    std::optional<QByteArray> takeProperty(xcb_atom_t *type)
    {
        // The 1 deletes the property once it is read, which is the owner's signal to send the next
        // chunk. Lengths count 4-byte units, so UINT32_MAX / 4 asks for the whole value at once.
        // An empty property gives an empty array, not an absent one, and the INCR loop depends on
        // that difference.
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4);
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply) {
            m_ok = false;
            return std::nullopt;
        }
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    bool waitForNewValue()
    {
        return waitFor([&](const xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            // Our own deletions raise this event too, with another state; taking one for a chunk
            // would read an empty property and end the transfer early.
            return notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
    }

    // Events before the one wanted are of no use to this reader and dropped.
    bool waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted)
    {
        // Events that have arrived are drained before the deadline is looked at, so an answer
        // already here still counts. Leaving the loop without a match clears m_ok for good, and
        // later waits then fail at once.
        while (m_ok) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool found = wanted(event);
                std::free(event);
                if (found)
                    return true;
            }
            // Polling for events also gives null on a broken connection, so without this check the
            // loop would run on until the deadline.
            if (xcb_connection_has_error(m_connection))
                break;
            // The cast drops fractions: with 2.7 ms left this is 2 and poll gets 3, so it doesn't
            // wake just short of the deadline. Less than 1 ms counts as nothing left.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
            ::poll(&descriptor, 1, int(left.count()) + 1);
        }
        m_ok = false;
        return false;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    Clock::time_point m_deadline;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    bool m_ok = true;
};

QList<QUrl> parseUriList(const QByteArray &bytes)
{
    QList<QUrl> urls;
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            urls.append(QUrl(entry));
    }
    return urls;
}

} // namespace

std::optional<ClipboardContents> readClipboard(
    const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit)
{
    // Taken before connecting, so time spent on the setup leaves less for the transfers.
    const Clock::time_point deadline = Clock::now() + limit;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    // xcb_connect gives a non-null object even on failure, and that has to be disconnected too, so
    // the guard comes before the error check.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return ClipboardContents {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = internAtom(connection, "CLIPBOARD");
    if (!screen || selection == XCB_ATOM_NONE)
        return ClipboardContents {};
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return ClipboardContents {};

    // Property changes on our window carry the chunks of an INCR transfer.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    Reader reader(connection, window, deadline);

    QList<xcb_atom_t> offered;
    if (const std::optional<QByteArray> targets = reader.fetch(reader.atom("TARGETS"))) {
        // The list is an array of 32-bit atoms; a stray tail is left out, so 14 bytes count as 3.
        const qsizetype count = targets->size() / qsizetype(sizeof(xcb_atom_t));
        for (qsizetype i = 0; i < count; ++i)
            offered.append(reinterpret_cast<const xcb_atom_t *>(targets->constData())[i]);
    } else {
        // An owner that won't list its formats may still hand over text.
        offered = { reader.atom("UTF8_STRING"), reader.atom("STRING") };
    }
    // An absent list can be a refusal or a dead owner; only after a refusal may the fallback list
    // be tried.
    if (!reader.ok())
        return std::nullopt;

    ClipboardContents contents;
    // The first target that yields bytes wins, even when they are empty: text is then an empty
    // string rather than absent.
    for (const TextTarget &target : kTextTargets) {
        const xcb_atom_t atom = reader.atom(target.name);
        if (!offered.contains(atom))
            continue;
        const std::optional<QByteArray> bytes = reader.fetch(atom);
        if (!reader.ok())
            return std::nullopt;
        if (bytes) {
            contents.text = target.utf8 ? QString::fromUtf8(*bytes) : QString::fromLatin1(*bytes);
            break;
        }
    }
    if (what == ClipboardRead::text)
        return contents;

    for (const char *mime : { "image/png", "application/pdf" }) {
        const xcb_atom_t atom = reader.atom(mime);
        if (!offered.contains(atom))
            continue;
        const std::optional<QByteArray> bytes = reader.fetch(atom);
        if (!reader.ok())
            return std::nullopt;
        if (bytes)
            contents.formats.insert(QString::fromLatin1(mime), *bytes);
    }
    // Tried only without a PNG, and only until one format decodes. Bytes that QImage can't load,
    // for instance for want of a plugin, pass the turn to the next format.
    if (!contents.formats.contains(QStringLiteral("image/png"))) {
        for (const char *mime : { "image/jpeg", "image/bmp", "image/gif", "image/webp", "image/tiff" }) {
            const xcb_atom_t atom = reader.atom(mime);
            if (!offered.contains(atom))
                continue;
            const std::optional<QByteArray> bytes = reader.fetch(atom);
            if (!reader.ok())
                return std::nullopt;
            QImage image;
            if (bytes && image.loadFromData(*bytes)) {
                contents.image = image;
                break;
            }
        }
    }
    if (const xcb_atom_t atom = reader.atom("text/uri-list"); offered.contains(atom)) {
        const std::optional<QByteArray> bytes = reader.fetch(atom);
        if (!reader.ok())
            return std::nullopt;
        if (bytes)
            contents.urls = parseUriList(*bytes);
    }
    return contents;
}

} // namespace qv::x11
