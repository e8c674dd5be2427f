#pragma once

#include <QKeySequence>
#include <QList>

namespace qv::ui {

// Return on the main block and Enter on the keypad confirm alike everywhere.
constexpr bool isReturnKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Both confirming keys under one modifier, for a shortcut that either fires.
inline QList<QKeySequence> returnKeySequences(Qt::KeyboardModifier modifier)
{
    return { QKeySequence(modifier | Qt::Key_Return), QKeySequence(modifier | Qt::Key_Enter) };
}

} // namespace qv::ui
