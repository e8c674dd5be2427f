/*
 * Turns stored symbol names into tinted pixmaps, icons and a small widget, through one table that
 * pairs each name with a glyph text. A request looks the name up first, then its cache entry, and
 * paints only on a miss. An icon holds an engine that goes back to symbolPixmap for each size and
 * mode, so icons and plain pixmaps draw from the same painted copies; SymbolView does likewise
 * from its paint event. Both caches last for the whole run, and their keys include the theme's
 * current scheme.
 */
#include "ui/common/Symbols.h"

#include "ui/common/Theme.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <utility>

namespace qv::ui {

namespace {

// Both texts are plain ASCII, as the readers convert them with fromLatin1.
struct SymbolGlyph
{
    const char *symbol;
    const char *glyph;
};

// Row order matters: pickerSymbolNames keeps the first name of each look, so moving a row can
// change which name the picker offers. Names must be unique, or the later row wins in symbolTable
// while mappedSymbolNames lists both. A ".slash" name is given the unslashed glyph here, because
// paintSymbol adds the stroke itself.
constexpr SymbolGlyph kSymbols[] = {
    { "bolt.fill", "bolt" },
    { "checkmark.circle.fill", "check_circle" },
    { "checkmark", "check" },
    { "square.grid.2x2", "grid_view" },
    { "square.grid.2x2.fill", "grid_view" },
    { "xmark.circle", "cancel" },
    { "xmark.circle.fill", "cancel" },
    { "xmark", "close" },
    { "gearshape.2", "settings" },
    { "gearshape", "settings" },
    { "ellipsis.circle", "more_horiz" },
    { "line.3.horizontal", "menu" },
    { "doc.richtext", "picture_as_pdf" },
    { "photo", "image" },
    { "plus", "add" },
    { "play.fill", "play_arrow" },
    { "sparkles", "auto_awesome" },
    { "pin.fill", "push_pin" },
    { "pin", "push_pin" },
    { "pin.slash", "push_pin" },
    { "circle", "radio_button_unchecked" },
    { "doc.on.doc", "content_copy" },
    { "square.and.arrow.up", "ios_share" },
    { "arrow.clockwise", "refresh" },
    { "arrow.counterclockwise", "restart_alt" },
    { "chevron.right", "chevron_right" },
    { "chevron.left", "chevron_left" },
    { "chevron.down", "expand_more" },
    { "chevron.up", "expand_less" },
    { "chart.bar.doc.horizontal", "bar_chart" },
    { "slider.horizontal.3", "tune" },
    { "dial.high.fill", "speed" },
    // A stored icon name: actions saved with it keep drawing it (and the grid
    // keeps offering it by this name). The screens name the computer by the key after it.
    { "apple.logo", "computer" },
    { "desktopcomputer", "computer" },
    { "cpu.fill", "memory" },
    { "diamond.fill", "diamond" },
    { "sparkles.rectangle.stack.fill", "auto_awesome_motion" },
    { "bolt.shield.fill", "offline_bolt" },
    { "text.quote", "format_quote" },
    { "lightbulb.max.fill", "lightbulb" },
    { "fork.knife.circle.fill", "restaurant" },
    { "arrow.triangle.merge", "merge_type" },
    { "calendar.badge.clock", "event_note" },
    { "calendar.badge.plus", "event" },
    { "face.smiling", "sentiment_satisfied" },
    { "doc.text.magnifyingglass", "find_in_page" },
    { "envelope.badge.fill", "mark_email_unread" },
    { "envelope.fill", "email" },
    { "message.fill", "message" },
    { "checklist.checked", "checklist" },
    { "book.closed.fill", "menu_book" },
    { "cart.fill", "shopping_cart" },
    { "sun.max.fill", "wb_sunny" },
    { "person.crop.circle.badge.checkmark", "how_to_reg" },
    { "doc.text.fill", "article" },
    { "dollarsign.circle.fill", "monetization_on" },
    { "tray.full.fill", "inbox" },
    { "list.bullet.rectangle.portrait.fill", "list_alt" },
    { "timer.circle.fill", "timer" },
    { "calendar", "calendar_today" },
    { "exclamationmark.triangle.fill", "warning" },
    { "info.circle", "info" },
    { "trash", "delete" },
    { "pencil", "edit" },
    { "magnifyingglass", "search" },
    { "key.fill", "key" },
    { "link", "link" },
    { "doc", "description" },
    { "wand.and.stars", "auto_fix_high" },
    { "tag", "sell" },
};

// Declared ahead because drawnLook calls it before its definition further down.
bool isSlashed(const QString &symbol);

// Built on first use. It returns the same object each time, which lets materialGlyphName compare
// an iterator from one call with constEnd() from another.
const QHash<QString, QString> &symbolTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const SymbolGlyph &entry : kSymbols)
            t.insert(QString::fromLatin1(entry.symbol), QString::fromLatin1(entry.glyph));
        return t;
    }();
    return table;
}

} // namespace

std::optional<QString> materialGlyphName(const QString &symbol)
{
    const auto found = symbolTable().constFind(symbol);
    if (found == symbolTable().constEnd())
        return std::nullopt;
    return *found;
}

QStringList mappedSymbolNames()
{
    QStringList names;
    for (const SymbolGlyph &entry : kSymbols)
        names.append(QString::fromLatin1(entry.symbol));
    return names;
}

// Walks the table and keeps a name only if its look has not come up yet. "pin.fill" is kept with
// the look "push_pin", "pin" has the same look and is dropped, and "pin.slash" is kept because its
// look is "push_pin/".
QStringList pickerSymbolNames()
{
    // "gearshape" and "gearshape.2" draw the same gear: the grid offers it once, by its first name.
    QStringList names;
    QSet<QString> drawn;
    for (const SymbolGlyph &entry : kSymbols) {
        const QString symbol = QString::fromLatin1(entry.symbol);
        const QString look = drawnLook(symbol);
        if (!drawn.contains(look)) {
            drawn.insert(look);
            names.append(symbol);
        }
    }
    return names;
}

// The trailing "/" can't be mistaken for part of a glyph text, since no row of the table has one.
// A new glyph text must keep to that, or two different looks could compare equal.
QString drawnLook(const QString &symbol)
{
    const std::optional<QString> glyph = materialGlyphName(symbol);
    if (!glyph)
        return {};
    return isSlashed(symbol) ? *glyph + QStringLiteral("/") : *glyph;
}

// The drawn text is a ligature name such as "bolt", which the font turns into one glyph. Without
// font merging, Qt does not take missing characters from another font.
QFont symbolFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

namespace {

// Every pixmap and icon is painted once and shared: a list of thousands of rows
// holds one copy per (symbol, colour, size, ratio, scheme), not one per row.
struct SymbolKey
{
    QString symbol;
    // Includes the alpha, so a dimmed copy has an entry apart from the full-strength one.
    QRgb color = 0;
    int pixelSize = 0;
    // The ratio in hundredths, so 1.5 is stored as 150. Icon entries use 0, because the engine
    // works out a ratio for each request.
    int ratioPercent = 0;
    int scheme = 0;

    bool operator==(const SymbolKey &) const = default;
};

// Mixes the same fields that operator== compares; a field added to the key belongs here too.
size_t qHash(const SymbolKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbol, key.color, key.pixelSize, key.ratioPercent, key.scheme);
}

// Bounded: user colours are free-form, so an unbounded table could grow with edits.
constexpr qsizetype kMaxCachedSymbols = 2048;

// The pointer leads into the table and holds only until the next insert or clear, so callers copy
// the value out at once.
template <typename T> T *cached(QHash<SymbolKey, T> &table, const SymbolKey &key)
{
    auto found = table.find(key);
    return found == table.end() ? nullptr : &*found;
}

// A full table is emptied as a whole rather than entry by entry, and the entries still in use are
// painted again when next asked for. Pixmaps and icons already handed out stay valid, since Qt
// shares their data by reference count.
template <typename T> void remember(QHash<SymbolKey, T> &table, const SymbolKey &key, const T &value)
{
    if (table.size() >= kMaxCachedSymbols)
        table.clear();
    table.insert(key, value);
}

QHash<SymbolKey, QPixmap> &pixmapTable()
{
    static QHash<SymbolKey, QPixmap> table;
    return table;
}

QHash<SymbolKey, QIcon> &iconTable()
{
    static QHash<SymbolKey, QIcon> table;
    return table;
}

SymbolKey keyFor(const QString &symbol, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    return { symbol, color.rgba(), pixelSize, qRound(devicePixelRatio * 100), int(Theme::instance().scheme()) };
}

// The font has no slashed pin: a ".slash" name gets the glyph struck through, with
// a clear gap along the stroke so it reads on any background.
bool isSlashed(const QString &symbol) { return symbol.endsWith(QLatin1String(".slash")); }

// Paints in logical units: at size 16 and ratio 2 the pixmap has 32 by 32 device pixels, but the
// drawing below still uses a 16 by 16 box.
QPixmap paintSymbol(
    const QString &symbol, const QString &glyph, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(symbolFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph);
    if (isSlashed(symbol)) {
        painter.setRenderHint(QPainter::Antialiasing);
        // At size 16 the division gives about 1.45, so the floor of 1.5 applies; at 22 the stroke
        // is 2.
        const qreal stroke = std::max(1.5, pixelSize / 11.0);
        const QLineF slash(pixelSize * 0.14, pixelSize * 0.14, pixelSize * 0.86, pixelSize * 0.86);
        // Clear mode erases a wider band first, then the stroke is drawn inside it. At size 16 the
        // band is 3.9 wide and the stroke 1.5, which leaves a gap of 1.2 on either side. The pen's
        // black has no effect in this mode.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, stroke * 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(slash);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(slash);
    }
    return pixmap;
}

// A symbol's icon, painted when a size and mode is first asked for rather than
// every variant up front: most buttons are never shown disabled, on a 2x
// screen, or at all, and each new pixel size of the symbol font costs a font
// lookup. Sizes up to twice the symbol's own are painted sharp at that size.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString symbol, QColor color, int pixelSize)
        : m_symbol(std::move(symbol))
        , m_color(std::move(color))
        , m_pixelSize(pixelSize)
    {
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return QStringLiteral("QuenvaraSymbol"); }
    // symbolIcon makes an engine only for a name that has a glyph.
    bool isNull() override { return false; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { QSize(m_pixelSize, m_pixelSize) }; }

    // Fits a square into the request. A 16-pixel symbol asked for at 48 by 40 gets 32, twice its
    // own size, and at 24 by 20 it gets 20.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({ size.width(), size.height(), 2 * m_pixelSize });
        return QSize(side, side);
    }

    // `size` is in device pixels; QIcon gives the pixmap its ratio.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize side = actualSize(size, mode, state);
        if (side.isEmpty())
            return {};
        // Expresses the requested side as a pixel ratio of the symbol's own size: 24 for a
        // 16-pixel symbol gives 1.5, and so a pixmap of 24 device pixels.
        const qreal ratio = qreal(side.width()) / m_pixelSize;
        QPixmap pixmap;
        if (mode == QIcon::Disabled) {
            QColor dimmed = m_color;
            // Scales the colour's own alpha, so a translucent colour gets fainter still.
            // SymbolView uses the same factor when disabled.
            dimmed.setAlphaF(m_color.alphaF() * 0.4);
            pixmap = symbolPixmap(m_symbol, dimmed, m_pixelSize, ratio);
        } else {
            pixmap = symbolPixmap(m_symbol, m_color, m_pixelSize, ratio);
            // Active and selected rows look as the style makes them from the normal pixmap.
            if (mode != QIcon::Normal) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            }
        }
        return pixmap;
    }

    // Asks for the rectangle in device pixels, then centres what came back. At ratio 1 a 16-pixel
    // symbol in a 40 by 40 rectangle comes back 32 wide and is drawn with a margin of 4 on each
    // side.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        // Replaces the ratio that pixmap() worked out with the device's real one, so the size
        // below is right in the painter's units. The call detaches this copy, so the cached pixmap
        // keeps its own ratio.
        drawn.setDevicePixelRatio(ratio);
        const QSize shown = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), drawn);
    }

private:
    QString m_symbol;
    QColor m_color;
    int m_pixelSize;
};

} // namespace

// The name and size are checked before the cache, so a failed request returns a null pixmap and
// leaves no entry behind.
QPixmap symbolPixmap(const QString &symbol, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    const std::optional<QString> glyph = materialGlyphName(symbol);
    if (!glyph || pixelSize <= 0)
        return {};
    const SymbolKey key = keyFor(symbol, color, pixelSize, devicePixelRatio);
    if (const QPixmap *pixmap = cached(pixmapTable(), key))
        return *pixmap;
    const QPixmap pixmap = paintSymbol(symbol, *glyph, color, pixelSize, devicePixelRatio);
    remember(pixmapTable(), key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString &symbol, const QColor &color, int pixelSize)
{
    if (!materialGlyphName(symbol))
        return {};
    const SymbolKey key = keyFor(symbol, color, pixelSize, 0);
    if (const QIcon *icon = cached(iconTable(), key))
        return *icon;
    // The QIcon takes ownership of the engine. Nothing is painted yet.
    const QIcon icon(new SymbolIconEngine(symbol, color, pixelSize));
    remember(iconTable(), key, icon);
    return icon;
}

SymbolView::SymbolView(QWidget *parent)
    : QWidget(parent)
{
    // Clicks go through to the widget underneath, such as a button or row that holds the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fixed in both directions, so a layout gives the view exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString &symbol, int pixelSize, QWidget *parent)
    : SymbolView(parent)
{
    m_symbol = symbol;
    m_pixelSize = pixelSize;
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// The size hint follows the pixel size, so the layout has to be told as well; the other setters
// only need a repaint.
void SymbolView::setPixelSize(int pixelSize)
{
    m_pixelSize = pixelSize;
    updateGeometry();
    update();
}

// A negative radius or an invalid fill draws no tile. A radius of half the view's side gives a
// circle.
void SymbolView::setTile(const QColor &fill, int radius)
{
    m_tileFill = fill;
    m_tileRadius = radius;
    update();
}

QSize SymbolView::sizeHint() const { return { m_pixelSize, m_pixelSize }; }

// The tile is painted before the glyph is looked up, so a view with an unknown symbol still shows
// its tile. Disabling the view fades the glyph but not the tile.
void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_tileRadius >= 0 && m_tileFill.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_tileRadius, m_tileRadius);
        painter.fillPath(path, m_tileFill);
    }
    QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.4);
    const QPixmap glyph = symbolPixmap(m_symbol, color, m_pixelSize, devicePixelRatioF());
    if (glyph.isNull())
        return;
    const QRect box(QPoint(0, 0), QSize(m_pixelSize, m_pixelSize));
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, box.size(), rect()), glyph);
}

} // namespace qv::ui
