/*
 * Checks how a chip reacts to the mouse, how wide it asks to be and where its text is drawn. The
 * first test clicks a real Chip and counts its signals; the other two start from a ChipLook,
 * measured by chipSizeHint or painted into an image that is searched for dark pixels. Expected
 * widths build on a plain chip measured in the same run, so they don't depend on the font's exact
 * metrics.
 */
#include "ui/common/Chips.h"

#include "ui/common/Theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(Kit, ChipRemoveButtonAsksForRemovalInsteadOfClicking)
{
    Chip chip(QStringLiteral("scan.pdf"));
    chip.setRemovable(true, QStringLiteral("Remove scan.pdf"));
    chip.resize(chip.sizeHint());
    QSignalSpy clicked(&chip, &Chip::clicked);
    QSignalSpy removed(&chip, &Chip::removeRequested);
    // The point is taken from the right edge, so the chip must already have the size it hints.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() - 18, chip.height() / 2));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    // The spies are not cleared in between: removed staying at 1 shows that this click, near the
    // left edge, asks for no removal.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(14, chip.height() / 2));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(removed.count(), 1);
}

// A bare widget painted by the kit's chip painter.
class PaintedChip final : public QWidget
{
public:
    ChipLook look;

protected:
    void paintEvent(QPaintEvent *) override { paintChip(this, look); }
};

TEST(Kit, ChipSizeCountsSymbolTrailingRoomAndCap)
{
    ChipLook plain;
    plain.text = QStringLiteral("Summarize");
    plain.font = Theme::font(13);
    const int base = chipSizeHint(plain, 30, 1000).width();
    EXPECT_GE(base, 2 * plain.padding + QFontMetrics(plain.font).horizontalAdvance(plain.text));

    struct Case
    {
        const char *what;
        QString symbol;
        int trailing;
        int maxWidth;
        int expected;
    };
    // A symbol that can't be drawn adds neither its size nor the gap. The cap comes last, over
    // symbol and trailing room together.
    const Case cases[] = {
        { "drawable symbol", QStringLiteral("sparkles"), 0, 1000, base + plain.symbolSize + plain.gap },
        { "symbol the app cannot draw", QStringLiteral("no.such.symbol"), 0, 1000, base },
        { "room for a remove button", {}, 22, 1000, base + 22 },
        { "capped", QStringLiteral("sparkles"), 22, 60, 60 },
    };
    for (const Case &c : cases) {
        ChipLook look = plain;
        look.symbol = c.symbol;
        look.trailing = c.trailing;
        const QSize size = chipSizeHint(look, 30, c.maxWidth);
        EXPECT_EQ(size.width(), c.expected) << c.what;
        EXPECT_EQ(size.height(), 30) << c.what;
    }
}

TEST(Kit, ChipTextStaysOutOfTheTrailingRoom)
{
    PaintedChip chip;
    chip.look.fill = Qt::white;
    chip.look.foreground = Qt::black;
    // Sixty wide letters can't fit in 200 pixels, so the text has to be cut.
    chip.look.text = QString(60, QLatin1Char('W'));
    chip.look.font = Theme::font(13);
    chip.look.trailing = 30;
    chip.resize(200, 30);
    const QImage image = chip.grab().toImage();
    // Looks through columns from `from` up to but not including `to`, leaving out four rows at the
    // top and bottom.
    const auto darkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 4; y < image.height() - 4; ++y) {
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(darkIn(chip.look.padding, 100)) << "the elided text shows";
    EXPECT_FALSE(darkIn(200 - chip.look.padding - chip.look.trailing + 1, 200 - 2)) << "the end stays free for a child";
}

} // namespace
} // namespace qv::ui
