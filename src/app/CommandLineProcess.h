#pragma once

// The binary's command-line mode: no window and no display, only the command's
// own output on standard output and standard error.
#include <QStringList>

namespace qv {

int runCommandLineProcess(int argc, char **argv);

// Whether the command (its arguments after the program name) runs an action
// whose result is a PDF or an image, and so needs a GUI application.
bool commandNeedsGuiApplication(const QStringList &arguments);

} // namespace qv
