#include "app/AppLaunch.h"

#include "app/QuenvaraApp.h"
#include "app/SingleInstance.h"
#include "intents/StartupGraph.h"
#include "platform/AppIdentity.h"
#include "ui/common/CaretBlink.h"
#include "ui/common/Theme.h"

#include <QApplication>

namespace qv {

AppLaunch::AppLaunch() = default;

// The app (and its windows) goes before the instance that feeds it URLs.
AppLaunch::~AppLaunch()
{
    m_app.reset();
    m_instance.reset();
}

void AppLaunch::applyIdentity()
{
    identity::apply();
    QApplication::setApplicationDisplayName(QString::fromLatin1(identity::kDisplayName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity::kApplicationID));
}

QStringList AppLaunch::urlsFromArguments(QStringList arguments)
{
    if (!arguments.isEmpty())
        arguments.removeFirst();
    arguments.removeAll(QString());
    return arguments;
}

SingleInstance *AppLaunch::instance() const { return m_instance.get(); }

AppLaunch::Outcome AppLaunch::start(QApplication &application, const QStringList &urls)
{
    if (const std::optional<QString> path = SingleInstance::defaultSocketPath()) {
        m_instance = std::make_unique<SingleInstance>(*path);
        switch (m_instance->start(urls)) {
        case SingleInstance::Role::handedOver:
            discardStartupStore();
            return Outcome::handedOver;
        case SingleInstance::Role::notAnswering:
            discardStartupStore();
            return Outcome::notAnswering;
        case SingleInstance::Role::primary:
        case SingleInstance::Role::standalone:
            break;
        }
    }

    // Once per process: a second start in the same process (tests) keeps the installed theme.
    static bool themeInstalled = false;
    if (!themeInstalled) {
        ui::Theme::instance().install(application);
        new ui::CaretBlink(application);
        themeInstalled = true;
    }
    m_app = std::make_unique<QuenvaraApp>();
    if (m_instance)
        QObject::connect(m_instance.get(), &SingleInstance::activationRequested, m_app.get(), &QuenvaraApp::open);
    // A first launch with URLs hands them over once the view model exists.
    m_app->open(urls);
    return Outcome::running;
}

} // namespace qv
