#pragma once

#include "ui/common/Theme.h"

// The quiet card the provider screens group their content on, and the wrapped
// text it holds.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace qv::ui {

class Card;

// A card on the quiet fill of the secondary colour at 0.08, without an edge.
Card *makeQuietCard(QWidget *parent, int radius, int padding, int spacing);
// Gives a card of its own (a section) that quiet look.
void makeCardQuiet(Card *card, int radius, int padding, int spacing);
// A plain-text label that wraps.
QLabel *makeWrappedLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant = nullptr);

} // namespace qv::ui
