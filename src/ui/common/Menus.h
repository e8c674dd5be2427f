#pragma once

class QMenu;
class QWidget;

namespace qv::ui {

// A pop-up menu in the kit's look: a rounded surface with a hairline, rounded
// highlighted rows and the shortcuts at the end of each row.
QMenu *makeKitMenu(QWidget *parent);

} // namespace qv::ui
