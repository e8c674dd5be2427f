#pragma once

#include "model/ActionEnums.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class SheetDialog;

// Opens and closes the main window's sheets as the view model's flags say,
// and writes a flag back when the user dismisses its sheet (Escape, the close
// box, the sheet's own "Close"/"Done").
class SheetPresenter final : public QObject
{
    Q_OBJECT
public:
    // In the order they are declared; when two flags are on, both open, stacked.
    enum class Sheet { more, studio, inputModal, library, engineRoom, usage, connect };
    static constexpr int kSheetCount = 7;

    SheetPresenter(AppViewModel &viewModel, QWidget *window);

    // The open dialog of a sheet, if any (tests and the gallery).
    SheetDialog *dialog(Sheet sheet) const;

    // Turns the studio off and forgets which action it edited.
    void cancelStudio();

private:
    bool isRequested(Sheet sheet) const;
    void sync();
    void open(Sheet sheet);
    void close(Sheet sheet);
    void dismissed(Sheet sheet);
    QWidget *makeContent(Sheet sheet, QWidget *parent);
    QWidget *parentFor(Sheet sheet) const;

    AppViewModel &m_viewModel;
    QPointer<QWidget> m_window;
    std::array<QPointer<SheetDialog>, kSheetCount> m_dialogs;
    // The provider the open connect sheet was made for.
    std::optional<AIProvider> m_connectProvider;
    bool m_syncing = false;
    bool m_syncAgain = false;
};

} // namespace qv::ui
