#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace qv::ui {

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
    // Selectable by mouse as a label's text is: drag, double-click for a word, the menu's
    // Copy and Select All, Ctrl+C and Ctrl+A once clicked. Read as a read-only text.
    void setSelectable(bool selectable);
    // The selected part of the text as it stands in text() (empty when none).
    QString selectedText() const;
    void selectAll();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Layout
    {
        QStringList lines;
        // Where each shown line starts in m_text.
        QList<qsizetype> starts;
        int totalLines = 0;
    };
    Layout layoutFor(int width) const;
    void forgetLayout();
    // The position in m_text under a point of the widget.
    qsizetype positionAt(const QPoint &point) const;
    void copySelection() const;

    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    bool m_selectable = false;
    // The selection as positions in m_text; equal when nothing is selected.
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    // The last layout asked for; paint, size hints and counts ask at the same width.
    // The last few widths asked for, oldest first.
    mutable std::vector<std::pair<int, Layout>> m_cachedLayouts;
};

} // namespace qv::ui
