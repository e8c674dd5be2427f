/*
 * Checks the colour tables of both schemes by arithmetic and the look of the kit's controls by
 * laying them out under the style sheet. The contrast tests express a foreground and its
 * background as functions of ThemeColors, flatten translucent layers onto what lies beneath, and
 * compare the contrast ratio with a minimum, so the same rows serve light and dark. The
 * user-colour tests do likewise for colours that actions carry, after userMarkColor or
 * userTextFill has had the chance to adjust them. The control tests go through the shared Theme
 * instance, so the scheme has to be forced before its style sheet is read, and a forced scheme
 * outlives the test that set it.
 */
#include "model/BuiltInCatalog.h"
#include "ui/common/HexColor.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Text needs 4.5:1, marks (icons, outlines, check marks, focus rings) 3:1.
constexpr qreal kText = 4.5;
constexpr qreal kMark = 3.0;
// Applies to the two disabled outline rows. The text of a disabled format is still held to kText.
constexpr qreal kDisabledOutline = 2.0;

using Pick = std::function<QColor(const ThemeColors &)>;

// One row of the contrast table. Both colours are functions instead of values, so a row can be
// built once and evaluated against either scheme. The ratio is inclusive: a contrast of exactly
// 4.5 passes a kText row.
struct Pair
{
    // Goes into the failure message and need not be unique. The provider rows repeat their text,
    // which is why the test prints the row index as well.
    const char *what;
    Pick foreground;
    Pick background;
    qreal ratio;
};

// A colour at an opacity laid over the card surface: badges and icon tiles.
Pick tintOnSurface(QColor ThemeColors::*color, qreal alpha)
{
    // The member pointer and the alpha are captured by value, so the Pick stays valid after this
    // call returns. At alpha 0.08 the result is 8 percent of the colour and 92 percent of the card
    // surface, in each channel.
    return [color, alpha](const ThemeColors &c) { return composite(withAlpha(c.*color, alpha), c.surface); };
}

// The usual way to name a table colour in a row. An opaque colour comes back unchanged, so it can
// be paired with a background of any kind.
Pick field(QColor ThemeColors::*color)
{
    // A translucent colour is mixed with the card surface here, whatever background the row names.
    // For such a colour on the window or in a section use onWindow() or onSection(), or the ratio
    // is measured on the wrong mix.
    return [color](const ThemeColors &c) { return composite(c.*color, c.surface); };
}

// Computes the same as field(). In a row it states outright which backdrop a possibly translucent
// outline was flattened on, next to onSection() and onWindow().
Pick onSurface(QColor ThemeColors::*color)
{
    return [color](const ThemeColors &c) { return composite(c.*color, c.surface); };
}

// Flattens a colour onto a studio section, which is itself a translucent fill over the window.
Pick onSection(QColor ThemeColors::*color)
{
    return [color](const ThemeColors &c) {
        // The inner composite must come first: the section fill is laid on the window, then the
        // colour on that result. The rows that use this repeat the same 0.08 fill as their
        // background, so both have to change together.
        return composite(c.*color, composite(withAlpha(c.secondaryText, 0.08), c.window));
    };
}

// Flattens a colour directly onto the window, for marks such as the scroll handle that have no
// card beneath them.
Pick onWindow(QColor ThemeColors::*color)
{
    return [color](const ThemeColors &c) { return composite(c.*color, c.window); };
}

// The result panel on the canvas, and the preview well on it.
QColor resultPanel(const ThemeColors &c) { return composite(c.resultPanel, c.hubBackground[1]); }
// Stacks three layers: canvas, panel, well. Because it starts from resultPanel(), changing the
// panel or canvas colour also shifts the background that the well rows are measured against.
QColor resultWell(const ThemeColors &c) { return composite(c.resultWell, resultPanel(c)); }
// The frosted cards on the canvas (the input card, the selected-action row): light 0.86, dark 0.72.
QColor canvasCard(const ThemeColors &c)
{
    // The function receives the colours but not the scheme, so it tells dark from light by the
    // window's lightness, with the split halfway up the 0 to 255 scale. A dark scheme whose window
    // reached 128 would be given the light opacity.
    const bool dark = c.window.lightness() < 128;
    return composite(withAlpha(c.surface, dark ? 0.72 : 0.86), c.hubBackground[1]);
}

// Adapts one of the plain surface functions above to a Pick, so that a layered surface can stand
// in a row beside field().
Pick on(QColor (*surface)(const ThemeColors &))
{
    return [surface](const ThemeColors &c) { return surface(c); };
}

// Builds the table afresh on each call: the fixed rows first, then two rows for each of the six
// provider colours. Nothing in it depends on a scheme; that enters when a row's functions are
// called.
std::vector<Pair> pairs()
{
    std::vector<Pair> table {
        { "text on window", field(&ThemeColors::text), field(&ThemeColors::window), kText },
        { "text on card", field(&ThemeColors::text), field(&ThemeColors::surface), kText },
        { "secondary on window", field(&ThemeColors::secondaryText), field(&ThemeColors::window), kText },
        { "secondary on card", field(&ThemeColors::secondaryText), field(&ThemeColors::surface), kText },
        { "accent text on window (saved time)", field(&ThemeColors::accentInk), field(&ThemeColors::window), kText },
        { "accent text on card", field(&ThemeColors::accentInk), field(&ThemeColors::surface), kText },
        { "error text on card", field(&ThemeColors::danger), field(&ThemeColors::surface), kText },
        { "placeholder in a field", field(&ThemeColors::tertiaryText), field(&ThemeColors::surface), kText },
        { "tertiary on window", field(&ThemeColors::tertiaryText), field(&ThemeColors::window), kText },
        { "tertiary on a raised row", field(&ThemeColors::tertiaryText), field(&ThemeColors::surfaceRaised), kText },
        { "input hint in the home editor", field(&ThemeColors::tertiaryText), field(&ThemeColors::editorFill), kText },
        { "input hint on the canvas card", field(&ThemeColors::tertiaryText), on(canvasCard), kText },
        { "route summary on the canvas card", field(&ThemeColors::secondaryText), on(canvasCard), kText },
        { "white on the accent (primary buttons)", field(&ThemeColors::accentText), field(&ThemeColors::accent),
            kText },
        { "text on the result panel", field(&ThemeColors::text), on(resultPanel), kText },
        { "secondary on the result panel", field(&ThemeColors::secondaryText), on(resultPanel), kText },
        { "\"Error\" on the result panel", field(&ThemeColors::danger), on(resultPanel), kText },
        { "text in the result well", field(&ThemeColors::text), on(resultWell), kText },
        { "secondary in the result well", field(&ThemeColors::secondaryText), on(resultWell), kText },
        { "PDF symbol in the result well", field(&ThemeColors::systemBlue), on(resultWell), kMark },
        { "connect error box text", field(&ThemeColors::danger), tintOnSurface(&ThemeColors::danger, 0.08), kText },
        { "connect error box text on the sheet", field(&ThemeColors::danger),
            [](const ThemeColors &c) { return composite(withAlpha(c.danger, 0.08), c.window); }, kText },
        { "\"Connected\" badge", field(&ThemeColors::success), tintOnSurface(&ThemeColors::success, 0.16), kText },
        { "\"Not Connected\" badge", field(&ThemeColors::systemOrange), tintOnSurface(&ThemeColors::systemOrange, 0.16),
            kText },
        { "\"Action Override\" badge", field(&ThemeColors::systemOrange),
            tintOnSurface(&ThemeColors::systemOrange, 0.18), kText },
        { "\"Global Default\" badge", field(&ThemeColors::systemBlue), tintOnSurface(&ThemeColors::systemBlue, 0.16),
            kText },
        { "\"Reconnect\" label", field(&ThemeColors::secondaryTint), tintOnSurface(&ThemeColors::secondaryTint, 0.14),
            kText },
        { "\"Reconnect\" hovered", field(&ThemeColors::secondaryTint), tintOnSurface(&ThemeColors::secondaryTint, 0.18),
            kText },
        { "banner text", field(&ThemeColors::bannerText), field(&ThemeColors::bannerFill), kText },
        { "banner button hovered", field(&ThemeColors::bannerButtonText), field(&ThemeColors::bannerButtonHover),
            kText },
        { "checkbox outline", field(&ThemeColors::controlBorder), field(&ThemeColors::surface), kMark },
        // Disabled controls are exempt from 3:1, but their outline must still show.
        { "disabled chip outline on card", onSurface(&ThemeColors::disabledOutline), field(&ThemeColors::surface),
            kDisabledOutline },
        { "disabled format outline in a studio section", onSection(&ThemeColors::disabledOutline),
            [](const ThemeColors &c) { return composite(withAlpha(c.secondaryText, 0.08), c.window); },
            kDisabledOutline },
        { "disabled format text in a studio section", field(&ThemeColors::tertiaryText),
            [](const ThemeColors &c) { return composite(withAlpha(c.secondaryText, 0.08), c.window); }, kText },
        { "focus ring on window", field(&ThemeColors::focusRing), field(&ThemeColors::window), kMark },
        { "focus ring on card", field(&ThemeColors::focusRing), field(&ThemeColors::surface), kMark },
        // The banner is light in both schemes; its button's ring is drawn in the banner's text colour.
        { "focus ring on banner", field(&ThemeColors::bannerText), field(&ThemeColors::bannerFill), kMark },
        { "focus ring on a primary button", field(&ThemeColors::text), field(&ThemeColors::accent), kMark },
        { "scroll handle", onWindow(&ThemeColors::scrollHandle), field(&ThemeColors::window), kMark },
        { "clear and search icons", field(&ThemeColors::secondaryText), field(&ThemeColors::surface), kMark },
        { "pin mark", field(&ThemeColors::systemOrange), field(&ThemeColors::surface), kMark },
        { "selected mark", field(&ThemeColors::systemBlue), field(&ThemeColors::surface), kMark },
        { "toast check mark", field(&ThemeColors::toastMark), field(&ThemeColors::toastMaterial), kMark },
        { "toast text", field(&ThemeColors::text), field(&ThemeColors::toastMaterial), kText },
    };
    // Every provider's icon on its tile, and its outline and check mark on a selected card.
    for (int i = 0; i < 6; ++i) {
        // The index is captured by value because the functions run long after the loop has ended.
        // The provider colour is used without flattening, so the ratio assumes that it is opaque.
        const Pick mark = [i](const ThemeColors &c) { return c.provider[i]; };
        // The tile is tinted with the icon's own colour, which pulls the background towards the
        // mark. A provider colour that passes on the bare card can therefore still fail here.
        table.push_back({ "provider icon on its tile", mark,
            [i](const ThemeColors &c) { return composite(withAlpha(c.provider[i], 0.16), c.surface); }, kMark });
        // A selected card carries a weaker tint of the same colour, 0.1 against the tile's 0.16,
        // so it needs its own row.
        table.push_back({ "provider check on a selected card", mark,
            [i](const ThemeColors &c) { return composite(withAlpha(c.provider[i], 0.1), c.surface); }, kMark });
    }
    return table;
}

// Walks the whole table once for each scheme. The checks are EXPECTs, so one run reports every
// failing pair and a palette change can be judged as a whole.
TEST(ThemeContrast, EveryPairOfTheTableMeetsItsRatioInBothSchemes)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const ThemeColors colors = Theme::colorsFor(scheme);
        // Restarts for each scheme, so an index points at the same row in light and dark.
        int index = 0;
        for (const Pair &pair : pairs()) {
            // Both functions get the same ThemeColors, so a foreground from one scheme cannot be
            // measured against a background from the other.
            const qreal ratio = contrastRatio(pair.foreground(colors), pair.background(colors));
            EXPECT_GE(ratio, pair.ratio) << pair.what << " #" << index
                                         << (scheme == ColorScheme::dark ? " dark" : " light") << ": " << ratio;
            ++index;
        }
    }
}

// Every colour a user's action can carry: the shipped catalog's and the studio's presets.
QList<QColor> userColours()
{
    // Collected without removing repeats: a colour found in both lists would simply be checked
    // twice.
    QList<QColor> colours;
    for (const AIAction &action : builtInCatalog())
        colours.append(colorFromHex(action.colorHex));
    for (const ActionColorOption &preset : ActionColorOption::presets())
        colours.append(colorFromHex(preset.hex));
    return colours;
}

// A place where a user's colour is drawn as a mark, either straight on a surface or on a tile
// tinted with that same mark.
struct UserSurface
{
    const char *what;
    // Takes the stored colour as well as the theme because the studio washes its background in
    // that colour. The other surfaces ignore the argument.
    std::function<QColor(const ThemeColors &, const QColor &stored)> under;
    // The opacity of the tile between mark and surface. Zero means there is no tile and the mark
    // is compared with the surface itself.
    qreal tileAlpha;
};

std::vector<UserSurface> userSurfaces()
{
    // Makes a surface function out of a single theme colour. The outer lambda takes the member
    // pointer; the one it returns has the signature of UserSurface::under and drops the stored
    // colour.
    const auto fixed
        = [](QColor ThemeColors::*color) { return [color](const ThemeColors &c, const QColor &) { return c.*color; }; };
    return {
        { "sidebar row, selected",
            [](const ThemeColors &c, const QColor &) { return composite(c.selection, c.surfaceRaised); }, 0.0 },
        { "sidebar row", fixed(&ThemeColors::surfaceRaised), 0.0 },
        { "library card", fixed(&ThemeColors::surface), 0.0 },
        { "library card, hovered", fixed(&ThemeColors::surfaceRaised), 0.0 },
        { "selected-action tile on the canvas",
            [](const ThemeColors &c, const QColor &) {
                return composite(withAlpha(c.surface, 0.72), c.hubBackground[1]);
            },
            0.14 },
        { "studio preview tile on the washed section",
            [](const ThemeColors &c, const QColor &stored) {
                // From the bottom up: the window, the wash in the user's colour, then the section
                // fill at 8 percent. Swapping wash and fill would give a different background from
                // the one the studio tests below use.
                return composite(withAlpha(c.secondaryText, 0.08), composite(userWash(stored, c.window), c.window));
            },
            0.16 },
        { "checked colour row",
            [](const ThemeColors &c, const QColor &) { return composite(withAlpha(c.secondaryText, 0.08), c.window); },
            0.28 },
    };
}

// Combines each user colour with each surface in both schemes, so a new preset or catalog action
// is covered as soon as it is in its list.
TEST(UserColours, EveryCatalogAndPresetColourStandsOutOnEverySurfaceInBothSchemes)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const ThemeColors c = Theme::colorsFor(scheme);
        const char *name = scheme == ColorScheme::dark ? "dark" : "light";
        for (const QColor &stored : userColours()) {
            for (const UserSurface &surface : userSurfaces()) {
                const QColor under = surface.under(c, stored);
                // The function is given the bare surface and the tile's opacity, not a finished
                // tile colour. The tile is tinted with the colour being returned, so the
                // background shifts with each candidate.
                const QColor shown = userMarkColor(stored, under, surface.tileAlpha);
                // The tile is built from the colour shown, not the stored one. At a tileAlpha of
                // 0.14 the background is 14 percent mark and 86 percent surface, and that mix is
                // what the mark has to stand out from.
                const QColor behind
                    = surface.tileAlpha > 0 ? composite(withAlpha(shown, surface.tileAlpha), under) : under;
                EXPECT_GE(contrastRatio(shown, behind), kMark)
                    << surface.what << " " << name << " " << stored.name().toStdString() << " shown as "
                    << shown.name().toStdString();
                // The same colour to the eye: its hue moves by rounding only.
                if (stored.hslSaturation() > 20 && shown != stored) {
                    const int drift = std::abs(shown.hslHue() - stored.hslHue());
                    // Hue is a circle of 360 degrees, so the shorter way round counts. Hues 358
                    // and 2 differ by 356 as numbers, but min(356, 4) gives 4, which is still
                    // accepted.
                    EXPECT_LE(std::min(drift, 360 - drift), 4) << stored.name().toStdString();
                }
            }
            // Sits outside the surface loop because the result depends on the stored colour alone.
            // The fill may differ from the stored colour, so the text is measured against the
            // returned fill.
            const UserFill fill = userTextFill(stored);
            EXPECT_GE(contrastRatio(fill.text, fill.fill), kText) << stored.name().toStdString();
        }
    }
}

// The sweep above would also pass if each colour were pushed far beyond what it needs. This test
// pins the other side: no change where none is needed, and otherwise no more than needed.
TEST(UserColours, AColourThatAlreadyStandsOutIsDrawnAsStoredAndTheMoveIsTheSmallest)
{
    const QColor black(0x11, 0x18, 0x27);
    // Covers both directions with exact equality: a dark mark on white and a light amber on a
    // near-black card must come back untouched.
    EXPECT_EQ(userMarkColor(black, Qt::white), black);
    EXPECT_EQ(userMarkColor(QColor(0xF5, 0x9E, 0x0B), QColor(0x11, 0x11, 0x14)), QColor(0xF5, 0x9E, 0x0B));
    // Moved, it stops at the first lightness that passes: one step back fails.
    const QColor blue(0x1D, 0x4E, 0xD8);
    const QColor dark(0x24, 0x24, 0x2C);
    const QColor shown = userMarkColor(blue, dark);
    // An assertion that stops the test, since the step back below says something only about a
    // colour that was moved.
    ASSERT_NE(shown, blue);
    EXPECT_GT(shown.lightness(), blue.lightness());
    // On a dark card the mark is made lighter, so one step back is one less on the 0 to 255
    // lightness scale with hue and saturation kept. On a light background the step would have to
    // go the other way.
    const QColor stepBack = QColor::fromHsl(shown.hslHue(), shown.hslSaturation(), shown.lightness() - 1);
    EXPECT_LT(contrastRatio(stepBack, dark), kMark);
    // Light text goes on a dark fill and dark text on a light one; neither fill moves when it already reads.
    const UserFill onNavy = userTextFill(QColor(0x1E, 0x3A, 0x8A));
    // White already reads on this navy, so the fill must come back exactly as stored.
    EXPECT_EQ(onNavy.text, QColor(Qt::white));
    EXPECT_EQ(onNavy.fill, QColor(0x1E, 0x3A, 0x8A));
    const UserFill onAmber = userTextFill(QColor(0xF5, 0x9E, 0x0B));
    // Amber is light, so its text must come from the bottom quarter of the lightness scale. The
    // bound leaves the exact ink open.
    EXPECT_LT(onAmber.text.lightness(), 64);
    const UserFill onEmerald = userTextFill(QColor(0x10, 0xB9, 0x81));
    // For this middling green the test fixes just the outcome, leaving it open which ink is chosen
    // and whether the fill moves.
    EXPECT_GE(contrastRatio(onEmerald.text, onEmerald.fill), kText);
}

TEST(ThemeContrast, TheResultWellReadsAsASurfaceInBothSchemes)
{
    // The well must show on the panel in dark as well as it does in light.
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const ThemeColors c = Theme::colorsFor(scheme);
        // Two equal colours give a ratio of 1.0, so 1.08 asks for a small but real step. The well
        // is a surface and not a mark, hence a bound so far below kMark.
        EXPECT_GE(contrastRatio(resultWell(c), resultPanel(c)), 1.08)
            << (scheme == ColorScheme::dark ? "dark" : "light");
    }
}

// Here the background depends on a user's colour, so these cases cannot be rows of pairs(), whose
// functions see the theme alone.
TEST(ThemeContrast, TextOnTheStudioWashedInAnyUserColourReads)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const ThemeColors c = Theme::colorsFor(scheme);
        for (const QColor &stored : userColours()) {
            // The wash at its strongest, and the section fill on it.
            const QColor washed = composite(userWash(stored, c.window), c.window);
            // Laid over the washed window and not the plain one, so the section keeps part of the
            // user's colour and the text in it has to cope with both layers.
            const QColor section = composite(withAlpha(c.secondaryText, 0.08), washed);
            // Holds finished colours in place of functions, since the table is rebuilt inside the
            // loops for each scheme and stored colour.
            const struct
            {
                const char *what;
                QColor ink;
                QColor under;
            } cases[] = {
                { "title on the wash", c.text, washed },
                { "caption on the wash", c.secondaryText, washed },
                { "text in a section", c.text, section },
                { "caption in a section", c.secondaryText, section },
                { "\"Action Override\" badge", c.systemOrange, composite(withAlpha(c.systemOrange, 0.15), section) },
                { "\"Global Default\" badge", c.systemBlue, composite(withAlpha(c.systemBlue, 0.15), section) },
                { "error in a section", c.danger, section },
            };
            for (const auto &pair : cases)
                EXPECT_GE(contrastRatio(pair.ink, pair.under), kText)
                    << pair.what << (scheme == ColorScheme::dark ? " dark " : " light ") << stored.name().toStdString();
        }
    }
}

// Anchors the two helpers that the other contrast tests rely on. If they were off, those tests
// could pass or fail for the wrong reason.
TEST(ThemeContrast, RatioAndCompositeFollowTheirDefinitions)
{
    // White has luminance 1 and black 0, and each gets 0.05 added: 1.05 / 0.05 = 21, the highest
    // ratio possible.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    // A grey just short of 4.5, which guards the luminance curve: the channel 119/255 becomes
    // about 0.184 in linear light, and 1.05 / 0.234 is about 4.48. Using the channel value
    // directly would give about 2.03.
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // The two ends of the alpha range: a fully transparent top leaves the base as it was, and a
    // fully opaque one replaces it.
    EXPECT_EQ(composite(QColor(0, 0, 0, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(composite(QColor(255, 255, 255, 255), QColor(10, 20, 30)), QColor(255, 255, 255));
    // Half of 255 is 127.5, so this also pins that the mix rounds up to 128 and does not truncate.
    EXPECT_EQ(composite(withAlpha(Qt::white, 0.5), Qt::black), QColor(128, 128, 128));
}

TEST(ThemeContrast, TheSchemesDifferWhereTheDarkNeedsLighterMarks)
{
    // A dark variant copied from the light one would sink into the dark card.
    const ThemeColors light = Theme::colorsFor(ColorScheme::light);
    const ThemeColors dark = Theme::colorsFor(ColorScheme::dark);
    // Compares lightness provider by provider, so a single entry left at its light value, or
    // darkened, fails with its index.
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(dark.provider[i].lightness(), light.provider[i].lightness()) << i;
    EXPECT_GT(dark.systemBlue.lightness(), light.systemBlue.lightness());
    EXPECT_GT(dark.systemOrange.lightness(), light.systemOrange.lightness());
}

// The look of the kit's controls once the window's style sheet is on.
class KitLook : public testing::Test
{
protected:
    // Runs before each test because the Theme instance is shared: a scheme forced by an earlier
    // test would still be in force and make the result depend on test order.
    void SetUp() override { Theme::instance().setForcedScheme(ColorScheme::light); }
};

TEST_F(KitLook, ScrollBarsHaveNoArrowButtonsAndAThinHandle)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        // Comes before styleSheet() is read two lines below, so the window gets the sheet of the
        // scheme under test.
        Theme::instance().setForcedScheme(scheme);
        QWidget window;
        window.setStyleSheet(Theme::instance().styleSheet());
        auto *layout = new QVBoxLayout(&window);
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto *page = new QWidget;
        // Far taller than the 300 pixel window, so the scroll area has a range and must show its
        // bar.
        page->setMinimumHeight(2000);
        scroll->setWidget(page);
        layout->addWidget(scroll);
        window.resize(300, 300);
        window.show();
        // Lets the pending layout work run. Before it, the bar's visibility and geometry may not
        // be settled.
        QCoreApplication::processEvents();

        QScrollBar *bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        // Filled by hand because QScrollBar's own initStyleOption() is protected. The values
        // mirror the live bar, so the style computes the same parts that it would paint.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        // An empty rectangle means the style gives the arrow no room at all, neither space nor a
        // clickable area.
        for (auto control : { QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine })
            EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar).isEmpty());
        EXPECT_LE(bar->width(), 10);
        // The page's transparent rule must not reach the bar: its track stays the kit's.
        EXPECT_FALSE(scroll->widget()->autoFillBackground());

        // No bar while the content fits.
        page->setMinimumHeight(50);
        // The bar hides in response to the new layout, which is handled by the event loop and not
        // inside setMinimumHeight().
        QCoreApplication::processEvents();
        EXPECT_FALSE(bar->isVisible());
    }
}

TEST_F(KitLook, ThePickerDrawsTheKitArrowInsteadOfTheStyleBox)
{
    QWidget window;
    window.setStyleSheet(Theme::instance().styleSheet());
    auto *layout = new QVBoxLayout(&window);
    auto *picker = new ComboBox(&window);
    picker->addItems({ QStringLiteral("One"), QStringLiteral("Two") });
    layout->addWidget(picker);
    window.show();
    QCoreApplication::processEvents();
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.subControls = QStyle::SC_All;
    // Asks the style for the arrow's place instead of comparing pixels, so the check does not
    // depend on how the arrow is painted.
    const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
    EXPECT_EQ(arrow.width(), 24);
    // QRect::right() is left + width - 1, so in a picker 100 pixels wide the edge is at 99 and the
    // arrow area must reach at least 98.
    EXPECT_GE(arrow.right(), picker->rect().right() - 1);
}

TEST_F(KitLook, ButtonsKeepThePixelSizeTheirScreenAsksFor)
{
    QWidget window;
    window.setStyleSheet(Theme::instance().styleSheet());
    auto *layout = new QVBoxLayout(&window);
    QPushButton *plain = makeButton(QStringLiteral("Plain"), nullptr, &window);
    QPushButton *small = makeButton(QStringLiteral("Small"), nullptr, &window);
    // Set on the button while the window's sheet is in force. In Qt a font size from a matching
    // style sheet rule wins over setFont(), so this shows that no such rule gets in the way.
    small->setFont(Theme::font(11));
    layout->addWidget(plain);
    layout->addWidget(small);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(small->font().pixelSize(), 11);
    // font() reports the size asked for, while QFontInfo reports the size of the font really
    // found. Both have to be 11.
    EXPECT_EQ(QFontInfo(small->font()).pixelSize(), 11);
    // With whole-pixel heights this means no taller than the plain button. Equal heights are
    // allowed, while the text itself must be strictly smaller.
    EXPECT_LT(small->sizeHint().height(), plain->sizeHint().height() + 1);
    EXPECT_LT(small->fontMetrics().height(), plain->fontMetrics().height());
}

TEST_F(KitLook, DisclosureAndCheckBoxAreTheKitsAndKeepTheirState)
{
    // The visible title is empty, so the accessible name has to come from the second argument.
    DisclosureButton disclosure(QString(), QStringLiteral("Technical details"));
    EXPECT_TRUE(disclosure.isCheckable());
    EXPECT_EQ(disclosure.accessibleName(), QStringLiteral("Technical details"));
    disclosure.resize(disclosure.sizeHint());
    disclosure.show();
    // Without a position the click lands in the middle of the widget, which is why the button is
    // first resized to its hint.
    QTest::mouseClick(&disclosure, Qt::LeftButton);
    EXPECT_TRUE(disclosure.isChecked());
    // Open or closed, the same flat size.
    EXPECT_EQ(disclosure.sizeHint(), DisclosureButton(QString(), QStringLiteral("Technical details")).sizeHint());

    CheckBox box(QStringLiteral("Use this provider for everything"));
    box.resize(box.sizeHint());
    box.show();
    // Aims at the left end, where the indicator is. The next click lands 6 pixels from the right
    // edge, so together they show that the whole width toggles the box, not just the square.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 6, box.height() / 2));
    EXPECT_FALSE(box.isChecked());
    EXPECT_GE(box.sizeHint().width(), box.fontMetrics().horizontalAdvance(box.text()));
}

TEST_F(KitLook, SearchFieldIconsFollowTheScheme)
{
    QLineEdit field;
    setUpSearchField(&field);
    EXPECT_TRUE(field.isClearButtonEnabled());
    // This is the object name Qt gives its built-in clear action. The lookup depends on that
    // internal name, hence the assertion before the pointer is used.
    QAction *clear = field.findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clear, nullptr);
    // The style's own clear icon is replaced by the kit's tinted one, and again on a scheme change.
    const qint64 lightIcon = clear->icon().cacheKey();
    EXPECT_FALSE(clear->icon().isNull());
    Theme::instance().setForcedScheme(ColorScheme::dark);
    // Checked without running the event loop, so the icon must be replaced while setForcedScheme()
    // is still executing.
    EXPECT_NE(clear->icon().cacheKey(), lightIcon);
    EXPECT_FALSE(clear->icon().isNull());
    // Leaves the shared theme light for the tests that follow.
    Theme::instance().setForcedScheme(ColorScheme::light);
}

TEST(Theme, AForcedSchemeRepaintsAndSwitchesTheTable)
{
    Theme &theme = Theme::instance();
    // Created before the first switch so that both signals are counted.
    QSignalSpy changed(&theme, &Theme::changed);
    theme.setForcedScheme(ColorScheme::dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_LT(theme.colors().window.lightness(), 128);
    // The application palette has to follow too, since widgets without a style sheet rule take
    // their colours from it.
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 128);
    // The first argument is the one for dark. Black is passed there, the reverse of what a dark
    // scheme would draw, so a pick by brightness could not pass unnoticed.
    EXPECT_EQ(theme.pick(Qt::black, Qt::white), QColor(Qt::black));
    theme.setForcedScheme(ColorScheme::light);
    EXPECT_FALSE(theme.isDark());
    EXPECT_GE(qApp->palette().color(QPalette::Window).lightness(), 128);
    // One signal for each of the two switches. A higher count would mean that listeners restyle
    // more than once for a single change.
    EXPECT_EQ(changed.count(), 2);
}

TEST(Theme, StyleSheetColoursReadBackExactlyAtEveryAlpha)
{
    // Qt truncates fractional alphas and reads an alpha of 1 as a fraction.
    for (int alpha = 0; alpha <= 255; ++alpha) {
        // The three channels differ from one another, so a swapped channel shows up as well as a
        // wrong alpha.
        const QColor color(0x63, 0x66, 0xF1, alpha);
        QLabel label;
        label.setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(color)));
        // Applies the style sheet to the palette without showing the label, which keeps 256 rounds
        // cheap. Without it the palette might still hold the default colour.
        label.ensurePolished();
        EXPECT_EQ(label.palette().color(QPalette::WindowText), color) << rgba(color).toStdString();
    }
}

} // namespace
} // namespace qv::ui
