/*
 * Declares a widget that borrows the view model by reference, so that model must outlive it, and
 * keeps pointers to its own child widgets.
 */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Card;
class ClampedLabel;
class SymbolView;

// The processing state: the step text, the action and Cancel.
class HomeProcessingView final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeProcessingView(AppViewModel &viewModel, QWidget *parent = nullptr);

private:
    // Private, so code outside the class cannot request a refresh directly.
    void sync();
    void applyColors();

    AppViewModel &m_viewModel;
    Card *m_card = nullptr;
    QLabel *m_step = nullptr;
    QWidget *m_actionLine = nullptr;
    SymbolView *m_actionSymbol = nullptr;
    QLabel *m_actionName = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace qv::ui
