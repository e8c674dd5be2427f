#include "ui/settings/UsageView.h"

#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Plain digits, never grouped.
QString digits(qint64 value) { return QString::number(value); }

QColor secondaryFill(qreal opacity)
{
    QColor fill = Theme::instance().colors().secondaryText;
    fill.setAlphaF(opacity);
    return fill;
}

QColor tileFill()
{
    // White at 3% disappears on a light sheet; there the tile is a faint shade instead.
    return Theme::instance().pick(QColor(255, 255, 255, 8), QColor(255, 255, 255, 150));
}

} // namespace

UsageTotals usageTotals(const DailyUsageLedger &ledger)
{
    UsageTotals totals;
    for (const ProviderUsageEntry &entry : ledger.entries) {
        totals.inputTokens = saturatingAdd(totals.inputTokens, entry.inputTokens);
        totals.outputTokens = saturatingAdd(totals.outputTokens, entry.outputTokens);
        totals.totalTokens = saturatingAdd(totals.totalTokens, entry.totalTokens);
    }
    return totals;
}

UsageView::UsageView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("usageView"));
    // Enough for the summary, one row and the reset button, so a small window never clips the tiles.
    setMinimumSize(460, 440);
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 16, 12, 16, 16, 14);

    QPushButton *close
        = addSheetBar(outer, QStringLiteral("Close"), QStringLiteral("usageClose"), QStringLiteral("Usage"));

    auto *summary = new Card(this);
    summary->setObjectName(QStringLiteral("usageSummary"));
    summary->setRadius(14);
    setLayoutMetrics(summary->contentLayout(), 14, 10);
    summary->contentLayout()->addWidget(
        plainLabel(QStringLiteral("Today"), summary, Theme::font(Theme::type().headline, QFont::DemiBold)));
    auto *tiles = new QHBoxLayout;
    setLayoutMetrics(tiles, 0, 10);
    m_input = addTile(tiles, QStringLiteral("Input"), QStringLiteral("usageInput"));
    m_output = addTile(tiles, QStringLiteral("Output"), QStringLiteral("usageOutput"));
    m_total = addTile(tiles, QStringLiteral("Total"), QStringLiteral("usageTotal"));
    summary->contentLayout()->addLayout(tiles);
    auto *caption = plainLabel(QStringLiteral("These totals are local token counts from provider API responses. "
                                              "Reset only clears local counters."),
        summary, Theme::font(Theme::type().caption), "secondary");
    caption->setObjectName(QStringLiteral("usageCaption"));
    caption->setWordWrap(true);
    summary->contentLayout()->addWidget(caption);
    outer->addWidget(summary);

    m_empty = new Card(this);
    m_empty->setObjectName(QStringLiteral("usageEmptyState"));
    m_empty->setRadius(14);
    setLayoutMetrics(m_empty->contentLayout(), 14, 8);
    m_empty->contentLayout()->addWidget(plainLabel(
        QStringLiteral("No usage yet today."), m_empty, Theme::font(Theme::type().headline, QFont::DemiBold)));
    auto *hint
        = plainLabel(QStringLiteral("Run an action with OpenAI, Gemini, or Anthropic to start tracking token usage."),
            m_empty, Theme::font(Theme::type().subheadline), "secondary");
    hint->setWordWrap(true);
    m_empty->contentLayout()->addWidget(hint);
    outer->addWidget(m_empty);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("usageEntries"));
    auto *listLayout = new QVBoxLayout(m_list);
    setLayoutMetrics(listLayout, 0, 6);
    auto *header = plainLabel(QStringLiteral("Today by Provider + Model"), m_list,
        Theme::font(Theme::type().footnote, QFont::DemiBold), "secondary");
    header->setObjectName(QStringLiteral("usageEntriesTitle"));
    header->setContentsMargins(6, 0, 0, 0);
    listLayout->addWidget(header);
    auto *scroll = new QScrollArea(m_list);
    m_entriesScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_entriesCard = new Card;
    m_entriesCard->setObjectName(QStringLiteral("usageEntryRows"));
    setLayoutMetrics(m_entriesCard->contentLayout(), 12, 6, 12, 6, 0);
    auto *scrolled = new QWidget;
    auto *scrolledLayout = new QVBoxLayout(scrolled);
    setLayoutMetrics(scrolledLayout, 0, 0);
    scrolledLayout->addWidget(m_entriesCard);
    scrolledLayout->addStretch(1);
    scroll->setWidget(scrolled);
    listLayout->addWidget(scroll, 1);
    outer->addWidget(m_list, 1);

    // Keeps the reset row at the bottom while the list is hidden.
    outer->addStretch(0);
    auto *resetRow = new QHBoxLayout;
    setLayoutMetrics(resetRow, 0, 8);
    resetRow->addStretch(1);
    auto *reset = makeButton(QStringLiteral("Reset Today Usage"), "primary", this);
    reset->setObjectName(QStringLiteral("usageReset"));
    resetRow->addWidget(reset);
    outer->addLayout(resetRow);

    const auto tint = [this, summary] {
        summary->setFill(secondaryFill(0.08));
        summary->setStroke(Qt::transparent, 0);
        m_empty->setFill(secondaryFill(0.08));
        m_empty->setStroke(Qt::transparent, 0);
        for (Card *tile : findChildren<Card *>(QRegularExpression(QStringLiteral("^usage(Input|Output|Total)Tile$")))) {
            tile->setFill(tileFill());
            tile->setStroke(Qt::transparent, 0);
        }
    };
    tint();
    connect(&Theme::instance(), &Theme::changed, this, [this, tint] {
        tint();
        m_hasShownEntries = false; // the separators take the new border colour
        sync();
    });

    connect(close, &QPushButton::clicked, this, [this] { m_viewModel.setUsagePresented(false); });
    connect(reset, &QPushButton::clicked, this, [this] { m_viewModel.resetUsageLedger(); });
    connect(&m_viewModel, &AppViewModel::dailyUsageLedgerChanged, this, &UsageView::sync);
    sync();
}

QSize UsageView::sizeHint() const
{
    // Room for the summary and a few rows when the sheet opens; no minimum of its own.
    // The list asks for its rows' height up to a cap; past that it scrolls.
    QSize hint = QWidget::sizeHint();
    if (m_entriesScroll && m_entriesScroll->widget() && m_list->isVisibleTo(this)) {
        const int rows = m_entriesScroll->widget()->sizeHint().height();
        const int shown = m_entriesScroll->sizeHint().height();
        hint.rheight() += qBound(0, rows - shown, kExtraListHeight);
    }
    return hint.expandedTo(QSize(580, 600));
}

QLabel *UsageView::addTile(QHBoxLayout *row, const QString &title, const QString &objectName)
{
    auto *tile = new Card(this);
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
    return value;
}

QWidget *UsageView::makeEntryRow(const ProviderUsageEntry &entry)
{
    auto *row = new QWidget(m_entriesCard);
    row->setObjectName(QStringLiteral("usageEntryRow"));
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
    auto *inOut = plainLabel(
        QStringLiteral("In ") + digits(entry.inputTokens) + QStringLiteral(" \u2022 Out ") + digits(entry.outputTokens),
        row, Theme::font(Theme::type().caption2), "secondary");
    inOut->setObjectName(QStringLiteral("usageEntryInOut"));
    layout->addWidget(inOut);
    return row;
}

void UsageView::sync()
{
    const UsageTotals totals = usageTotals(m_viewModel.dailyUsageLedger());
    setLabelText(m_input, digits(totals.inputTokens));
    setLabelText(m_output, digits(totals.outputTokens));
    setLabelText(m_total, digits(totals.totalTokens));

    const QList<ProviderUsageEntry> entries = m_viewModel.sortedUsageEntries();
    m_empty->setVisible(entries.isEmpty());
    m_list->setVisible(!entries.isEmpty());
    if (m_hasShownEntries && entries == m_shownEntries)
        return;
    m_hasShownEntries = true;
    m_shownEntries = entries;
    QVBoxLayout *layout = m_entriesCard->contentLayout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame(m_entriesCard);
            line->setObjectName(QStringLiteral("usageEntrySeparator"));
            // A filled hairline in the border colour with its alpha (a colour by name drops it).
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            const auto paintLine = [line] {
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, Theme::instance().colors().border);
                line->setPalette(palette);
            };
            paintLine();
            connect(&Theme::instance(), &Theme::changed, line, paintLine);
            layout->addWidget(line);
        }
        layout->addWidget(makeEntryRow(entries[i]));
    }
}

} // namespace qv::ui
