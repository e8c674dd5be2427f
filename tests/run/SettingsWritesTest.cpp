// The window's writes to the real settings file: how often a run replaces
// it, and what a save does after the file was damaged behind the window.

#include "model/BuiltInCatalog.h"
#include "platform/settings/SqliteDefaults.h"
#include "run/RunPipelineFixture.h"
#include "support/SettingsDamage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/inotify.h>
#include <unistd.h>

namespace qv::test {
namespace {

class SettingsWritesTest : public RunPipelineFixture
{
protected:
    // Must stay declared before `folder`, whose initialiser reads it.
    const QString path = sharedDefaultsPath();
    const QString folder = QFileInfo(path).absolutePath();

    SettingsWritesTest()
    {
        QDir().mkpath(folder);
        store = std::make_shared<LocalStore>(std::make_shared<SqliteDefaults>(path), clock);
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_DELETE);
    }
    ~SettingsWritesTest() override { ::close(m_watch); }

    // As the window does once its start-up load is done.
    void writeInBackground() { dynamic_cast<SqliteDefaults &>(store->defaults()).writeInBackground(); }
    // Runs the event loop, waits for the writes it queued, then runs what they posted.
    void settleWrites()
    {
        settle();
        store->defaults().waitForWrites();
        settle();
    }

    // How many write transactions the settings saw since the last call: each
    // one's rollback journal is deleted as it commits.
    int replacements()
    {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len && qstrcmp(event->name, "defaults.db-journal") == 0)
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_watch = -1;
};

// On the calling thread and through the background writer the window uses.
TEST_F(SettingsWritesTest, AWindowRunWritesAtMostOnce)
{
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "background writer" : "writes at once");
        vm.reset();
        settle();
        // The files only: the watch is on the folder.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder + u'/' + name);
        store = std::make_shared<LocalStore>(std::make_shared<SqliteDefaults>(path), clock);
        const AIAction cloud = makeAction(QStringLiteral("Cloud"), AIProvider::openAI, 1);
        const AIAction offline = makeAction(QStringLiteral("Offline"), AIProvider::localFallback, 2);
        storeActions({ cloud, offline });
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
        start();
        settle();
        if (background)
            writeInBackground();
        replacements();

        const struct
        {
            const AIAction &action;
            int replaced;
            const char *why;
        } runs[] = {
            { cloud, 1, "selection, recents, hints and usage together" },
            { cloud, 1, "the same action again: only the usage changed" },
            { offline, 1, "another action, no usage" },
            { offline, 0, "nothing changed at all" },
        };
        for (const auto &run : runs) {
            SCOPED_TRACE(run.why);
            openAI->text.answer(cloudTextResult(
                AIProvider::openAI, QStringLiteral("done"), QStringLiteral("gpt-5-mini"), TokenUsage { 10, 5, 15 }));
            runAndWait(run.action, given(QStringLiteral("input")));
            settleWrites();
            EXPECT_EQ(replacements(), run.replaced);

            // What the window holds is what the file holds.
            LocalStore onDisk(std::make_shared<SqliteDefaults>(path), clock);
            EXPECT_EQ(onDisk.loadHomeLayout().selectedActionID, run.action.id);
            EXPECT_EQ(onDisk.loadHomeLayout().recentActionIDs, vm->recentActionIDs());
            EXPECT_EQ(onDisk.loadHomeLayout().hintState, vm->homeHintState());
            EXPECT_EQ(onDisk.loadDailyUsageLedger(), vm->dailyUsageLedger());
        }
        EXPECT_EQ(vm->dailyUsageLedger().entries.value(0).totalTokens, 30);
    }
}

TEST_F(SettingsWritesTest, ARestartOverUnchangedSettingsWritesNothing)
{
    start();
    settle();
    vm.reset();
    replacements();
    store = std::make_shared<LocalStore>(std::make_shared<SqliteDefaults>(path), clock);
    start();
    settle();
    EXPECT_EQ(replacements(), 0);
}

// The window holds the user's actions, engine settings and usage; the file
// is damaged from outside; one save in the window must bring all of it back
// and say so once.
TEST_F(SettingsWritesTest, OneSaveAfterTheFileWasDamagedUnderTheWindowKeepsEverythingTheWindowHeld)
{
    for (const auto &[background, commandLineRun] :
        { std::pair(false, false), std::pair(true, false), std::pair(false, true), std::pair(true, true) }) {
        SCOPED_TRACE(background ? "background writer" : "writes at once");
        SCOPED_TRACE(commandLineRun ? "a command-line run before the save" : "the save first");
        for (const test::DamageCase &c : test::kDamageCases) {
            SCOPED_TRACE(int(c.how));
            vm.reset();
            settle();
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            store = std::make_shared<LocalStore>(std::make_shared<SqliteDefaults>(path), clock);
            QList<AIAction> actions = builtInCatalog();
            for (int i = 0; i < 5; ++i)
                actions.append(makeAction(QStringLiteral("Mine ") + QString::number(i), AIProvider::openAI, 100 + i));
            storeActions(actions);
            ProviderSettings settings = ProviderSettings::defaults();
            settings.defaultOpenAIModelID = QStringLiteral("gpt-custom");
            store->saveProviderSettings(settings);
            DailyUsageLedger ledger = DailyUsageLedger::emptyFor(clock->now(), clock->timeZone());
            ledger.record(AIProvider::openAI, QStringLiteral("gpt-custom"), 1, 2, 3, clock->now(), clock->timeZone());
            store->saveDailyUsageLedger(ledger);
            start();
            settle();
            if (background)
                writeInBackground();
            const QList<AIAction> held = vm->actions();
            ASSERT_EQ(held.size(), 27);

            damage(path, c.how);
            const QByteArray damagedBytes = [&] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }();
            // A command-line run meanwhile finds the damage first and seeds what it can't read.
            if (commandLineRun) {
                EXPECT_FALSE(LocalStore(std::make_shared<SqliteDefaults>(path), clock).loadActions().isEmpty());
            }
            // One save, as the "Auto-copy Result" switch makes it.
            HomeAutomationOptions options = vm->homeAutomationOptions();
            options.autoCopyResult = !options.autoCopyResult;
            vm->setHomeAutomationOptions(options);
            vm->store().saveHomeAutomationOptions(vm->homeAutomationOptions());
            settleWrites();

            QStringList copies = QDir(folder).entryList({ QStringLiteral("defaults.db.damaged-*") }, QDir::Files);
            ASSERT_TRUE(vm->storeNote());
            if (c.keepsACopy) {
                ASSERT_EQ(copies.size(), 1);
                EXPECT_EQ(*vm->storeNote(),
                    QStringLiteral("The settings file was damaged; restored from this window's copy. The damaged "
                                   "file is kept as ")
                        + folder + u'/' + copies.first() + u'.');
                QFile copy(folder + u'/' + copies.first());
                ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
                EXPECT_EQ(copy.readAll(), damagedBytes);
            } else {
                EXPECT_TRUE(copies.isEmpty());
                EXPECT_EQ(*vm->storeNote(),
                    QStringLiteral("The settings file was emptied or removed; restored from this window's copy."));
            }

            // A later save says nothing more.
            changes->clear();
            options.autoRunOnPaste = !options.autoRunOnPaste;
            vm->setHomeAutomationOptions(options);
            vm->store().saveHomeAutomationOptions(vm->homeAutomationOptions());
            settleWrites();
            EXPECT_FALSE(changes->names.contains(QStringLiteral("statusNote")));

            // The next start sees everything the window held.
            LocalStore next(std::make_shared<SqliteDefaults>(path), clock);
            EXPECT_EQ(next.loadActions(), held);
            EXPECT_EQ(next.loadProviderSettings().defaultOpenAIModelID, QStringLiteral("gpt-custom"));
            EXPECT_EQ(next.loadDailyUsageLedger(), ledger);
            EXPECT_EQ(next.loadHomeAutomationOptions(), vm->homeAutomationOptions());
        }
    }
}

} // namespace
} // namespace qv::test
