#pragma once

#include "model/TokenUsage.h"
#include "ui/common/Widgets.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace qv::ui {

struct UsageTotals;

// Today's three sums on their tiles, over a caption on what they count.
class UsageSummaryCard final : public Card
{
    Q_OBJECT
public:
    explicit UsageSummaryCard(QWidget *parent);

    void setTotals(const UsageTotals &totals);

private:
    QLabel *addTile(QHBoxLayout *row, const QString &title, const QString &objectName);
    void tint();

    QLabel *m_input = nullptr;
    QLabel *m_output = nullptr;
    QLabel *m_total = nullptr;
    QList<Card *> m_tiles;
};

// Shown instead of the list while the day has no usage.
class UsageEmptyState final : public Card
{
    Q_OBJECT
public:
    explicit UsageEmptyState(QWidget *parent);
};

// Today's rows by provider and model; past a height the rows scroll.
class UsageEntryList final : public QWidget
{
    Q_OBJECT
public:
    explicit UsageEntryList(QWidget *parent);

    // Rebuilds the rows only when the entries changed.
    void setEntries(const QList<ProviderUsageEntry> &entries);
    // How much taller than its default the list asks to be for its rows.
    int extraHeight() const;

private:
    void rebuildRows();
    QWidget *makeEntryRow(const ProviderUsageEntry &entry);

    QScrollArea *m_scroll = nullptr;
    Card *m_rows = nullptr;
    QList<ProviderUsageEntry> m_shownEntries;
    bool m_hasShownEntries = false;
};

} // namespace qv::ui
