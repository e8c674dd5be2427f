#pragma once

#include "model/AIAction.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ActionLibraryRow;
class Card;

// The action library: search, pinned, recent and all actions. It keeps only
// its search text; every command goes to the view model.
class ActionLibrarySheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionLibrarySheetView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // The rows of a section ("pinned", "recent", "all") in the order shown.
    QList<ActionLibraryRow *> rows(const QString &section) const;
    // The row menu while it is open.
    QMenu *openMenu() const { return m_menu; }

private:
    struct Section
    {
        QWidget *box = nullptr;
        Card *card = nullptr;
        QList<ActionLibraryRow *> rows;
    };

    void sync();
    void fillSection(Section &section, const QList<AIAction> &actions, const QString &name);
    ActionLibraryRow *rowFor(const AIAction &action);
    Section makeSection(const QString &title, const QString &objectName);
    void activate(const AIAction &action);
    void openMenu(const AIAction &action, const QPoint &globalPos);
    void edit(const AIAction &action);
    void moveFocus(ActionLibraryRow *from, int step);
    QList<ActionLibraryRow *> shownRows() const;

    AppViewModel &m_viewModel;
    QLineEdit *m_search;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QWidget *m_empty;
    QLabel *m_emptyTitle;
    QLabel *m_emptyMessage;
    Section m_pinned;
    Section m_recent;
    Section m_all;
    // Rows by action, reused across syncs so focus and scroll position survive.
    QHash<QUuid, ActionLibraryRow *> m_rows;
    QPointer<QMenu> m_menu;
};

} // namespace qv::ui
