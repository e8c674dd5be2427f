/*
 * Drives the usage view with a live view model and reads back its three total tiles, its rows and
 * its empty state by object name. A test seeds a ledger first, then open() starts the view model
 * if needed and shows the view. Button clicks and newly recorded usage must then appear in that
 * same view without reopening it.
 */
#include "ui/settings/UsageView.h"

#include "ui/support/GuiFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

// Readable failures for lists of texts.
static void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qv::test {
namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

class UsageViewTest : public GuiFixture
{
protected:
    void seed(QList<ProviderUsageEntry> entries)
    {
        // The ledger is made for the fixture clock's day and time zone, so the seeded entries
        // count as today's usage.
        DailyUsageLedger ledger = DailyUsageLedger::emptyFor(clock->now(), clock->timeZone());
        ledger.entries = std::move(entries);
        storeLedger(ledger);
    }

    ui::UsageView &open()
    {
        // A test may have started the view model already to set state on it, such as the presented
        // flag; that state has to survive opening.
        if (!vm)
            start();
        view = std::make_unique<ui::UsageView>(*vm);
        view->show();
        return *view;
    }

    QString tile(const char *name) const
    {
        return find<QLabel>(view.get(), QStringLiteral("usage%1Value").arg(QLatin1String(name)))->text();
    }
    QStringList tiles() const { return { tile("Input"), tile("Output"), tile("Total") }; }
    bool emptyShown() const { return find<QWidget>(view.get(), "usageEmptyState")->isVisibleTo(view.get()); }

    // Each row as "provider | model | N tokens | In N • Out N", in the order shown.
    QStringList rows() const
    {
        QStringList out;
        auto *list = find<QWidget>(view.get(), "usageEntries");
        // Rows under a hidden list don't count, so the result is what a user could see.
        if (!list->isVisibleTo(view.get()))
            return out;
        for (QWidget *row : view->findChildren<QWidget *>("usageEntryRow")) {
            QStringList parts;
            for (const char *label : { "usageEntryProvider", "usageEntryModel", "usageEntryTokens", "usageEntryInOut" })
                parts << row->findChild<QLabel *>(QLatin1String(label))->text();
            out << parts.join(QStringLiteral(" | "));
        }
        return out;
    }

    std::unique_ptr<ui::UsageView> view;
};

TEST_F(UsageViewTest, NoEntriesShowZerosAndTheEmptyState)
{
    open();
    EXPECT_EQ(tiles(), (QStringList { "0", "0", "0" }));
    EXPECT_TRUE(emptyShown());
    EXPECT_TRUE(rows().isEmpty());
    auto *reset = find<QPushButton>(view.get(), "usageReset");
    EXPECT_TRUE(reset->isVisibleTo(view.get()));
    EXPECT_EQ(reset->text(), "Reset Today Usage");
    // Resetting a day that is already empty must change nothing: the tiles stay at zero and the
    // day key stays the same.
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(tiles(), (QStringList { "0", "0", "0" }));
    EXPECT_EQ(vm->dailyUsageLedger().dayKey, "2026-03-14");
}

TEST_F(UsageViewTest, RowsFollowTheTotalsThenTheIdAndShowTheirOwnTotal)
{
    // The seed order differs from the expected one. Totals sort downwards, 2500 before 1500, and
    // the two 15s fall back to the model id, so claude-a must overtake claude-b. The input tile is
    // 1200 + 1500 + 10 + 7 = 2717.
    seed({
        { AIProvider::openAI, QStringLiteral("gpt-5-mini"), 1200, 300, 1500 },
        // Its own total (2500) is not input + output (2000).
        { AIProvider::openAI, QStringLiteral("gpt-5"), 1500, 500, 2500 },
        { AIProvider::anthropic, QStringLiteral("claude-b"), 10, 5, 15 },
        { AIProvider::anthropic, QStringLiteral("claude-a"), 7, 8, 15 },
    });
    open();
    EXPECT_FALSE(emptyShown());
    EXPECT_EQ(rows(),
        (QStringList {
            "OpenAI | gpt-5 | 2500 tokens | In 1500 \u2022 Out 500",
            "OpenAI | gpt-5-mini | 1500 tokens | In 1200 \u2022 Out 300",
            "Anthropic | claude-a | 15 tokens | In 7 \u2022 Out 8",
            "Anthropic | claude-b | 15 tokens | In 10 \u2022 Out 5",
        }));
    // The total tile sums the entries' own totals; no digit grouping anywhere.
    EXPECT_EQ(tiles(), (QStringList { "2717", "813", "4030" }));
}

TEST_F(UsageViewTest, ResetEmptiesTheDayAndLiveUsageShowsAtOnce)
{
    seed({ { AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 40, 2, 42 } });
    open();
    EXPECT_EQ(rows(), QStringList { "Gemini | gemini-2.5-flash | 42 tokens | In 40 \u2022 Out 2" });

    QTest::mouseClick(find<QPushButton>(view.get(), "usageReset"), Qt::LeftButton);
    EXPECT_TRUE(vm->dailyUsageLedger().entries.isEmpty());
    EXPECT_EQ(tiles(), (QStringList { "0", "0", "0" }));
    EXPECT_TRUE(emptyShown());
    EXPECT_TRUE(rows().isEmpty());

    // A run that records usage while the sheet is open.
    vm->recordUsage(cloudTextResult(AIProvider::anthropic, QStringLiteral("ok"), QStringLiteral("claude-opus-4-1"),
        TokenUsage { 1000000, 250000, 1250000 }));
    // Nothing runs the event loop between recording and these checks, so the view has to update
    // within the recordUsage call.
    EXPECT_FALSE(emptyShown());
    EXPECT_EQ(tiles(), (QStringList { "1000000", "250000", "1250000" }));
    EXPECT_EQ(rows(), QStringList { "Anthropic | claude-opus-4-1 | 1250000 tokens | In 1000000 \u2022 Out 250000" });
}

TEST_F(UsageViewTest, SumsNearThe64BitLimitSaturate)
{
    // The inputs kMax - 1 and 5 pass the limit by 4; a sum that wrapped would show a negative
    // number in the tile.
    seed({
        { AIProvider::openAI, QStringLiteral("a"), kMax - 1, 1, kMax },
        { AIProvider::gemini, QStringLiteral("b"), 5, kMax, kMax },
    });
    open();
    const QString max = QString::number(kMax);
    EXPECT_EQ(tiles(), (QStringList { max, max, max }));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(rows()[0].contains(max + QStringLiteral(" tokens")));
}

TEST_F(UsageViewTest, CloseOnlyClearsTheFlag)
{
    seed({ { AIProvider::openAI, QStringLiteral("gpt-5"), 1, 2, 3 } });
    start();
    vm->setUsagePresented(true);
    open();
    // Presenting and opening may have recorded changes of their own; clearing them leaves just
    // what the close button causes.
    changes->clear();
    QTest::mouseClick(find<QPushButton>(view.get(), "usageClose"), Qt::LeftButton);
    EXPECT_FALSE(vm->isUsagePresented());
    EXPECT_EQ(changes->names, QStringList { "isUsagePresented" });
    // Closing must leave the day's usage alone, unlike the reset button.
    EXPECT_EQ(vm->dailyUsageLedger().entries.size(), 1);
}

} // namespace
} // namespace qv::test
