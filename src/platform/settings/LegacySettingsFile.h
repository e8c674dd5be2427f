#pragma once

#include "platform/settings/DefaultsValue.h"

#include <QMap>
#include <QString>

namespace qv {

// What the settings file of earlier versions ("defaults.dat") held.
struct LegacySettings
{
    QMap<QString, DefaultsValue> values;
    // The file could be opened and read.
    bool readable = false;
    // Every byte was accounted for.
    bool whole = true;
};

// Reads every record of an earlier version's settings file that survives;
// damage costs the records it hits. Time grows with the file's size only.
LegacySettings readLegacySettingsFile(const QString &path);

} // namespace qv
