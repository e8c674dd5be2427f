#pragma once

// Symbols are named as the actions store them ("doc.on.doc"); they are drawn
// with glyphs of the Material Icons font. An unknown name draws nothing.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

namespace qv::ui {

// The Material Icons ligature for a symbol name, if it has one.
std::optional<QString> materialGlyphName(const QString &symbol);
// Every mapped symbol name, for tests and galleries.
QStringList mappedSymbolNames();
// The names an icon picker offers: one per drawn look, in table order.
QStringList pickerSymbolNames();
// What a name draws (its glyph, and whether it is struck through); names with the
// same look draw the same icon. Empty for an unknown name.
QString drawnLook(const QString &symbol);

QFont symbolFont(int pixelSize);
// The tinted glyph, square, at the device pixel ratio given; null for an unknown name.
QPixmap symbolPixmap(const QString &symbol, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
// The same as an icon, with a dimmed copy for the disabled state; a null icon for an unknown name.
QIcon symbolIcon(const QString &symbol, const QColor &color, int pixelSize = 16);

// A painted symbol: no text, hidden from accessibility unless given a name.
class SymbolView final : public QWidget
{
    Q_OBJECT
public:
    explicit SymbolView(QWidget *parent = nullptr);
    SymbolView(const QString &symbol, int pixelSize, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    // An invalid colour follows the palette's text colour.
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setPixelSize(int pixelSize);
    // A filled circle or rounded square behind the glyph (the icon tiles).
    void setTile(const QColor &fill, int radius);
    bool hasGlyph() const { return materialGlyphName(m_symbol).has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    QColor m_tileFill;
    int m_tileRadius = -1;
    int m_pixelSize = 16;
};

} // namespace qv::ui
