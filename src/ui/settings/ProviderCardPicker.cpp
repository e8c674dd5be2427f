/*
 * Draws a grid of checkable cards, one per provider, and reports a click on a card as a signal
 * carrying its provider. Activation flows out and selection flows in: a click emits activated()
 * and leaves the check mark alone until the owner calls setSelection(). The picker keeps the
 * selection, status function, subtitle flag and column settings itself, so cards made later start
 * in the same state. No layout object is involved; both classes answer heightForWidth() and place
 * their children by hand with the same arithmetic, so each pair of measuring and placing code must
 * change together.
 */
#include "ui/settings/ProviderCardPicker.h"

#include "ui/common/Keys.h"
#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/settings/ProviderPresentation.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {

constexpr int kPadding = 12;
constexpr int kStackSpacing = 8;
constexpr int kTileSize = 34;
constexpr int kTileSymbolSize = 16;
constexpr int kCheckSize = 18;
constexpr int kRadius = 14;

QFont titleFont() { return Theme::font(Theme::type().headline, QFont::DemiBold); }
QFont subtitleFont() { return Theme::font(Theme::type().caption); }
QFont statusFont() { return Theme::font(Theme::type().caption2); }

} // namespace

// ProviderCard

ProviderCard::ProviderCard(AIProvider provider, QWidget *parent)
    : QAbstractButton(parent)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("providerCard_") + storedName(provider));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card when the pointer enters or leaves, which the hover tint in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setText(title(provider));
    // Layouts ask heightForWidth() only when the size policy carries this flag; without it the
    // card would keep its sizeHint() height while its text wraps differently.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    const auto makeLine = [this](const QFont &font, int lines) {
        auto *label = new ClampedLabel(this);
        label->setFont(font);
        label->setMaximumLines(lines);
        // Clicks go to the card.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    m_titleLabel = makeLine(titleFont(), 1);
    m_titleLabel->setText(title(provider));
    m_subtitleLabel = makeLine(subtitleFont(), 2);
    m_subtitleLabel->setText(providerPresentation(provider).description);
    m_statusLabel = makeLine(statusFont(), 2);
    m_statusLabel->setVisible(false);
    // The labels hold their own colors, so a theme change has to push them again; update() covers
    // the parts the card paints itself.
    const auto paint = [this] {
        const ThemeColors &c = Theme::instance().colors();
        m_titleLabel->setColor(c.text);
        m_subtitleLabel->setColor(c.secondaryText);
        m_statusLabel->setColor(c.secondaryText);
        update();
    };
    paint();
    connect(&Theme::instance(), &Theme::changed, this, paint);
    updateAccessibility();
}

// setChecked() emits no clicked(), so selecting from code never comes back as an activation.
// m_selected is also what nextCheckState() restores after a click.
void ProviderCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

void ProviderCard::setStatusText(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    m_statusLabel->setText(text);
    m_statusLabel->setVisible(!text.isEmpty());
    // A changed status may leave the card's size as it was, and then no resizeEvent() follows, so
    // the lines are placed here as well.
    placeLines();
    updateAccessibility();
    updateGeometry();
    update();
}

void ProviderCard::setIncludeSubtitle(bool include)
{
    if (include == m_includeSubtitle)
        return;
    m_includeSubtitle = include;
    m_subtitleLabel->setVisible(include);
    placeLines();
    updateAccessibility();
    updateGeometry();
    update();
}

void ProviderCard::updateAccessibility()
{
    setAccessibleName(title(m_provider));
    QStringList parts;
    // With both parts the description reads "description. status"; with neither it is empty.
    if (m_includeSubtitle)
        parts.append(providerPresentation(m_provider).description);
    if (!m_status.isEmpty())
        parts.append(m_status);
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

// Only the picker's selection checks a card; activating never unchecks it.
void ProviderCard::nextCheckState() { setChecked(m_selected); }

void ProviderCard::focusInEvent(QFocusEvent *event)
{
    // The ring marks keyboard focus only; a click already shows where it went.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ProviderCard::keyPressEvent(QKeyEvent *event)
{
    // click() takes the same path as the mouse, including nextCheckState() and clicked().
    // Returning here leaves the event accepted, so it does not travel on to a parent widget.
    if (isReturnKey(event->key())) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The labels that show, top to bottom, below the header row.
QList<ClampedLabel *> ProviderCard::shownLines() const
{
    // Decided from the stored state rather than isVisible(), which is false for every child while
    // the card itself is hidden and would spoil a height measured before the first show.
    QList<ClampedLabel *> lines { m_titleLabel };
    if (m_includeSubtitle)
        lines.append(m_subtitleLabel);
    if (!m_status.isEmpty())
        lines.append(m_statusLabel);
    return lines;
}

int ProviderCard::heightForWidth(int width) const
{
    // Top padding and tile take 12 + 34 = 46, each line adds 8 plus its own height, and the bottom
    // padding adds 12. With a 20 high title and a 30 high subtitle that is 46 + 28 + 38 + 12 =
    // 124, raised to kMinimumHeight if that is larger.
    const int inner = width - 2 * kPadding;
    int height = kPadding + kTileSize;
    for (ClampedLabel *line : shownLines())
        height += kStackSpacing + line->heightForWidth(inner);
    height += kPadding;
    return qMax(height, kMinimumHeight);
}

// Follows the sums of heightForWidth(). In a row with a taller neighbor the card is stretched, and
// the extra space stays below the last line.
void ProviderCard::placeLines()
{
    const int inner = width() - 2 * kPadding;
    int y = kPadding + kTileSize;
    for (ClampedLabel *line : shownLines()) {
        y += kStackSpacing;
        const int height = line->heightForWidth(inner);
        line->setGeometry(kPadding, y, inner, height);
        y += height;
    }
}

void ProviderCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeLines();
}

QSize ProviderCard::sizeHint() const { return { 180, heightForWidth(180) }; }

void ProviderCard::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    const ProviderPresentation look = providerPresentation(m_provider);
    const QColor color = providerDisplayColor(m_provider);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const qreal strokeWidth = m_selected ? 2.0 : 1.0;
    // A stroke is centered on its path, so moving the path in by half the width keeps the outer
    // edge from being cut off at the widget's border.
    const qreal inset = strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);

    QColor fill = m_selected ? color : QColor(Qt::white);
    fill.setAlphaF(m_selected ? 0.1 : 0.01);
    painter.fillPath(path, fill);
    // Tints on top of the fill, so a selected card shows hover too; pressed takes the stronger of
    // the two values.
    if (underMouse() || isDown()) {
        QColor hover = c.text;
        hover.setAlphaF(isDown() ? 0.07 : 0.035);
        painter.fillPath(path, hover);
    }
    QColor stroke = m_selected ? color : c.secondaryText;
    if (!m_selected)
        stroke.setAlphaF(0.18);
    painter.setPen(QPen(stroke, strokeWidth));
    painter.drawPath(path);
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(c.focusRing, 2.0));
        QPainterPath focus;
        // The radius shrinks by the same 2 as the rectangle, which keeps the ring's corners
        // parallel to the card's.
        focus.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
        painter.drawPath(focus);
    }

    const int y = kPadding;

    // Header: the icon tile, and the check mark when selected.
    QColor tile = color;
    tile.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    // Set after the outlines are drawn, because drawPath() would otherwise fill them with this
    // brush.
    painter.setBrush(tile);
    painter.drawEllipse(QRectF(kPadding, y, kTileSize, kTileSize));
    const QPixmap glyph = symbolPixmap(look.symbol, color, kTileSymbolSize, devicePixelRatioF());
    if (!glyph.isNull())
        painter.drawPixmap(kPadding + (kTileSize - kTileSymbolSize) / 2, y + (kTileSize - kTileSymbolSize) / 2, glyph);
    if (m_selected) {
        const QPixmap check
            = symbolPixmap(QStringLiteral("checkmark.circle.fill"), color, kCheckSize, devicePixelRatioF());
        // Right-aligned in the header row and centered on the tile: on a 180 wide card it lands at
        // x = 180 - 12 - 18 = 150, y = 12 + 8 = 20.
        painter.drawPixmap(width() - kPadding - kCheckSize, y + (kTileSize - kCheckSize) / 2, check);
    }
}

// ProviderCardPicker

ProviderCardPicker::ProviderCardPicker(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProviderCardPicker::setProviders(const QList<AIProvider> &providers)
{
    // The comparison includes order, so the same providers in another order rebuild the cards.
    if (providers == m_providers)
        return;
    m_providers = providers;
    rebuild();
}

void ProviderCardPicker::setSelection(AIProvider provider)
{
    // Kept even when no card matches; all cards are then unselected, and a later rebuild() selects
    // the provider if it appears.
    m_selection = provider;
    for (ProviderCard *card : m_cards)
        card->setSelected(card->provider() == provider);
}

void ProviderCardPicker::setStatusText(StatusText statusText)
{
    // An empty function is allowed and clears the status of every card.
    m_statusText = std::move(statusText);
    refresh();
}

void ProviderCardPicker::setIncludeSubtitle(bool includeSubtitle)
{
    m_includeSubtitle = includeSubtitle;
    for (ProviderCard *card : m_cards)
        card->setIncludeSubtitle(includeSubtitle);
    updateGeometry();
    relayout();
}

void ProviderCardPicker::setColumns(const Columns &columns)
{
    m_columns = columns;
    // A minimum of 1 keeps the divisor in columnCountForWidth() above zero.
    m_columns.minimumWidth = qMax(1, m_columns.minimumWidth);
    m_columns.spacing = qMax(0, m_columns.spacing);
    updateGeometry();
    relayout();
}

// Asks the status function again for each card; call it when the data behind that function
// changes. New texts can alter row heights at an unchanged width, hence the explicit relayout().
void ProviderCardPicker::refresh()
{
    for (ProviderCard *card : m_cards)
        card->setStatusText(m_statusText ? m_statusText(card->provider()) : QString());
    updateGeometry();
    relayout();
}

ProviderCard *ProviderCardPicker::card(AIProvider provider) const
{
    for (ProviderCard *card : m_cards) {
        if (card->provider() == provider)
            return card;
    }
    return nullptr;
}

void ProviderCardPicker::rebuild()
{
    // Deletes the cards at once, so pointers obtained from card() do not survive a changed
    // provider list.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (AIProvider provider : m_providers) {
        auto *card = new ProviderCard(provider, this);
        card->setIncludeSubtitle(m_includeSubtitle);
        card->setSelected(provider == m_selection);
        card->setStatusText(m_statusText ? m_statusText(provider) : QString());
        connect(card, &QAbstractButton::clicked, this, [this, provider] { Q_EMIT activated(provider); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        m_cards.append(card);
    }
    // Tab order follows the grid's reading order.
    for (int i = 1; i < m_cards.size(); ++i)
        setTabOrder(m_cards[i - 1], m_cards[i]);
    updateGeometry();
    relayout();
}

int ProviderCardPicker::columnCountForWidth(int width) const
{
    // Adding one spacing to the width makes up for the last column having none after it. With a
    // minimum of 180 and spacing 12, a width of 600 gives 612 / 192 = 3 columns; a width of 150
    // gives 0, raised to 1.
    return qMax(1, (width + m_columns.spacing) / (m_columns.minimumWidth + m_columns.spacing));
}

int ProviderCardPicker::cardWidthFor(int width, int columns) const
{
    // Shares out what the gaps leave: (600 - 2 * 12) / 3 = 192. The division rounds down, so a few
    // pixels can stay free at the right.
    return qMax(1, (width - (columns - 1) * m_columns.spacing) / columns);
}

int ProviderCardPicker::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    const int columns = columnCountForWidth(width);
    const int cardWidth = cardWidthFor(width, columns);
    int height = 0;
    // Each row is as tall as its tallest card, and the gap is added before every row but the
    // first. Five cards in three columns make rows of 3 and 2.
    for (int start = 0; start < m_cards.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < qMin(int(m_cards.size()), start + columns); ++i)
            rowHeight = qMax(rowHeight, m_cards[i]->heightForWidth(cardWidth));
        height += (start > 0 ? kRowSpacing : 0) + rowHeight;
    }
    return height;
}

QSize ProviderCardPicker::sizeHint() const
{
    // Wide enough for exactly three columns at their minimum: 3 * 180 + 2 * 12 = 564 in the
    // example above.
    const int width = 3 * m_columns.minimumWidth + 2 * m_columns.spacing;
    return { width, heightForWidth(width) };
}

// The height comes from heightForWidth; a minimum at one column would make a
// scrolling parent reserve the tallest layout.
QSize ProviderCardPicker::minimumSizeHint() const { return { m_columns.minimumWidth, 0 }; }

void ProviderCardPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Repeats the row split of heightForWidth() and gives all cards in a row the same height. The
// spacing added after the last row has no effect, since y is not used again.
void ProviderCardPicker::relayout()
{
    const int columns = columnCountForWidth(width());
    const int cardWidth = cardWidthFor(width(), columns);
    int y = 0;
    for (int start = 0; start < m_cards.size(); start += columns) {
        const int end = qMin(int(m_cards.size()), start + columns);
        int rowHeight = 0;
        for (int i = start; i < end; ++i)
            rowHeight = qMax(rowHeight, m_cards[i]->heightForWidth(cardWidth));
        for (int i = start; i < end; ++i)
            m_cards[i]->setGeometry((i - start) * (cardWidth + m_columns.spacing), y, cardWidth, rowHeight);
        y += rowHeight + kRowSpacing;
    }
}

} // namespace qv::ui
