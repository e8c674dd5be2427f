#pragma once

// The kit's painted pieces. Colours come from the theme unless a caller sets
// its own; every piece repaints when the theme changes.

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace qv::ui {

// A push button that never becomes the dialog's default by itself; `variant`:
// "primary", "destructive", "plain" or empty. The text is taken as a label
// (mnemonics escaped), the symbol drawn before it.
QPushButton *makeButton(const QString &text, const char *variant = nullptr, QWidget *parent = nullptr,
                        const QString &symbol = {});
// Sets the style variant and repolishes.
void setVariant(QWidget *widget, const char *variant);

// A rounded rectangle behind its children: fill and 1-px stroke, inset by half
// the stroke so the edge stays crisp. The default look is the theme's surface.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    void setRadius(int radius);
    // Invalid colours fall back to the theme's surface and border.
    void setFill(const QColor &fill);
    void setStroke(const QColor &stroke, qreal width = 1.0);
    // A vertical gradient fill instead of a flat one (first colour at the top).
    void setGradient(const QColor &top, const QColor &bottom);
    // A soft glow outside the stroke (drop targets); clear to remove.
    void setGlow(const QColor &glow);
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

private:
    int m_radius = 14;
    QColor m_fill;
    QColor m_gradientTop;
    QColor m_gradientBottom;
    QColor m_stroke;
    QColor m_glow;
    qreal m_strokeWidth = 1.0;
    bool m_clickable = false;
    bool m_pressed = false;
};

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
    QSize imageSize() const { return m_image.size(); }
    void setCornerRadius(int radius) { m_radius = radius; }

    bool hasHeightForWidth() const override { return hasImage(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    int m_radius = 10;
};

// The standard margins/spacing of a layout, since the style's defaults break every measure.
void setLayoutMetrics(QLayout *layout, int margin, int spacing);
void setLayoutMetrics(QLayout *layout, int left, int top, int right, int bottom, int spacing);

} // namespace qv::ui
