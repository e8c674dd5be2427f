/*
 * Checks the kit's own widgets through what they report, what they signal and what they paint.
 * ClampedLabel is compared with a full layout of the same text made here with QTextLayout, which
 * shows whether its shortcut for long texts changes the result. Chips are tested as widgets that
 * take clicks, as a size calculation and as painted pixels. Most widgets are never shown, so their
 * sizes are set by hand before anything is measured or clicked.
 */
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QApplication>
#include <QTextLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(ClampedLabel, ShowsAtMostItsLinesAndSaysWhetherItCut)
{
    ClampedLabel label;
    label.resize(300, 400);
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    label.setText(lines.join(QLatin1Char('\n')));
    label.setMaximumLines(6);
    EXPECT_EQ(label.visibleLineCount(), 6);
    EXPECT_TRUE(label.isClamped());
    // Zero lifts the limit instead of hiding the text, so all ten lines count again.
    label.setMaximumLines(0);
    EXPECT_EQ(label.visibleLineCount(), 10);
    EXPECT_FALSE(label.isClamped());
    label.setText(QStringLiteral("one\ntwo"));
    label.setMaximumLines(2);
    // Exactly as many lines as allowed is not a cut.
    EXPECT_EQ(label.visibleLineCount(), 2);
    EXPECT_FALSE(label.isClamped());
    label.setText(QString());
    // Empty text has no lines at all, although splitting it at newlines would give one empty
    // paragraph.
    EXPECT_EQ(label.visibleLineCount(), 0);
}

// Lines the whole text takes at a width, laid out in full.
int wholeLineCount(const QString &text, const QFont &font, int width)
{
    int count = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // An empty paragraph still takes up a line. "a\nb\nc\nd\ne\nf\n" splits into seven parts,
        // the last one empty, so it counts 7 and a limit of six cuts it.
        if (paragraph.isEmpty()) {
            ++count;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // Has to wrap as the label does, or the counts can't be compared. Breaking anywhere is
        // what lets the line of 60000 letters wrap; with breaks at words alone it would stay one
        // line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next line is created, since that line starts
            // where this one ends.
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
    }
    return count;
}

// A label that lays out only the start of a long text still counts and cuts as
// if it had laid out the whole of it.
TEST(ClampedLabel, LongTextsCountAndCutAsTheWholeTextWould)
{
    // 27 characters repeated 3000 times make one paragraph of 81000, far more than six lines can
    // show even at a width of 20000.
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(3000);
    const QString unbroken = QString(60000, QLatin1Char('x'));
    QStringList shortLines;
    for (int i = 0; i < 2000; ++i)
        shortLines << QStringLiteral("row %1").arg(i);
    const struct
    {
        const char *what;
        QString text;
        int width;
    } cases[] = {
        { "one long paragraph of words", words, 300 },
        { "one long line with no break", unbroken, 300 },
        { "a very wide label over a long paragraph", words, 20000 },
        { "many short paragraphs", shortLines.join(QLatin1Char('\n')), 300 },
        { "short lines then a long one", QStringLiteral("a\nb\n") + words, 300 },
        { "a trailing newline", QStringLiteral("a\nb\nc\nd\ne\nf\n"), 300 },
        { "exactly six lines", QStringLiteral("a\nb\nc\nd\ne\nf"), 300 },
    };
    for (const auto &c : cases) {
        ClampedLabel label;
        label.resize(c.width, 400);
        label.setMaximumLines(6);
        label.setText(c.text);
        const int whole = wholeLineCount(c.text, label.font(), c.width);
        EXPECT_EQ(label.visibleLineCount(), qMin(whole, 6)) << c.what;
        EXPECT_EQ(label.isClamped(), whole > 6) << c.what;
        // The height follows the lines shown, not the whole text: a text of 2000 rows still asks
        // for six line spacings.
        EXPECT_EQ(label.heightForWidth(c.width), qMin(whole, 6) * label.fontMetrics().lineSpacing()) << c.what;
        // Its size hint never asks for more than the start of the first line.
        EXPECT_LE(label.sizeHint().width(), 482) << c.what;
    }
}

// What it measured is dropped when the font or the width changes.
TEST(ClampedLabel, ANewFontOrWidthLaysOutAgain)
{
    ClampedLabel label;
    label.setText(QStringLiteral("several words that wrap onto more lines when the font grows"));
    label.resize(200, 400);
    const int small = label.visibleLineCount();
    QFont big = label.font();
    // pixelSize() is -1 for a font set in points, and three times that would be no valid size, so
    // a fixed 40 is used then. A font of 13 pixels becomes 39.
    big.setPixelSize(label.font().pixelSize() > 0 ? label.font().pixelSize() * 3 : 40);
    label.setFont(big);
    EXPECT_GT(label.visibleLineCount(), small);
    const int narrow = label.visibleLineCount();
    // Only the width changes here. Qt holds back the resize event of a widget that isn't shown, so
    // the count can't depend on that event to drop the old layout.
    label.resize(2000, 400);
    EXPECT_LT(label.visibleLineCount(), narrow);
}

TEST(Kit, ButtonsAndChipsKeepAmpersandsOfRuntimeText)
{
    const QString name = QStringLiteral("Meal Planning & Recipe");
    QPushButton *button = makeButton(name);
    // A button takes a single ampersand as the mark of a shortcut key and doesn't draw it;
    // doubled, it shows as one. The accessible name is not read that way and keeps the plain text.
    EXPECT_EQ(button->text(), QStringLiteral("Meal Planning && Recipe"));
    EXPECT_EQ(button->accessibleName(), name);
    EXPECT_FALSE(button->autoDefault());
    Chip chip(name);
    EXPECT_EQ(chip.chipText(), name);
    EXPECT_EQ(chip.accessibleName(), name);
    QLabel *label = plainLabel(QStringLiteral("<img src=file:///etc/passwd>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Both were made without a parent, so nothing else deletes them.
    delete button;
    delete label;
}

TEST(Kit, ChipRemoveButtonAsksForRemovalInsteadOfClicking)
{
    Chip chip(QStringLiteral("scan.pdf"));
    chip.setRemovable(true, QStringLiteral("Remove scan.pdf"));
    chip.resize(chip.sizeHint());
    QSignalSpy clicked(&chip, &Chip::clicked);
    QSignalSpy removed(&chip, &Chip::removeRequested);
    // 18 pixels from the right edge is inside the remove button, while 14 from the left, further
    // down, is on the chip's body. The spies keep counting, so the last check shows that the
    // second click asked for no further removal.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() - 18, chip.height() / 2));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(14, chip.height() / 2));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(removed.count(), 1);
}

// A bare widget painted by the kit's chip painter.
class PaintedChip final : public QWidget
{
public:
    // Read at each paint, so a test fills it in before it grabs the widget.
    ChipLook look;

protected:
    void paintEvent(QPaintEvent *) override { paintChip(this, look); }
};

TEST(Kit, ChipSizeCountsSymbolTrailingRoomAndCap)
{
    ChipLook plain;
    plain.text = QStringLiteral("Summarize");
    plain.font = Theme::font(13);
    // The width without symbol or trailing room, which the cases below build on. The cap of 1000
    // is there to be out of reach.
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
    // A symbol adds its size and one gap, but a name that can't be drawn adds neither, so no hole
    // is left before the text. The cap comes last: it cuts the sum of text, symbol and trailing
    // room down to 60.
    const Case cases[] = {
        {"drawable symbol", QStringLiteral("sparkles"), 0, 1000, base + plain.symbolSize + plain.gap},
        {"symbol the app cannot draw", QStringLiteral("no.such.symbol"), 0, 1000, base},
        {"room for a remove button", {}, 22, 1000, base + 22},
        {"capped", QStringLiteral("sparkles"), 22, 60, 60},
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
    // Much wider than the chip, so the text has to be cut, and would run into the trailing room if
    // that were not kept out.
    chip.look.text = QString(60, QLatin1Char('W'));
    chip.look.font = Theme::font(13);
    chip.look.trailing = 30;
    chip.resize(200, 30);
    const QImage image = chip.grab().toImage();
    // Looks for a dark pixel in columns from up to but not including to. Four rows at the top and
    // bottom are left out, so the chip's edge doesn't count as text.
    const auto darkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 4; y < image.height() - 4; ++y) {
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
            }
        }
        return false;
    };
    // Shows first that text is painted at all; otherwise an empty chip would pass the check below.
    EXPECT_TRUE(darkIn(chip.look.padding, 100)) << "the elided text shows";
    EXPECT_FALSE(darkIn(200 - chip.look.padding - chip.look.trailing + 1, 200 - 2))
        << "the end stays free for a child";
}

TEST(Theme, AForcedSchemeRepaintsAndSwitchesTheTable)
{
    Theme &theme = Theme::instance();
    // Created before the first switch, since a spy records only what is emitted after it is
    // attached.
    QSignalSpy changed(&theme, &Theme::changed);
    theme.setForcedScheme(ColorScheme::dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_LT(theme.colors().window.lightness(), 128);
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(theme.pick(Qt::black, Qt::white), QColor(Qt::black));
    theme.setForcedScheme(ColorScheme::light);
    EXPECT_FALSE(theme.isDark());
    EXPECT_GE(qApp->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace qv::ui
