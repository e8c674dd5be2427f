/*
 * Paints the wordmark as two pieces of live text, the second on a rounded badge. sizeHint and
 * paintEvent measure the word with the same font and repeat the same margins, so a change to one
 * needs the same change in the other. Colours are picked while painting, so a theme change needs
 * only a repaint.
 */
#include "ui/home/BrandMark.h"

#include "ui/common/HexColor.h"
#include "ui/common/Theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace qv::ui {

namespace {

QColor hex(const char *digits) { return colorFromHex(QString::fromLatin1(digits)); }

QFont wordFont()
{
    QFont font = Theme::font(18, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

} // namespace

BrandMark::BrandMark(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brandMark"));
    setAccessibleName(QStringLiteral("Quenvara"));
    // Fixed both ways, so a layout keeps the widget at its sizeHint, which leaves no slack beside
    // the badge.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize BrandMark::sizeHint() const
{
    // Margin, word, gap, badge, margin: a word 70 wide gives 10 + 70 + 6 + 30 + 10 = 126, and the
    // height is 32.
    return { 10 + QFontMetrics(wordFont()).horizontalAdvance(QStringLiteral("Quenva")) + 6 + 30 + 10, 4 + 24 + 4 };
}

void BrandMark::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = wordFont();
    const int wordWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Quenva"));
    const QRectF word(10, 0, wordWidth, height());
    QLinearGradient text(word.topLeft(), word.topRight());
    text.setColorAt(0, theme.pick(hex("A5B4FC"), hex("312E81")));
    text.setColorAt(1, theme.pick(hex("818CF8"), hex("4F46E5")));
    painter.setFont(font);
    // Text is drawn with the pen, so the gradient has to be the pen's brush; the painter's own
    // brush would not colour it.
    painter.setPen(QPen(QBrush(text), 1));
    painter.drawText(word, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("Quenva"));

    // For a word 70 wide the badge runs from 86 to 116, leaving the right margin of 10. At height
    // 32 its top is at 6.
    const QRectF badge(word.right() + 6, (height() - 20) / 2.0, 30, 20);
    QLinearGradient run(badge.topLeft(), badge.bottomRight());
    run.setColorAt(0, theme.pick(hex("F06A4D"), hex("E86546")));
    run.setColorAt(1, theme.pick(hex("C94D33"), hex("CF5134")));
    painter.setPen(Qt::NoPen);
    painter.setBrush(run);
    painter.drawRoundedRect(badge, 6, 6);
    painter.setPen(hex("F9FAFB"));
    painter.setFont(Theme::font(14, QFont::ExtraBold));
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("ra"));
}

} // namespace qv::ui
