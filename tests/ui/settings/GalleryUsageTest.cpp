/*
 * Renders the usage view and saves screenshots of it under each colour scheme that forEachScheme
 * supplies, first as a bare widget and then inside the app's sheet dialog. The bare view gets its
 * figures through the view model's recordUsage, while the dialog gets them from a ledger stored
 * before the app starts. The tests check no figures themselves: they assert that the screenshots
 * are saved and that the dialog exists.
 */
#include "app/MainWindow.h"
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/settings/UsageView.h"
#include "ui/support/GuiFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class GalleryUsage : public GuiFixture
{
};

TEST_F(GalleryUsage, EmptyAndWithEntries)
{
    start();
    forEachScheme([&](ui::ColorScheme) {
        ui::UsageView view(*vm);
        view.resize(560, 520);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("usage-empty")));
    });

    // Each total is the sum of its parts, here 18250 + 4210 = 22460, so the pictures show
    // consistent figures.
    vm->recordUsage(cloudTextResult(
        AIProvider::openAI, QStringLiteral("ok"), QStringLiteral("gpt-5"), TokenUsage { 18250, 4210, 22460 }));
    vm->recordUsage(cloudTextResult(AIProvider::anthropic, QStringLiteral("ok"),
        QStringLiteral("claude-opus-4-1-20250805"), TokenUsage { 3100, 900, 4000 }));
    vm->recordUsage(cloudTextResult(
        AIProvider::gemini, QStringLiteral("ok"), QStringLiteral("gemini-2.5-flash"), TokenUsage { 640, 128, 768 }));
    forEachScheme([&](ui::ColorScheme) {
        ui::UsageView view(*vm);
        view.resize(560, 560);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("usage")));
    });
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The sheets as the main window opens them, at the size the dialog gives them.
TEST_F(GalleryUsage, SheetsInTheApp)
{
    DailyUsageLedger ledger = DailyUsageLedger::emptyFor(clock->now(), clock->timeZone());
    // 9223372036854775000 + 807 is 9223372036854775807, the largest signed 64-bit value. Adding
    // the second entry's 42 to that total no longer fits, so this ledger strains the summing as
    // well as the layout.
    ledger.entries = { { AIProvider::openAI, QStringLiteral("gpt-5"), 9223372036854775000, 807, 9223372036854775807 },
        { AIProvider::gemini, QStringLiteral("gemini-2.5-flash"), 12, 30, 42 } };
    storeLedger(ledger);
    startApp();
    showMain();
    ui::SheetPresenter *sheets = app->mainWindow()->content()->sheets();
    forEachScheme([&](ui::ColorScheme) {
        const struct
        {
            ui::SheetPresenter::Sheet sheet;
            std::function<void(bool)> present;
            const char *name;
        } shown[] = {
            { ui::SheetPresenter::Sheet::usage, [&](bool on) { vm->setUsagePresented(on); },
                "sheet-usage-huge-counts" },
        };
        for (const auto &s : shown) {
            s.present(true);
            pump(20);
            ui::SheetDialog *dialog = sheets->dialog(s.sheet);
            // A fatal assertion returns from the lambda alone, so a missing dialog ends this
            // scheme's pass and not the whole test.
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(saveScreenshot(dialog, QString::fromLatin1(s.name)));
            s.present(false);
            pump(20);
        }
    });
}

} // namespace
} // namespace qv::test
