#pragma once

#include "platform/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace qv::bench {

// Runs the registered benchmarks with HOME and the XDG folders in a throwaway
// tree, so no benchmark reads or writes the user's own settings or files.
// Benchmarks of the window pass QApplication and any set-up to run after it exists.
template <typename Application = QGuiApplication>
inline int runBenchmarks(int argc, char **argv, void (*setup)() = nullptr)
{
    QTemporaryDir sandbox;
    const auto folder = [&](const char *variable, const QString &path) {
        const QString full = sandbox.path() + path;
        QDir().mkpath(full);
        QFile::setPermissions(full, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(full));
    };
    folder("HOME", QStringLiteral("/home"));
    folder("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    folder("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    folder("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
    folder("XDG_STATE_HOME", QStringLiteral("/home/.local/state"));
    folder("XDG_RUNTIME_DIR", QStringLiteral("/run"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Application app(argc, argv);
    identity::apply();
    if (setup)
        setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qv::bench
