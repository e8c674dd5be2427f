#pragma once

#include <QList>
#include <QString>

namespace qv {

// Splits at every line break (LF, VT, FF, CR, CRLF as one, NEL, LS, PS) and drops
// empty pieces; a line of blanks is kept. Both request grammars read lines this way.
QList<QString> splitRequestLines(const QString &text);

} // namespace qv
