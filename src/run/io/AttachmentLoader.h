#pragma once

#include "model/RunRecords.h"
#include "run/io/PlatformClipboard.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace qv {

// Attachments built from files or a clipboard snapshot, and one notice per
// file that wasn't usable, each in the order of its source.
struct AttachmentLoadResult
{
    // Usable files and clipboard contents, in order.
    QList<InputAttachment> attachments;
    // One line per file that was not usable, for the user.
    QStringList notices;

    bool operator==(const AttachmentLoadResult &) const = default;
};

// The text of each page that has any, pages separated by an empty line;
// absent when the bytes are no PDF or hold no text. Thread-safe.
std::optional<QString> extractPDFText(const QByteArray &pdf);

// The blocking cores: they read files, extract PDF text and rasterize SVGs on
// the calling thread. Use the tasks below from the main thread.
AttachmentLoadResult loadAttachmentsSync(const QList<QUrl> &urls);
AttachmentLoadResult makeAttachmentsSync(const PlatformClipboard::Payload &payload);

// The cores on a worker thread; they never fail, every problem is a notice.
QCoro::Task<AttachmentLoadResult> loadAttachments(QList<QUrl> urls);
QCoro::Task<AttachmentLoadResult> makeAttachments(PlatformClipboard::Payload payload);

} // namespace qv
