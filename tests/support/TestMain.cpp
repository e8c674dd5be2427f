/*
 * Runs the GoogleTest suite under a Qt application, with the environment redirected before Qt can
 * read it.
 */
#include "platform/AppIdentity.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char **argv)
{
    qv::test::isolateProcess();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    qv::identity::apply();
    // The listener list takes ownership of this object.
    testing::UnitTest::GetInstance()->listeners().Append(new qv::test::TempHomeListener);
    return RUN_ALL_TESTS();
}
