#pragma once

// The builders the result panel and its faces share.

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace qv::ui {

class Card;

// A tinted, borderless card around a preview.
Card *previewCard(QWidget *parent, const char *name);
// Wrapping runtime text that never widens the panel, whatever its longest word.
QLabel *wrappingLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant = nullptr);
void makeSelectable(QLabel *label);
QPushButton *namedButton(
    const QString &text, const char *name, QWidget *parent, const char *variant = nullptr, const QString &symbol = {});
// A section that a toggle brings in fades in (0.18 s, ease-in-out); the effect
// is dropped when done, so it costs nothing afterwards.
void fadeIn(QWidget *widget);
inline bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace qv::ui
