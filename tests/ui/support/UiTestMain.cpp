#include "platform/AppIdentity.h"
#include "support/TestEnvironment.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs in its own HOME/XDG folders and starts in the light scheme.
class TempHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        m_home = std::make_unique<qv::test::TempHome>();
        qv::ui::Theme::instance().setForcedScheme(qv::ui::ColorScheme::light);
    }
    void OnTestEnd(const testing::TestInfo &) override { m_home.reset(); }
    std::unique_ptr<qv::test::TempHome> m_home;
};

} // namespace

int main(int argc, char **argv)
{
    qv::test::isolateProcess();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::identity::apply();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qv::ui::Theme::instance().setForcedScheme(qv::ui::ColorScheme::light);
    qv::ui::Theme::instance().install(app);
    qv::ui::Theme::setAnimationsEnabled(false);
    testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
    return RUN_ALL_TESTS();
}
