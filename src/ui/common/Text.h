#pragma once

#include <QCache>
#include <QHash>
#include <QLabel>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

namespace qv::ui {

// Button and menu texts treat '&' as a mnemonic; runtime text keeps it ("Meal Planning & Recipe").
inline QString escapeMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// A label for runtime text (model output, names, errors): always plain text, never rich.
// `variant` picks a style-sheet colour ("secondary", "tertiary", "danger").
QLabel *plainLabel(
    const QString &text, QWidget *parent = nullptr, const QFont &font = {}, const char *variant = nullptr);

// Qt renders a tooltip as rich text when it looks like HTML: runtime text (names, file
// names) goes through this so it always shows as typed.
QString plainToolTip(const QString &text);
// Sets that tooltip and, as the accessible description, the text itself: a screen reader
// would otherwise read the tooltip's markup.
void setPlainToolTip(QWidget *widget, const QString &text);

// Sets a label's text only when it differs (keeps selections and avoids relayouts).
void setLabelText(QLabel *label, const QString &text);

// A label showing runtime text inside a sentence ("Action: <name>"): the text is drawn
// isolated so an override in the name can't reorder what stands around it, while the
// accessible name keeps the text exactly as typed.
void setIsolatedLabelText(QLabel *label, const QString &prefix, const QString &runtime);

// List rows of runtime text (action names): each row is drawn as an isolate of its own,
// while the item keeps the text as typed (accessibility, lookups, copies).
// The style lays out and shapes a row's text again on every paint (~0.6 ms a row); this
// keeps each row's elided, shaped text and the text's place in a row of that size, so a
// repaint of the list only draws.
class IsolatingItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QCache<QString, QStaticText> m_texts { 2048 };
    mutable QHash<QString, QRect> m_textAreas;
};

} // namespace qv::ui
