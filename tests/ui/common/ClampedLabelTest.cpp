/*
 * Checks how many lines a label shows, whether it reports a cut, and that it measures anew when
 * its font or width changes. For long texts the expected count comes from wholeLineCount, which
 * lays out the entire text with QTextLayout, so the label is compared with an independent full
 * layout and not with fixed numbers.
 */
#include "ui/common/ClampedLabel.h"

#include <QTextLayout>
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
    // Zero lifts the limit, so all ten lines show.
    label.setMaximumLines(0);
    EXPECT_EQ(label.visibleLineCount(), 10);
    EXPECT_FALSE(label.isClamped());
    label.setText(QStringLiteral("one\ntwo"));
    // A text that exactly fills the limit is not cut.
    label.setMaximumLines(2);
    EXPECT_EQ(label.visibleLineCount(), 2);
    EXPECT_FALSE(label.isClamped());
    // An empty text has no lines at all, whereas an empty paragraph within a text counts as one.
    label.setText(QString());
    EXPECT_EQ(label.visibleLineCount(), 0);
}

// Lines the whole text takes at a width, laid out in full.
int wholeLineCount(const QString &text, const QFont &font, int width)
{
    int count = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // An empty paragraph still takes up a line. Splitting "a\nb\nc\nd\ne\nf\n" leaves an empty
        // last piece, so that text counts seven lines and is cut at six.
        if (paragraph.isEmpty()) {
            ++count;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // Without the "anywhere" part, a line with no spaces would never wrap and would count as
        // one.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the next
            // createLine(), which returns an invalid line once the text is used up.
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
        // The height is whole lines times the line spacing, with nothing added: a text of nine
        // lines asks for six.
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
    // Reading the count here makes the label measure once before the font changes; a stale
    // measurement would then show as an unchanged count.
    const int small = label.visibleLineCount();
    QFont big = label.font();
    // pixelSize() is -1 for a font sized in points, so a fixed size stands in there.
    big.setPixelSize(label.font().pixelSize() > 0 ? label.font().pixelSize() * 3 : 40);
    label.setFont(big);
    EXPECT_GT(label.visibleLineCount(), small);
    const int narrow = label.visibleLineCount();
    label.resize(2000, 400);
    EXPECT_LT(label.visibleLineCount(), narrow);
}

} // namespace
} // namespace qv::ui
