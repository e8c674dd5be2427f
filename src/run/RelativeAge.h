#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

// A short phrase for how long ago (or how far ahead) `date` is from `now`,
// in the largest whole unit: "now", "12 sec. ago", "5 min. ago", "3 hr. ago",
// "1 day ago", "2 wk. ago", "4 mo. ago", "1 yr. ago", "in 2 hr.".
QString shortRelativeAge(const QDateTime &date, const QDateTime &now);

} // namespace qv
