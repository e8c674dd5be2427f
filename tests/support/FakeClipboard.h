#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QMap>
#include <QPromise>

#include <memory>

namespace qv::test {

// An in-memory clipboard. Set its fields to stage contents; `refuseWrites`
// makes every write fail the way a clipboard that declines an item does;
// `ownerSilent` makes it an owner that never answers (answerLate() answers
// every probe so far, after the fact).
class FakeClipboard final : public Clipboard
{
public:
    bool ownerSilent = false;
    // How many times a reader asked whether the owner answers.
    mutable int probes = 0;

    QFuture<bool> ownerAnswers() const override
    {
        ++probes;
        if (!ownerSilent)
            return QtFuture::makeReadyFuture(true);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        m_unanswered.append(promise);
        return promise->future();
    }
    void answerLate()
    {
        for (const auto &promise : std::exchange(m_unanswered, {})) {
            promise->addResult(true);
            promise->finish();
        }
    }

    std::optional<QString> plainText;
    QMap<QString, QByteArray> formats;
    std::optional<QImage> builtImage;
    QList<QUrl> uriList;
    bool refuseWrites = false;
    // How many times the contents were replaced or cleared.
    int changeCount = 0;

    std::optional<QString> text() const override { return plainText; }
    std::optional<QByteArray> data(const QString &mimeType) const override
    {
        const auto it = formats.constFind(mimeType);
        if (it == formats.constEnd())
            return std::nullopt;
        return *it;
    }
    std::optional<QImage> image() const override { return builtImage; }
    QList<QUrl> urls() const override { return uriList; }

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
    mutable QList<std::shared_ptr<QPromise<bool>>> m_unanswered;
};

} // namespace qv::test
