#pragma once

#include "model/ActionEnums.h"
#include "ui/common/Widgets.h"

class QLabel;
class QPushButton;

namespace qv::ui {

// "Connect <provider> to run this action." and its button, above the input.
// A plain widget: the provider in through the setter, the click out through the signal.
class ConnectBanner final : public Card
{
    Q_OBJECT
public:
    explicit ConnectBanner(QWidget *parent = nullptr);

    void setProvider(AIProvider provider);

Q_SIGNALS:
    void connectRequested();

private:
    void applyTheme();

    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
};

} // namespace qv::ui
