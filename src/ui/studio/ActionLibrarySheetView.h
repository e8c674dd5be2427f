#pragma once

#include "model/AIAction.h"

#include <QList>
#include <QMenu>
#include <QModelIndex>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ActionLibraryModel;

// The action library: search, pinned, recent and all actions, as one list
// drawn by a delegate (no widget per row). It keeps only its search text;
// every command goes to the view model.
class ActionLibrarySheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionLibrarySheetView(AppViewModel &viewModel, QWidget *parent = nullptr);
    ~ActionLibrarySheetView() override;

    QListView *list() const { return m_list; }
    const ActionLibraryModel &model() const { return *m_model; }
    // The rows of a section ("pinned", "recent", "all") in the order shown.
    QList<QModelIndex> rows(const QString &section) const;
    // Whether a section's title is shown ("All Actions" stays while anything matches).
    bool isSectionShown(const QString &section) const;
    // The row menu while it is open.
    QMenu *openMenu() const { return m_menu; }

private:
    QWidget *buildEmptyState();
    // The current row (and the list's focus) survive a reset of the rows.
    void keepCurrentAcrossResets();
    void syncActions();
    void syncList();
    void keepCurrent(const std::optional<QUuid> &id, int row, bool hadFocus);
    std::optional<AIAction> currentRecord(const QUuid &id) const;
    void activate(const AIAction &action);
    void openMenu(const AIAction &action, const QPoint &globalPos);
    void edit(const AIAction &action);

    AppViewModel &m_viewModel;
    QLineEdit *m_search;
    ActionLibraryModel *m_model;
    QListView *m_list;
    QWidget *m_empty;
    QLabel *m_emptyTitle;
    QLabel *m_emptyMessage;
    QPointer<QMenu> m_menu;
    // The current row across a reset of the rows.
    std::optional<QUuid> m_keptID;
    int m_keptRow = -1;
    bool m_keptFocus = false;
};

} // namespace qv::ui
