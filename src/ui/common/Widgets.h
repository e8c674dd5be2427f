#pragma once

// The kit's painted pieces. Colours come from the theme unless a caller sets
// its own; every piece repaints when the theme changes.

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace qv::ui {

// A push button that clicks on Return/Enter while it has the focus, in a dialog
// or not; `variant`: "primary", "destructive", "plain" or empty. The text is taken
// as a label (mnemonics escaped), the symbol drawn before it.
QPushButton *makeButton(const QString &text, const char *variant = nullptr, QWidget *parent = nullptr,
                        const QString &symbol = {});
// Return/Enter (keypad too, no other modifier) on the focused button clicks it.
// Outside dialogs a QPushButton ignores Return; in a dialog this keeps the
// focused button, not the default one, as the one pressed.
void clickOnReturn(QAbstractButton *button);
// Sets the style variant and repolishes.
void setVariant(QWidget *widget, const char *variant);

// A rounded rectangle behind its children: fill and 1-px stroke, inset by half
// the stroke so the edge stays crisp. The default look is the theme's surface.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
    ~Card() override;

    void setRadius(int radius);
    // Invalid colours fall back to the theme's surface and border.
    void setFill(const QColor &fill);
    void setStroke(const QColor &stroke, qreal width = 1.0);
    // A soft glow outside the card's edge (drop targets); clear to remove.
    void setGlow(const QColor &glow);
    // The widget painting the glow while one shows, else null.
    QWidget *glowHalo() const;
    // Cards can be clicked as a whole (the selected-action row).
    void setClickable(bool clickable);

    QVBoxLayout *contentLayout();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHalo();

    int m_radius = 14;
    QColor m_fill;
    QColor m_stroke;
    QPointer<QWidget> m_halo;
    QColor m_glow;
    qreal m_strokeWidth = 1.0;
    bool m_clickable = false;
    bool m_pressed = false;
};

// What one chip shows; every capsule of the app is painted by paintChip().
struct ChipLook
{
    QColor fill;
    // Invalid: no outline.
    QColor outline;
    qreal outlineWidth = 1.0;
    // The symbol's and the text's colour.
    QColor foreground;
    QString symbol;
    int symbolSize = 16;
    QString text;
    QFont font;
    Qt::TextElideMode elide = Qt::ElideRight;
    int padding = 12;
    // Between the symbol and the text.
    int gap = 6;
    // Room kept free at the start (a colour swatch) and at the end (a remove button).
    int leading = 0;
    int trailing = 0;
};
// Paints the capsule, its symbol and its raw text on `chip`; hover, press and the
// focus ring follow the widget's state.
void paintChip(QWidget *chip, const ChipLook &look);
// The width that shows the whole text (at most maxWidth) at the given height.
QSize chipSizeHint(const ChipLook &look, int height, int maxWidth);

// A capsule with an optional symbol and a text; draws the raw text ('&' is
// kept) and announces it as its accessible name. Optionally removable.
class Chip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &text, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setTint(const QColor &tint);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Shows an "x" at the end; clicking it emits removeRequested instead of clicked.
    void setRemovable(bool removable, const QString &removeName = {});
    void setChipText(const QString &text);
    QString chipText() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect removeRect() const;
    ChipLook look() const;

    QString m_text;
    QString m_symbol;
    QColor m_tint;
    bool m_selected = false;
    bool m_removable = false;
};

// A small rounded label ("On", "Global Default").
class Badge final : public QLabel
{
    Q_OBJECT
public:
    explicit Badge(const QString &text, QWidget *parent = nullptr);
    void setTint(const QColor &tint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

// An on/off switch. It toggles on click; listen to `clicked(bool)` for the user's change.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A plain-text label cut to at most N lines, the last ending in "…" when cut.
// Reports how many lines it shows; 0 lines means no limit.
class ClampedLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit ClampedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }
    // Lines shown at the current width.
    int visibleLineCount() const;
    // Whether the text needs more lines than it may show.
    bool isClamped() const;
    void setColor(const QColor &color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        QStringList lines;
        int totalLines = 0;
    };
    Layout layoutFor(int width) const;
    void forgetLayout();

    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    // The last layout asked for; paint, size hints and counts ask at the same width.
    mutable std::optional<Layout> m_cachedLayout;
    mutable int m_cachedWidth = -1;
};

// A horizontal row that scrolls without bars (the wheel scrolls it sideways).
class HScrollRow final : public QScrollArea
{
    Q_OBJECT
public:
    explicit HScrollRow(QWidget *parent = nullptr);
    QHBoxLayout *rowLayout() const { return m_layout; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QHBoxLayout *m_layout;
};

// An indeterminate spinner; its timer runs only while it is visible.
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color;
};

// An image decoded once from its bytes and scaled once per size, fitted and centred.
class ImageView final : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);
    // False when the bytes are no image; the view then shows nothing.
    bool setImageData(const QByteArray &bytes);
    bool hasImage() const { return !m_image.isNull(); }

    bool hasHeightForWidth() const override { return hasImage(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    int m_radius = 10;
};

// A pop-up picker whose arrow is the kit's chevron in the theme's colours
// (the style sheet removes the style's arrow box).
class ComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A disclosure label: a chevron that turns down when open, an optional symbol
// and a text. Checked while open; flat in both states.
class DisclosureButton final : public QAbstractButton
{
    Q_OBJECT
public:
    DisclosureButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QString m_symbol;
};

// A checkbox whose box, mark and focus ring come from the theme, so its outline
// stays visible on a dark card.
class CheckBox final : public QCheckBox
{
    Q_OBJECT
public:
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A search field: the search symbol before the text and a clear button drawn in
// the theme's secondary colour (the style's own clear icon is dark on dark).
void setUpSearchField(QLineEdit *field);

// The standard margins/spacing of a layout, since the style's defaults break every measure.
void setLayoutMetrics(QLayout *layout, int margin, int spacing);
void setLayoutMetrics(QLayout *layout, int left, int top, int right, int bottom, int spacing);

} // namespace qv::ui
