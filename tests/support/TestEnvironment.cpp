/*
 * Redirects the process environment to a throwaway folder tree and later puts it back. The
 * constructor records each listed variable before overwriting it, and the destructor replays that
 * record. Homes can nest, as the per-test one does inside the process-wide one, but must be
 * destroyed in reverse order, because each restores the values it found.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace qv::test {
namespace {

// A variable the constructor overwrites must be listed here, or its old value is neither saved nor
// restored.
constexpr const char *kVariables[] = {
    "HOME",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "XDG_CACHE_HOME",
    "XDG_STATE_HOME",
    "XDG_RUNTIME_DIR",
};

QString makeDir(const QString &path)
{
    QDir().mkpath(path);
    // The XDG base directory specification wants the runtime folder open to its owner only, which
    // is mode 0700.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TempHome::TempHome()
{
    for (const char *name : kVariables) {
        // An unset variable is kept as nullopt, apart from one set to an empty value, so the
        // destructor knows to unset it.
        if (qEnvironmentVariableIsSet(name))
            m_saved[name] = qgetenv(name);
        else
            m_saved[name] = std::nullopt;
    }
    const QString base = m_dir.path();
    qputenv("HOME", makeDir(base + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", makeDir(base + QStringLiteral("/home/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", makeDir(base + QStringLiteral("/home/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", makeDir(base + QStringLiteral("/home/.cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", makeDir(base + QStringLiteral("/home/.local/state")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", makeDir(base + QStringLiteral("/run")).toLocal8Bit());
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TempHome::configHome() const { return home() + QStringLiteral("/.config"); }
QString TempHome::dataHome() const { return home() + QStringLiteral("/.local/share"); }
QString TempHome::cacheHome() const { return home() + QStringLiteral("/.cache"); }
QString TempHome::runtimeDir() const { return m_dir.path() + QStringLiteral("/run"); }

void isolateProcess()
{
    // Leaked on purpose: it must outlive every test and static destructor.
    static TempHome *processHome = new TempHome();
    (void)processHome;
}

} // namespace qv::test
