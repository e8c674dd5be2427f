/*
 * Holds the application's colours and fonts and keeps them in step with the desktop's light or
 * dark choice. A trigger (install, a forced scheme, a GSettings change or an outside palette
 * change) leads to refresh, which picks the scheme, rebuilds the colour set, has apply push the
 * palette and style sheet to the application, and then emits changed(). The free functions work
 * apart from that state: they measure contrast and shift user-chosen colours until they stand out,
 * through a cache they share. install has to run before anything reaches the application; until
 * then the colours are only stored.
 */
#include "ui/common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHash>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>

#undef signals
#include <gio/gio.h>

namespace qv::ui {

namespace {

constexpr char kGnomeInterfaceSchema[] = "org.gnome.desktop.interface";
constexpr char kColorSchemeKey[] = "color-scheme";

// Every colour here comes from the theme's set apart from the shadow. setColor without a group
// writes the active, inactive and disabled groups alike.
QPalette paletteFor(const ThemeColors &c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceRaised);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::PlaceholderText, c.tertiaryText);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, c.danger);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.accentText);
    p.setColor(QPalette::ToolTipBase, c.surfaceRaised);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Light, c.surfaceRaised);
    p.setColor(QPalette::Midlight, c.border);
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.secondaryText);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    // Has to come after the calls above, which would otherwise overwrite the disabled group again.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, c.tertiaryText);
    return p;
}

bool familyInstalled(const QString &family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

} // namespace

// Reads nothing but its argument, so the constructor can call it before there is an application. A
// few fields are derived from ones set earlier (disabledOutline from controlBorder, resultPanel
// from secondaryText), so those must keep their order.
ThemeColors Theme::colorsFor(ColorScheme scheme)
{
    // Dark variants are lighter so text keeps 4.5:1 and marks 3:1 on the dark cards.
    const bool dark = scheme == ColorScheme::dark;
    // The values carry no alpha byte; QColor::fromRgb ignores alpha and makes them opaque.
    // Translucent colours therefore use the QColor constructor with a fourth argument instead.
    auto pair = [dark](QRgb darkValue, QRgb lightValue) { return QColor::fromRgb(dark ? darkValue : lightValue); };
    ThemeColors c;
    c.window = pair(0x111114, 0xF6F6F8);
    c.surface = pair(0x1C1C22, 0xFFFFFF);
    c.surfaceRaised = pair(0x24242C, 0xEFEFF3);
    c.border = dark ? QColor(255, 255, 255, 30) : QColor(0xE5, 0xE7, 0xEB);
    c.text = pair(0xF4F4F5, 0x111827);
    c.secondaryText = pair(0xA1A1AA, 0x565C68);
    c.tertiaryText = pair(0x929299, 0x62676F);
    // A shade under the brand's #6366F1, so white labels on it keep 4.5:1.
    c.accent = QColor(0x5D, 0x60, 0xEF);
    c.accentText = QColor(0xFF, 0xFF, 0xFF);
    c.secondaryTint = pair(0xCBD5E1, 0x475569);
    c.danger = pair(0xF87171, 0xB91C1C);
    c.success = pair(0x34D399, 0x065F46);
    // The same hue in both schemes with a different alpha: 70 of 255 is about 27 percent in dark,
    // 45 about 18 percent in light.
    c.selection = QColor(0x63, 0x66, 0xF1, dark ? 70 : 45);
    c.accentInk = pair(0x8B93F9, 0x4F46E5);
    c.focusRing = pair(0x8B93F9, 0x6366F1);
    c.controlBorder = pair(0x8B8B94, 0x7C8290);
    c.disabledOutline = withAlpha(c.controlBorder, 0.7);
    c.scrollHandle = dark ? QColor(0xA1, 0xA1, 0xAA, 150) : QColor(0x64, 0x6B, 0x78, 215);
    c.systemBlue = pair(0x66B3FF, 0x004A9F);
    c.systemOrange = pair(0xFF9F0A, 0x853309);
    c.toastMark = pair(0x34D399, 0x047857);
    // The connection banner keeps its warm colours in both schemes.
    c.bannerFill = QColor(0xFE, 0xF3, 0xC7);
    c.bannerStroke = QColor(0xF5, 0x9E, 0x0B);
    c.bannerText = QColor(0x7C, 0x2D, 0x12);
    c.bannerButton = QColor(0xD9, 0x77, 0x06);
    c.bannerButtonHover = QColor(0xB4, 0x53, 0x09);
    c.bannerButtonText = QColor(0xFF, 0xFF, 0xFF);
    c.resultPanel = withAlpha(c.secondaryText, 0.08);
    // The well must read as a surface in dark too: a light film there, a dark one in light.
    c.resultWell = dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 13);
    c.toastMaterial = pair(0x2C2C30, 0xFCFCFD);
    c.editorFill = pair(0x111827, 0xFFFFFF);
    c.faintStroke = dark ? QColor(255, 255, 255, 20) : QColor(0xE5, 0xE7, 0xEB);
    c.attachmentTile = dark ? QColor(255, 255, 255, 20) : QColor(0xEE, 0xF2, 0xFF);
    c.provider[0] = pair(0x94A3B8, 0x475569);
    c.provider[1] = pair(0xE5E7EB, 0x111827);
    c.provider[2] = pair(0x34D399, 0x047857);
    c.provider[3] = pair(0x38BDF8, 0x0369A1);
    c.provider[4] = pair(0xFB923C, 0xC2410C);
    c.provider[5] = pair(0x60A5FA, 0x1D4ED8);
    if (dark) {
        c.hubBackground[0] = QColor(0x09, 0x09, 0x0B);
        c.hubBackground[1] = QColor(0x0C, 0x0A, 0x1A);
        c.hubBackground[2] = QColor(0x09, 0x09, 0x0B);
    } else {
        c.hubBackground[0] = QColor(0xFA, 0xFA, 0xFA);
        c.hubBackground[1] = QColor(0xF5, 0xF3, 0xFF);
        c.hubBackground[2] = QColor(0xFA, 0xFA, 0xFA);
    }
    return c;
}

// Writes a colour for the style sheet. The dark scheme's border, white at alpha 30, becomes
// "rgba(255,255,255,30)".
QString rgba(const QColor &color)
{
    // Qt reads an alpha of 0 or 1 as a fraction and truncates fractions, so the
    // alpha goes as 0-255, except 1/255, which only a fraction can say.
    const QString alpha = color.alpha() == 1 ? QStringLiteral("0.004") : QString::number(color.alpha());
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// Blends channel by channel and returns an opaque colour; the alpha of `under` is not taken into
// account. A channel of 200 at a quarter opacity over 100 gives 50 + 75 = 125.
QColor composite(const QColor &over, const QColor &under)
{
    const qreal a = over.alphaF();
    auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1.0 - a)); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// The WCAG contrast ratio: each channel is made linear, the three are weighted into a luminance,
// and the lighter one is divided by the darker. The order of the arguments doesn't matter. Black
// and white give 1.05 / 0.05 = 21, equal colours 1. Alpha is ignored, so a translucent colour must
// go through composite first.
qreal contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &color) {
        auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

constexpr QRgb kDarkInk = 0x111827;
constexpr QRgb kLightInk = 0xFFFFFF;

// Lighter when white stands out more from `under` than black does.
bool lightensAwayFrom(const QColor &under)
{
    // The two ratios are equal at a luminance of about 0.18, so a background darker than that
    // sends marks towards white. A tie counts as lighter.
    return contrastRatio(Qt::white, under) >= contrastRatio(Qt::black, under);
}

// `stored` with its lightness moved one step at a time towards white (or black) until
// `meets` holds; the far end when it never does. The hue and saturation stay.
template <typename Meets> QColor moveLightness(const QColor &stored, bool lighter, Meets meets)
{
    // A colour that is good enough already comes back untouched, without a round trip through HSL.
    if (meets(stored))
        return stored;
    const int hue = stored.hslHue();
    const int saturation = stored.hslSaturation();
    const int step = lighter ? 1 : -1;
    QColor candidate = stored;
    // Starts one step beyond the stored lightness, since that one has just failed. From 100 going
    // lighter it tries 101, 102 and so on up to 255, which is white whatever the hue. A stored
    // colour already at the end skips the loop and is returned as it is.
    for (int l = stored.lightness() + step; l >= 0 && l <= 255; l += step) {
        // Checked as painted: in 8-bit channels, not the finer ones the conversion gives.
        candidate = QColor::fromRgb(QColor::fromHsl(hue, saturation, l).rgb());
        if (meets(candidate))
            return candidate;
    }
    return candidate;
}

// Paints ask for the same few pairs over and over; each costs up to 255 ratio checks.
QColor cached(quint64 key, const std::function<QColor()> &derive)
{
    // Shared by userMarkColor and userTextFill, so the key must tell their entries apart and must
    // cover everything `derive` depends on: the first result is returned for that key from then
    // on.
    static QHash<quint64, QRgb> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return QColor::fromRgb(*found);
    // Dropping all entries is enough to bound the table, as each can be derived again.
    if (cache.size() > 1024)
        cache.clear();
    const QColor value = derive();
    cache.insert(key, value.rgb());
    return value;
}

// Cuts off the alpha byte so that the colour fills exactly 24 bits of a key and can't spill into
// the field next to it.
quint64 rgb24(const QColor &color) { return color.rgb() & 0xFFFFFFu; }

} // namespace

// Moves the stored colour's lightness until it stands out from what is really behind it: the
// surface itself, or a tile of the same colour laid over that surface.
QColor userMarkColor(const QColor &stored, const QColor &surface, qreal tileAlpha)
{
    const QColor base = stored.toRgb();
    const QColor under = surface.toRgb();
    // Rounds the tile's opacity to steps of 1/200 so that it fits one byte of the key. An opacity
    // of 0.123 becomes code 25, and the derivation then uses 0.125, so inputs that share a code
    // also share a correct result.
    const int alphaCode = qBound(0, qRound(tileAlpha * 200), 200);
    // Stored colour in bits 32 to 55, opacity code in 24 to 31, surface in 0 to 23.
    const quint64 key = (rgb24(base) << 32) | (quint64(alphaCode) << 24) | rgb24(under);
    return cached(key, [&] {
        const qreal alpha = alphaCode / 200.0;
        return moveLightness(base, lightensAwayFrom(under), [&](const QColor &c) {
            // The tile is tinted with the candidate itself, so the background shifts with each
            // step and has to be mixed anew.
            const QColor behind = alpha > 0 ? composite(withAlpha(c, alpha), under) : under;
            return contrastRatio(c, behind) >= kMarkContrast;
        });
    });
}

// Adjusts the colour against the window first and only then thins it to a tenth of full opacity.
QColor userWash(const QColor &stored, const QColor &window) { return withAlpha(userMarkColor(stored, window), 0.1); }

// Picks whichever ink contrasts more with the stored colour, then moves the fill away from that
// ink if needed: lighter under dark text, darker under light text. Yellow 0xFFFF00 takes the dark
// ink at about 16.5:1, where white would reach only about 1.07:1.
UserFill userTextFill(const QColor &stored)
{
    const QColor base = stored.toRgb();
    const QColor dark = QColor::fromRgb(kDarkInk);
    const QColor light = QColor::fromRgb(kLightInk);
    const QColor text = contrastRatio(dark, base) >= contrastRatio(light, base) ? dark : light;
    // 255 lies outside the 0 to 200 that userMarkColor uses in this byte, so the two kinds of
    // entry never meet in the cache.
    const quint64 key = (rgb24(base) << 32) | (quint64(255) << 24) | rgb24(text);
    const QColor fill = cached(key, [&] {
        return moveLightness(
            base, text == dark, [&](const QColor &c) { return contrastRatio(text, c) >= kTextContrast; });
    });
    return { fill, text };
}

// Created on first use and never deleted, so the pointer given to the GSettings handler in install
// stays good until the process ends.
Theme &Theme::instance()
{
    static Theme *theme = new Theme;
    return *theme;
}

// Gives callers valid colours before install has run.
Theme::Theme() { m_colors = colorsFor(m_scheme); }

namespace {
// One flag for the whole process. Changing it sends no notice, so the new value shows at the next
// animationsEnabled call.
bool g_animationsEnabled = true;
} // namespace

void Theme::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }

bool Theme::animationsEnabled() { return g_animationsEnabled; }

const ThemeMetrics &Theme::metrics()
{
    static const ThemeMetrics metrics;
    return metrics;
}

const ThemeType &Theme::type()
{
    static const ThemeType type;
    return type;
}

// Settled once, on the first call: the first installed candidate wins, else the system's general
// font. The font database needs a running QGuiApplication, so no call may come before that exists.
QString Theme::fontFamily()
{
    static const QString family = [] {
        for (const char *candidate : { "Inter", "Cantarell", "DejaVu Sans" }) {
            const QString name = QString::fromLatin1(candidate);
            if (familyInstalled(name))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// Sizes are in pixels, not points, to match the px lengths in the style sheet.
QFont Theme::font(int pixelSize, QFont::Weight weight)
{
    QFont f(fontFamily());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont Theme::monospaceFont(int pixelSize)
{
    static const QString family = [] {
        const QString jetbrains = QStringLiteral("JetBrains Mono");
        return familyInstalled(jetbrains) ? jetbrains : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    QFont f(family);
    // Steers Qt towards another fixed-width font if the family can't be matched.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    return f;
}

void Theme::install(QApplication &app)
{
    // Set first because refresh only asks the desktop, and apply only acts, once there is an
    // application.
    m_app = &app;
    // The desktop's own palette, before ours replaces it.
    m_desktopWindowLightness = app.palette().color(QPalette::Window).lightness();
    // The application takes ownership of the style. The style sheet set in apply works on top of
    // it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(font(type().body));
    // Buttons default to the callout size; a screen's own setFont() still wins,
    // which a font-size in the style sheet would override.
    QApplication::setFont(font(type().callout), "QPushButton");

    // GNOME keeps the user's choice in GSettings; read it only when the schema exists,
    // since g_settings_new aborts on a missing schema.
    if (GSettingsSchemaSource *source = g_settings_schema_source_get_default()) {
        // TRUE makes the lookup search the parent sources too, not just the default one.
        if (GSettingsSchema *schema = g_settings_schema_source_lookup(source, kGnomeInterfaceSchema, TRUE)) {
            // The key is checked as well as the schema, since reading a key that the schema lacks
            // also aborts.
            if (g_settings_schema_has_key(schema, kColorSchemeKey)) {
                GSettings *settings = g_settings_new(kGnomeInterfaceSchema);
                // Stays set for the life of the theme; detectDesktopScheme takes a null here to
                // mean that there is no desktop setting to read.
                m_gnomeSettings = settings;
                // The plus sign turns the captureless lambda into a plain function pointer, which
                // G_CALLBACK needs. The detail after "changed::" limits the signal to this one
                // key.
                g_signal_connect(settings, "changed::color-scheme",
                    G_CALLBACK(+[](GSettings *, gchar *, gpointer self) { static_cast<Theme *>(self)->refresh(); }),
                    this);
            }
            // Releases the reference that the lookup returned; the GSettings object keeps its own.
            g_settings_schema_unref(schema);
        }
    }
    // A filter on the application object sees the events of all its objects, which is why
    // eventFilter compares `watched` first.
    app.installEventFilter(this);
    refresh();
    // Needed when a scheme was forced before install: refresh has then already run once and
    // returns early if the scheme is unchanged, so this call is what first hands the palette and
    // sheet to the application.
    apply();
}

// An explicit dark or light preference decides. With another value, or without the GNOME setting,
// the lightness of the desktop's window colour does.
ColorScheme Theme::detectDesktopScheme() const
{
    if (m_gnomeSettings) {
        gchar *value = g_settings_get_string(static_cast<GSettings *>(m_gnomeSettings), kColorSchemeKey);
        const bool dark = value && qstrcmp(value, "prefer-dark") == 0;
        const bool light = value && qstrcmp(value, "prefer-light") == 0;
        // Freed only after both comparisons, which read the string; g_free accepts null.
        g_free(value);
        if (dark)
            return ColorScheme::dark;
        if (light)
            return ColorScheme::light;
    }
    // Uses the stored lightness rather than the current palette, which may be our own by now and
    // would just confirm the present scheme. Lightness runs from 0 to 255, so 128 is the middle.
    return m_desktopWindowLightness < 128 ? ColorScheme::dark : ColorScheme::light;
}

// An empty value hands the choice back to detection. Before install there is nothing to detect
// from, so the current scheme stays.
void Theme::setForcedScheme(std::optional<ColorScheme> scheme)
{
    m_forced = scheme;
    refresh();
}

void Theme::refresh()
{
    // A forced scheme comes first, then the desktop's, then the scheme already set when there is
    // no application yet.
    const ColorScheme next = m_forced ? *m_forced : (m_app ? detectDesktopScheme() : m_scheme);
    // The constructor has already filled the colours, so without m_appliedOnce a first refresh to
    // the same scheme would be taken for no change and skipped. Later calls that change nothing
    // stop here, so listeners aren't woken for them.
    if (next == m_scheme && m_colors.window.isValid() && m_appliedOnce)
        return;
    m_scheme = next;
    m_colors = colorsFor(next);
    m_appliedOnce = true;
    apply();
    // Emitted last, so that a listener finds the new colours stored and the application's palette
    // and sheet already replaced.
    Q_EMIT changed();
}

void Theme::apply()
{
    if (!m_app)
        return;
    // Stays true across both calls so that eventFilter ignores the palette events they cause.
    // Otherwise our own window colour would be recorded as the desktop's.
    m_applying = true;
    QApplication::setPalette(paletteFor(m_colors));
    m_app->setStyleSheet(styleSheet());
    m_applying = false;
}

// Watches without consuming: the event goes on to its receiver in each case.
bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // A palette change from outside (the desktop switched) re-detects; our own is ignored.
    if (watched == m_app && event->type() == QEvent::ApplicationPaletteChange && !m_applying && !m_forced) {
        // Has to be stored before refresh, whose detection reads it.
        m_desktopWindowLightness = m_app->palette().color(QPalette::Window).lightness();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Tooltips, text fields and pickers.
QString fieldRules(const ThemeColors &c, const ThemeMetrics &m)
{
    QString css;
    css += QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }\n")
               .arg(rgba(c.text), rgba(c.surfaceRaised), rgba(c.border));
    // Each arg() call fills the lowest-numbered markers still left, so the first three colours,
    // the radius and the accent must be passed in the order of their numbers.
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {"
                          " background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 5px 8px; selection-background-color: %5; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border))
               .arg(m.radiusSmall + 2)
               .arg(rgba(c.accent));
    // Not touched by the rewrite in buttonRules, so a field shows its ring for mouse focus as
    // well. Only the border's colour changes, so the text doesn't move.
    css += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus {"
                          " border: 1px solid %1; }\n")
               .arg(rgba(c.focusRing));
    // The picker's arrow is painted by the kit's ComboBox; the style's arrow box goes.
    css += QStringLiteral("QComboBox { padding-right: 26px; }\n"
                          "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                          " width: 24px; border: none; background: transparent; }\n"
                          "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }\n"
                          "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                          " selection-background-color: %4; selection-color: %2; outline: none; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border), rgba(c.selection));
    return css;
}

// Push buttons in every variant and the label variants.
QString buttonRules(const ThemeColors &c)
{
    // A focus rule trades padding for border so the button keeps its size: 1 + 6 = 2 + 5
    // vertically, 1 + 14 = 2 + 13 horizontally. The variants that set only a thicker border get
    // the smaller padding from the general focus rule. Write new focus rules ending in exactly
    // ":focus {" and above the replace below, which turns that text into the focusVisible
    // condition.
    QString css;
    // No font-size here: it would override the pixel size a screen sets on its button.
    css += QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                          " padding: 6px 14px; }\n"
                          "QPushButton:hover { background: %4; }\n"
                          "QPushButton:focus { border: 2px solid %5; padding: 5px 13px; }\n"
                          "QPushButton:disabled { color: %6; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border), rgba(c.surfaceRaised), rgba(c.focusRing),
                   rgba(c.tertiaryText));
    // A disabled primary button fades its label with its fill, so it never reads stronger than an enabled one.
    // Its focus ring is drawn in the text colour: the theme's ring colour is too close to the fill to see.
    css += QStringLiteral("QPushButton[variant=\"primary\"] { background: %1; color: %2; border: 1px solid %1;"
                          " font-weight: 600; }\n"
                          "QPushButton[variant=\"primary\"]:hover { background: %3; }\n"
                          "QPushButton[variant=\"primary\"]:focus { border: 2px solid %6; }\n"
                          "QPushButton[variant=\"primary\"]:disabled { background: %4; border-color: %4; color: %5; }\n"
                          "QPushButton[variant=\"primary\"][busy=\"true\"]:disabled { background: %1; border-color: %1;"
                          " color: %2; }\n")
               .arg(rgba(c.accent), rgba(c.accentText), rgba(c.accent.lighter(112)), rgba(withAlpha(c.accent, 0.35)),
                   rgba(withAlpha(c.accentText, 0.6)), rgba(c.text));
    // A bordered button tinted with the secondary tint ("Reconnect"): as legible as its plain neighbour.
    css += QStringLiteral("QPushButton[variant=\"tinted\"] { color: %1; background: %2; border: 1px solid %3; }\n"
                          "QPushButton[variant=\"tinted\"]:hover { background: %4; }\n"
                          "QPushButton[variant=\"tinted\"]:focus { border: 2px solid %5; }\n")
               .arg(rgba(c.secondaryTint), rgba(composite(withAlpha(c.secondaryTint, 0.14), c.surface)),
                   rgba(withAlpha(c.secondaryTint, 0.45)), rgba(composite(withAlpha(c.secondaryTint, 0.18), c.surface)),
                   rgba(c.focusRing));
    // Changes only the text; fill, border and padding come from the general QPushButton rule.
    css += QStringLiteral("QPushButton[variant=\"destructive\"] { color: %1; }\n").arg(rgba(c.danger));
    css += QStringLiteral("QPushButton[variant=\"plain\"] { background: transparent; border: none; padding: 4px 6px;"
                          " color: %1; }\n"
                          "QPushButton[variant=\"plain\"]:hover { color: %2; }\n")
               .arg(rgba(c.accentInk), rgba(c.accent));
    // This variant has no border at rest, so the ring's 2px come wholly out of the padding: 4 and
    // 6 become 2 and 4.
    css += QStringLiteral("QPushButton[variant=\"plain\"]:focus { border: 2px solid %1; padding: 2px 4px; }\n")
               .arg(rgba(c.focusRing));
    css += QStringLiteral("QLabel[variant=\"accent\"] { color: %1; }\n").arg(rgba(c.accentInk));
    // Label and button share the variant name; the type in the selector keeps their rules apart.
    css += QStringLiteral("QLabel[variant=\"banner\"] { color: %1; }\n"
                          "QPushButton[variant=\"banner\"] { background: %2; color: %3; border: 1px solid %2;"
                          " font-weight: 600; }\n"
                          "QPushButton[variant=\"banner\"]:hover { background: %4; border-color: %4; }\n"
                          "QPushButton[variant=\"banner\"]:focus { border: 2px solid %1; }\n")
               .arg(rgba(c.bannerText), rgba(c.bannerButton), rgba(c.bannerButtonText), rgba(c.bannerButtonHover));
    css += QStringLiteral("QLabel[variant=\"secondary\"] { color: %1; }\n"
                          "QLabel[variant=\"tertiary\"] { color: %2; }\n"
                          "QLabel[variant=\"danger\"] { color: %3; }\n")
               .arg(rgba(c.secondaryText), rgba(c.tertiaryText), rgba(c.danger));
    // Rings for keyboard focus only (the focus tracker sets the property), and no second, inner
    // focus rectangle from the base style.
    css.replace(QStringLiteral(":focus {"), QStringLiteral("[focusVisible=\"true\"] {"));
    css += QStringLiteral("QPushButton { outline: none; }\n");
    return css;
}

// Scroll areas and bars, lists and menus.
QString containerRules(const ThemeColors &c)
{
    // Lists carry a 2px transparent border at rest, and focus only colours it, so the rows don't
    // shift when the ring appears.
    QString css;
    // Only the viewport and the page in it go transparent; a bare "QScrollArea > QWidget > QWidget"
    // also matches the scroll bars (in their container) and drops them to the style's fallback.
    css += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                          "QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }\n"
                          "QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }\n");
    // The bar is 10px across and the handle has a 2px margin on both sides, which leaves 6px; the
    // 3px radius is half of that and rounds the ends fully. The minimum length keeps the handle
    // easy to grab in very long content.
    css += QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; border: none; }\n"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; border: none; }\n"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
        " margin: 2px 2px; }\n"
        "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px;"
        " margin: 2px 2px; }\n"
        "QScrollBar::handle:hover { background: %2; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none;"
        " background: transparent; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
               .arg(rgba(c.scrollHandle), rgba(c.secondaryText));
    // The list's own focus outline is off; the ring goes around the list instead.
    css += QStringLiteral("QListView, QTreeView { background: %1; color: %2; border: 2px solid transparent;"
                          " border-radius: 8px; outline: none; }\n"
                          "QListView:focus, QTreeView:focus { border: 2px solid %4; }\n"
                          "QListView::item, QTreeView::item { padding: 4px 6px; border-radius: 6px; }\n"
                          "QListView::item:selected, QTreeView::item:selected { background: %3; color: %2; }\n")
               .arg(rgba(c.surfaceRaised), rgba(c.text), rgba(c.selection), rgba(c.focusRing));
    css += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
                          "QMenu::item { padding: 5px 18px; border-radius: 4px; }\n"
                          "QMenu::item:selected { background: %4; }\n"
                          "QMenu::item:disabled { color: %5; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border), rgba(c.selection), rgba(c.tertiaryText));
    // The extra attribute makes these selectors more specific, so they win over the plain menu's
    // shape and padding, while its colours and its selected and disabled items still apply.
    css += QStringLiteral("QMenu[variant=\"kit\"] { border-radius: 10px; padding: 6px; }\n"
                          "QMenu[variant=\"kit\"]::item { padding: 7px 14px 7px 12px; border-radius: 6px; }\n"
                          "QMenu[variant=\"kit\"]::separator { height: 1px; background: %1; margin: 5px 8px; }\n")
               .arg(rgba(c.border));
    return css;
}

} // namespace

// Built from the current m_colors, so refresh has to replace those before it calls apply.
QString Theme::styleSheet() const
{
    return fieldRules(m_colors, metrics()) + buttonRules(m_colors) + containerRules(m_colors);
}

// Makes the style match its rules against the widget again. Style-sheet conditions on a property,
// such as variant, busy or focusVisible, are not re-evaluated when the property changes, so call
// this after setting one. `widget` must not be null.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace qv::ui
