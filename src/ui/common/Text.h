#pragma once

#include <QLabel>
#include <QString>

namespace qv::ui {

// Button and menu texts treat '&' as a mnemonic; runtime text keeps it ("Meal Planning & Recipe").
inline QString escapeMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A label for runtime text (model output, names, errors): always plain text, never rich.
// `variant` picks a style-sheet colour ("secondary", "tertiary", "danger").
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr, const QFont &font = {},
                   const char *variant = nullptr);

// Qt renders a tooltip as rich text when it looks like HTML: runtime text (names, file
// names) goes through this so it always shows as typed.
QString plainToolTip(const QString &text);

// Sets a label's text only when it differs (keeps selections and avoids relayouts).
void setLabelText(QLabel *label, const QString &text);

} // namespace qv::ui
