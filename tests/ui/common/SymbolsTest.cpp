#include "ui/common/Symbols.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// The ligature must shape to exactly one glyph of the icon font; a name the
// font doesn't know would shape to one glyph per letter.
TEST(Symbols, EveryMappedNameIsOneGlyphOfTheIconFont)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        << "the Material Icons font is not installed";
    for (const QString &symbol : mappedSymbolNames()) {
        const QString glyph = *materialGlyphName(symbol);
        QTextLayout layout(glyph, symbolFont(24));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << symbol.toStdString();
        EXPECT_EQ(runs.first().rawFont().familyName(), QStringLiteral("Material Icons")) << symbol.toStdString();
        EXPECT_EQ(runs.first().glyphIndexes().size(), 1) << symbol.toStdString() << " -> " << glyph.toStdString();
    }
}

TEST(Symbols, AnUnknownNameGivesNoIcon)
{
    EXPECT_FALSE(materialGlyphName(QStringLiteral("not.a.symbol")));
    EXPECT_TRUE(symbolIcon(QStringLiteral("not.a.symbol"), Qt::black).isNull());
    EXPECT_TRUE(symbolPixmap(QString(), Qt::black, 16).isNull());
    EXPECT_FALSE(symbolIcon(QStringLiteral("doc.on.doc"), Qt::black).isNull());
}

} // namespace
} // namespace qv::ui
