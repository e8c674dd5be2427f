#pragma once

// The one table of colours, radii, spacing and type sizes. Painters read it
// directly; style sheets are generated from it, so both always agree.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <optional>

class QApplication;
class QWidget;

namespace qv::ui {

enum class ColorScheme { light, dark };

// Colours of one scheme.
struct ThemeColors
{
    QColor window; // window and sheet background
    QColor surface; // cards, fields
    QColor surfaceRaised; // hovered cards, sidebars
    QColor border; // hairlines around cards and fields
    QColor text; // primary text
    QColor secondaryText; // captions, hints
    QColor tertiaryText; // placeholders, disabled text
    QColor accent; // primary buttons, highlights, the ready state
    QColor accentText; // text on the accent
    QColor secondaryTint; // secondary buttons and badges
    QColor danger; // destructive actions, errors
    QColor success; // "On" badges, connected states
    QColor selection; // selected rows
    QColor accentInk; // the accent as text or a mark on the window (saved time, "Connecting...")
    QColor focusRing; // the keyboard focus ring of every control
    QColor controlBorder; // checkbox and radio outlines
    QColor disabledOutline; // the solid outline of a disabled chip or segment: seen, but quieter than an enabled one
    QColor scrollHandle; // scroll bar handles
    QColor systemBlue; // "Global Default", the selected mark, the PDF symbol
    QColor systemOrange; // "Action Override", the pin mark, "Not Connected"
    QColor toastMark; // the toast's check mark
    QColor bannerFill; // the on-device notice on the home page
    QColor bannerStroke;
    QColor bannerText;
    QColor bannerButton;
    QColor bannerButtonHover;
    QColor bannerButtonText;
    QColor resultPanel; // the result panel's fill on the canvas
    QColor resultWell; // the result's preview well on that panel
    QColor toastMaterial; // the toast's capsule
    QColor editorFill; // the home input card's editor
    QColor faintStroke; // hairlines of the home cards
    QColor attachmentTile; // the input card's attachment tiles
    // Provider marks, in AIProvider's declared order: useDefault, on-device,
    // OpenAI, Gemini, Anthropic, the local preview engine.
    QColor provider[6];
    QColor hubBackground[3]; // the home canvas gradient, top-leading to bottom-trailing
};

struct ThemeMetrics
{
    int radiusCard = 14;
    int radiusTile = 9;
    int radiusField = 10;
    int radiusSmall = 6;
    int spacingTight = 4;
    int spacingSmall = 8;
    int spacing = 12;
    int spacingLarge = 16;
    int spacingPage = 20;
};

// Pixel sizes of the text styles the screens name.
struct ThemeType
{
    int largeTitle = 26;
    int title = 22;
    int title2 = 19;
    int title3 = 17;
    int headline = 14;
    int body = 14;
    int callout = 13;
    int subheadline = 12;
    int footnote = 12;
    int caption = 11;
    int caption2 = 10;
};

class Theme final : public QObject
{
    Q_OBJECT
public:
    static Theme &instance();

    ColorScheme scheme() const { return m_scheme; }
    bool isDark() const { return m_scheme == ColorScheme::dark; }
    const ThemeColors &colors() const { return m_colors; }
    static const ThemeMetrics &metrics();
    // The table of one scheme, whatever scheme is showing.
    static ThemeColors colorsFor(ColorScheme scheme);
    static const ThemeType &type();

    // The first value for dark, the second for light.
    QColor pick(const QColor &dark, const QColor &light) const { return isDark() ? dark : light; }

    // Installs Fusion, the fonts and the palette on the application and starts
    // following the desktop's scheme (palette changes, GNOME's color-scheme).
    void install(QApplication &app);
    // Tests and screenshots force a scheme; nullopt follows the desktop again.
    void setForcedScheme(std::optional<ColorScheme> scheme);

    // Animations (the toast's) run unless turned off (tests, screenshots).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The text font at a pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The monospaced font at a pixel size.
    static QFont monospaceFont(int pixelSize);
    static QString fontFamily();

    // The style sheet for a window: palette colours and the kit's variants.
    QString styleSheet() const;

Q_SIGNALS:
    // After the scheme or its colours changed; widgets repaint or re-sync.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme();
    ColorScheme detectDesktopScheme() const;
    void refresh();
    void apply();

    ColorScheme m_scheme = ColorScheme::light;
    std::optional<ColorScheme> m_forced;
    ThemeColors m_colors;
    QApplication *m_app = nullptr;
    bool m_applying = false;
    bool m_appliedOnce = false;
    int m_desktopWindowLightness = 255;
    void *m_gnomeSettings = nullptr;
};

// `color` at an opacity between 0 and 1.
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// `color` as a style-sheet value that Qt reads back as exactly this colour.
QString rgba(const QColor &color);
// `over` composited onto the opaque `under` (an alpha fill seen on its background).
QColor composite(const QColor &over, const QColor &under);
// The contrast ratio of two opaque colours, 1 to 21.
qreal contrastRatio(const QColor &a, const QColor &b);

// A user's colour (an action's stored colour) as it is drawn. The stored value never
// changes; what is shown keeps its hue and moves its lightness, only as far as needed,
// until it stands out from what is under it.
constexpr qreal kMarkContrast = 3.0;
constexpr qreal kTextContrast = 4.5;
// As an icon, swatch ring or outline on the opaque `surface`, or on its own tile of
// `tileAlpha` laid over that surface: 3:1 against what is right behind it.
QColor userMarkColor(const QColor &stored, const QColor &surface, qreal tileAlpha = 0.0);
// As a fill behind text: dark or light text, whichever reads better on the stored
// colour, and the fill moved until that text has 4.5:1.
// The wash a screen lays over `window` in the user's colour (the studio), at its strongest.
QColor userWash(const QColor &stored, const QColor &window);
struct UserFill
{
    QColor fill;
    QColor text;
};
UserFill userTextFill(const QColor &stored);

// Repolishes a widget after its "variant" (or another styled) property changed.
void repolish(QWidget *widget);

} // namespace qv::ui
