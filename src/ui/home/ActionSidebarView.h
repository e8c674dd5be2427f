#pragma once

#include "model/AIAction.h"

#include <QWidget>

class QListView;
class QModelIndex;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ActionSidebarModel;

// The sidebar: "Quick Actions" (the pinned actions) and "All Actions" (the
// rest of the visible ones), with "New" and "More".
class ActionSidebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionSidebarView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // Every visible action in display order without the pinned ones.
    static QList<AIAction> allActions(const AppViewModel &viewModel);

    QListView *list() const { return m_list; }
    ActionSidebarModel *model() const { return m_model; }
    // Never cuts the header buttons: at least as wide as its content needs.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A row was clicked or activated: the user's next key belongs to the editor.
    void actionChosen();

private:
    void sync();
    // Selects the row's action; false for a section header or no row.
    bool selectRow(const QModelIndex &index);

    AppViewModel &m_viewModel;
    QListView *m_list = nullptr;
    ActionSidebarModel *m_model = nullptr;
    // The view model's list the rows were made from: a selection change
    // leaves it shared and costs no sorting of the actions.
    QList<AIAction> m_source;
    bool m_hasRows = false;
};

} // namespace qv::ui
