#include "ui/common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#undef signals
#include <gio/gio.h>

namespace qv::ui {

namespace {

constexpr char kGnomeInterfaceSchema[] = "org.gnome.desktop.interface";
constexpr char kColorSchemeKey[] = "color-scheme";

ThemeColors colorsFor(ColorScheme scheme)
{
    ThemeColors c;
    if (scheme == ColorScheme::dark) {
        c.window = QColor(0x11, 0x11, 0x14);
        c.surface = QColor(0x1C, 0x1C, 0x22);
        c.surfaceRaised = QColor(0x24, 0x24, 0x2C);
        c.border = QColor(255, 255, 255, 30);
        c.text = QColor(0xF4, 0xF4, 0xF5);
        c.secondaryText = QColor(0xA1, 0xA1, 0xAA);
        c.tertiaryText = QColor(0x71, 0x71, 0x7A);
        c.accent = QColor(0x63, 0x66, 0xF1);
        c.accentText = QColor(0xFF, 0xFF, 0xFF);
        c.secondaryTint = QColor(0x94, 0xA3, 0xB8);
        c.danger = QColor(0xF8, 0x71, 0x71);
        c.success = QColor(0x34, 0xD3, 0x99);
        c.selection = QColor(0x63, 0x66, 0xF1, 70);
        c.hubBackground[0] = QColor(0x09, 0x09, 0x0B);
        c.hubBackground[1] = QColor(0x0C, 0x0A, 0x1A);
        c.hubBackground[2] = QColor(0x09, 0x09, 0x0B);
    } else {
        c.window = QColor(0xF6, 0xF6, 0xF8);
        c.surface = QColor(0xFF, 0xFF, 0xFF);
        c.surfaceRaised = QColor(0xEF, 0xEF, 0xF3);
        c.border = QColor(0xE5, 0xE7, 0xEB);
        c.text = QColor(0x11, 0x18, 0x27);
        c.secondaryText = QColor(0x6B, 0x72, 0x80);
        c.tertiaryText = QColor(0x9C, 0xA3, 0xAF);
        c.accent = QColor(0x63, 0x66, 0xF1);
        c.accentText = QColor(0xFF, 0xFF, 0xFF);
        c.secondaryTint = QColor(0x47, 0x55, 0x69);
        c.danger = QColor(0xDC, 0x26, 0x26);
        c.success = QColor(0x05, 0x96, 0x69);
        c.selection = QColor(0x63, 0x66, 0xF1, 45);
        c.hubBackground[0] = QColor(0xFA, 0xFA, 0xFA);
        c.hubBackground[1] = QColor(0xF5, 0xF3, 0xFF);
        c.hubBackground[2] = QColor(0xFA, 0xFA, 0xFA);
    }
    return c;
}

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
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.tertiaryText);
    return p;
}

QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

bool familyInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

Theme &Theme::instance()
{
    static Theme *theme = new Theme;
    return *theme;
}

Theme::Theme()
{
    m_colors = colorsFor(m_scheme);
}

namespace {
bool g_animationsEnabled = true;
} // namespace

void Theme::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool Theme::animationsEnabled()
{
    return g_animationsEnabled;
}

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

QString Theme::fontFamily()
{
    static const QString family = [] {
        for (const char *candidate : {"Inter", "Cantarell", "DejaVu Sans"}) {
            const QString name = QString::fromLatin1(candidate);
            if (familyInstalled(name))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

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
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    return f;
}

void Theme::install(QApplication &app)
{
    m_app = &app;
    // The desktop's own palette, before ours replaces it.
    m_desktopWindowLightness = app.palette().color(QPalette::Window).lightness();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(font(type().body));

    // GNOME keeps the user's choice in GSettings; read it only when the schema exists,
    // since g_settings_new aborts on a missing schema.
    if (GSettingsSchemaSource *source = g_settings_schema_source_get_default()) {
        if (GSettingsSchema *schema = g_settings_schema_source_lookup(source, kGnomeInterfaceSchema, TRUE)) {
            if (g_settings_schema_has_key(schema, kColorSchemeKey)) {
                GSettings *settings = g_settings_new(kGnomeInterfaceSchema);
                m_gnomeSettings = settings;
                g_signal_connect(settings, "changed::color-scheme",
                                 G_CALLBACK(+[](GSettings *, gchar *, gpointer self) {
                                     static_cast<Theme *>(self)->refresh();
                                 }),
                                 this);
            }
            g_settings_schema_unref(schema);
        }
    }
    app.installEventFilter(this);
    refresh();
    apply();
}

ColorScheme Theme::detectDesktopScheme() const
{
    if (m_gnomeSettings) {
        gchar *value = g_settings_get_string(static_cast<GSettings *>(m_gnomeSettings), kColorSchemeKey);
        const bool dark = value && qstrcmp(value, "prefer-dark") == 0;
        const bool light = value && qstrcmp(value, "prefer-light") == 0;
        g_free(value);
        if (dark)
            return ColorScheme::dark;
        if (light)
            return ColorScheme::light;
    }
    return m_desktopWindowLightness < 128 ? ColorScheme::dark : ColorScheme::light;
}

void Theme::setForcedScheme(std::optional<ColorScheme> scheme)
{
    m_forced = scheme;
    refresh();
}

void Theme::refresh()
{
    const ColorScheme next = m_forced ? *m_forced : (m_app ? detectDesktopScheme() : m_scheme);
    if (next == m_scheme && m_colors.window.isValid() && m_appliedOnce)
        return;
    m_scheme = next;
    m_colors = colorsFor(next);
    m_appliedOnce = true;
    apply();
    Q_EMIT changed();
}

void Theme::apply()
{
    if (!m_app)
        return;
    m_applying = true;
    QApplication::setPalette(paletteFor(m_colors));
    m_app->setStyleSheet(styleSheet());
    m_applying = false;
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // A palette change from outside (the desktop switched) re-detects; our own is ignored.
    if (watched == m_app && event->type() == QEvent::ApplicationPaletteChange && !m_applying && !m_forced) {
        m_desktopWindowLightness = m_app->palette().color(QPalette::Window).lightness();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

QString Theme::styleSheet() const
{
    const ThemeColors &c = m_colors;
    const ThemeMetrics &m = metrics();
    const ThemeType &t = type();
    QString css;
    css += QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }\n")
               .arg(rgba(c.text), rgba(c.surfaceRaised), rgba(c.border));
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {"
                          " background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 5px 8px; selection-background-color: %5; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border))
               .arg(m.radiusSmall + 2)
               .arg(rgba(c.accent));
    css += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus {"
                          " border: 1px solid %1; }\n")
               .arg(rgba(c.accent));
    css += QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                          " padding: 6px 14px; font-size: %4px; }\n"
                          "QPushButton:hover { background: %5; }\n"
                          "QPushButton:focus { border: 1px solid %6; }\n"
                          "QPushButton:disabled { color: %7; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border))
               .arg(t.callout)
               .arg(rgba(c.surfaceRaised), rgba(c.accent), rgba(c.tertiaryText));
    css += QStringLiteral("QPushButton[variant=\"primary\"] { background: %1; color: %2; border: 1px solid %1;"
                          " font-weight: 600; }\n"
                          "QPushButton[variant=\"primary\"]:hover { background: %3; }\n"
                          "QPushButton[variant=\"primary\"]:disabled { background: %4; border-color: %4; color: %5; }\n")
               .arg(rgba(c.accent), rgba(c.accentText), rgba(c.accent.lighter(112)),
                    rgba(QColor(c.accent.red(), c.accent.green(), c.accent.blue(), 90)), rgba(c.accentText));
    css += QStringLiteral("QPushButton[variant=\"destructive\"] { color: %1; }\n").arg(rgba(c.danger));
    css += QStringLiteral("QPushButton[variant=\"plain\"] { background: transparent; border: none; padding: 4px 6px;"
                          " color: %1; }\n"
                          "QPushButton[variant=\"plain\"]:hover { color: %2; }\n")
               .arg(rgba(c.accent), rgba(c.accent.lighter(120)));
    css += QStringLiteral("QLabel[variant=\"secondary\"] { color: %1; }\n"
                          "QLabel[variant=\"tertiary\"] { color: %2; }\n"
                          "QLabel[variant=\"danger\"] { color: %3; }\n")
               .arg(rgba(c.secondaryText), rgba(c.tertiaryText), rgba(c.danger));
    css += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                          "QScrollArea > QWidget > QWidget { background: transparent; }\n");
    css += QStringLiteral("QListView, QTreeView { background: %1; color: %2; border: none; outline: none; }\n"
                          "QListView::item, QTreeView::item { padding: 4px 6px; border-radius: 6px; }\n"
                          "QListView::item:selected, QTreeView::item:selected { background: %3; color: %2; }\n")
               .arg(rgba(c.surfaceRaised), rgba(c.text), rgba(c.selection));
    css += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
                          "QMenu::item { padding: 5px 18px; border-radius: 4px; }\n"
                          "QMenu::item:selected { background: %4; }\n")
               .arg(rgba(c.surface), rgba(c.text), rgba(c.border), rgba(c.selection));
    return css;
}

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace qv::ui
