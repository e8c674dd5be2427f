#pragma once

#include <QString>

namespace qv {

// User-perceived characters (grapheme clusters): an emoji with its modifiers,
// a letter with its combining marks and a CR LF pair each count once.
qsizetype graphemeCount(const QString &text);

} // namespace qv
