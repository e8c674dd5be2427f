#pragma once

#include "model/AIAction.h"
#include "model/JsonRead.h"

#include <QString>
#include <QUuid>
#include <ostream>

// Readable failure output for Qt values.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QUuid &id, std::ostream *os) { *os << id.toString().toStdString(); }

namespace qv {

// Actions print as their stored JSON.
inline void PrintTo(const AIAction &action, std::ostream *os) { *os << toJson(action).dump(); }

} // namespace qv

namespace qv::test {

inline Json parseJson(const char *text) { return Json::parse(text); }

// The keys of a JSON object in the order they are stored.
inline std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace qv::test
