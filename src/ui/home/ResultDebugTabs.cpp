/*
 * Shows one of three views of a run's debug data under a tab picker and copies the raw text of the
 * selected one. setInfo() and setTab() store their value and call sync(), which brings the
 * buttons, visibility and text in line with m_tab and m_info. Request and response share one text
 * view, while the info tab has a list of labels that is rebuilt only when its rows change.
 * fitTextArea() sets the text view's height again after a change of text, width or expanded state.
 */
#include "ui/home/ResultDebugTabs.h"

#include "platform/clipboard/Clipboard.h"
#include "ui/common/Accessibility.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Gives the picker its order. Enumerator values also index m_tabButtons, so a new tab needs an
// entry here and a larger array.
constexpr DebugTab kAllTabs[] = { DebugTab::request, DebugTab::response, DebugTab::info };
// A response is often one long JSON line: past this it goes in over a few turns of the event loop.
constexpr qsizetype kSlicedDebugText = 16 * 1024;

QLabel *monospaceLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent, Theme::monospaceFont(Theme::type().footnote));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// These words serve as button labels, as part of the buttons' object names and in the copy
// caption, and debugTabFromRawValue() matches against them. Changing one changes all of these.
QString rawValue(DebugTab tab)
{
    switch (tab) {
    case DebugTab::request:
        return QStringLiteral("Request");
    case DebugTab::response:
        return QStringLiteral("Response");
    case DebugTab::info:
        return QStringLiteral("Info");
    }
    // Reached only by a value that is not one of the enumerators. The switch has no default, so a
    // compiler can warn about an enumerator left out.
    return {};
}

std::optional<DebugTab> debugTabFromRawValue(const QString &text)
{
    for (DebugTab tab : kAllTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString shownDebugText(const QString &text)
{
    // A request with a large attachment carries it as Base64: laying out megabytes
    // in a label would freeze the window, so only the start is shown.
    if (text.size() <= kMaxShownDebugCharacters)
        return text;
    // Sizes are in UTF-16 units, so the limit could fall inside a surrogate pair. If the last kept
    // unit is a high surrogate, it is left out too, so that no half character is shown.
    qsizetype cut = kMaxShownDebugCharacters;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    // A text of 100,500 units shows 100,000 and reports 500 more; if a pair straddles the limit,
    // it shows 99,999 and reports 501. arg() binds to the literal alone, so a "%1" inside the
    // debug text is not replaced.
    return text.left(cut)
        + QStringLiteral("\n\u2026 %1 more characters; \u201CCopy\u201D copies the whole text.").arg(text.size() - cut);
}

QString debugText(DebugTab tab, const GenerationDebugInfo &info)
{
    switch (tab) {
    case DebugTab::request:
        return info.requestText;
    case DebugTab::response:
        return info.responseText;
    case DebugTab::info: {
        QStringList lines;
        lines.reserve(info.infoRows.size());
        for (const DebugInfoRow &row : info.infoRows)
            lines.append(row.key + QStringLiteral(": ") + row.value);
        return lines.join(QLatin1Char('\n'));
    }
    }
    return {};
}

ResultDebugTabs::ResultDebugTabs(Clipboard &clipboard, QWidget *parent)
    : QWidget(parent)
    , m_clipboard(clipboard)
{
    setObjectName(QStringLiteral("debugSection"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 10, 8);

    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 8);
    header->addWidget(
        plainLabel(QStringLiteral("Details"), this, Theme::font(Theme::type().subheadline, QFont::DemiBold)));
    header->addStretch(1);
    m_copyButton = makeButton(QStringLiteral("Copy Response"), nullptr, this);
    m_copyButton->setObjectName(QStringLiteral("debugCopy"));
    m_copyButton->setFont(Theme::font(Theme::type().caption, QFont::DemiBold));
    connect(m_copyButton, &QPushButton::clicked, this, &ResultDebugTabs::copySelectedTab);
    header->addWidget(m_copyButton);
    layout->addLayout(header);

    // A segmented picker: one checkable button per tab.
    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("debugTabPicker"));
    picker->setAccessibleName(QStringLiteral("Debug Tab"));
    auto *pickerLayout = new QHBoxLayout(picker);
    setLayoutMetrics(pickerLayout, 0, 4);
    for (DebugTab tab : kAllTabs) {
        QPushButton *button = makeButton(rawValue(tab), nullptr, picker);
        button->setObjectName(QStringLiteral("debugTab") + rawValue(tab));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click switches the tab here and then reports it. setTab() emits nothing, so a tab set
        // by the owner does not come back as tabPicked.
        connect(button, &QPushButton::clicked, this, [this, tab] {
            if (tab == m_tab) {
                sync(); // keeps the checked state on a second click
                return;
            }
            setTab(tab);
            Q_EMIT tabPicked(tab);
        });
        m_tabButtons[int(tab)] = button;
        pickerLayout->addWidget(button);
    }
    m_tabChoice = new ChoiceGroup(this, [](const QAbstractButton *button) { return button->isChecked(); });
    m_tabChoice->setButtons({ std::begin(m_tabButtons), std::end(m_tabButtons) });
    layout->addWidget(picker);

    // Lays out only what is in view, so a long one-line body costs no more than its first lines.
    m_text = new LongTextEdit(this);
    m_text->setObjectName(QStringLiteral("debugText"));
    m_text->setFont(Theme::monospaceFont(Theme::type().footnote));
    m_text->makeReadOnlyView(0);
    m_text->setSliceThreshold(kSlicedDebugText);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its height follows the text once a sliced fill is in, and once wrapping at its own width.
    connect(m_text, &QPlainTextEdit::textChanged, this, &ResultDebugTabs::fitTextArea);
    m_text->installEventFilter(this);
    layout->addWidget(m_text);

    m_infoList = new QWidget(this);
    m_infoList->setObjectName(QStringLiteral("debugInfoList"));
    m_infoLayout = new QVBoxLayout(m_infoList);
    setLayoutMetrics(m_infoLayout, 0, 7);
    layout->addWidget(m_infoList);

    m_noMetadata = plainLabel(
        QStringLiteral("No metadata available for this run."), this, Theme::font(Theme::type().footnote), "secondary");
    m_noMetadata->setObjectName(QStringLiteral("debugNoMetadata"));
    layout->addWidget(m_noMetadata);

    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    sync();
}

void ResultDebugTabs::setInfo(const GenerationDebugInfo &info)
{
    // After clear(), m_info is a default value and an equal info could arrive. The flag makes it
    // go through anyway, since the text view was emptied in the meantime.
    if (info == m_info && !m_cleared)
        return;
    m_cleared = false;
    // Has to be compared before m_info is overwritten. Unchanged rows keep their labels, along
    // with any text the user has selected in them.
    const bool rowsChanged = info.infoRows != m_info.infoRows;
    m_info = info;
    if (rowsChanged)
        rebuildInfoRows();
    sync();
}

void ResultDebugTabs::clear()
{
    if (m_cleared)
        return;
    m_cleared = true;
    const bool hadRows = !m_info.infoRows.isEmpty();
    m_info = GenerationDebugInfo();
    if (hadRows)
        rebuildInfoRows();
    // Emptied directly, because sync() on a text tab would put "<empty>" into the view.
    m_text->setText(QString());
}

void ResultDebugTabs::setTab(DebugTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    sync();
}

void ResultDebugTabs::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Only the height limit depends on this flag, so a full sync() is not needed.
    fitTextArea();
}

void ResultDebugTabs::rebuildInfoRows()
{
    // takeAt() hands over the layout item but not the widget it refers to, so both are deleted.
    // For the stretch at the end widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_infoLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DebugInfoRow &row : m_info.infoRows) {
        auto *entry = new QWidget(m_infoList);
        entry->setObjectName(QStringLiteral("debugInfoRow"));
        auto *entryLayout = new QVBoxLayout(entry);
        setLayoutMetrics(entryLayout, 0, 2);
        QLabel *key = plainLabel(row.key, entry, Theme::font(Theme::type().caption, QFont::DemiBold), "secondary");
        key->setObjectName(QStringLiteral("debugInfoKey"));
        QLabel *value = monospaceLabel(row.value, entry);
        value->setObjectName(QStringLiteral("debugInfoValue"));
        entryLayout->addWidget(key);
        entryLayout->addWidget(value);
        m_infoLayout->addWidget(entry);
    }
    // Spare height goes below the last row, so the rows keep one even spacing.
    m_infoLayout->addStretch(1);
}

void ResultDebugTabs::sync()
{
    for (DebugTab tab : kAllTabs) {
        QPushButton *button = m_tabButtons[int(tab)];
        const bool selected = tab == m_tab;
        button->setChecked(selected);
        setVariant(button, selected ? "primary" : nullptr);
    }
    if (m_tabChoice)
        m_tabChoice->sync();
    const QString copyText = QStringLiteral("Copy ") + rawValue(m_tab);
    if (m_copyButton->text() != copyText) {
        m_copyButton->setText(copyText);
        m_copyButton->setAccessibleName(copyText);
    }

    const bool textTab = m_tab != DebugTab::info;
    m_text->setVisible(textTab);
    // Exactly one of three areas is shown: the text view, the row list, or the label that stands
    // in for an empty list.
    m_infoList->setVisible(!textTab && !m_info.infoRows.isEmpty());
    m_noMetadata->setVisible(!textTab && m_info.infoRows.isEmpty());
    if (textTab) {
        const QString text = debugText(m_tab, m_info);
        // The cap comes first, then the slicing. A response of 20,000 characters passes the cap
        // whole but is past the 16,384 slice threshold, so it goes in by parts. Text of nothing
        // but white space counts as empty here, though the copy still carries it.
        m_text->setTextInSlices(text.trimmed().isEmpty() ? QStringLiteral("<empty>") : shownDebugText(text));
        fitTextArea();
    } else {
        // The hidden view gives up its text while the info tab is selected; sync() fills it again
        // on the way back.
        m_text->setText(QString());
    }
}

void ResultDebugTabs::fitTextArea()
{
    // As tall as the text, within the area's limits; the rest scrolls.
    const int maximum = m_expanded ? maximumExpandedTextHeight : maximumTextHeight;
    // A content height of 150 gives 154 and one of 50 is raised to 120. From 216 up the result
    // stays at 220, or from 296 up at 300 while expanded.
    const int height = qBound(minimumTextHeight, m_text->contentHeight(maximum) + 4, maximum);
    // Setting an unchanged height would cause needless layout work. The minimum is checked too,
    // because the layout may have given the view the right height by chance before it was ever
    // fixed.
    if (m_text->height() != height || m_text->minimumHeight() != height)
        m_text->setFixedHeight(height);
}

void ResultDebugTabs::copySelectedTab()
{
    // The raw text, even when the tab shows "<empty>".
    m_clipboard.clear();
    m_clipboard.writeText(debugText(m_tab, m_info));
}

bool ResultDebugTabs::eventFilter(QObject *watched, QEvent *event)
{
    // Wrapping depends on width alone, and height changes come from fitTextArea() itself, so only
    // a new width counts. The filter runs before the view has handled the resize, so the zero
    // timer puts off measuring until it has.
    if (watched == m_text && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            QTimer::singleShot(0, this, &ResultDebugTabs::fitTextArea);
    }
    // The resize is only observed, and the event still goes on to the text view.
    return QWidget::eventFilter(watched, event);
}

void ResultDebugTabs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTextArea();
}

void ResultDebugTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, withAlpha(Qt::black, 0.07));
}

} // namespace qv::ui
