#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace qv {

// One stored value of the shared defaults.
using DefaultsValue = std::variant<QByteArray, bool, QString>;

// The defaults' Boolean reading of a stored value (see UserDefaults::boolValue).
bool booleanReading(const DefaultsValue &value);

} // namespace qv
