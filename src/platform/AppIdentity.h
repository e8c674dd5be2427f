#pragma once

#include <QCoreApplication>
#include <QString>

// One identifier names everything that must match across the app's processes:
// the shared settings suite, the Secret Service "service" attribute, the data
// folder and the desktop entry.
namespace qv::identity {

inline constexpr char kApplicationID[] = "app.quenvara.Quenvara";
// Shared settings suite (the id with "group." in front).
inline constexpr char kSharedSuiteName[] = "group.app.quenvara.Quenvara";
inline constexpr char kOrganizationName[] = "Quenvara";
inline constexpr char kApplicationName[] = "quenvara";
inline constexpr char kDisplayName[] = "Quenvara";

// Must run before any QStandardPaths/QSettings lookup in every process.
inline void apply()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

} // namespace qv::identity
