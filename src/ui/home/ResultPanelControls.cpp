/*
 * Holds the builders and the fade-in helper for the result panel and its faces; widgets are handed
 * back to the caller parented to the given widget, already styled and, where a name is passed,
 * findable by it.
 */
#include "ui/home/ResultPanelControls.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

Card *previewCard(QWidget *parent, const char *name)
{
    auto *card = new Card(parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setRadius(10);
    // Runs once now and again on each theme change. The card is the connection's context, so the
    // repaints end with the card.
    const auto paint = [card] { card->setFill(Theme::instance().colors().resultWell); };
    paint();
    QObject::connect(&Theme::instance(), &Theme::changed, card, paint);
    card->setStroke(Qt::transparent, 0);
    setLayoutMetrics(card->contentLayout(), 10, 8);
    return card;
}

QLabel *wrappingLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant)
{
    QLabel *label = plainLabel(text, parent, font, variant);
    label->setWordWrap(true);
    // An explicit minimum of 1 overrides the size hint of the longest word; 0 would count as
    // unset.
    label->setMinimumWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QPushButton *namedButton(
    const QString &text, const char *name, QWidget *parent, const char *variant, const QString &symbol)
{
    QPushButton *button = makeButton(text, variant, parent, symbol);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

void fadeIn(QWidget *widget)
{
    if (!Theme::animationsEnabled())
        return;
    // The widget owns the effect and the effect owns the animation, so removing the effect at the
    // end frees both.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(
        animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start();
}

} // namespace qv::ui
