#include "ui/common/Text.h"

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

} // namespace qv::ui
