#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace qv {

// One stored value of the shared defaults.
using DefaultsValue = std::variant<QByteArray, bool, QString>;

// The defaults' Boolean reading of a stored value (see UserDefaults::boolValue).
bool booleanReading(const DefaultsValue &value);

// The value when it is of type T (QByteArray or QString); nothing otherwise.
template <class T> std::optional<T> valueOfType(const DefaultsValue *value)
{
    if (value)
        if (const T *typed = std::get_if<T>(value))
            return *typed;
    return std::nullopt;
}

} // namespace qv
