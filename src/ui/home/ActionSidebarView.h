#pragma once

#include "model/AIAction.h"

#include <QWidget>

class QListWidget;
class QListWidgetItem;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The sidebar: "Quick Actions" (the pinned actions) and "All Actions" (the
// rest of the visible ones), with "New" and "More".
class ActionSidebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionSidebarView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // Every visible action in display order without the pinned ones.
    static QList<AIAction> allActions(const AppViewModel &viewModel);

    QListWidget *list() const { return m_list; }
    // Never cuts the header buttons: at least as wide as its content needs.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A row was clicked or activated: the user's next key belongs to the editor.
    void actionChosen();

private:
    void sync();
    void rebuildRows();
    // Selects the row's action; false for a section header or no row.
    bool selectRow(QListWidgetItem *item);

    AppViewModel &m_viewModel;
    QListWidget *m_list = nullptr;
    // What the rows show, to rebuild only on a real change.
    QList<AIAction> m_shownPinned;
    QList<AIAction> m_shownAll;
};

} // namespace qv::ui
