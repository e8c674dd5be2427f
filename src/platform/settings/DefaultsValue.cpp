/*
 * Reads a stored value of any type as a Boolean; raw data is always false.
 */
#include "platform/settings/DefaultsValue.h"

namespace qv {

bool booleanReading(const DefaultsValue &value)
{
    if (const bool *flag = std::get_if<bool>(&value))
        return *flag;
    const QString *text = std::get_if<QString>(&value);
    if (!text)
        return false;
    const QString word = text->trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("yes"))
        return true;
    // Other text leaves isNumber false; "0.0" reads as false, "-2" as true.
    bool isNumber = false;
    const double number = word.toDouble(&isNumber);
    return isNumber && number != 0;
}

} // namespace qv
