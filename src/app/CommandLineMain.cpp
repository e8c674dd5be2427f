// quenvara-cli: the command line's program, linked with the core only (no
// widgets, no PDF reader). A launch that is no command goes on to the window's.
#include "app/CommandLineProcess.h"
#include "intents/CommandLine.h"

#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (qv::CommandLine::handles(arguments))
        return qv::runCommandLineProcess(argc, argv);

    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string window = length > 0 ? std::string(path, size_t(length)) : std::string();
    window = window.substr(0, window.rfind('/') + 1) + "quenvara-window";
    ::execv(window.c_str(), argv);
    std::fprintf(stderr, "quenvara: could not start the window: %s\n", std::strerror(errno));
    return 127;
}
