/*
 * Checks the debug tabs at two levels: the free functions that name the tabs and build their text,
 * then the live widget. The widget tests share a fixture and one path: setInfo() supplies a
 * request, a response and rows, pick() clicks a tab, text() reads what is displayed, and a click
 * on copy() lands in a fake clipboard. Keeping the displayed and copied texts apart is the point
 * of many checks, since the display may hold a placeholder or a shortened body while the copy
 * stays raw. Long bodies fill in gradually, so those tests wait for isPasting() to turn false
 * before reading.
 */
#include "ui/home/ResultDebugTabs.h"

#include "support/FakeClipboard.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Theme.h"
#include "ui/support/GuiFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

using ui::DebugTab;

// With rows left out the info has no metadata, which is the case that brings up the no-metadata
// sentence.
GenerationDebugInfo info(QString request, QString response, QList<DebugInfoRow> rows = {})
{
    return GenerationDebugInfo { std::move(request), std::move(response), std::move(rows) };
}

TEST(ResultDebugTabsTest, TabsAreNamedAndFoundByTheirExactRawValue)
{
    EXPECT_EQ(ui::rawValue(DebugTab::request), QStringLiteral("Request"));
    EXPECT_EQ(ui::rawValue(DebugTab::response), QStringLiteral("Response"));
    EXPECT_EQ(ui::rawValue(DebugTab::info), QStringLiteral("Info"));
    EXPECT_EQ(ui::debugTabFromRawValue(QStringLiteral("Info")), DebugTab::info);
    // The lookup is case-sensitive: a lowercase name yields no tab instead of a near match.
    EXPECT_EQ(ui::debugTabFromRawValue(QStringLiteral("info")), std::nullopt);
    EXPECT_EQ(ui::debugTabFromRawValue(QString()), std::nullopt);
}

TEST(ResultDebugTabsTest, DebugTextOfEachTab)
{
    // The blanks and newline around "req" would vanish if debugText() trimmed its input.
    const GenerationDebugInfo rows = info(QStringLiteral(" req \n"), QString(),
        { { QStringLiteral("Provider"), QStringLiteral("Calendar") },
            { QStringLiteral("Event count"), QStringLiteral("3") } });
    EXPECT_EQ(ui::debugText(DebugTab::request, rows), QStringLiteral(" req \n"));
    EXPECT_EQ(ui::debugText(DebugTab::response, rows), QString());
    EXPECT_EQ(ui::debugText(DebugTab::info, rows), QStringLiteral("Provider: Calendar\nEvent count: 3"));
    EXPECT_EQ(ui::debugText(DebugTab::info, info({}, {})), QString());
    // An empty value still keeps its separator, so key K gives "K: " with the trailing space.
    EXPECT_EQ(
        ui::debugText(DebugTab::info, info({}, {}, { { QStringLiteral("K"), QString() } })), QStringLiteral("K: "));
}

class ResultDebugTabsWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tabs.resize(520, 600);
        // The scroll bar check uses isVisible(), which is false for any child of a window that
        // isn't shown.
        tabs.show();
        pump();
    }
    ui::LongTextEdit *text() { return find<ui::LongTextEdit>(&tabs, QStringLiteral("debugText")); }
    QPushButton *copy() { return find<QPushButton>(&tabs, QStringLiteral("debugCopy")); }
    // Clicks the real button instead of calling setTab(), so its wiring is tested too. The
    // argument completes the object name: "Info" finds "debugTabInfo".
    void pick(const char *tab)
    {
        QTest::mouseClick(
            find<QPushButton>(&tabs, QStringLiteral("debugTab") + QString::fromLatin1(tab)), Qt::LeftButton);
        pump();
    }

    // Must stay declared before tabs: members are built in declaration order and destroyed in
    // reverse, so the clipboard exists before the widget receives it and outlives it.
    FakeClipboard clipboard;
    ui::ResultDebugTabs tabs { clipboard };
};

TEST_F(ResultDebugTabsWidgetTest, BlankTextTabsShowEmptyButCopyTheRawText)
{
    tabs.setInfo(info(QStringLiteral("  \n  "), QString()));
    pick("Request");
    EXPECT_EQ(text()->text(), QStringLiteral("<empty>"));
    EXPECT_EQ(copy()->text(), QStringLiteral("Copy Request"));
    QTest::mouseClick(copy(), Qt::LeftButton);
    EXPECT_EQ(clipboard.plainText, QStringLiteral("  \n  "));

    pick("Response");
    EXPECT_EQ(text()->text(), QStringLiteral("<empty>"));
    EXPECT_EQ(copy()->text(), QStringLiteral("Copy Response"));
    // Seeds a value so that the empty result below proves the click wrote an empty string, not
    // that it did nothing.
    clipboard.writeText(QStringLiteral("old"));
    QTest::mouseClick(copy(), Qt::LeftButton);
    EXPECT_EQ(clipboard.plainText, QString());
}

// A 20 MB attachment's Base64 would take the label seconds to lay out; the copy keeps all of it.
TEST_F(ResultDebugTabsWidgetTest, AHugeBodyShowsItsStartAndCopiesWhole)
{
    // The 14-character heading plus 3,000,000 letters makes 3,000,014 characters.
    const QString huge = QStringLiteral("Request JSON:\n") + QString(3'000'000, QLatin1Char('A'));
    tabs.setInfo(info(huge, QStringLiteral("{}")));
    pick("Request");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text()->isPasting(); }, 20000));
    EXPECT_EQ(text()->text(), ui::shownDebugText(huge));
    EXPECT_TRUE(text()->text().startsWith(huge.left(ui::kMaxShownDebugCharacters)));
    // The slack of 200 leaves room for the closing note after the cut.
    EXPECT_LT(text()->text().size(), ui::kMaxShownDebugCharacters + 200);
    EXPECT_TRUE(text()->text().endsWith(QStringLiteral("\u201CCopy\u201D copies the whole text.")));
    QTest::mouseClick(copy(), Qt::LeftButton);
    EXPECT_EQ(clipboard.plainText, huge);
    // Short texts stand as they are.
    EXPECT_EQ(ui::shownDebugText(QStringLiteral("{}")), QStringLiteral("{}"));
}

// A whole answer on one JSON line: held in pieces for the lazy layout, yet shown, selected and
// copied as the one line it is; switching tabs mid-fill shows the new tab's text, not a mix.
TEST_F(ResultDebugTabsWidgetTest, ALongOneLineBodyReadsBackWhole)
{
    QString line = QStringLiteral("{\"choices\":[{\"text\":\"");
    // Each round adds 8 UTF-16 units, as the emoji takes two. From 21 units the loop stops at
    // 60,005, and the ending makes 60,009. A split between the emoji's two halves is thus a real
    // risk here.
    while (line.size() < 60'000)
        line += QStringLiteral("w\u00E9rd \U0001F600 ");
    line += QStringLiteral("\"}]}");
    tabs.setInfo(info(QStringLiteral("POST /v1\r\n\r\nbody"), line));
    pick("Response");
    pick("Request");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text()->isPasting(); }, 20000));
    // The carriage returns must survive too, though a text document treats line endings as block
    // breaks.
    EXPECT_EQ(text()->text(), QStringLiteral("POST /v1\r\n\r\nbody"));
    pick("Response");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text()->isPasting(); }, 20000));
    EXPECT_EQ(text()->text(), line);
    // Shows that the line really was split; with one block the selection check below would prove
    // nothing about joins.
    EXPECT_GT(text()->document()->blockCount(), 1);

    // A selection across pieces copies the characters as they stand.
    QTextCursor cursor(text()->document());
    cursor.setPosition(10);
    // characterCount() includes the piece breaks and a final separator, so minus 5 leaves out the
    // last 4 characters of text. With the 10 skipped at the start, line.size() - 14 remain.
    cursor.setPosition(text()->document()->characterCount() - 5, QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    text()->copy();
    // The editor's own copy goes to the system clipboard, not to the fixture's fake one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line.mid(10, line.size() - 14));

    // One wrapped line fills the area to its limit and scrolls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text()->height() == ui::ResultDebugTabs::maximumTextHeight; }));
}

TEST_F(ResultDebugTabsWidgetTest, TextIsMonospacedAndShownAsItStands)
{
    tabs.setInfo(info(QStringLiteral("  POST <b>x</b>\n"), QStringLiteral("{}")));
    pick("Request");
    EXPECT_EQ(text()->text(), QStringLiteral("  POST <b>x</b>\n"));
    // QFontInfo reports the font actually in use, whereas QFont would only repeat what was
    // requested.
    EXPECT_TRUE(QFontInfo(text()->font()).fixedPitch()) << text()->font().family().toStdString();
    EXPECT_TRUE(text()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(ResultDebugTabsWidgetTest, InfoRowsOrTheNoMetadataSentence)
{
    tabs.setInfo(info({}, {},
        { { QStringLiteral("Provider"), QStringLiteral("Calendar") },
            { QStringLiteral("Event count"), QStringLiteral("3") } }));
    pick("Info");
    EXPECT_FALSE(text()->isVisibleTo(&tabs));
    QStringList keys;
    QStringList values;
    for (QLabel *label : tabs.findChildren<QLabel *>(QStringLiteral("debugInfoKey")))
        keys.append(label->text());
    for (QLabel *label : tabs.findChildren<QLabel *>(QStringLiteral("debugInfoValue")))
        values.append(label->text());
    EXPECT_EQ(keys, (QStringList { QStringLiteral("Provider"), QStringLiteral("Event count") }));
    EXPECT_EQ(values, (QStringList { QStringLiteral("Calendar"), QStringLiteral("3") }));
    EXPECT_FALSE(find<QLabel>(&tabs, QStringLiteral("debugNoMetadata"))->isVisibleTo(&tabs));
    QTest::mouseClick(copy(), Qt::LeftButton);
    EXPECT_EQ(clipboard.plainText, QStringLiteral("Provider: Calendar\nEvent count: 3"));

    // Info stays the current tab, so new data must refresh it in place without another click.
    tabs.setInfo(info(QStringLiteral("r"), QStringLiteral("s")));
    pump();
    auto *none = find<QLabel>(&tabs, QStringLiteral("debugNoMetadata"));
    EXPECT_TRUE(none->isVisibleTo(&tabs));
    EXPECT_EQ(none->text(), QStringLiteral("No metadata available for this run."));
    // findChildren() also returns hidden labels, so the old rows must be gone, not just hidden.
    EXPECT_TRUE(tabs.findChildren<QLabel *>(QStringLiteral("debugInfoKey")).isEmpty());
    QTest::mouseClick(copy(), Qt::LeftButton);
    EXPECT_EQ(clipboard.plainText, QString());
}

TEST_F(ResultDebugTabsWidgetTest, TextAreaHeightsStayWithinTheirLimits)
{
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many.append(QStringLiteral("line %1").arg(i));
    struct Case
    {
        QString text;
        bool expanded;
        int height;
        bool scrolls;
    };
    // The cases run in order on one widget. Expanding raises only the upper limit, so one line
    // keeps the minimum height either way. The last case repeats the first to show that the area
    // shrinks back after the tallest one.
    const QList<Case> cases {
        { QStringLiteral("one line"), false, ui::ResultDebugTabs::minimumTextHeight, false },
        { QStringLiteral("one line"), true, ui::ResultDebugTabs::minimumTextHeight, false },
        { many.join(QLatin1Char('\n')), false, ui::ResultDebugTabs::maximumTextHeight, true },
        { many.join(QLatin1Char('\n')), true, ui::ResultDebugTabs::maximumExpandedTextHeight, true },
        { QStringLiteral("one line"), false, ui::ResultDebugTabs::minimumTextHeight, false },
    };
    for (const Case &c : cases) {
        tabs.setInfo(info(c.text, {}));
        tabs.setTab(DebugTab::request);
        tabs.setExpanded(c.expanded);
        pump();
        EXPECT_EQ(text()->height(), c.height) << c.text.size() << " chars, expanded " << c.expanded;
        // A bar only when there is something to scroll to.
        EXPECT_EQ(text()->verticalScrollBar()->isVisible(), c.scrolls) << c.text.size() << " chars";
    }
}

} // namespace
} // namespace qv::test
