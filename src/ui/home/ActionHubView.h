#pragma once

#include <QWidget>

class QScrollArea;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ClipboardToastView;
class HomeOutputView;
class HomeProcessingView;

// The home canvas: the detail column of the main window.
class ActionHubView final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionHubView(AppViewModel &viewModel, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    AppViewModel &m_viewModel;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_inputSection = nullptr;
    HomeProcessingView *m_processing = nullptr;
    HomeOutputView *m_output = nullptr;
    ClipboardToastView *m_toast = nullptr;
};

} // namespace qv::ui
