/*
 * Checks that the home and writable locations resolve under the temp folder, and that a nested
 * temp home is undone when its scope ends.
 */
#include "platform/AppIdentity.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

// Every path the app resolves during a test lies in that test's temp HOME.
TEST(TestEnvironment, PathsResolveInsideThePerTestHome)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.startsWith(QDir::tempPath())) << home.toStdString();
    // An inherited XDG variable could move one of these out of HOME, so each is checked.
    for (auto location : { QStandardPaths::GenericConfigLocation, QStandardPaths::AppDataLocation,
             QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation }) {
        const QString path = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(path.startsWith(QDir::tempPath())) << path.toStdString();
    }
}

TEST(TestEnvironment, NestedTempHomeRestoresThePreviousOne)
{
    const QString before = QDir::homePath();
    {
        // The destructor restores the old home at the closing brace.
        qv::test::TempHome inner;
        EXPECT_EQ(QDir::homePath(), inner.home());
        EXPECT_NE(QDir::homePath(), before);
    }
    EXPECT_EQ(QDir::homePath(), before);
}
