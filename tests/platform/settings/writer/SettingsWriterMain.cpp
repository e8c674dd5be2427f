// A second process for the shared settings tests: writes its own keys in a
// loop into the settings file the test names, as another app process would.
//   settings_writer <file> <prefix> <rounds> <keys> [background]
// Waits for a line on stdin before it starts, so two writers start together.
// With "background" its writes go to the background writer and it re-reads
// the file every round, as the window does; its own keys must then read back
// as last set (exit 4 otherwise).
#include "platform/settings/SqliteDefaults.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6)
        return 2;
    const bool background = argc == 6 && qstrcmp(argv[5], "background") == 0;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int rounds = std::atoi(argv[3]);
    const int keys = std::atoi(argv[4]);
    if (rounds <= 0 || keys <= 0)
        return 2;

    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;

    qv::SqliteDefaults defaults(path);
    if (background)
        defaults.writeInBackground();
    for (int round = 0; round < rounds; ++round) {
        if (background)
            defaults.reload();
        const QString key = prefix + QString::number(round % keys);
        // Alternate the value types so every kind crosses the merge.
        switch (round % 3) {
        case 0:
            defaults.setData(key, QByteArray::number(round));
            break;
        case 1:
            defaults.setString(key, QString::number(round));
            break;
        default:
            defaults.setBool(key, round % 2 == 0);
            break;
        }
    }
    for (int round = std::max(0, rounds - keys); round < rounds; ++round) {
        const QString key = prefix + QString::number(round % keys);
        const bool same = round % 3 == 0 ? defaults.data(key) == QByteArray::number(round)
            : round % 3 == 1             ? defaults.string(key) == QString::number(round)
                                         : defaults.contains(key) && defaults.boolValue(key) == (round % 2 == 0);
        if (!same)
            return 4;
    }
    return 0;
}
