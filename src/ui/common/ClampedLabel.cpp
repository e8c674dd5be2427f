#include "ui/common/ClampedLabel.h"

#include "model/BidiText.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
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
    m_anchor = m_cursor = 0;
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
    result.starts = starts.mid(0, lines.size());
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

void ClampedLabel::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    // A click gives it the focus for Ctrl+C; Tab passes it by (Expand shows the text to the keyboard).
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    if (selectable)
        setAccessibleRole(this, QAccessible::EditableText);
}

QString ClampedLabel::selectedText() const
{
    const qsizetype from = qMin(m_anchor, m_cursor);
    return m_text.mid(from, qMax(m_anchor, m_cursor) - from);
}

void ClampedLabel::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    update();
}

qsizetype ClampedLabel::positionAt(const QPoint &point) const
{
    const Layout layout = layoutFor(width());
    if (layout.lines.isEmpty())
        return 0;
    const int row = qBound(0, point.y() / qMax(1, fontMetrics().lineSpacing()), int(layout.lines.size()) - 1);
    if (point.y() < 0)
        return 0;
    const QString &line = layout.lines[row];
    const qsizetype start = layout.starts.value(row);
    // The last line may end in "…": its characters past the ellipsis stand for the rest of the text.
    qsizetype column = 0;
    const QFontMetrics metrics = fontMetrics();
    while (column < line.size() && metrics.horizontalAdvance(line.left(column + 1)) <= point.x() + 2)
        ++column;
    if (row == layout.lines.size() - 1 && point.y() >= layout.lines.size() * metrics.lineSpacing())
        return m_text.size();
    return qMin(start + column, m_text.size());
}

void ClampedLabel::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    update();
}

void ClampedLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selectable || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    update();
}

void ClampedLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer.
    const qsizetype at = positionAt(event->position().toPoint());
    qsizetype from = at;
    qsizetype to = at;
    while (from > 0 && m_text.at(from - 1).isLetterOrNumber())
        --from;
    while (to < m_text.size() && m_text.at(to).isLetterOrNumber())
        ++to;
    m_anchor = from;
    m_cursor = to;
    update();
}

void ClampedLabel::keyPressEvent(QKeyEvent *event)
{
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClampedLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QMenu::tr("&Copy"), this, &ClampedLabel::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_anchor != m_cursor);
    QAction *all = menu->addAction(QMenu::tr("Select All"), this, &ClampedLabel::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
}

void ClampedLabel::copySelection() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const QColor ink = m_color.isValid() ? m_color : Theme::instance().colors().text;
    painter.setPen(ink);
    const Layout layout = layoutFor(width());
    const int lineHeight = fontMetrics().lineSpacing();
    if (m_anchor != m_cursor) {
        // The selection behind the text, line by line.
        const qsizetype from = qMin(m_anchor, m_cursor);
        const qsizetype to = qMax(m_anchor, m_cursor);
        const QFontMetrics metrics = fontMetrics();
        for (qsizetype row = 0; row < layout.lines.size(); ++row) {
            const qsizetype start = layout.starts.value(row);
            const qsizetype end = start + layout.lines[row].size();
            if (to <= start || from >= end)
                continue;
            const QString &line = layout.lines[row];
            const int left = metrics.horizontalAdvance(line.left(qMax<qsizetype>(0, from - start)));
            const int right = metrics.horizontalAdvance(line.left(qMin(to, end) - start));
            painter.fillRect(QRect(left, int(row) * lineHeight, qMax(1, right - left), lineHeight),
                withAlpha(Theme::instance().colors().accent, 0.3));
        }
    }
    int y = 0;
    for (const QString &line : layout.lines) {
        // Each line its own isolate: an override in one line never runs into the next.
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            bidi::isolated(line));
        y += lineHeight;
    }
}

} // namespace qv::ui
