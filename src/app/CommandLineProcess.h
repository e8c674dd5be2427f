#pragma once

// The binary's command-line mode: no window and no display, only the command's
// own output on standard output and standard error.
namespace qv {

int runCommandLineProcess(int argc, char **argv);

} // namespace qv
