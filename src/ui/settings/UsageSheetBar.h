#pragma once

#include <QString>

class QPushButton;
class QVBoxLayout;

namespace qv::ui {

// The bar on top of a sheet: its close button ("Close", "Done") on the leading
// side and the title centred over the whole width. Returns the button.
QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title);

} // namespace qv::ui
