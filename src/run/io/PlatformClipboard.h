#pragma once

#include "model/RunRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv {

class Clipboard;
struct ClipboardContents;

// The app's only reader of the general clipboard, and its writer of results.
namespace PlatformClipboard {

// One snapshot of the clipboard.
struct Payload
{
    // The plain text; empty when there is none.
    QString text;
    // The image as PNG bytes; absent when there is no image.
    std::optional<QByteArray> imagePNGData;
    // The PDF document as stored; absent when there is none.
    std::optional<QByteArray> pdfData;
    // Local file URLs in clipboard order, without duplicates.
    QList<QUrl> fileURLs;

    // Trimmed text not empty, or any image, PDF (even empty bytes) or file.
    bool hasContent() const;

    bool operator==(const Payload &) const = default;
};

// Never fails: what can't be read is empty or absent. Waits as long as the
// platform does; readers of another program's contents use
// Clipboard::readContents and payloadOf.
Payload read(const Clipboard &clipboard);
Payload payloadOf(const ClipboardContents &contents);
// What a user who asked for the contents is told when they were too large to read.
QString tooLargeNote();
// "image/png" as is, else any image the platform can build, encoded as PNG.
std::optional<QByteArray> readPNGData(const Clipboard &clipboard);
// Keeps the first URL of each path after "." and ".." are resolved.
QList<QUrl> uniqueFileURLs(const QList<QUrl> &urls);

// Replaces the contents with the image; bytes that don't decode still go on
// the clipboard as "image/png" data. True when the clipboard took it.
bool copyImage(Clipboard &clipboard, const QByteArray &pngData);

// Writes a run's output: text as text, an image through copyImage, a PDF
// file as its path in text. True when the clipboard took it.
bool copyPayload(Clipboard &clipboard, const ResultPayload &payload);

} // namespace PlatformClipboard

} // namespace qv
