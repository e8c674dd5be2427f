#include "ui/support/GuiFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QPixmap>

namespace qv::test {

GuiFixture::~GuiFixture()
{
    app.reset();
}

QuenvaraApp &GuiFixture::startApp()
{
    if (!vm)
        start();
    app = std::make_unique<QuenvaraApp>(vm);
    return *app;
}

MainWindow &GuiFixture::showMain()
{
    if (!app)
        startApp();
    app->showMainWindow();
    pump();
    return *app->mainWindow();
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString screenshotFolder()
{
    return qEnvironmentVariable("QUENVARA_SCREENSHOTS");
}

bool saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    if (auto *layout = widget->layout())
        layout->activate();
    pump(20);
    // No hover left over from an earlier click: the offscreen pointer never leaves.
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.append(widget);
    for (QWidget *child : widgets) {
        if (child->testAttribute(Qt::WA_UnderMouse)) {
            child->setAttribute(Qt::WA_UnderMouse, false);
            child->update();
        }
    }
    pump(5);
    const QString scheme = ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString path = QDir(folder).filePath(name + QLatin1Char('-') + scheme + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG");
}

void forEachScheme(const std::function<void(ui::ColorScheme)> &body)
{
    for (ui::ColorScheme scheme : {ui::ColorScheme::light, ui::ColorScheme::dark}) {
        ui::Theme::instance().setForcedScheme(scheme);
        pump();
        body(scheme);
    }
    ui::Theme::instance().setForcedScheme(ui::ColorScheme::light);
}

void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < ms);
}

} // namespace qv::test
