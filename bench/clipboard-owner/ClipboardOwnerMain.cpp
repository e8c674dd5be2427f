// A CLIPBOARD owner for the clipboard benchmark and tests, on the X server of
// $DISPLAY. Prints "owner" once it holds the selection, then serves it until
// killed:
//   clipboard_owner silent        ignores every request
//   clipboard_owner targets       lists its formats, never hands over the text
//   clipboard_owner text FILE     hands over FILE's bytes as UTF8_STRING, in
//                                 INCR chunks when they are big
//   clipboard_owner endless CHUNK [SIZE]
//                                 starts an INCR transfer of UTF8_STRING that
//                                 announces SIZE bytes (default CHUNK) and
//                                 never ends: a CHUNK-byte chunk for every one
//                                 taken
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <xcb/xcb.h>

namespace {

// Passes 0 for only_if_exists, so the server creates an atom it doesn't know yet. Each call waits
// for a round trip; a missing reply gives XCB_ATOM_NONE. xcb allocates the reply with malloc, so
// it is freed here.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Both the largest text handed over in a single property and the size of one INCR piece. A text of
// 150,000 bytes goes out as 65,536, 65,536 and 18,928 bytes, then an empty piece.
constexpr size_t kChunk = 64 * 1024;

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "silent" && mode != "targets" && !(mode == "text" && argc > 2) && !(mode == "endless" && argc > 2)) {
        std::fprintf(stderr, "usage: clipboard_owner silent|targets|text FILE|endless CHUNK [SIZE]\n");
        return 2;
    }
    std::string text;
    if (mode == "text") {
        std::ifstream file(argv[2], std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    // An endless transfer sends the same chunk over and over.
    const bool endless = mode == "endless";
    uint32_t announced = 0;
    if (endless) {
        const unsigned long chunk = std::strtoul(argv[2], nullptr, 10);
        // strtoul also gives 0 for text that is no number. A zero chunk can't be served, because
        // an empty property is what ends an INCR transfer.
        if (chunk == 0)
            return 2;
        text.assign(chunk, 'x');
        // This goes only into the INCR announcement and doesn't change the chunks: "endless 1000
        // 5000000" announces 5,000,000 bytes but still sends 1,000 at a time.
        announced = uint32_t(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : chunk);
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t targets = atom(connection, "TARGETS");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_atom_t incr = atom(connection, "INCR");

    const xcb_window_t window = xcb_generate_id(connection);
    // Never mapped: the window exists only to own the selection and receive its requests.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    // Taking the selection has no reply of its own. Asking for the owner shows whether it worked,
    // and makes sure the server has handled the request before "owner" is printed.
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 1;
    std::printf("owner\n");
    // Stdout to a pipe is buffered in full, and the loop below blocks, so without the flush a
    // waiting parent would not see the line.
    std::fflush(stdout);

    // One INCR transfer at a time: where it goes and how far it got.
    xcb_window_t incrWindow = XCB_WINDOW_NONE;
    xcb_atom_t incrProperty = XCB_ATOM_NONE;
    size_t sent = 0;
    bool finished = false;

    // Ends when xcb returns null, which means the connection is lost. Each event is malloc'ed by
    // xcb and freed at the bottom of the loop.
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        // The top bit marks events made by another client's SendEvent; without the mask those
        // would match no type.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST && mode != "silent") {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Copies the request's fields so the requestor can match the answer to its question.
            // The property stays None, meaning refusal, until a branch has stored data.
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_ATOM_NONE;
            bool answer = false;
            if (request->target == targets) {
                const xcb_atom_t offered[] = { targets, utf8 };
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                    XCB_ATOM_ATOM, 32, 2, offered);
                notify.property = request->property;
                answer = true;
            } else if (request->target == utf8 && (mode == "text" || endless)) {
                // An endless transfer takes the INCR path even when its chunk would fit in one
                // property.
                if (text.size() <= kChunk && !endless) {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8,
                        8, uint32_t(text.size()), text.data());
                } else {
                    // Deletions on the requestor's window are reported here only once selected
                    // for, and the first one asks for the first chunk. The mask must therefore go
                    // out before the notify that lets the requestor start.
                    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &events);
                    const uint32_t size = endless ? announced : uint32_t(text.size());
                    xcb_change_property(
                        connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, incr, 32, 1, &size);
                    // A later INCR request overwrites this state, so an earlier unfinished
                    // transfer gets no more chunks.
                    incrWindow = request->requestor;
                    incrProperty = request->property;
                    sent = 0;
                    finished = false;
                }
                notify.property = request->property;
                answer = true;
            } else {
                // Refused: the property stays None.
                answer = mode == "text" || endless;
            }
            // In targets mode a request for the text leaves this false, so the requestor hears
            // nothing at all instead of a refusal. When an answer is sent, it follows the property
            // write, so the data is there once the requestor hears of it.
            if (answer) {
                xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                    reinterpret_cast<const char *>(&notify));
            }
            // Requests sit in xcb's output buffer, and waiting for the next event would not send
            // them.
            xcb_flush(connection);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // Writing a chunk raises a PropertyNotify too, with the state NewValue. Only a
            // deletion means that the requestor took the last piece and wants another.
            if (change->window == incrWindow && change->atom == incrProperty && change->state == XCB_PROPERTY_DELETE
                && !finished) {
                // Once sent equals the text's size this is 0, and the empty property written next
                // tells the requestor that the transfer is complete. In endless mode it is always
                // the whole chunk, and sent stays 0.
                const size_t length = endless ? text.size() : std::min(kChunk, text.size() - sent);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, incrWindow, incrProperty, utf8, 8,
                    uint32_t(length), text.data() + (endless ? 0 : sent));
                sent += endless ? 0 : length;
                if (length == 0) {
                    finished = true;
                    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                    // The requestor will delete the empty piece as well; dropping the event mask
                    // and the window keeps that deletion from starting another write.
                    xcb_change_window_attributes(connection, incrWindow, XCB_CW_EVENT_MASK, &none);
                    incrWindow = XCB_WINDOW_NONE;
                }
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
    return 0;
}
