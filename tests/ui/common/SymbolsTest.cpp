/*
 * Checks the icon lookup from symbol name to painted pixels: a name maps to a ligature, the
 * ligature shapes to a glyph, and the glyph is painted into pixmaps and icons that callers share.
 * The list of mapped names drives the broad checks, while small tables of pairs and variants pin
 * down which names or arguments must agree and which must differ. Identity is tested by cache key
 * and appearance by comparing image pixels. The sharing test also switches the application-wide
 * theme, so it has to clear the forced scheme before it ends.
 */
#include "ui/common/Symbols.h"

#include "ui/common/Theme.h"

#include <QFontDatabase>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// The ligature must shape to exactly one glyph of the icon font; a name the
// font doesn't know would shape to one glyph per letter.
TEST(Symbols, EveryMappedNameIsOneGlyphOfTheIconFont)
{
    // Without the font the text would shape in a fallback font and the checks below would blame
    // the names, so stop here.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        << "the Material Icons font is not installed";
    for (const QString &symbol : mappedSymbolNames()) {
        const QString glyph = *materialGlyphName(symbol);
        QTextLayout layout(glyph, symbolFont(24));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Text needing a second font would split into several runs. This must be an ASSERT because
        // first() below needs a non-empty list.
        ASSERT_EQ(runs.size(), 1) << symbol.toStdString();
        EXPECT_EQ(runs.first().rawFont().familyName(), QStringLiteral("Material Icons")) << symbol.toStdString();
        EXPECT_EQ(runs.first().glyphIndexes().size(), 1) << symbol.toStdString() << " -> " << glyph.toStdString();
    }
}

TEST(Symbols, ThePickerOffersEveryLookOnceAndTheSlashedPinIsStruckThrough)
{
    const QStringList offered = pickerSymbolNames();
    QSet<QString> looks;
    for (const QString &symbol : offered) {
        EXPECT_FALSE(looks.contains(drawnLook(symbol))) << symbol.toStdString() << " draws like an earlier choice";
        looks.insert(drawnLook(symbol));
    }
    // The loop above rules out duplicates and this one rules out gaps, so each mapped look has
    // exactly one choice.
    for (const QString &symbol : mappedSymbolNames())
        EXPECT_TRUE(looks.contains(drawnLook(symbol))) << symbol.toStdString() << " has no choice that draws it";

    // Same glyph, different names: one choice. The slash makes its own.
    const struct
    {
        const char *a;
        const char *b;
        bool same;
    } pairs[] = {
        { "pin", "pin.fill", true },
        { "gearshape", "gearshape.2", true },
        { "square.grid.2x2", "square.grid.2x2.fill", true },
        { "xmark.circle", "xmark.circle.fill", true },
        { "pin.fill", "pin.slash", false },
    };
    for (const auto &pair : pairs) {
        const QString a = QString::fromLatin1(pair.a);
        const QString b = QString::fromLatin1(pair.b);
        EXPECT_EQ(drawnLook(a) == drawnLook(b), pair.same) << pair.a << " / " << pair.b;
        // At most one name of a matching pair may be offered: "pin" and "pin.fill" never appear
        // together, while "pin.fill" and "pin.slash" both must.
        EXPECT_EQ(offered.contains(a) && offered.contains(b), !pair.same) << pair.a << " / " << pair.b;
        const QImage imageA = symbolPixmap(a, Qt::black, 24).toImage();
        const QImage imageB = symbolPixmap(b, Qt::black, 24).toImage();
        // Ties drawnLook() to the real painting: equal looks must give equal pixels, and different
        // looks different ones.
        EXPECT_EQ(imageA == imageB, pair.same) << pair.a << " / " << pair.b;
    }
}

TEST(Symbols, AnUnknownNameGivesNoIcon)
{
    EXPECT_FALSE(materialGlyphName(QStringLiteral("not.a.symbol")));
    EXPECT_TRUE(symbolIcon(QStringLiteral("not.a.symbol"), Qt::black).isNull());
    EXPECT_TRUE(symbolPixmap(QString(), Qt::black, 16).isNull());
    // A known name must still give an icon, or the checks above would pass with a lookup that
    // always fails.
    EXPECT_FALSE(symbolIcon(QStringLiteral("doc.on.doc"), Qt::black).isNull());
}

// Rows and buttons share one painted copy; anything that changes the drawing gets its own.
TEST(Symbols, PixmapsAndIconsArePaintedOnceAndShared)
{
    const QString copy = QStringLiteral("doc.on.doc");
    const QPixmap base = symbolPixmap(copy, Qt::red, 16, 1.0);
    ASSERT_FALSE(base.isNull());
    // Copies of a QPixmap keep its cache key, so equal keys mean shared pixel data, not just a
    // similar drawing.
    EXPECT_EQ(symbolPixmap(copy, QColor(Qt::red), 16, 1.0).cacheKey(), base.cacheKey());
    EXPECT_EQ(symbolIcon(copy, Qt::red, 16).cacheKey(), symbolIcon(copy, Qt::red, 16).cacheKey());

    // Each entry changes one argument of the base call, so a failure names the argument that was
    // ignored.
    const struct
    {
        const char *what;
        QPixmap pixmap;
    } others[] = {
        { "another symbol", symbolPixmap(QStringLiteral("pin.fill"), Qt::red, 16, 1.0) },
        { "another colour", symbolPixmap(copy, Qt::blue, 16, 1.0) },
        { "another alpha", symbolPixmap(copy, QColor(255, 0, 0, 100), 16, 1.0) },
        { "another size", symbolPixmap(copy, Qt::red, 18, 1.0) },
        { "another ratio", symbolPixmap(copy, Qt::red, 16, 2.0) },
    };
    for (const auto &other : others) {
        // A null pixmap's key would differ from the base too, and the next check would then prove
        // nothing.
        ASSERT_FALSE(other.pixmap.isNull()) << other.what;
        EXPECT_NE(other.pixmap.cacheKey(), base.cacheKey()) << other.what;
    }
    // size() counts device pixels: 16 at ratio 2.0 gives 32.
    EXPECT_EQ(symbolPixmap(copy, Qt::red, 16, 2.0).size(), QSize(32, 32));
    EXPECT_NE(symbolIcon(copy, Qt::red, 16).cacheKey(), symbolIcon(copy, Qt::red, 18).cacheKey());

    // A scheme switch paints afresh, and going back finds the first copy again.
    Theme &theme = Theme::instance();
    const ColorScheme before = theme.scheme();
    // Picks the opposite of the current scheme, so the switch is real whichever one the test
    // starts in.
    const ColorScheme other = before == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    theme.setForcedScheme(other);
    EXPECT_NE(symbolPixmap(copy, Qt::red, 16, 1.0).cacheKey(), base.cacheKey());
    theme.setForcedScheme(before);
    EXPECT_EQ(symbolPixmap(copy, Qt::red, 16, 1.0).cacheKey(), base.cacheKey());
    // The theme is shared by the whole process. The checks since the switch are EXPECTs, so a
    // failure there still reaches this reset.
    theme.setForcedScheme(std::nullopt);
}

// The disabled state is a dimmed copy of the same glyph.
TEST(Symbols, TheDisabledIconIsDimmed)
{
    const QIcon icon = symbolIcon(QStringLiteral("checkmark"), QColor(0, 0, 0, 255), 16);
    const QImage normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    // Only alpha is compared, taking the most opaque pixel of each image, so antialiased edges
    // don't matter.
    int strongest = 0, strongestDisabled = 0;
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            strongest = qMax(strongest, qAlpha(normal.pixel(x, y)));
            strongestDisabled = qMax(strongestDisabled, qAlpha(disabled.pixel(x, y)));
        }
    }
    EXPECT_GT(strongest, 200);
    // A blank disabled icon would satisfy the upper limit below, so it is ruled out first.
    EXPECT_GT(strongestDisabled, 0);
    // Integer arithmetic: with a strongest alpha of 255 the limit is 153, so the disabled glyph
    // may reach 152 at most.
    EXPECT_LT(strongestDisabled, strongest * 6 / 10);
}

} // namespace
} // namespace qv::ui
