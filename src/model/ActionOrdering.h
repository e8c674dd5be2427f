#pragma once

#include "model/AIAction.h"

#include <QCollator>
#include <QList>
#include <QLocale>

namespace qv {

// The collator display order expects: the locale's rules, case ignored.
QCollator displayOrderCollator(const QLocale &locale);

// Pinned first, then ascending sortOrder, then name by `collator`
// (pass one from displayOrderCollator). True when a comes before b.
bool displayOrder(const AIAction &a, const AIAction &b, const QCollator &collator);
// Stable: actions no rule separates keep their stored order. Callers drop
// hidden actions first.
void sortActionsInDisplayOrder(QList<AIAction> &actions, const QCollator &collator);

// Renames "Compose Email" (to Mail compose) and "Email Reply Draft" (shown
// in app) to their current names; exact, case-sensitive matches only.
QList<AIAction> migrateLegacyActionNames(QList<AIAction> actions);
// The renamed list with every built-in action whose lower-cased name is
// missing appended, in catalog order.
QList<AIAction> mergeMissingBuiltInActions(QList<AIAction> actions);
// Renumbers 10, 20, 30... only when the list is not empty and every sort
// order is 0.
QList<AIAction> normalizedSortOrders(QList<AIAction> actions);

} // namespace qv
