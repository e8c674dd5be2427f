#include "ui/common/HexColor.h"

#include "model/Graphemes.h"

namespace qv::ui {

namespace {

// Letters, marks and digits of any script, by code point.
bool isAlphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Leading hex digits as an unsigned 64-bit number, after an optional 0x; 0 when none.
quint64 scanHex(const QString &text)
{
    qsizetype i = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Like the platform scanner: an overflowing number reads as the largest value.
        if (value > (~quint64(0) >> 4))
            return ~quint64(0);
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor colorFromHex(const QString &text)
{
    // Trim by code point, count by user-perceived character.
    const QList<uint> points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && !isAlphanumeric(points[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(points[end - 1]))
        --end;
    const QString trimmed
        = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + begin), end - begin);
    if (graphemeCount(trimmed) != 6)
        return QColor::fromRgb(37, 99, 235);
    const quint64 value = scanHex(trimmed);
    return QColor::fromRgb(int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255));
}

} // namespace qv::ui
