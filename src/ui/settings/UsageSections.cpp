/*
 * Builds the parts of the usage screen: today's totals, a hint for a day without usage, and a
 * scrolling list with one row per entry. The caller pushes data in through setTotals and
 * setEntries; nothing here fetches or sums token counts. Fills and separator colours are computed
 * from the theme when applied, so each part listens to Theme::changed and applies them again. The
 * list keeps a copy of its last entries, which lets it skip an unchanged update and rebuild its
 * rows after a theme change.
 */
#include "ui/settings/UsageSections.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/settings/UsageTotals.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// How much taller than its default the list may open before it scrolls.
constexpr int kExtraListHeight = 240;

// Plain digits, never grouped.
QString digits(qint64 value) { return QString::number(value); }

// Alpha 8 of 255 is about 3% and 150 about 59%. The choice is made at the time of the call, so a
// stored result would go stale when the theme changes; tint asks again each time.
QColor tileFill()
{
    // White at 3% disappears on a light sheet; there the tile is a faint shade instead.
    return Theme::instance().pick(QColor(255, 255, 255, 8), QColor(255, 255, 255, 150));
}

// The summary and the empty state sit on the same faint shade, without an edge.
void tintFaintly(Card *card)
{
    const auto paint = [card] {
        card->setFill(withAlpha(Theme::instance().colors().secondaryText, 0.08));
        card->setStroke(Qt::transparent, 0);
    };
    paint();
    // The card is the context object, so the connection ends when it is destroyed and the captured
    // pointer is never used after that.
    QObject::connect(&Theme::instance(), &Theme::changed, card, paint);
}

} // namespace

UsageSummaryCard::UsageSummaryCard(QWidget *parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("usageSummary"));
    setRadius(14);
    setLayoutMetrics(contentLayout(), 14, 10);
    contentLayout()->addWidget(
        plainLabel(QStringLiteral("Today"), this, Theme::font(Theme::type().headline, QFont::DemiBold)));
    auto *tiles = new QHBoxLayout;
    setLayoutMetrics(tiles, 0, 10);
    // addTile returns the label for the number, not the tile. These labels stay empty until the
    // first setTotals.
    m_input = addTile(tiles, QStringLiteral("Input"), QStringLiteral("usageInput"));
    m_output = addTile(tiles, QStringLiteral("Output"), QStringLiteral("usageOutput"));
    m_total = addTile(tiles, QStringLiteral("Total"), QStringLiteral("usageTotal"));
    contentLayout()->addLayout(tiles);
    auto *caption = plainLabel(QStringLiteral("These totals are local token counts from provider API responses. "
                                              "Reset only clears local counters."),
        this, Theme::font(Theme::type().caption), "secondary");
    caption->setObjectName(QStringLiteral("usageCaption"));
    caption->setWordWrap(true);
    contentLayout()->addWidget(caption);
    tintFaintly(this);
    // Runs after the tiles exist, because it walks m_tiles; the connection below repeats it for
    // later theme changes.
    tint();
    connect(&Theme::instance(), &Theme::changed, this, &UsageSummaryCard::tint);
}

void UsageSummaryCard::setTotals(const UsageTotals &totals)
{
    setLabelText(m_input, digits(totals.inputTokens));
    setLabelText(m_output, digits(totals.outputTokens));
    // The total is shown as delivered and not added up from the other two, so it may differ from
    // input plus output.
    setLabelText(m_total, digits(totals.totalTokens));
}

QLabel *UsageSummaryCard::addTile(QHBoxLayout *row, const QString &title, const QString &objectName)
{
    auto *tile = new Card(this);
    // Both object names derive from one base: "usageInput" gives "usageInputTile" for the card and
    // "usageInputValue" for its number.
    tile->setObjectName(objectName + QStringLiteral("Tile"));
    tile->setRadius(10);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setLayoutMetrics(tile->contentLayout(), 10, 2);
    tile->contentLayout()->addWidget(plainLabel(title, tile, Theme::font(Theme::type().caption), "secondary"));
    auto *value = plainLabel(QString(), tile, Theme::font(Theme::type().headline, QFont::DemiBold));
    value->setObjectName(objectName + QStringLiteral("Value"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tile->contentLayout()->addWidget(value);
    // Equal shares of the row; a very long sum still gets the room it needs.
    row->addWidget(tile, 1);
    // Remembered so that tint can reach the tile; one left out would miss its fill.
    m_tiles.append(tile);
    return value;
}

void UsageSummaryCard::tint()
{
    for (Card *tile : m_tiles) {
        tile->setFill(tileFill());
        tile->setStroke(Qt::transparent, 0);
    }
}

UsageEmptyState::UsageEmptyState(QWidget *parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("usageEmptyState"));
    setRadius(14);
    setLayoutMetrics(contentLayout(), 14, 8);
    contentLayout()->addWidget(
        plainLabel(QStringLiteral("No usage yet today."), this, Theme::font(Theme::type().headline, QFont::DemiBold)));
    auto *hint
        = plainLabel(QStringLiteral("Run an action with OpenAI, Gemini, or Anthropic to start tracking token usage."),
            this, Theme::font(Theme::type().subheadline), "secondary");
    hint->setWordWrap(true);
    contentLayout()->addWidget(hint);
    tintFaintly(this);
}

UsageEntryList::UsageEntryList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("usageEntries"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 6);
    auto *header = plainLabel(QStringLiteral("Today by Provider + Model"), this,
        Theme::font(Theme::type().footnote, QFont::DemiBold), "secondary");
    header->setObjectName(QStringLiteral("usageEntriesTitle"));
    header->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(header);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows are no Tab stop; it scrolls to whichever of its controls has the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent: adding it to the layout below hands it to the scrolled widget,
    // which the scroll area in turn owns after setWidget.
    m_rows = new Card;
    m_rows->setObjectName(QStringLiteral("usageEntryRows"));
    setLayoutMetrics(m_rows->contentLayout(), 12, 6, 12, 6, 0);
    auto *scrolled = new QWidget;
    auto *scrolledLayout = new QVBoxLayout(scrolled);
    setLayoutMetrics(scrolledLayout, 0, 0);
    scrolledLayout->addWidget(m_rows);
    // The stretch takes the spare height when there are few rows, so the card stays at the top at
    // its natural height.
    scrolledLayout->addStretch(1);
    m_scroll->setWidget(scrolled);
    layout->addWidget(m_scroll, 1);
    // The separators take the new border colour.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        if (m_hasShownEntries)
            rebuildRows();
    });
}

void UsageEntryList::setEntries(const QList<ProviderUsageEntry> &entries)
{
    // Equal entries keep the existing row widgets. The flag lets the first call through even with
    // an empty list, which would otherwise equal the initial empty m_shownEntries.
    if (m_hasShownEntries && entries == m_shownEntries)
        return;
    m_hasShownEntries = true;
    m_shownEntries = entries;
    rebuildRows();
}

// Tells how much more height the list could use beyond the scroll area's own hint. With rows of
// 300 and a hint of 192 it gives 108; rows of 600 would give 408 and are capped at 240; rows that
// already fit give 0.
int UsageEntryList::extraHeight() const
{
    if (!m_scroll->widget())
        return 0;
    const int rows = m_scroll->widget()->sizeHint().height();
    const int shown = m_scroll->sizeHint().height();
    return qBound(0, rows - shown, kExtraListHeight);
}

void UsageEntryList::rebuildRows()
{
    QVBoxLayout *layout = m_rows->contentLayout();
    // takeAt only detaches an item, so the widget and the item are both deleted here. The widget
    // goes first because it is reached through the item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_shownEntries.size(); ++i) {
        // Lines go between rows only, so three entries get two and a single entry none.
        if (i > 0) {
            auto *line = new QFrame(m_rows);
            line->setObjectName(QStringLiteral("usageEntrySeparator"));
            // A filled hairline in the border colour with its alpha (a colour by name drops it).
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            // Without a frame the widget draws nothing itself; the automatic fill paints it with
            // the palette's Window colour, which paintLine sets.
            line->setAutoFillBackground(true);
            const auto paintLine = [line] {
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, Theme::instance().colors().border);
                line->setPalette(palette);
            };
            paintLine();
            // Tied to the line itself, so the connection goes when rebuildRows deletes that line,
            // and connections do not pile up over rebuilds.
            connect(&Theme::instance(), &Theme::changed, line, paintLine);
            layout->addWidget(line);
        }
        layout->addWidget(makeEntryRow(m_shownEntries[i]));
    }
}

QWidget *UsageEntryList::makeEntryRow(const ProviderUsageEntry &entry)
{
    auto *row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("usageEntryRow"));
    // Carries the entry's identity on the widget, as all rows share one object name.
    row->setProperty("entryID", entry.id());
    auto *layout = new QVBoxLayout(row);
    setLayoutMetrics(layout, 0, 8, 0, 8, 4);
    auto *top = new QHBoxLayout;
    setLayoutMetrics(top, 0, 8);
    auto *provider = plainLabel(title(entry.provider), row, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    provider->setObjectName(QStringLiteral("usageEntryProvider"));
    auto *tokens = plainLabel(digits(entry.totalTokens) + QStringLiteral(" tokens"), row,
        Theme::font(Theme::type().caption, QFont::DemiBold), "secondary");
    tokens->setObjectName(QStringLiteral("usageEntryTokens"));
    top->addWidget(provider);
    top->addStretch(1);
    top->addWidget(tokens);
    layout->addLayout(top);
    auto *model = plainLabel(entry.modelID, row, Theme::font(Theme::type().caption), "secondary");
    model->setObjectName(QStringLiteral("usageEntryModel"));
    model->setWordWrap(true);
    layout->addWidget(model);
    // With 1200 tokens in and 350 out this reads "In 1200 • Out 350", without digit grouping.
    auto *inOut = plainLabel(
        QStringLiteral("In ") + digits(entry.inputTokens) + QStringLiteral(" \u2022 Out ") + digits(entry.outputTokens),
        row, Theme::font(Theme::type().caption2), "secondary");
    inOut->setObjectName(QStringLiteral("usageEntryInOut"));
    layout->addWidget(inOut);
    return row;
}

} // namespace qv::ui
