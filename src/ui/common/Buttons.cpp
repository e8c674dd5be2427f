/*
 * Makes buttons that Return can click and paints a disclosure label by hand. makeButton() and
 * DisclosureButton both pass through clickOnReturn(), which puts one shared event filter in front
 * of the button's own key handling. Colours are read from Theme while painting or building an
 * icon, and Theme::changed triggers the next repaint or a new icon.
 */
#include "ui/common/Buttons.h"

#include "ui/common/FocusRing.h"
#include "ui/common/Keys.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>

namespace qv::ui {

namespace {

// Holds no state: the button to click comes from `watched`, so one instance serves any number of
// buttons.
class ReturnClicks final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries KeypadModifier, so that flag is masked out before the test;
        // Shift+Return keeps its Shift flag and passes through unhandled.
        if (!isReturnKey(key->key()) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        // Consuming the key keeps it from the button and from the dialog, which would otherwise
        // press its default button as well.
        return true;
    }
};

} // namespace

void clickOnReturn(QAbstractButton *button)
{
    // Created on the first call and owned by qApp, so the QApplication must exist by then.
    // Installing it again on the same button only moves it to the front, so one key press still
    // gives one click.
    static auto *filter = new ReturnClicks(qApp);
    button->installEventFilter(filter);
}

QPushButton *makeButton(const QString &text, const char *variant, QWidget *parent, const QString &symbol)
{
    auto *button = new QPushButton(escapeMnemonic(text), parent);
    // autoDefault stays as Qt sets it (on in dialogs): the focused button is the one Return presses.
    clickOnReturn(button);
    // The raw text, because the label now holds escaped ampersands that a screen reader should not
    // get.
    button->setAccessibleName(text);
    if (variant)
        button->setProperty("variant", QString::fromLatin1(variant));
    if (!symbol.isEmpty()) {
        const bool primary = variant && qstrcmp(variant, "primary") == 0;
        const auto refreshIcon = [button, symbol, primary] {
            const ThemeColors &c = Theme::instance().colors();
            button->setIcon(symbolIcon(symbol, primary ? c.accentText : c.text, 16));
        };
        refreshIcon();
        // An icon has its colour baked in, so it is rebuilt for each new theme. The button is the
        // context object, which ends the connection when the button is destroyed.
        QObject::connect(&Theme::instance(), &Theme::changed, button, refreshIcon);
    }
    return button;
}

void setVariant(QWidget *widget, const char *variant)
{
    // Null and a property never set both read as an empty string, so clearing a variant that isn't
    // there returns early without a repolish.
    const QString value = variant ? QString::fromLatin1(variant) : QString();
    if (widget->property("variant").toString() == value)
        return;
    widget->setProperty("variant", value);
    repolish(widget);
}

// DisclosureButton

namespace {
constexpr int kDisclosureSymbol = 16;
constexpr int kDisclosureGap = 6;
} // namespace

DisclosureButton::DisclosureButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCheckable(true);
    setText(escapeMnemonic(text));
    setAccessibleName(text);
    setFont(Theme::font(Theme::type().subheadline, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(this);
    setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave, which paintEvent() needs for its underMouse() colour.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Measures accessibleName(), the unescaped label that paintEvent() draws, so changing that name
// changes the visible text too. With a symbol and a text 100 px wide: 4 + 2 * 22 + 100 + 6 = 154.
// The offsets must match paintEvent(), where that text starts at x = 48.
QSize DisclosureButton::sizeHint() const
{
    const int symbols = m_symbol.isEmpty() ? 1 : 2;
    const int textWidth = fontMetrics().horizontalAdvance(accessibleName());
    return { 4 + symbols * (kDisclosureSymbol + kDisclosureGap) + textWidth + 6, 26 };
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (showsFocusRing(this)) {
        painter.setPen(QPen(c.focusRing, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    const QColor ink = !isEnabled() ? c.tertiaryText : underMouse() ? c.accentInk : c.text;
    const int top = (height() - kDisclosureSymbol) / 2;
    int x = 4;

    // The chevron points right when closed and down when open.
    const QPixmap chevron
        = symbolPixmap(QStringLiteral("chevron.right"), c.secondaryText, kDisclosureSymbol, devicePixelRatioF());
    // The origin moves to the chevron's centre so that the rotation turns it in place; restore()
    // brings back widget coordinates for the symbol and the text.
    painter.save();
    painter.translate(x + kDisclosureSymbol / 2.0, top + kDisclosureSymbol / 2.0);
    if (isChecked())
        painter.rotate(90);
    painter.drawPixmap(QPointF(-kDisclosureSymbol / 2.0, -kDisclosureSymbol / 2.0), chevron);
    painter.restore();
    x += kDisclosureSymbol + kDisclosureGap;

    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(x, top, symbolPixmap(m_symbol, ink, kDisclosureSymbol, devicePixelRatioF()));
        x += kDisclosureSymbol + kDisclosureGap;
    }

    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(
        QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, accessibleName());
}

} // namespace qv::ui
