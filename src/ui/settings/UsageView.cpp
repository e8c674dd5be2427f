#include "ui/settings/UsageView.h"

#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/settings/UsageSections.h"
#include "ui/settings/UsageTotals.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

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
    m_summary = new UsageSummaryCard(this);
    outer->addWidget(m_summary);
    m_empty = new UsageEmptyState(this);
    outer->addWidget(m_empty);
    m_list = new UsageEntryList(this);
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
    if (m_list->isVisibleTo(this))
        hint.rheight() += m_list->extraHeight();
    return hint.expandedTo(QSize(580, 600));
}

void UsageView::sync()
{
    m_summary->setTotals(usageTotals(m_viewModel.dailyUsageLedger()));
    const QList<ProviderUsageEntry> entries = m_viewModel.sortedUsageEntries();
    m_empty->setVisible(entries.isEmpty());
    m_list->setVisible(!entries.isEmpty());
    m_list->setEntries(entries);
}

} // namespace qv::ui
