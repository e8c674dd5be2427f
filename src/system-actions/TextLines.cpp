/*
 * Cuts a text into its non-empty lines in a single pass, remembering where the current piece began
 * and closing it at each break.
 */
#include "system-actions/TextLines.h"

namespace qv {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QList<QString> splitRequestLines(const QString &text)
{
    // Empty pieces are dropped, so CRLF needs no special case.
    QList<QString> lines;
    qsizetype start = 0;
    // Goes one step past the last character so the final piece is closed too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

} // namespace qv
