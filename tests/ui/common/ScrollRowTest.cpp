#include "ui/common/ScrollRow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

using ui::HScrollRow;

QList<QWidget *> labels(QWidget *parent, int count, const QString &prefix)
{
    QList<QWidget *> made;
    for (int i = 0; i < count; ++i) {
        auto *label = new QLabel(prefix + QString::number(i), parent);
        label->setObjectName(QStringLiteral("chip"));
        made.append(label);
    }
    return made;
}

QStringList shownTexts(const HScrollRow &row)
{
    QStringList texts;
    for (QLabel *label : row.findChildren<QLabel *>(QStringLiteral("chip"))) {
        if (label->isVisibleTo(&row))
            texts.append(label->text());
    }
    return texts;
}

// Replacing a row of hundreds: the old chips leave the tree at once and are deleted over the
// next turns, the new ones (made under the row as it stood) are shown, in order, after which
// more can be appended; margins and spacing carry over.
TEST(HScrollRow, ReplacedChipsLeaveAtOnceAndTheNewOnesStay)
{
    HScrollRow row;
    row.rowLayout()->setSpacing(8);
    row.resize(300, 40);
    row.show();
    for (const int count : { 0, 3, 40, 41, 250 }) {
        row.replaceChips(labels(row.widget(), count, QStringLiteral("old")));
        QList<QPointer<QWidget>> old;
        for (QLabel *label : row.findChildren<QLabel *>(QStringLiteral("chip")))
            old.append(label);
        ASSERT_EQ(old.size(), count);

        const QList<QWidget *> fresh = labels(row.widget(), 3, QStringLiteral("new"));
        row.replaceChips(fresh);
        row.appendChips(labels(row.widget(), 2, QStringLiteral("more")));
        const QStringList expected { "new0", "new1", "new2", "more0", "more1" };
        EXPECT_EQ(shownTexts(row), expected) << count << " old chips";
        EXPECT_EQ(row.findChildren<QLabel *>(QStringLiteral("chip")).size(), 5);
        EXPECT_EQ(row.rowLayout()->spacing(), 8);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::all_of(old.cbegin(), old.cend(), [](const QPointer<QWidget> &chip) { return chip.isNull(); });
        })) << count
            << " old chips";
        EXPECT_EQ(shownTexts(row), expected);
        row.replaceChips({});
    }
}

} // namespace
} // namespace qv::test
