/*
 * Shows the view model's ledger: `sync()` pulls the sums and entries at construction and after
 * each ledger change, and the buttons only call the view model.
 */
#pragma once

#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class UsageEmptyState;
class UsageEntryList;
class UsageSummaryCard;

// Today's token usage, by provider and model.
class UsageView final : public QWidget
{
    Q_OBJECT
public:
    explicit UsageView(AppViewModel &viewModel, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    void sync();

    // Held by reference, so it must outlive the view.
    AppViewModel &m_viewModel;
    UsageSummaryCard *m_summary = nullptr;
    UsageEmptyState *m_empty = nullptr;
    UsageEntryList *m_list = nullptr;
};

} // namespace qv::ui
