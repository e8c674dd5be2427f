#include "platform/AppIdentity.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs in its own HOME/XDG folders.
class TempHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { m_home = std::make_unique<qv::test::TempHome>(); }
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
    QGuiApplication app(argc, argv);
    qv::identity::apply();
    testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
    return RUN_ALL_TESTS();
}
