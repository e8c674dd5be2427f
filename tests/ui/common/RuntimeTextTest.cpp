#include "model/BidiText.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QImage>
#include <QListWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Laid out as a label lays out its text (one paragraph; a line separator
// starts a new line): the x of each logical position on its own line.
QList<qreal> caretPositions(const QString &text)
{
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> positions;
    for (int i = 0; i <= text.size(); ++i)
        positions.append(layout.lineForTextPosition(i).cursorToX(i));
    return positions;
}

// True when the characters of text[from, to) are drawn left to right, one after the other.
bool readsInOrder(const QString &text, qsizetype from, qsizetype to)
{
    const QList<qreal> x = caretPositions(text);
    for (qsizetype i = from; i < to; ++i) {
        if (!(x[i + 1] > x[i]))
            return false;
    }
    return true;
}

TEST(RuntimeText, AnOverrideInsideANameCannotReorderTheTextAfterIt)
{
    const QString after = QStringLiteral(" was run today");
    const QString names[] = {
        QStringLiteral("Report ") + QChar(0x202E) + QStringLiteral("fdp.exe"),
        QStringLiteral("Invoice ") + QChar(0x202E) + QStringLiteral("2026") + QChar(0x202C) + QChar(0x202E)
            + QStringLiteral("txt"),
        // A stray "pop isolate" would end the wrapping isolate early.
        QChar(0x2069) + QString(QChar(0x202E)) + QStringLiteral("stray pop"),
        QChar(0x2067) + QStringLiteral("open isolate") + QChar(0x202E) + QStringLiteral("xyz"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString raw = name + after;
        // Without isolation the override runs on (so the check below can see it).
        EXPECT_FALSE(readsInOrder(raw, raw.size() - after.size(), raw.size()));
        const QString shown = bidi::isolated(name) + after;
        EXPECT_TRUE(readsInOrder(shown, shown.size() - after.size(), shown.size()));
        // Nor the name itself: "Report fdp.exe" reads as its letters stand, never as "Report exe.pdf".
        const QList<qreal> x = caretPositions(shown);
        qreal last = -1;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (bidi::isControl(shown.at(i)))
                continue;
            EXPECT_GT(x[i], last) << "at " << i;
            last = x[i];
        }
        EXPECT_EQ(bidi::withoutControls(bidi::isolated(name)), bidi::withoutControls(name));
    }
    EXPECT_EQ(bidi::isolated(QString()), QString());
}

TEST(RuntimeText, ALineOfModelOutputCannotReverseTheNextOne)
{
    // A label joins the lines of plain text with line separators, into one paragraph.
    const QString first = QChar(0x202E) + QStringLiteral("reversed on purpose");
    const QString second = QStringLiteral("Total: 42 EUR");
    const QString raw = first + QChar(0x2028) + second;
    EXPECT_FALSE(readsInOrder(raw, raw.size() - second.size(), raw.size()));

    const QString shown = bidi::isolatedLines(first + u'\n' + second).replace(u'\n', QChar(0x2028));
    EXPECT_TRUE(readsInOrder(shown, shown.size() - second.size() - 1, shown.size() - 1));
    EXPECT_EQ(bidi::isolatedLines(QStringLiteral("a\n\nb")),
        bidi::isolated(QStringLiteral("a")) + QStringLiteral("\n\n") + bidi::isolated(QStringLiteral("b")));
}

// Names with overrides, as the screens show them: in a label inside a sentence, and as
// list rows. What is drawn is isolated; what the widget holds stays as typed.
TEST(RuntimeText, ScreensDrawNamesIsolatedAndKeepThemAsTyped)
{
    const QString after = QStringLiteral(" was run today");
    const QString names[] = {
        QStringLiteral("Report ") + QChar(0x202E) + QStringLiteral("fdp.exe"),
        QChar(0x2069) + QString(QChar(0x202E)) + QStringLiteral("stray pop"),
        QStringLiteral("Plain name"),
    };
    QLabel label;
    QListWidget list;
    auto *delegate = new IsolatingItemDelegate(&list);
    list.setItemDelegate(delegate);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        setIsolatedLabelText(&label, QStringLiteral("Action: "), name);
        EXPECT_EQ(label.accessibleName(), QStringLiteral("Action: ") + name);
        EXPECT_EQ(bidi::withoutControls(label.text()), bidi::withoutControls(QStringLiteral("Action: ") + name));
        const QString sentence = label.text() + after;
        EXPECT_TRUE(readsInOrder(sentence, sentence.size() - after.size(), sentence.size()));

        auto *item = new QListWidgetItem(name, &list);
        EXPECT_EQ(item->text(), name);
        const QString row = delegate->displayText(item->data(Qt::DisplayRole), QLocale()) + after;
        EXPECT_TRUE(readsInOrder(row, row.size() - after.size(), row.size()));
    }
}

// The delegate as it was before it kept its texts: the style lays out every row's text itself.
class StyleDrawnRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return bidi::isolated(QStyledItemDelegate::displayText(value, locale));
    }
};

// Rows drawn from kept texts look exactly as the style draws them: with and without an
// icon, a header's own font and colour, a selected row, a name cut short, an override
// inside a name, after a resize and a rename, left to right and right to left.
TEST(RuntimeText, ListRowsFromKeptTextsLookAsTheStyleDrawsThem)
{
    for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QListWidget list;
        list.setLayoutDirection(direction);
        list.setIconSize(QSize(18, 18));
        list.setTextElideMode(Qt::ElideRight);
        auto *header = new QListWidgetItem(QStringLiteral("Quick Actions"), &list);
        header->setFont(Theme::font(11, QFont::DemiBold));
        header->setForeground(QColor(Qt::darkGray));
        header->setSizeHint(QSize(0, 28));
        const QString names[] = {
            QStringLiteral("Tell Me a Joke"),
            QStringLiteral("Personalized Planning & Advice for the Whole Week Ahead"),
            QStringLiteral("Report ") + QChar(0x202E) + QStringLiteral("fdp.exe"),
        };
        for (const QString &name : names) {
            auto *item = new QListWidgetItem(symbolIcon(QStringLiteral("star"), Qt::red, 18), name, &list);
            item->setSizeHint(QSize(0, 30));
        }
        list.setCurrentRow(1);
        list.resize(227, 200);
        auto *kept = new IsolatingItemDelegate(&list);
        auto *styled = new StyleDrawnRows(&list);
        const auto compare = [&] {
            list.setItemDelegate(styled);
            const QImage expected = list.grab().toImage();
            list.setItemDelegate(kept);
            EXPECT_EQ(list.grab().toImage(), expected);
        };
        compare();
        list.resize(150, 200);
        compare();
        list.item(2)->setText(QStringLiteral("Renamed"));
        compare();
    }
}

// The pixels of line `line` of a clamped label, from the top of its capitals
// to its baseline: the band its own glyphs fill. A taller fallback font for a
// character on the line above may reach a pixel into the line's top rows, so
// those are left out; the order of the glyphs shows in the band.
QImage paintedLine(const QString &text, int line)
{
    ClampedLabel label;
    label.setColor(Qt::black);
    label.resize(400, 200);
    label.setText(text);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    const QFontMetrics metrics = label.fontMetrics();
    const int height = metrics.lineSpacing();
    const int baseline = line * height + (height - metrics.height()) / 2 + metrics.ascent();
    const int capTop = baseline - metrics.capHeight();
    return image.copy(0, capTop, image.width(), baseline - capTop);
}

TEST(RuntimeText, AReplyLineWithAnOverrideDoesNotReverseTheNextLineOfAPreview)
{
    const QString second = QStringLiteral("Total: 42 EUR");
    const QString firsts[] = {
        QChar(0x202E) + QStringLiteral("reversed on purpose"),
        QStringLiteral("open ") + QChar(0x2067) + QStringLiteral("isolate"),
        QStringLiteral("embedding ") + QChar(0x202B) + QStringLiteral("rtl"),
    };
    const QImage expected = paintedLine(QStringLiteral("plain\n") + second, 1);
    // The check can see a reversed line.
    QString reversed = second;
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_NE(paintedLine(QStringLiteral("plain\n") + reversed, 1), expected);
    for (const QString &first : firsts) {
        SCOPED_TRACE(first.toStdString());
        EXPECT_EQ(paintedLine(first + u'\n' + second, 1), expected);
    }
}

TEST(RuntimeText, ATooltipWithHtmlShowsTheRawText)
{
    const QString texts[] = {
        QStringLiteral("<b>x</b><img src=\"file:///etc/hostname\">"),
        QStringLiteral("a & b <i>c</i>  two  spaces"),
        QStringLiteral("<p style='color:red'>line one\nline two</p>"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = plainToolTip(text);
        // Qt shows a tooltip as rich text when it looks like HTML: what it renders is the text as typed.
        QTextDocument rendered;
        if (Qt::mightBeRichText(tip))
            rendered.setHtml(tip);
        else
            rendered.setPlainText(tip);
        EXPECT_EQ(rendered.toPlainText(), text);
        EXPECT_FALSE(rendered.toHtml().contains(QStringLiteral("<img")));
        EXPECT_FALSE(rendered.toHtml().contains(QStringLiteral("font-weight:700")));
    }
    EXPECT_EQ(plainToolTip(QString()), QString());
}

TEST(Kit, ButtonsAndChipsKeepAmpersandsOfRuntimeText)
{
    const QString name = QStringLiteral("Meal Planning & Recipe");
    QPushButton *button = makeButton(name);
    EXPECT_EQ(button->text(), QStringLiteral("Meal Planning && Recipe"));
    EXPECT_EQ(button->accessibleName(), name);
    EXPECT_FALSE(button->autoDefault());
    Chip chip(name);
    EXPECT_EQ(chip.chipText(), name);
    EXPECT_EQ(chip.accessibleName(), name);
    QLabel *label = plainLabel(QStringLiteral("<img src=file:///etc/passwd>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete button;
    delete label;
}

} // namespace
} // namespace qv::ui
