// The steps a user takes that the app shell alone carries: the first launch
// with its catalog, a second launch handing a share over to the running
// window, and quitting and starting again with everything kept.
#include "acceptance/AcceptanceFixture.h"
#include "acceptance/ScreenDriver.h"
#include "model/ActionOrdering.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"
#include "support/Await.h"
#include "ui/common/Sheet.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QStandardPaths>

namespace qv::acceptance {
namespace {

const QString kOneSentenceSummary = QStringLiteral("One-Sentence Summary");
const QString kSharedText = QStringLiteral(
    "The council approved the new bike lanes on Main Street. Work starts in May and ends before the autumn term.");
// Made up: nothing here is a real credential.
const QString kKey = QStringLiteral("sk-acceptance-0123456789abcdef");

TEST_F(Acceptance, Step1_FirstLaunchShowsTheCatalogInTheSidebar)
{
    ASSERT_FALSE(QFile::exists(sharedDefaultsPath())) << "the home must start empty";
    launch();
    ASSERT_TRUE(waitUntil([&] { return window().isVisible(); }));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Quenvara"));

    // The sidebar shows every visible built-in action, pinned ones first, in display order.
    QList<AIAction> visible = vm().visibleActions();
    ASSERT_FALSE(visible.isEmpty());
    sortActionsInDisplayOrder(visible, vm().nameCollator());
    QStringList expected { QStringLiteral("Quick Actions") };
    for (const AIAction &action : visible) {
        if (action.isPinned)
            expected.append(action.name);
    }
    expected.append(QStringLiteral("All Actions"));
    for (const AIAction &action : visible) {
        if (!action.isPinned)
            expected.append(action.name);
    }
    EXPECT_EQ(sidebarRows(window()), expected);
    EXPECT_TRUE(expected.contains(kOneSentenceSummary));

    // The seeded catalog is in the shared settings file, so the next start finds it.
    waitForSettingsWrites();
    LocalStore stored { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
    EXPECT_EQ(stored.loadActionList().actions.size(), vm().actions().size());

    // Picking a row selects that action.
    selectSidebarAction(window(), kOneSentenceSummary);
    ASSERT_TRUE(vm().selectedAction());
    EXPECT_EQ(vm().selectedAction()->name, kOneSentenceSummary);
    auto *list = named<QListView>(&window(), QStringLiteral("sidebarList"));
    ASSERT_TRUE(list && list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().data().toString(), kOneSentenceSummary);
    screenshot(QStringLiteral("step1-first-launch"));
}

// A second launch of the real binary with the share URL hands it to the
// running window and exits; the window runs the shared request.
TEST_F(Acceptance, Step6_SecondLaunchWithTheShareURLContinuesInTheRunningWindow)
{
    launch();
    const std::optional<AIAction> summary = actionNamed(vm(), kOneSentenceSummary);
    ASSERT_TRUE(summary);

    writeShareHandoffFromAnotherProcess(summary->id, kSharedText);
    const auto notes = recordStatusNotes(vm(), &window());
    const ProcessOutcome second = runBinary({ QStringLiteral("quenvara://share-handoff") });
    EXPECT_EQ(second.exitCode, 0) << second.error.toStdString();

    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); })) << "no result after the handoff";
    EXPECT_EQ(vm().quickInput(), kSharedText);
    ASSERT_TRUE(vm().selectedAction());
    EXPECT_EQ(vm().selectedAction()->id, summary->id);
    EXPECT_TRUE(notes->contains(QStringLiteral("Continued action in host app."))) << notes->join(" | ").toStdString();
    // Nothing answers on this machine but the Local Preview Engine.
    EXPECT_FALSE(resultText(vm()).trimmed().isEmpty());
    EXPECT_EQ(vm().activeProviderLabel(), title(AIProvider::localFallback));
    // The request was consumed: opening the URL again runs nothing new.
    vm().store().defaults().reload();
    EXPECT_FALSE(vm().store().loadPendingShareHandoff());
    EXPECT_TRUE(window().isVisible());
    screenshot(QStringLiteral("step6-share-handoff"));
}

// The desktop's own way in: xdg-open finds the app's desktop entry as the
// quenvara: handler (registered in the test's home) and starts the binary,
// which hands the URL to the running window.
TEST_F(Acceptance, Step6_XdgOpenOfTheShareURLReachesTheRunningWindow)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        GTEST_SKIP() << "xdg-open is not installed (xdg-utils)";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "xdg-open opens scheme handlers only with a display (no Xvfb)";
    QFile entry(QStringLiteral(QUENVARA_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QByteArray desktop = entry.readAll();
    desktop.replace("Exec=quenvara %u", "Exec=" + QFile::encodeName(QStringLiteral(QUENVARA_BINARY)) + " %u");
    const QString applications = home->dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile installed(applications + QStringLiteral("/app.quenvara.Quenvara.desktop"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(desktop);
    installed.close();
    QFile mimeapps(home->configHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\nx-scheme-handler/quenvara=app.quenvara.Quenvara.desktop\n");
    mimeapps.close();

    launch();
    const std::optional<AIAction> summary = actionNamed(vm(), kOneSentenceSummary);
    ASSERT_TRUE(summary);
    writeShareHandoffFromAnotherProcess(summary->id, kSharedText);
    const auto notes = recordStatusNotes(vm(), &window());
    // The generic desktop, and no browser to fall back on if the handler were not found.
    const ProcessOutcome opened = runProgram(xdgOpen, { QStringLiteral("quenvara://share-handoff") },
        { { QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic") },
            { QStringLiteral("BROWSER"), QStringLiteral("false") } });
    EXPECT_EQ(opened.exitCode, 0) << opened.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); })) << "no result after xdg-open";
    EXPECT_EQ(vm().quickInput(), kSharedText);
    EXPECT_TRUE(notes->contains(QStringLiteral("Continued action in host app."))) << notes->join(" | ").toStdString();
    screenshot(QStringLiteral("step6-xdg-open"));
}

// Everything a user set is there after Quit and a new start: actions (a new,
// pinned one), the selection, settings, today's usage and the key, which
// lives only in the keyring.
TEST_F(Acceptance, Step7_QuitAndStartAgainKeepsEverything)
{
    if (!keyringAvailable())
        GTEST_SKIP() << kNeedsSession;
    launch();

    // The key, through the connect step against the fake (its test call first).
    const std::optional<QString> failure
        = test::await(vm().connectProvider(AIProvider::openAI, QStringLiteral("  ") + kKey, QString(), true));
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_EQ(cloud->server(CloudApi::openAI).requestCount(), 1);
    EXPECT_EQ(CloudFakes::apiKey(CloudApi::openAI, cloud->requests(CloudApi::openAI).at(0)), kKey);

    // A new action on the default engine (now OpenAI), pinned.
    vm().beginNewAction();
    AIAction draft = vm().studioDraft();
    draft.name = QStringLiteral("Acceptance Notes");
    draft.systemPrompt = QStringLiteral("Turn this into short notes.\n\n{User_Input}");
    vm().setStudioDraft(draft);
    vm().saveStudioDraft();
    const std::optional<AIAction> created = actionNamed(vm(), QStringLiteral("Acceptance Notes"));
    ASSERT_TRUE(created);
    vm().togglePinned(*created);

    // A run of it gives today's usage.
    selectSidebarAction(window(), QStringLiteral("Acceptance Notes"));
    vm().setQuickInput(kSharedText);
    vm().runSelectedAction();
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); }));
    EXPECT_EQ(resultText(vm()), QString::fromLatin1(CloudFakes::kAnswer));
    ASSERT_EQ(cloud->server(CloudApi::openAI).requestCount(), 2);
    EXPECT_TRUE(
        CloudFakes::promptText(CloudApi::openAI, cloud->requests(CloudApi::openAI).last()).contains(kSharedText));

    // The selection moves back to the summary.
    selectSidebarAction(window(), kOneSentenceSummary);

    // Settings: the automation switches and a default model.
    const HomeAutomationOptions options { false, true };
    vm().setHomeAutomationOptions(options);
    vm().store().saveHomeAutomationOptions(options);
    vm().setDefaultModel(QStringLiteral("gpt-acceptance"), AIProvider::openAI);
    vm().saveEngineRoomSettings();

    const QList<AIAction> actionsBefore = vm().actions();
    const std::optional<QUuid> selectionBefore = vm().selectedActionID();
    const ProviderSettings settingsBefore = vm().providerSettings();
    const DailyUsageLedger usageBefore = vm().dailyUsageLedger();
    ASSERT_FALSE(usageBefore.entries.isEmpty());
    screenshot(QStringLiteral("step7-before-quit"));

    EXPECT_EQ(quitThroughMenu(), 0);
    const QByteArray file = settingsFileBytes();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(kKey.toUtf8()));
    EXPECT_FALSE(file.contains(QByteArray(reinterpret_cast<const char *>(kKey.utf16()), kKey.size() * 2)));

    launch();
    EXPECT_EQ(vm().actions(), actionsBefore);
    EXPECT_EQ(vm().selectedActionID(), selectionBefore);
    EXPECT_EQ(vm().providerSettings(), settingsBefore);
    EXPECT_EQ(vm().providerSettings().defaultProvider, AIProvider::openAI);
    EXPECT_EQ(vm().homeAutomationOptions(), options);
    EXPECT_EQ(vm().dailyUsageLedger(), usageBefore);
    EXPECT_TRUE(vm().providerConnections().openAI.isConnected);
    EXPECT_EQ(storedKey(AIProvider::openAI), std::optional<QString>(kKey));
    // What the window shows after the start.
    const QStringList rows = sidebarRows(window());
    const qsizetype pinnedRow = rows.indexOf(QStringLiteral("Acceptance Notes"));
    EXPECT_GT(pinnedRow, 0);
    EXPECT_LT(pinnedRow, rows.indexOf(QStringLiteral("All Actions"))) << "the pinned action is a quick action";
    auto *list = named<QListView>(&window(), QStringLiteral("sidebarList"));
    ASSERT_TRUE(list && list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().data().toString(), kOneSentenceSummary);
    screenshot(QStringLiteral("step7-after-restart"));
}

} // namespace
} // namespace qv::acceptance

namespace qv::acceptance {
namespace {

// The shell's own ways into the sheets and the Settings window, which the later steps go through.
TEST_F(Acceptance, Shell_NewOpensTheStudioSheetAndEscapeDismissesIt)
{
    launch();
    click(&window(), QStringLiteral("sidebarNew"));
    ASSERT_TRUE(vm().isStudioPresented());
    ui::SheetDialog *studio = sheetDialog(window(), ui::SheetPresenter::Sheet::studio);
    ASSERT_NE(studio, nullptr);
    EXPECT_EQ(studio->windowModality(), Qt::WindowModal);
    screenshot(QStringLiteral("shell-studio-sheet"), studio);
    pressKeys(studio, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(waitForSheetClosed(window(), ui::SheetPresenter::Sheet::studio));
    EXPECT_FALSE(vm().isStudioPresented());

    auto *settings = window().findChild<QAction *>(QStringLiteral("settingsAction"));
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ASSERT_TRUE(waitUntil([&] { return app().settingsWindow()->isVisible(); }));
    EXPECT_EQ(app().settingsWindow()->windowTitle(), QStringLiteral("Settings"));
    screenshot(QStringLiteral("shell-settings-window"), app().settingsWindow());
}

} // namespace
} // namespace qv::acceptance
