#pragma once

#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ListRow;
class Badge;
class Card;
class SymbolView;
class ToggleSwitch;

// The More sheet: utilities, creation, automation defaults and experience.
// Rows that open another screen close the sheet first and run their command a
// moment later, through the view model, so it runs after the sheet is gone.
class MoreSheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit MoreSheetView(AppViewModel &viewModel, QWidget *parent = nullptr);

    // How long after the sheet closes a deferred command runs.
    static constexpr std::chrono::milliseconds deferredCommandDelay { 200 };

private:
    // One automation default: title, subtitle, and its state as a badge and a mark.
    struct OptionRow
    {
        ListRow *row = nullptr;
        Badge *badge = nullptr;
        SymbolView *mark = nullptr;
    };

    void sync();
    void showOption(OptionRow &row, bool on);
    Card *addSection(QVBoxLayout *layout, const QString &title, const QString &objectName);
    ListRow *addCommandRow(Card *card, const QString &title, const QString &symbol, const QString &objectName,
        std::function<void(AppViewModel &)> command);
    OptionRow addOptionRow(Card *card, const QString &title, const QString &subtitle, const QString &objectName,
        std::function<void()> onActivate);
    void moveFocus(ListRow *from, int step);
    void leaveThen(std::function<void(AppViewModel &)> command);
    void flipAutomationOption(bool autoRun);

    AppViewModel &m_viewModel;
    OptionRow m_autoRun;
    OptionRow m_autoCopy;
    ToggleSwitch *m_newRunExperience = nullptr;
};

} // namespace qv::ui
