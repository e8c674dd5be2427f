#include "ui/common/CaretBlink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Spins the event loop until the caret's flash time is `expected`; false after 2 s.
bool flashTimeBecomes(int expected)
{
    QElapsedTimer timer;
    timer.start();
    while (QApplication::cursorFlashTime() != expected && timer.elapsed() < 2000)
        QTest::qWait(10);
    return QApplication::cursorFlashTime() == expected;
}

// An idle window arms no timer: the caret stops blinking, and input brings it back.
TEST(CaretBlink, StopsAfterAWhileAndComesBackWithInput)
{
    const int flashTime = QApplication::cursorFlashTime();
    ASSERT_GT(flashTime, 0);
    {
        CaretBlink blink(*qApp, 50);
        QLineEdit field;
        field.show();
        EXPECT_TRUE(flashTimeBecomes(0));
        QTest::keyClick(&field, Qt::Key_A);
        EXPECT_EQ(QApplication::cursorFlashTime(), flashTime);
        EXPECT_TRUE(flashTimeBecomes(0));
        QTest::mouseClick(&field, Qt::LeftButton);
        EXPECT_EQ(QApplication::cursorFlashTime(), flashTime);
    }
    QApplication::setCursorFlashTime(flashTime);
}

} // namespace
} // namespace qv::ui
