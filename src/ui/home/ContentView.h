#pragma once

#include <QWidget>

class QSplitter;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ActionHubView;
class ActionSidebarView;
class SheetPresenter;
class StoreNoteBanner;

// The main window's content: the action sidebar beside the home canvas, and
// the sheets the view model opens.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSidebarMaximumWidth = 420;

    explicit ContentView(AppViewModel &viewModel, QWidget *parent = nullptr);

    ActionSidebarView *sidebar() const { return m_sidebar; }
    ActionHubView *hub() const { return m_hub; }
    SheetPresenter *sheets() const { return m_sheets; }
    StoreNoteBanner *storeNote() const { return m_storeNote; }

private:
    ActionSidebarView *m_sidebar = nullptr;
    ActionHubView *m_hub = nullptr;
    SheetPresenter *m_sheets = nullptr;
    StoreNoteBanner *m_storeNote = nullptr;
};

} // namespace qv::ui
