/*
 * Draws the symbols of input fields in the theme's colours. After a theme change the combo box
 * only repaints, as it fetches its chevron while painting, whereas the search field has to set new
 * icons on its actions.
 */
#include "ui/common/Fields.h"

#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>

namespace qv::ui {

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ComboBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so the chevron lands on top.
    QComboBox::paintEvent(event);
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int size = 16;
    // The origin moves to the chevron's centre before the turn, so the right-pointing symbol turns
    // downwards in place. In a box 100 wide it is centred at 86 and spans 78 to 94.
    painter.translate(QPointF(width() - 14, height() / 2.0));
    painter.rotate(90);
    painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0),
        symbolPixmap(QStringLiteral("chevron.right"), isEnabled() ? c.secondaryText : c.tertiaryText, size,
            devicePixelRatioF()));
}

// Search field

void setUpSearchField(QLineEdit *field)
{
    field->setClearButtonEnabled(true);
    auto tint = [field] {
        const ThemeColors &c = Theme::instance().colors();
        // Found by the object name Qt gives it; if there is no such action, it is skipped.
        if (auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
            clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), c.secondaryText, 16));
        const auto actions = field->actions();
        for (QAction *action : actions) {
            if (action->objectName() == QLatin1String("kitSearchSymbol"))
                action->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), c.secondaryText, 16));
        }
    };
    auto *search = new QAction(field);
    // The lambda above finds the action by this name, so the two must match.
    search->setObjectName(QStringLiteral("kitSearchSymbol"));
    field->addAction(search, QLineEdit::LeadingPosition);
    tint();
    QObject::connect(&Theme::instance(), &Theme::changed, field, tint);
}

} // namespace qv::ui
