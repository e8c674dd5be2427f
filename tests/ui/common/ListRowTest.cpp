/*
 * Checks the keyboard and mouse behaviour of a list row through its two signals, clicked and
 * focusMoveRequested. Key presses run from a table against one row, while mouse clicks are tried
 * near opposite corners.
 */
#include "ui/common/ListRow.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Return and keypad Enter click the row; with another modifier they do not.
// Up and Down ask for the neighbouring row instead of moving anything themselves.
TEST(ListRow, ReturnClicksAndTheArrowsAskForTheNeighbour)
{
    ListRow row;
    row.show();
    QSignalSpy clicks(&row, &ListRow::clicked);
    QSignalSpy moves(&row, &ListRow::focusMoveRequested);

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
        // The steps asked for, in order; an empty list means the key must ask for no move.
        QList<int> moves;
    };
    const QList<Case> cases = {
        { Qt::Key_Return, Qt::NoModifier, 1, {} },
        { Qt::Key_Enter, Qt::KeypadModifier, 1, {} },
        { Qt::Key_Return, Qt::ShiftModifier, 0, {} },
        { Qt::Key_Up, Qt::NoModifier, 0, { -1 } },
        { Qt::Key_Down, Qt::NoModifier, 0, { 1 } },
    };
    for (const Case &c : cases) {
        // All cases share the row and its spies, so earlier signals must be dropped first.
        clicks.clear();
        moves.clear();
        QTest::keyClick(&row, c.key, c.modifiers);
        EXPECT_EQ(clicks.size(), c.clicks) << c.key << " " << int(c.modifiers);
        QList<int> steps;
        // The signal's first argument is the step: -1 for the row above, 1 for the one below.
        for (const QList<QVariant> &move : std::as_const(moves))
            steps.append(move.at(0).toInt());
        EXPECT_EQ(steps, c.moves) << c.key;
    }
}

TEST(ListRow, TakesFocusAndAnswersClicksAnywhereInTheRow)
{
    ListRow row;
    row.show();
    row.resize(200, 40);
    // StrongFocus takes focus both by Tab and by click.
    EXPECT_EQ(row.focusPolicy(), Qt::StrongFocus);
    QSignalSpy clicks(&row, &ListRow::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(198, 38));
    EXPECT_EQ(clicks.size(), 2);
}

} // namespace
} // namespace qv::ui
