#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace qv::test {

// Points HOME and the XDG folders at a fresh temp folder for its lifetime and
// restores the previous values afterwards. Tests never see the real user's
// config, keyring or calendar.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    QString runtimeDir() const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// The process-wide isolation installed by the test main before any Qt object
// exists; every test also gets a fresh TempHome through the listener.
void isolateProcess();

} // namespace qv::test
