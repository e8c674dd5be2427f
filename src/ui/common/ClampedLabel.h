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
    // The last few widths asked for, oldest first.
    mutable std::vector<std::pair<int, Layout>> m_cachedLayouts;
};

} // namespace qv::ui
