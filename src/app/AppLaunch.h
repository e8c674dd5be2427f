#pragma once

#include <QStringList>
#include <memory>
#include <optional>

class QApplication;

namespace qv {

class QuenvaraApp;
class SingleInstance;

// What a windowed start does once the QApplication exists, in main()'s order:
// the one running instance (a later launch hands its URLs over and exits), the
// theme, the app with its view model over the real store, engines and keyring,
// then the URLs of this launch. The acceptance tests start the app through it
// too, so they run the same path as a user's launch.
class AppLaunch final
{
public:
    enum class Outcome {
        // This process shows the window; run the event loop.
        running,
        // A running Quenvara took the URLs; exit with 0.
        handedOver,
        // A running Quenvara did not answer; exit with 1.
        notAnswering,
    };

    AppLaunch();
    ~AppLaunch();
    AppLaunch(const AppLaunch &) = delete;
    AppLaunch &operator=(const AppLaunch &) = delete;

    // The application name, display name and desktop file the window path uses.
    static void applyIdentity();
    // The URLs a launch was opened with: the arguments Qt left, without the program and empty ones.
    static QStringList urlsFromArguments(QStringList arguments);

    Outcome start(QApplication &application, const QStringList &urls);

    // Set once start() gave `running`.
    QuenvaraApp *app() const { return m_app.get(); }
    // Absent when no private folder could be made (the app then runs alone).
    SingleInstance *instance() const;

private:
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QuenvaraApp> m_app;
};

} // namespace qv
