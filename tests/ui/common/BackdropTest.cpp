#include "ui/common/Backdrop.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

class Canvas : public QWidget
{
public:
    QGradientStops stops;

protected:
    void paintEvent(QPaintEvent *event) override { m_backdrop.paint(this, event, stops); }

private:
    GradientBackdrop m_backdrop;
};

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The copy it keeps follows the colours and the size: a theme switch or a resize
// never shows the former gradient.
TEST(GradientBackdrop, FollowsItsColoursAndSize)
{
    Canvas canvas;
    canvas.resize(200, 100);
    canvas.stops = { { 0, Qt::red }, { 1, Qt::blue } };
    QImage shot = canvas.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(0, 0), QColor(Qt::red)));
    EXPECT_TRUE(near(shot.pixelColor(199, 99), QColor(Qt::blue)));

    canvas.stops = { { 0, Qt::green }, { 1, Qt::yellow } };
    shot = canvas.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(0, 0), QColor(Qt::green)));
    EXPECT_TRUE(near(shot.pixelColor(199, 99), QColor(Qt::yellow)));

    canvas.resize(400, 300);
    shot = canvas.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(400, 300));
    EXPECT_TRUE(near(shot.pixelColor(399, 299), QColor(Qt::yellow)));
    // The middle of the diagonal is halfway between the two.
    EXPECT_TRUE(near(shot.pixelColor(200, 150), QColor(128, 255, 0), 8));
}

} // namespace
} // namespace qv::ui
