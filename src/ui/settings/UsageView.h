#pragma once

#include "model/TokenUsage.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Card;

// Today's sums over every entry, each saturating at the 64-bit limits.
struct UsageTotals
{
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    // The entries' own totals, not input plus output.
    qint64 totalTokens = 0;

    bool operator==(const UsageTotals &) const = default;
};
UsageTotals usageTotals(const DailyUsageLedger &ledger);

// Today's token usage, by provider and model.
class UsageView final : public QWidget
{
    Q_OBJECT
public:
    explicit UsageView(AppViewModel &viewModel, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    void sync();
    QLabel *addTile(QHBoxLayout *row, const QString &title, const QString &objectName);
    QWidget *makeEntryRow(const ProviderUsageEntry &entry);

    AppViewModel &m_viewModel;
    QLabel *m_input;
    QLabel *m_output;
    QLabel *m_total;
    Card *m_empty;
    QWidget *m_list;
    QScrollArea *m_entriesScroll = nullptr;
    // How much taller than its default the list may open before it scrolls.
    static constexpr int kExtraListHeight = 240;
    Card *m_entriesCard;
    QList<ProviderUsageEntry> m_shownEntries;
    bool m_hasShownEntries = false;
};

} // namespace qv::ui
