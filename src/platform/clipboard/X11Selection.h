#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QByteArray>
#include <chrono>
#include <optional>

namespace qv::x11 {

// Reads the CLIPBOARD selection of `display` ("" for $DISPLAY) over a
// connection of its own, into a window of its own, large texts in INCR
// chunks. Blocks the calling thread for at most `limit`; absent when the
// owner didn't hand over everything asked for in that time. No owner, or a
// display that can't be reached, reads as empty contents.
std::optional<ClipboardContents> readClipboard(
    const QByteArray &display, ClipboardRead what, std::chrono::milliseconds limit);

} // namespace qv::x11
