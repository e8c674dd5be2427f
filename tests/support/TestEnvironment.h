#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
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

// Gives each test its own TempHome (installed by the test mains); `onStart`
// runs after the home is made, for per-test set-up of a main's own.
class TempHomeListener : public testing::EmptyTestEventListener
{
public:
    explicit TempHomeListener(std::function<void()> onStart = {})
        : m_onStart(std::move(onStart))
    {
    }
    void OnTestStart(const testing::TestInfo &) override
    {
        m_home = std::make_unique<TempHome>();
        if (m_onStart)
            m_onStart();
    }
    void OnTestEnd(const testing::TestInfo &) override { m_home.reset(); }

private:
    std::function<void()> m_onStart;
    std::unique_ptr<TempHome> m_home;
};

// The process-wide isolation installed by the test main before any Qt object
// exists; every test also gets a fresh TempHome through the listener.
void isolateProcess();

} // namespace qv::test
