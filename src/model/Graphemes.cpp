/*
 * Counts the boundaries after the start: "e" plus a combining accent has one, so it gives 1.
 */
#include "model/Graphemes.h"

#include <QTextBoundaryFinder>

namespace qv {

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace qv
