#include "ui/common/Text.h"

#include "model/BidiText.h"

#include <QVariant>

namespace qv::ui {

QLabel *plainLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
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

} // namespace qv::ui
