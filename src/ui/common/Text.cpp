/*
 * Shows runtime text in labels, tooltips and list rows exactly as typed, with neither markup nor
 * text direction leaking out of it. The label helpers set properties on ordinary QLabels. The list
 * delegate lets the style draw a row without its text, then draws the text itself from two caches
 * filled during painting: where the text sits in a row, and the shaped text.
 */
#include "ui/common/Text.h"

#include "model/BidiText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QVariant>
#include <QtMath>

namespace qv::ui {

QLabel *plainLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // A default font is left unset, so the label keeps following the application's font.
    if (font != QFont())
        label->setFont(font);
    if (variant)
        label->setProperty("variant", QString::fromLatin1(variant));
    return label;
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The paragraph tag makes Qt take the rich-text path on purpose; escaping then shows "<b>" as
    // typed, and pre-wrap keeps line breaks and runs of spaces.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void setIsolatedLabelText(QLabel *label, const QString &prefix, const QString &runtime)
{
    setLabelText(label, prefix + bidi::isolated(runtime));
    if (label->accessibleName() != prefix + runtime)
        label->setAccessibleName(prefix + runtime);
}

QString IsolatingItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    return bidi::isolated(QStyledItemDelegate::displayText(value, locale));
}

void IsolatingItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QString plain = QStyledItemDelegate::displayText(index.data(Qt::DisplayRole), opt.locale);
    const QString fontKey = opt.font.key();

    // Where the style puts a row's text depends on the row's size, font and icon, not on the text.
    const QString areaKey = QStringLiteral("%1x%2|%3|%4x%5|%6|%7|%8")
                                .arg(opt.rect.width())
                                .arg(opt.rect.height())
                                .arg(fontKey)
                                .arg(opt.decorationSize.width())
                                .arg(opt.decorationSize.height())
                                .arg(int(opt.features))
                                .arg(int(opt.direction))
                                .arg(int(opt.displayAlignment));
    auto area = m_textAreas.constFind(areaKey);
    if (area == m_textAreas.cend()) {
        if (m_textAreas.size() > 64)
            m_textAreas.clear();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // Stored relative to the row's corner so that every row of the same shape can use it: text
        // at (24, 120) in a row at (0, 120) is kept as (24, 0).
        area = m_textAreas.insert(areaKey, textRect.translated(-opt.rect.topLeft()));
    }

    // Background, icon and focus as the style draws them, then the text.
    opt.text.clear();
    // With its text cleared, the option makes the style draw everything except the text, which
    // would otherwise appear twice.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (plain.isEmpty())
        return;

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = area->translated(opt.rect.topLeft()).adjusted(margin, 0, -margin, 0);
    if (textRect.width() <= 0)
        return;
    // Width and elide mode are part of the key because the stored text is already shortened. The
    // row's text goes in last, so a "%2" inside a name isn't taken for a place marker.
    const QString textKey = QStringLiteral("%1|%2|%3|%4")
                                .arg(fontKey)
                                .arg(textRect.width())
                                .arg(int(opt.textElideMode))
                                .arg(plain);
    QStaticText *text = m_texts.object(textKey);
    if (!text) {
        const QFontMetrics metrics(opt.font);
        // Elided first and isolated afterwards, so shortening can't cut off the end of the
        // isolate.
        text = new QStaticText(bidi::isolated(metrics.elidedText(plain, opt.textElideMode, textRect.width())));
        text->setTextFormat(Qt::PlainText);
        text->setPerformanceHint(QStaticText::AggressiveCaching);
        text->prepare(QTransform(), opt.font);
        // The cache now owns the text. Each entry costs 1 against a limit of 2048, so this insert
        // may evict older texts but not the new one, and the pointer stays usable below.
        m_texts.insert(textKey, text);
    }
    const QSizeF size = text->size();
    const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    qreal x = textRect.left();
    // QRect::right() is the last pixel inside, hence the 1: a rect from 10, 100 wide, ends at 109,
    // and text 40 wide starts at 70.
    if (align & Qt::AlignRight)
        x = textRect.right() + 1 - size.width();
    else if (align & Qt::AlignHCenter)
        x = textRect.left() + (textRect.width() - size.width()) / 2;
    // Half a pixel of slack goes below the text, as the style places it.
    const qreal y = textRect.top() + (textRect.height() - qCeil(size.height()) + 1) / 2;

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    // Keeps glyphs that reach past the text's box from painting over neighbouring rows.
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    // Selected rows too: the theme gives a selected row the list's own text colour.
    painter->setPen(opt.palette.color(group, QPalette::Text));
    painter->drawStaticText(QPointF(x, y), *text);
    painter->restore();
}

} // namespace qv::ui
