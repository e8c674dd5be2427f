#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qv::ui {

// Stands in for a screen that is not built yet: its title and a close button.
QWidget *makePlaceholderScreen(const QString &title, const QString &closeText, std::function<void()> onClose,
                               QWidget *parent = nullptr);

} // namespace qv::ui
