/*
 * Compares the lists position by position, so the same actions in another order count as different
 * rows.
 */
#include "ui/home/ShownActionRows.h"

namespace qv::ui {

bool sameActionRows(const QList<AIAction> &a, const QList<AIAction> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].icon != b[i].icon || a[i].colorHex != b[i].colorHex)
            return false;
    }
    return true;
}

} // namespace qv::ui
