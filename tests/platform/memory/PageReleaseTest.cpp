#include "platform/memory/PageRelease.h"

#include "platform/BackgroundPool.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace qv {
namespace {

constexpr qsizetype kBig = 6 << 20;

// Only a buffer nobody else holds has its pages given back: a copy shared
// with another holder, or bytes the buffer merely points at, stay whole.
TEST(PageRelease, EmptiesItsOwnBufferAndLeavesWhatOthersHoldWhole)
{
    const QString text(kBig, QLatin1Char('q'));
    QString own(text.constData(), text.size());
    releaseInSteps(own);
    EXPECT_TRUE(own.isEmpty());
    QString shared = text;
    releaseInSteps(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(text.count(QLatin1Char('q')), kBig);

    std::vector<char> raw(kBig, 'r');
    QByteArray pointing = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
    releaseInSteps(pointing);
    EXPECT_TRUE(pointing.isEmpty());
    EXPECT_EQ(std::count(raw.begin(), raw.end(), 'r'), kBig);

    const QByteArray bytes(kBig, 'b');
    releaseInBackground(QByteArray(bytes.constData(), bytes.size()));
    releaseInBackground(bytes);
    releaseInBackground(text);
    releaseInBackground(QString(text.constData(), text.size()));
    backgroundPool()->waitForDone();
    EXPECT_EQ(bytes.count('b'), kBig);
    EXPECT_EQ(text.count(QLatin1Char('q')), kBig);

    // The allocator is none the worse: the same sizes come and go again.
    for (int i = 0; i < 4; ++i) {
        QByteArray again(kBig + i, char('a' + i));
        EXPECT_EQ(again.count(char('a' + i)), kBig + i);
        releaseInSteps(again);
    }
}

} // namespace
} // namespace qv
