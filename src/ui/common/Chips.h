#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace qv::ui {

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

} // namespace qv::ui
