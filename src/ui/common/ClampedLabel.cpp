#include "ui/common/ClampedLabel.h"

#include "model/BidiText.h"
#include "ui/common/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace qv::ui {

ClampedLabel::ClampedLabel(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ClampedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetLayout();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setMaximumLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    forgetLayout();
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

namespace {

// Lines of one paragraph, laid out from the start of `paragraph` only as far as
// `wanted` whole lines need (0: all of it), so a megabyte line costs what is shown.
// `cut`: the paragraph goes on past `paragraph`, which is then only its start.
void wrapParagraph(QStringView paragraph, bool cut, qsizetype offset, const QFont &font, int width, int wanted,
    QStringList &lines, QList<qsizetype> &starts)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Enough for the wanted lines when characters average 4 px or more; a narrower text takes another round.
    const qsizetype guess = qMax<qsizetype>(512, qsizetype(wanted) * (width / 4 + 16));
    qsizetype prefix = wanted > 0 ? qMin<qsizetype>(paragraph.size(), guess) : paragraph.size();
    for (;;) {
        const bool whole = prefix >= paragraph.size() && !cut;
        QTextLayout layout(paragraph.first(prefix).toString(), font);
        layout.setTextOption(option);
        QStringList found;
        QList<qsizetype> foundStarts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            found.append(layout.text().mid(line.textStart(), line.textLength()));
            foundStarts.append(offset + line.textStart());
            // One line past those wanted: the line before it is known to be whole.
            if (!whole && found.size() > wanted + 1)
                break;
        }
        layout.endLayout();
        // A cut prefix ends in a line that may wrap otherwise in the whole text.
        if (whole || found.size() > wanted + 1 || prefix >= paragraph.size()) {
            if (!whole && found.size() > wanted + 1) {
                found.removeLast();
                foundStarts.removeLast();
            }
            lines += found;
            starts += foundStarts;
            return;
        }
        prefix = qMin(prefix * 4, paragraph.size());
    }
}

// The end of the line starting at `from`, looked for no further than `limit`
// characters on (a megabyte line is never scanned whole); -1 if not within them.
qsizetype lineEndWithin(QStringView text, qsizetype from, qsizetype limit)
{
    const qsizetype end = text.sliced(from, qMin(limit, text.size() - from)).indexOf(QLatin1Char('\n'));
    return end < 0 ? -1 : from + end;
}

// More characters than a few shown lines can hold at any width.
constexpr qsizetype kShownParagraphLimit = 1 << 18;

} // namespace

ClampedLabel::Layout ClampedLabel::layoutFor(int width) const
{
    width = qMax(width, 1);
    // A layout pass asks for a few widths in turn: each is laid out once.
    for (const auto &[cachedWidth, cached] : m_cachedLayouts) {
        if (cachedWidth == width)
            return cached;
    }
    Layout result;
    QStringList lines;
    QList<qsizetype> starts; // where each line begins in m_text
    // With a limit, one line more than shown tells whether the text is cut.
    const int wanted = m_maxLines > 0 ? m_maxLines + 1 : 0;
    qsizetype offset = 0;
    const QStringView text(m_text);
    while (offset <= text.size() && (wanted == 0 || lines.size() < wanted)) {
        // With a limit, only the start of a long paragraph can be shown.
        const qsizetype limit = wanted > 0 ? kShownParagraphLimit : text.size();
        qsizetype end = offset < text.size() ? lineEndWithin(text, offset, limit) : -1;
        const bool cut = end < 0 && text.size() - offset > limit;
        if (end < 0)
            end = qMin(text.size(), offset + limit);
        const QStringView paragraph = text.sliced(offset, end - offset);
        if (paragraph.isEmpty()) {
            lines.append(QString());
            starts.append(offset);
        } else {
            wrapParagraph(
                paragraph, cut, offset, font(), width, wanted > 0 ? wanted - int(lines.size()) : 0, lines, starts);
        }
        if (cut)
            break;
        offset = end + 1;
    }
    if (wanted > 0 && lines.size() > wanted) {
        lines.resize(wanted);
        starts.resize(wanted);
    }
    result.totalLines = int(lines.size());
    if (m_maxLines > 0 && lines.size() > m_maxLines) {
        lines = lines.mid(0, m_maxLines);
        // The last line shown runs on to the end of its own paragraph, elided at the width;
        // when that paragraph ends there, the cut lines are marked with "…".
        const qsizetype from = starts[m_maxLines - 1];
        // No glyph is narrower than a pixel or so: more than this never fits the width.
        const qsizetype enough = qMax<qsizetype>(1024, qsizetype(width) * 4);
        qsizetype end = lineEndWithin(text, from, enough);
        if (end < 0)
            end = m_text.size();
        const QString rest = m_text.mid(from, qMin(end - from, enough)).trimmed();
        QString shown = fontMetrics().elidedText(rest, Qt::ElideRight, width);
        if (shown == rest)
            shown = fontMetrics().elidedText(rest + QStringLiteral("\u2026"), Qt::ElideRight, width);
        lines.last() = shown;
    }
    result.lines = lines;
    if (m_cachedLayouts.size() >= 4)
        m_cachedLayouts.erase(m_cachedLayouts.begin());
    m_cachedLayouts.emplace_back(width, result);
    return result;
}

void ClampedLabel::forgetLayout() { m_cachedLayouts.clear(); }

int ClampedLabel::visibleLineCount() const
{
    if (m_text.isEmpty())
        return 0;
    return int(layoutFor(width()).lines.size());
}

bool ClampedLabel::isClamped() const { return m_maxLines > 0 && layoutFor(width()).totalLines > m_maxLines; }

int ClampedLabel::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    return int(layoutFor(width).lines.size()) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    // Only the start of the first line can reach the widest hint.
    qsizetype lineEnd = m_text.isEmpty() ? -1 : lineEndWithin(m_text, 0, 1024);
    if (lineEnd < 0)
        lineEnd = m_text.size();
    const QString firstLine = m_text.left(qMin<qsizetype>(lineEnd, 1024));
    const int width = qMin(fontMetrics().horizontalAdvance(firstLine) + 2, 480);
    return { width, heightForWidth(width) };
}

QSize ClampedLabel::minimumSizeHint() const { return { 40, m_text.isEmpty() ? 0 : fontMetrics().lineSpacing() }; }

void ClampedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : Theme::instance().colors().text);
    const Layout layout = layoutFor(width());
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString &line : layout.lines) {
        // Each line its own isolate: an override in one line never runs into the next.
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            bidi::isolated(line));
        y += lineHeight;
    }
}

} // namespace qv::ui
