#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QByteArray>
#include <QFuture>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace qv::x11 {

// The most one transfer (one format) may bring in; an owner that offers more
// gets the read abandoned as too large.
constexpr qsizetype kMaxTransferBytes = qsizetype(64) * 1024 * 1024;

// How a read of the selection ended, as the reader saw it.
enum class ReadEnd {
    // Everything asked for came (or there was no owner to ask).
    answered,
    // The owner hadn't handed everything over by the deadline.
    deadline,
    // One format was bigger than kMaxTransferBytes.
    tooLarge,
    // Nobody waited for the answer any more.
    dropped,
    // The display couldn't be reached or the connection broke.
    failed,
};

// Reads the CLIPBOARD selection on one worker thread of its own, over one X
// connection it opens there and keeps (opened again when it breaks or the
// display changes): libXau's connect isn't safe on several threads at once.
// Reads asked for while one is under way wait for it and are then all
// answered by one more read, so a burst of askers costs at most two.
class SelectionReader
{
public:
    SelectionReader();
    ~SelectionReader();
    SelectionReader(const SelectionReader &) = delete;
    SelectionReader &operator=(const SelectionReader &) = delete;

    // The reader the app's clipboard uses.
    static SelectionReader &shared();

    // Reads the selection of `display` ("" for $DISPLAY), large texts in INCR
    // chunks. Answers within `limit` of the call: absent when the owner didn't
    // hand over everything asked for by then. No owner, or a display that
    // can't be reached, reads as empty contents; a format over
    // kMaxTransferBytes as contents with only `tooLarge` set. Cancelling the
    // future says nobody waits any more: a read not yet started is dropped,
    // one under way ends once none of its askers waits.
    QFuture<std::optional<ClipboardContents>> read(
        const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit);

    // What the worker did so far.
    struct Stats
    {
        int connects = 0;
        // Reads started.
        int reads = 0;
        // Askers whose read was dropped because they cancelled.
        int dropped = 0;
        std::optional<ReadEnd> lastEnd;
        std::map<ReadEnd, int> ends;
    };
    Stats stats() const;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

// One read through the shared reader, waiting for its answer on the calling
// thread (never longer than `limit`).
std::optional<ClipboardContents> readClipboard(
    const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit);

} // namespace qv::x11
