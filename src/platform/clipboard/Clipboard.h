#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv {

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
    // Whether a read now gets an answer: true when the contents are ours, there
    // are none, or their owner answered a request. A read of another program's
    // contents blocks until it answers or a platform timeout per format runs
    // out; callers wait on this (off the main thread) for as long as they can
    // afford. It may never finish.
    virtual QFuture<bool> ownerAnswers() const { return QtFuture::makeReadyFuture(true); }

    virtual void clear() = 0;
    virtual bool writeText(const QString &text) = 0;
    virtual bool writeImage(const QImage &image) = 0;
    virtual bool writeData(const QString &mimeType, const QByteArray &bytes) = 0;
};

// QGuiApplication's clipboard in Clipboard mode. Main thread only.
class SystemClipboard final : public Clipboard
{
public:
    std::optional<QString> text() const override;
    std::optional<QByteArray> data(const QString &mimeType) const override;
    std::optional<QImage> image() const override;
    QList<QUrl> urls() const override;
    // On X11, asks the owner for its formats over a connection of its own, on
    // a worker thread, for at most a second.
    QFuture<bool> ownerAnswers() const override;

    void clear() override;
    bool writeText(const QString &text) override;
    bool writeImage(const QImage &image) override;
    bool writeData(const QString &mimeType, const QByteArray &bytes) override;
};

} // namespace qv
