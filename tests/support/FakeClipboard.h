#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QMap>
#include <QPromise>
#include <memory>

namespace qv::test {

// An in-memory clipboard. Set its fields to stage contents; `refuseWrites`
// makes every write fail the way a clipboard that declines an item does;
// `ownerSilent` makes it an owner that never hands its contents over
// (answerLate() answers every read so far, after the fact).
class FakeClipboard final : public Clipboard
{
public:
    bool ownerSilent = false;
    // An owner whose contents are more than a read takes in.
    bool contentsTooLarge = false;
    // How many bounded reads were asked for, and what the last one wanted.
    mutable int probes = 0;
    mutable std::optional<ClipboardRead> lastRead;
    // Synchronous reads made while the owner was silent: each would block.
    mutable int blockingReads = 0;

    QFuture<std::optional<ClipboardContents>> readContents(ClipboardRead what) const override
    {
        ++probes;
        lastRead = what;
        if (contentsTooLarge) {
            ClipboardContents tooLarge;
            tooLarge.tooLarge = true;
            return QtFuture::makeReadyFuture(std::optional<ClipboardContents>(tooLarge));
        }
        if (!ownerSilent)
            return Clipboard::readContents(what);
        auto promise = std::make_shared<QPromise<std::optional<ClipboardContents>>>();
        promise->start();
        m_unanswered.append({ promise, what });
        return promise->future();
    }
    void answerLate()
    {
        m_answering = true;
        for (const auto &[promise, what] : std::exchange(m_unanswered, {})) {
            promise->addResult(std::optional<ClipboardContents>(contentsNow(what)));
            promise->finish();
        }
        m_answering = false;
    }

    std::optional<QString> plainText;
    QMap<QString, QByteArray> formats;
    std::optional<QImage> builtImage;
    QList<QUrl> uriList;
    bool refuseWrites = false;
    // How many times the contents were replaced or cleared.
    int changeCount = 0;

    std::optional<QString> text() const override
    {
        noteRead();
        return plainText;
    }
    std::optional<QByteArray> data(const QString &mimeType) const override
    {
        noteRead();
        const auto it = formats.constFind(mimeType);
        if (it == formats.constEnd())
            return std::nullopt;
        return *it;
    }
    std::optional<QImage> image() const override
    {
        noteRead();
        return builtImage;
    }
    QList<QUrl> urls() const override
    {
        noteRead();
        return uriList;
    }

    void clear() override
    {
        plainText.reset();
        formats.clear();
        builtImage.reset();
        uriList.clear();
        ++changeCount;
    }
    bool writeText(const QString &text) override
    {
        clear();
        if (refuseWrites)
            return false;
        plainText = text;
        return true;
    }
    bool writeImage(const QImage &image) override
    {
        clear();
        if (refuseWrites || image.isNull())
            return false;
        builtImage = image;
        return true;
    }
    bool writeData(const QString &mimeType, const QByteArray &bytes) override
    {
        clear();
        if (refuseWrites)
            return false;
        formats.insert(mimeType, bytes);
        return true;
    }

private:
    void noteRead() const
    {
        if (ownerSilent && !m_answering)
            ++blockingReads;
    }

    struct Unanswered
    {
        std::shared_ptr<QPromise<std::optional<ClipboardContents>>> promise;
        ClipboardRead what;
    };
    mutable QList<Unanswered> m_unanswered;
    bool m_answering = false;
};

} // namespace qv::test
