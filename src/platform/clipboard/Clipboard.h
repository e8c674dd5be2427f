#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv {

// How much of the contents a reader needs.
enum class ClipboardRead { text, everything };

// One read of the contents, taken at once.
struct ClipboardContents
{
    std::optional<QString> text;
    // Stored bytes of "image/png" and "application/pdf", where present.
    QMap<QString, QByteArray> formats;
    // An image built from another image format, when there is no PNG.
    std::optional<QImage> image;
    QList<QUrl> urls;
    // The owner offered more than a reader takes in: nothing above is set.
    bool tooLarge = false;
};

// The general clipboard, reduced to what the app reads and writes. Every write
// replaces the whole contents and reports whether the clipboard took it.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // "text/plain", or absent when there is none.
    virtual std::optional<QString> text() const = 0;
    // The raw bytes of one format ("image/png", "application/pdf"), or absent.
    virtual std::optional<QByteArray> data(const QString &mimeType) const = 0;
    // An image the platform can build from the contents, in any format it knows.
    virtual std::optional<QImage> image() const = 0;
    // The URLs of "text/uri-list", in clipboard order; empty when there are none.
    virtual QList<QUrl> urls() const = 0;
    // The contents for a reader that must not block: another program's are
    // fetched off the calling thread for at most about a second (absent when
    // their owner didn't hand them over in time, and a late answer is
    // dropped); our own come at once. The synchronous reads above wait as
    // long as the platform does, so they're for contents known to be ours.
    virtual QFuture<std::optional<ClipboardContents>> readContents(ClipboardRead what) const
    {
        return QtFuture::makeReadyFuture(std::optional<ClipboardContents>(contentsNow(what)));
    }

    virtual void clear() = 0;
    virtual bool writeText(const QString &text) = 0;
    virtual bool writeImage(const QImage &image) = 0;
    virtual bool writeData(const QString &mimeType, const QByteArray &bytes) = 0;

    // The contents through the synchronous reads.
    ClipboardContents contentsNow(ClipboardRead what) const
    {
        ClipboardContents contents;
        contents.text = text();
        if (what == ClipboardRead::text)
            return contents;
        for (const char *mime : { "image/png", "application/pdf" }) {
            if (std::optional<QByteArray> bytes = data(QString::fromLatin1(mime)))
                contents.formats.insert(QString::fromLatin1(mime), *bytes);
        }
        if (!contents.formats.contains(QStringLiteral("image/png")))
            contents.image = image();
        contents.urls = urls();
        return contents;
    }
};

// QGuiApplication's clipboard in Clipboard mode. Main thread only.
class SystemClipboard final : public Clipboard
{
public:
    std::optional<QString> text() const override;
    std::optional<QByteArray> data(const QString &mimeType) const override;
    std::optional<QImage> image() const override;
    QList<QUrl> urls() const override;
    // On X11, another program's contents come over a connection of our own
    // on a worker thread (x11::SelectionReader); Qt's own read would hold the
    // main thread for its timeout of seconds per format.
    QFuture<std::optional<ClipboardContents>> readContents(ClipboardRead what) const override;

    void clear() override;
    bool writeText(const QString &text) override;
    bool writeImage(const QImage &image) override;
    bool writeData(const QString &mimeType, const QByteArray &bytes) override;
};

} // namespace qv
