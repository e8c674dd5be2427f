#pragma once

#include <QMainWindow>

namespace qv {
class AppViewModel;
}

namespace qv::ui {
class ContentView;
}

namespace qv {

// The main window: "Quenvara", the action sidebar and the home canvas.
// Closing it quits the app.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize { 1200, 820 };
    // Small enough for a half-screen tile; large enough for five sidebar rows and the whole input card.
    static constexpr QSize kMinimumSize { 860, 620 };

    explicit MainWindow(AppViewModel &viewModel, QWidget *parent = nullptr);
    ui::ContentView *content() const { return m_content; }

Q_SIGNALS:
    void settingsRequested();
    // The first paint after start-up (benchmarks measure up to it).
    void firstPainted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    ui::ContentView *m_content = nullptr;
    bool m_painted = false;
};

} // namespace qv
