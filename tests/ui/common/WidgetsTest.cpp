#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(ClampedLabel, ShowsAtMostItsLinesAndSaysWhetherItCut)
{
    ClampedLabel label;
    label.resize(300, 400);
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    label.setText(lines.join(QLatin1Char('\n')));
    label.setMaximumLines(6);
    EXPECT_EQ(label.visibleLineCount(), 6);
    EXPECT_TRUE(label.isClamped());
    label.setMaximumLines(0);
    EXPECT_EQ(label.visibleLineCount(), 10);
    EXPECT_FALSE(label.isClamped());
    label.setText(QStringLiteral("one\ntwo"));
    label.setMaximumLines(2);
    EXPECT_EQ(label.visibleLineCount(), 2);
    EXPECT_FALSE(label.isClamped());
    label.setText(QString());
    EXPECT_EQ(label.visibleLineCount(), 0);
}

TEST(Kit, ButtonsAndChipsKeepAmpersandsOfRuntimeText)
{
    const QString name = QStringLiteral("Meal Planning & Recipe");
    QPushButton *button = makeButton(name);
    EXPECT_EQ(button->text(), QStringLiteral("Meal Planning && Recipe"));
    EXPECT_EQ(button->accessibleName(), name);
    EXPECT_FALSE(button->autoDefault());
    Chip chip(name);
    EXPECT_EQ(chip.chipText(), name);
    EXPECT_EQ(chip.accessibleName(), name);
    QLabel *label = plainLabel(QStringLiteral("<img src=file:///etc/passwd>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete button;
    delete label;
}

TEST(Kit, ChipRemoveButtonAsksForRemovalInsteadOfClicking)
{
    Chip chip(QStringLiteral("scan.pdf"));
    chip.setRemovable(true, QStringLiteral("Remove scan.pdf"));
    chip.resize(chip.sizeHint());
    QSignalSpy clicked(&chip, &Chip::clicked);
    QSignalSpy removed(&chip, &Chip::removeRequested);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() - 18, chip.height() / 2));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(14, chip.height() / 2));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(removed.count(), 1);
}

TEST(Theme, AForcedSchemeRepaintsAndSwitchesTheTable)
{
    Theme &theme = Theme::instance();
    QSignalSpy changed(&theme, &Theme::changed);
    theme.setForcedScheme(ColorScheme::dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_LT(theme.colors().window.lightness(), 128);
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(theme.pick(Qt::black, Qt::white), QColor(Qt::black));
    theme.setForcedScheme(ColorScheme::light);
    EXPECT_FALSE(theme.isDark());
    EXPECT_GE(qApp->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace qv::ui
