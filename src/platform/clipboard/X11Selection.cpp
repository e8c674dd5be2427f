/*
 * Reads the X11 CLIPBOARD selection on a worker thread over its own xcb connection. read() queues
 * an Asker and returns its future; Worker::run() takes the askers of one display as a batch, and
 * serve() makes one readSelection() for them, in which a Transfer fetches target after target.
 * Whatever ends a transfer early is kept as a ReadEnd, and the contents gathered until then are
 * dropped. The mutex guards the queue and the statistics, while the connection and a taken batch
 * belong to the worker alone.
 */
#include "platform/clipboard/X11Selection.h"

#include <QHash>
#include <QImage>
#include <QPromise>
#include <QScopeGuard>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace qv::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using Answer = std::optional<ClipboardContents>;

// xcb allocates replies with malloc, so they are released with free, not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// While a read waits on its owner its askers are looked at this often, so a
// read nobody waits for any more ends soon after.
constexpr std::chrono::milliseconds kAskerCheck(50);

// Text targets in the order we prefer them, and how their bytes decode.
struct TextTarget
{
    const char *name;
    // False decodes as Latin-1: the bytes C3 A9 become one "é" when this is true, but the two
    // characters "Ã©" when it is false.
    bool utf8;
};
constexpr TextTarget kTextTargets[] = {
    { "UTF8_STRING", true },
    { "text/plain;charset=utf-8", true },
    { "STRING", false },
    { "text/plain", false },
};

// The worker's one connection, with the atoms interned on it.
class Connection
{
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    // Connected to `display` after this, reusing the connection there is;
    // false when the display can't be reached. `connects` counts each new one.
    bool openFor(const QByteArray &display, int &connects)
    {
        // A broken connection or another display's can't be reused. close() also forgets the
        // atoms, whose numbers mean something only on the server that gave them out.
        if (m_connection && (xcb_connection_has_error(m_connection) || display != m_display))
            close();
        if (m_connection)
            return true;
        // Counted before the attempt, so a display that can't be reached counts too.
        ++connects;
        xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        // xcb_connect() reports failure through an error object, not null, and that object must be
        // disconnected as well.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        m_connection = connection;
        m_display = display;
        return true;
    }

    // Does nothing without a connection, so serve() may call it after a failed connect and the
    // destructor after that.
    void close()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_atoms.clear();
    }

    xcb_connection_t *get() const { return m_connection; }

    // The number of a name on this server, created there if it is new. The first use costs a round
    // trip and later ones come from the cache. A failure gives XCB_ATOM_NONE and isn't cached, so
    // the next call asks again.
    xcb_atom_t atom(const char *name)
    {
        const QByteArray key(name);
        if (const auto known = m_atoms.constFind(key); known != m_atoms.constEnd())
            return *known;
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(key.size()), name);
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            return XCB_ATOM_NONE;
        m_atoms.insert(key, reply->atom);
        return reply->atom;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    QByteArray m_display;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

// The transfers of one read, into a window of its own so that nothing an
// owner sends late to an earlier read's window is taken for this one's.
class Transfer
{
public:
    Transfer(Connection &connection, xcb_window_t window, Clock::time_point deadline,
        const std::function<bool()> &stillWanted, int wakeFd)
        : m_connection(connection)
        , m_window(window)
        , m_deadline(deadline)
        , m_stillWanted(stillWanted)
        , m_wakeFd(wakeFd)
    {
        m_selection = connection.atom("CLIPBOARD");
        // Every fetch of the read receives its value in this one property, so fetches must run one
        // after another.
        m_property = connection.atom("QUENVARA_CLIPBOARD");
        m_incr = connection.atom("INCR");
    }

    // The bytes of one target; absent when the owner refused it, or when the
    // read ended (then `end()` says how).
    std::optional<QByteArray> fetch(xcb_atom_t target)
    {
        xcb_connection_t *connection = m_connection.get();
        xcb_convert_selection(connection, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        // Without the flush the request could stay in xcb's output buffer while waitFor() sleeps,
        // waiting for an answer to a question never sent.
        xcb_flush(connection);
        xcb_atom_t answered = XCB_ATOM_NONE;
        const bool notified = waitFor([&](const xcb_generic_event_t *event) {
            // The top bit marks events sent by another client, as the owner's answer is: it
            // arrives as 159 (31 + 128), and the mask brings it back to 31.
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (notify->requestor != m_window || notify->target != target)
                return false;
            answered = notify->property;
            return true;
        });
        // A refusal comes as a notify without a property and leaves `m_end` unset, so the read
        // goes on with the next target. Callers tell the two kinds of absence apart with ok().
        if (!notified || answered == XCB_ATOM_NONE)
            return std::nullopt;

        xcb_atom_t got = XCB_ATOM_NONE;
        // Reading deletes the property too, which frees it for the next fetch. A type other than
        // INCR means that the whole value is already here.
        std::optional<QByteArray> bytes = takeProperty(&got, kMaxTransferBytes);
        if (!bytes || got != m_incr)
            return bytes;

        // INCR: the value is the owner's lower bound on the size. Deleting
        // the property (takeProperty did) asks for the first chunk; an empty
        // chunk ends the transfer.
        quint32 announced = 0;
        // A shorter value leaves the announced size at 0. The transfer then still runs, held by
        // the limit on the bytes that really arrive.
        if (bytes->size() >= qsizetype(sizeof announced))
            std::memcpy(&announced, bytes->constData(), sizeof announced);
        if (qsizetype(announced) > kMaxTransferBytes) {
            m_end = ReadEnd::tooLarge;
            return std::nullopt;
        }
        // Room for the most a transfer may bring, taken once: growing the
        // buffer chunk by chunk would leave each smaller copy in the heap.
        // Pages are only touched as chunks land.
        QByteArray whole;
        whole.reserve(kMaxTransferBytes);
        for (;;) {
            // The owner stores the INCR value before it notifies, so that property event was
            // already dropped by the wait above. The first new value seen here is the first chunk.
            if (!waitForNewValue())
                return std::nullopt;
            // The limit is for the sum of the chunks, not for each: what is already in `whole` is
            // taken off what the next one may bring.
            const std::optional<qsizetype> chunk = appendProperty(whole, &got, kMaxTransferBytes - whole.size());
            if (!chunk)
                return std::nullopt;
            if (*chunk == 0)
                break;
        }
        // Gives back the unused part of the large reservation before the bytes are handed on and
        // kept.
        whole.squeeze();
        return whole;
    }

    bool ok() const { return !m_end; }
    // Set once the read is over for good; absent as long as further fetches make sense.
    std::optional<ReadEnd> end() const { return m_end; }

private:
    std::optional<QByteArray> takeProperty(xcb_atom_t *type, qsizetype most)
    {
        QByteArray bytes;
        if (!appendProperty(bytes, type, most))
            return std::nullopt;
        return bytes;
    }

    // Takes the property's value onto `to` (its length comes back), at most
    // `most` bytes: a property holding more ends the read as too large.
    std::optional<qsizetype> appendProperty(QByteArray &to, xcb_atom_t *type, qsizetype most)
    {
        xcb_connection_t *connection = m_connection.get();
        // The request counts in units of 4 bytes and is rounded up past the limit. With `most` =
        // 10 it asks for 3 units: 11 or 12 bytes arrive whole and fail the length check, and 13
        // leave bytes_after above 0. With `most` = 0 the empty chunk that ends a transfer still
        // gets through.
        const auto longs = uint32_t(most / 4 + 1);
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        // No reply means a request error or a lost connection. Either ends the read as failed,
        // after which serve() drops the connection.
        if (!reply) {
            m_end = ReadEnd::failed;
            return std::nullopt;
        }
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->bytes_after > 0 || length > most) {
            m_end = ReadEnd::tooLarge;
            return std::nullopt;
        }
        *type = reply->type;
        to.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        return qsizetype(length);
    }

    bool waitForNewValue()
    {
        return waitFor([&](const xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            // Our own deletion of the property raises the same event with the state "deleted".
            // Taking that for a chunk would read an empty property and end the transfer too early.
            return notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
    }

    // Events before the one wanted are of no use to this read and dropped.
    // The deadline and the askers are checked before every event, so an
    // owner that keeps sending can't hold the read past either.
    bool waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted)
    {
        xcb_connection_t *connection = m_connection.get();
        while (!m_end) {
            // Rounded up, so that 0.4 ms left still sleeps 1 ms. Rounded down it would be 0 and
            // end the read before its deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0) {
                m_end = ReadEnd::deadline;
                break;
            }
            // This may answer or release askers of the batch, so it does more than look.
            if (!m_stillWanted()) {
                m_end = ReadEnd::dropped;
                break;
            }
            // A dead connection has to be caught here: it yields no events, and its descriptor
            // could make poll() return at once, over and over.
            if (xcb_connection_has_error(connection)) {
                m_end = ReadEnd::failed;
                break;
            }
            if (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const bool found = wanted(event);
                // The event is gone after this, so `wanted` must copy out what it needs, as
                // fetch() does with the property.
                std::free(event);
                if (found)
                    return true;
                // Empties xcb's own queue before sleeping. Events that came in along with a reply
                // wait there and no longer make the descriptor readable, so poll() would sleep
                // past them.
                continue;
            }
            // The result of poll() isn't needed, as the loop checks everything again. A negative
            // `m_wakeFd` is ignored by poll(), and a stop is then noticed at the next asker check,
            // within 50 ms.
            pollfd descriptors[] = { { xcb_get_file_descriptor(connection), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            ::poll(descriptors, 2, int(std::min(left, kAskerCheck).count()));
        }
        return false;
    }

    Connection &m_connection;
    xcb_window_t m_window;
    Clock::time_point m_deadline;
    // Held by reference: the function must outlive the transfer, as the one in serve() does.
    const std::function<bool()> &m_stillWanted;
    int m_wakeFd;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    // While set, waitFor() returns false at once, so no later fetch can succeed.
    std::optional<ReadEnd> m_end;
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

// The answer for the askers, and how the read ended, for the statistics and for what serve() does
// with the connection.
struct Outcome
{
    Answer answer;
    ReadEnd end = ReadEnd::answered;
};

// Too large is an answer of its own, contents with just the flag set, while the other early ends
// give none. Call it only when ok() is false.
Outcome endedBy(const Transfer &transfer)
{
    const ReadEnd end = transfer.end().value_or(ReadEnd::answered);
    if (end == ReadEnd::tooLarge) {
        ClipboardContents contents;
        contents.tooLarge = true;
        return { contents, end };
    }
    return { std::nullopt, end };
}

// The formats the owner offers (its TARGETS); `transfer` says whether the read went on.
QList<xcb_atom_t> offeredTargets(Connection &connection, Transfer &transfer)
{
    QList<xcb_atom_t> offered;
    if (const std::optional<QByteArray> targets = transfer.fetch(connection.atom("TARGETS"))) {
        // Atoms are 4 bytes each, and an incomplete one at the end is ignored: 10 bytes give 2
        // atoms.
        const qsizetype count = targets->size() / qsizetype(sizeof(xcb_atom_t));
        offered.resize(count);
        std::memcpy(offered.data(), targets->constData(), size_t(count) * sizeof(xcb_atom_t));
    } else {
        // An owner that won't list its formats may still hand over text.
        offered = { connection.atom("UTF8_STRING"), connection.atom("STRING") };
    }
    return offered;
}

// One read over `connection`, which is open.
Outcome readSelection(Connection &connection, ClipboardRead what, Clock::time_point deadline,
    const std::function<bool()> &stillWanted, int wakeFd)
{
    xcb_connection_t *const x = connection.get();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_atom_t selection = connection.atom("CLIPBOARD");
    // Without a screen or the selection's atom nothing can be asked, which counts as an empty
    // clipboard.
    if (!screen || selection == XCB_ATOM_NONE)
        return { ClipboardContents {}, ReadEnd::answered };
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr), &std::free);
    if (!owner)
        return { std::nullopt, ReadEnd::failed };
    // No owner means an empty clipboard: contents with nothing in them, as opposed to the absent
    // answer of a read that didn't succeed.
    if (owner->owner == XCB_WINDOW_NONE)
        return { ClipboardContents {}, ReadEnd::answered };

    // Property changes on the window carry the chunks of an INCR transfer.
    const xcb_window_t window = xcb_generate_id(x);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        screen->root_visual, XCB_CW_EVENT_MASK, &events);
    // Runs on every return below and, being declared before `transfer`, after that is gone. The
    // flush matters because the connection may stay idle until the next read.
    const auto destroyWindow = qScopeGuard([x, window] {
        xcb_destroy_window(x, window);
        xcb_flush(x);
    });
    Transfer transfer(connection, window, deadline, stillWanted, wakeFd);

    const QList<xcb_atom_t> offered = offeredTargets(connection, transfer);
    // Must come before `offered` is used: a read that ended here returns the fallback list as
    // well.
    if (!transfer.ok())
        return endedBy(transfer);

    ClipboardContents contents;
    // The first target that is both offered and delivered wins; a refused one leads on to the
    // next.
    for (const TextTarget &target : kTextTargets) {
        const xcb_atom_t atom = connection.atom(target.name);
        if (!offered.contains(atom))
            continue;
        const std::optional<QByteArray> bytes = transfer.fetch(atom);
        if (!transfer.ok())
            return endedBy(transfer);
        if (bytes) {
            contents.text = target.utf8 ? QString::fromUtf8(*bytes) : QString::fromLatin1(*bytes);
            break;
        }
    }
    if (what == ClipboardRead::text)
        return { contents, ReadEnd::answered };

    for (const char *mime : { "image/png", "application/pdf" }) {
        const xcb_atom_t atom = connection.atom(mime);
        if (!offered.contains(atom))
            continue;
        const std::optional<QByteArray> bytes = transfer.fetch(atom);
        if (!transfer.ok())
            return endedBy(transfer);
        if (bytes)
            contents.formats.insert(QString::fromLatin1(mime), *bytes);
    }
    // Also reached when a PNG was offered but refused. A format that QImage can't decode is passed
    // over for the next one.
    if (!contents.formats.contains(QStringLiteral("image/png"))) {
        for (const char *mime : { "image/jpeg", "image/bmp", "image/gif", "image/webp", "image/tiff" }) {
            const xcb_atom_t atom = connection.atom(mime);
            if (!offered.contains(atom))
                continue;
            const std::optional<QByteArray> bytes = transfer.fetch(atom);
            if (!transfer.ok())
                return endedBy(transfer);
            QImage image;
            if (bytes && image.loadFromData(*bytes)) {
                contents.image = image;
                break;
            }
        }
    }
    if (const xcb_atom_t atom = connection.atom("text/uri-list"); offered.contains(atom)) {
        const std::optional<QByteArray> bytes = transfer.fetch(atom);
        if (!transfer.ok())
            return endedBy(transfer);
        if (bytes)
            contents.urls = parseUriList(*bytes);
    }
    return { contents, ReadEnd::answered };
}

// One caller waiting for a read.
struct Asker
{
    QByteArray display;
    ClipboardRead what = ClipboardRead::text;
    Clock::time_point deadline;
    QPromise<Answer> promise;
    // A promise may be finished only once. settle() can answer an asker in the middle of the read,
    // and this keeps serve() from answering it again at the end.
    bool done = false;

    void answer(const Answer &answer)
    {
        // The result goes in before finish(), which wakes those waiting on the future.
        promise.addResult(answer);
        promise.finish();
        done = true;
    }
};

} // namespace

// The state shared by the callers' threads and the one worker thread, which the first read()
// starts. An asker moved out of the queue is touched by the worker alone and needs no lock.
struct SelectionReader::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<Asker>> queue;
    Stats stats;
    std::atomic<bool> stopping = false;
    std::thread thread;
    // Written on stop, so a read waiting on its owner ends at once.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    // The order matters: the flag and both wake-ups come first, then the join. Only after that is
    // the queue free to use without the lock, and the descriptor no longer polled and free to
    // close.
    ~Worker()
    {
        {
            const std::lock_guard lock(mutex);
            // The flag is atomic but is set under the lock all the same: otherwise it could change
            // between the worker's check and its sleep, and the notification would be lost.
            stopping = true;
        }
        wake.notify_all();
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        }
        if (thread.joinable())
            thread.join();
        for (const std::unique_ptr<Asker> &asker : queue)
            asker->answer(std::nullopt);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void run()
    {
        // Kept from one batch to the next, so that reads of the same display reuse the connection
        // and its atoms. It closes when the thread ends.
        Connection connection;
        for (;;) {
            std::vector<std::unique_ptr<Asker>> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                // Everyone waiting for the same display shares this read.
                const QByteArray display = queue.front()->display;
                // With displays A, B, A queued, the batch takes both A and leaves B for the next
                // round.
                for (auto it = queue.begin(); it != queue.end();) {
                    if ((*it)->display == display) {
                        batch.push_back(std::move(*it));
                        it = queue.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            // Runs without the lock, so callers can queue meanwhile. Someone who asks for the same
            // display during this read gets the next one.
            serve(connection, batch);
        }
    }

    void serve(Connection &connection, std::vector<std::unique_ptr<Asker>> &batch)
    {
        // Lets go of askers that gave up, and answers those whose time is out
        // before the read's own (the rest hear how the read ended); true
        // while one waits.
        const auto settle = [&](std::optional<Clock::time_point> readDeadline) {
            bool waiting = false;
            const Clock::time_point now = Clock::now();
            for (const std::unique_ptr<Asker> &asker : batch) {
                if (asker->done)
                    continue;
                if (asker->promise.isCanceled()) {
                    asker->promise.finish();
                    asker->done = true;
                    // settle() takes the mutex itself and runs throughout the read, so nothing in
                    // serve() may call it, or start the read, with the lock held.
                    const std::lock_guard lock(mutex);
                    ++stats.dropped;
                } else if (now >= asker->deadline && (!readDeadline || asker->deadline < *readDeadline)) {
                    asker->answer(std::nullopt);
                } else {
                    waiting = true;
                }
            }
            return waiting && !stopping;
        };
        // Without a read deadline everyone already out of time is answered, so a batch that waited
        // too long in the queue costs no connection. On a stop, askers not yet done go with the
        // batch, and their promises cancel the futures.
        if (!settle(std::nullopt))
            return;

        ClipboardRead what = ClipboardRead::text;
        Clock::time_point deadline = Clock::now();
        // One read has to do for all: a text asker with 300 ms left and an "everything" asker with
        // 900 make it a read of everything within 900 ms.
        for (const std::unique_ptr<Asker> &asker : batch) {
            if (asker->done)
                continue;
            if (asker->what == ClipboardRead::everything)
                what = ClipboardRead::everything;
            deadline = std::max(deadline, asker->deadline);
        }
        const std::function<bool()> stillWanted = [&] { return settle(deadline); };

        int connects = 0;
        const bool connected = connection.openFor(batch.front()->display, connects);
        {
            const std::lock_guard lock(mutex);
            stats.connects += connects;
            stats.reads += connected ? 1 : 0;
        }
        // Stands when the display can't be reached: the askers then get empty contents, while a
        // read that fails later on gives an absent answer.
        Outcome outcome { ClipboardContents {}, ReadEnd::failed };
        if (connected)
            outcome = readSelection(connection, what, deadline, stillWanted, wakeFd);
        // The next read starts on a new connection, even if just a single request had failed.
        if (outcome.end == ReadEnd::failed)
            connection.close();
        {
            // Recorded before the askers below are answered, so whoever has an answer from here
            // finds this read in stats().
            const std::lock_guard lock(mutex);
            stats.lastEnd = outcome.end;
            ++stats.ends[outcome.end];
        }
        for (const std::unique_ptr<Asker> &asker : batch) {
            if (!asker->done)
                asker->answer(outcome.answer);
        }
        batch.clear();
        // An abandoned transfer was up to 64 MB of this thread's heap.
        if (outcome.end == ReadEnd::tooLarge)
            ::malloc_trim(0);
    }
};

SelectionReader::SelectionReader()
    : m_worker(std::make_unique<Worker>())
{
}

// Defined here because destroying the worker needs its complete type. It stops and joins the
// thread.
SelectionReader::~SelectionReader() = default;

SelectionReader &SelectionReader::shared()
{
    // Built on first use, by one thread even if several arrive together, and destroyed at exit,
    // which stops the worker.
    static SelectionReader reader;
    return reader;
}

QFuture<std::optional<ClipboardContents>> SelectionReader::read(
    const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit)
{
    auto asker = std::make_unique<Asker>();
    // Resolved before queueing, so that an empty name and the same display given by name end up in
    // one batch.
    asker->display = display.isEmpty() ? qgetenv("DISPLAY") : display;
    asker->what = what;
    // Counts from the call, so time spent in the queue behind other reads uses up the limit too.
    asker->deadline = Clock::now() + limit;
    asker->promise.start();
    // Must be taken before the asker moves into the queue, since the worker may finish and free it
    // as soon as the lock is released.
    QFuture<Answer> future = asker->promise.future();
    {
        const std::lock_guard lock(m_worker->mutex);
        if (m_worker->stopping) {
            asker->answer(std::nullopt);
            return future;
        }
        m_worker->queue.push_back(std::move(asker));
        // Checked under the lock, so two first callers can't both start a thread.
        if (!m_worker->thread.joinable())
            m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
    }
    m_worker->wake.notify_one();
    return future;
}

SelectionReader::Stats SelectionReader::stats() const
{
    const std::lock_guard lock(m_worker->mutex);
    return m_worker->stats;
}

std::optional<ClipboardContents> readClipboard(
    const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit)
{
    QFuture<Answer> read = SelectionReader::shared().read(display, what, limit);
    read.waitForFinished();
    // A promise destroyed unfinished, as on a stop, leaves a cancelled future without a result,
    // and calling result() on that would not be valid.
    if (read.isCanceled() || read.resultCount() == 0)
        return std::nullopt;
    return read.result();
}

} // namespace qv::x11
