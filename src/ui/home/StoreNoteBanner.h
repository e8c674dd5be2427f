#pragma once

#include "ui/common/Widgets.h"

class QLabel;
class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// What the settings store has to tell (restored, actions unreadable, can't
// save), above the window's content so it shows whatever screen is up; the
// user takes it down. Follows the view model's storeNote.
class StoreNoteBanner final : public Card
{
    Q_OBJECT
public:
    explicit StoreNoteBanner(AppViewModel &viewModel, QWidget *parent = nullptr);

    QString text() const;

private:
    void sync();
    void applyTheme();

    AppViewModel &m_viewModel;
    QLabel *m_text = nullptr;
    QPushButton *m_dismiss = nullptr;
};

} // namespace qv::ui
