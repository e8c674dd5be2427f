#include "platform/AppIdentity.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qv::identity::apply();
    QApplication::setApplicationDisplayName(QString::fromLatin1(qv::identity::kDisplayName));
    QLabel placeholder(QStringLiteral("Quenvara"));
    placeholder.resize(1200, 820);
    placeholder.show();
    return app.exec();
}
