/*
 * Builds cards in the quiet look and labels that wrap. The fill is a colour computed from the
 * theme, so it is painted once at the start and again at each theme change.
 */
#include "ui/settings/QuietCard.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {

Card *makeQuietCard(QWidget *parent, int radius, int padding, int spacing)
{
    auto *card = new Card(parent);
    makeCardQuiet(card, radius, padding, spacing);
    return card;
}

void makeCardQuiet(Card *card, int radius, int padding, int spacing)
{
    card->setRadius(radius);
    card->setStroke(Qt::transparent);
    setLayoutMetrics(card->contentLayout(), padding, spacing);
    const auto paint = [card] { card->setFill(withAlpha(Theme::instance().colors().secondaryText, 0.08)); };
    paint();
    // With the card as context the connection ends when the card is destroyed, so `paint` never
    // runs on a dead pointer.
    QObject::connect(&Theme::instance(), &Theme::changed, card, paint);
}

QLabel *makeWrappedLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant)
{
    QLabel *label = plainLabel(text, parent, font, variant);
    label->setWordWrap(true);
    return label;
}

} // namespace qv::ui
