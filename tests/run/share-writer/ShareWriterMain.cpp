// A second process for the share handoff tests: leaves a record in the shared
// settings file the way the share extension does, while the app is running.
//   share_writer <file> handoff <action id or ""> <input text>
//   share_writer <file> result <action name> <output>
#include "model/HomeState.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace {

// 2001-01-01T00:00:00Z, so the test knows the record's time.
QDateTime fixedMoment() { return QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString first = QString::fromUtf8(argv[3]);
    const QString second = QString::fromUtf8(argv[4]);

    qv::SqliteDefaults defaults(path);
    if (kind == QLatin1String("handoff")) {
        qv::ShareHandoffRequest request;
        if (!first.isEmpty())
            request.actionID = QUuid::fromString(first);
        request.inputText = second;
        request.sourceApp = QStringLiteral("Notes");
        request.createdAt = fixedMoment();
        const auto bytes = qv::encode(request);
        if (!bytes)
            return 3;
        defaults.setData(QString::fromLatin1(qv::StoreKeys::pendingShareHandoff), *bytes);
        return 0;
    }
    if (kind == QLatin1String("result")) {
        const qv::ShareResult result { std::nullopt, first, second, fixedMoment() };
        const auto bytes = qv::encode(result);
        if (!bytes)
            return 3;
        defaults.setData(QString::fromLatin1(qv::StoreKeys::latestShareResult), *bytes);
        return 0;
    }
    return 2;
}
