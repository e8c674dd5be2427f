// The `quenvara` command: picks the program a launch needs before any library
// is loaded. The command line's runs (quenvara-cli) link the core only; the
// window (quenvara-window) links the widgets and the PDF reader as well, whose
// loading alone would cost a text run several times its own work. Each program
// also handles the other's launches, so this choice only saves time.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef QUENVARA_HELPER_FOLDER
#error "QUENVARA_HELPER_FOLDER names the installed programs' folder, relative to this one's"
#endif

namespace {

// The commands of the command line (qv::CommandLine::handles).
bool isCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    for (const char *command : { "run-action", "list-actions", "--help", "-h" }) {
        if (std::strcmp(argv[1], command) == 0)
            return true;
    }
    return false;
}

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, size_t(length));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    const char *program = isCommandLine(argc, argv) ? "quenvara-cli" : "quenvara-window";
    const std::string folder = ownFolder();
    // Beside this one in the build tree, in the helper folder once installed.
    for (const std::string &candidate :
        { folder + "/" + program, folder + "/" + QUENVARA_HELPER_FOLDER + "/" + program }) {
        ::execv(candidate.c_str(), argv);
    }
    std::fprintf(stderr, "quenvara: could not start %s: %s\n", program, std::strerror(errno));
    return 127;
}
