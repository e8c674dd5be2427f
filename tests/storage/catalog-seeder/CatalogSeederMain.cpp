// A second process for the local store tests: loads the action list from the
// settings file the test names, as a command-line run starting on a fresh home
// would, and prints the ids it got, one per line.
//   catalog_seeder <file>
// Waits for a line on stdin before it loads, so several start together.
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    qv::LocalStore store(std::make_shared<qv::SqliteDefaults>(QString::fromLocal8Bit(argv[1])));
    for (const qv::AIAction &action : store.loadActions())
        std::printf("%s\n", qPrintable(action.id.toString(QUuid::WithoutBraces)));
    return 0;
}
