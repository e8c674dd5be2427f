#pragma once

#include "ui/home/ResultPanelView.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The output state: Back, Run Again and the result panel, which starts over
// for each output phase.
class HomeOutputView final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeOutputView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // The panel of the current output phase; null in the other phases.
    ResultPanelView *resultPanel() const { return m_showing ? m_panel.data() : nullptr; }

private:
    void sync();
    void buildPanel();

    AppViewModel &m_viewModel;
    QVBoxLayout *m_layout = nullptr;
    QPointer<ResultPanelView> m_panel;
    bool m_showing = false;
};

} // namespace qv::ui
