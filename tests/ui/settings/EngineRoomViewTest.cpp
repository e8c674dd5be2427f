/*
 * Exercises the Engine Room, the settings view for AI providers, by clicking and typing on widgets
 * found by object name. A test seeds keys, connections, settings or actions, then makeView()
 * starts the view model if needed and shows a view on one section. Input travels from widget to
 * view model, and a shown view saves changed provider settings from the event queue, so tests
 * settle() before they read the store or the write counts. The last tests use the app's own
 * windows, where the settings window and a sheet over the main window can each hold an Engine Room
 * on one view model.
 */
#include "ui/settings/EngineRoomView.h"

#include "storage/CredentialStore.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/settings/ProviderCardPicker.h"
#include "ui/settings/ProviderConnectSheet.h"
#include "ui/support/GuiFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>

namespace qv::test {
namespace {

using Sheet = ui::SheetPresenter::Sheet;

class EngineRoomTest : public GuiFixture
{
protected:
    // An Engine Room on its own, shown on a section.
    std::unique_ptr<ui::EngineRoomView> makeView(EngineRoomSection section = EngineRoomSection::defaultEngine)
    {
        // A test may have called start() already, for example to reset the write counts before a
        // view exists; that view model is then kept.
        if (!vm)
            start();
        // Chosen before the view is built, so the view has to pick up the section from the view
        // model and not from a later change.
        vm->selectEngineRoomSection(section);
        auto view = std::make_unique<ui::EngineRoomView>(*vm);
        view->resize(720, 640);
        view->show();
        pump();
        return view;
    }

    static QLabel *saved(QWidget *view) { return find<QLabel>(view, QStringLiteral("engineRoomSaved")); }
    // Gives an empty string while the label is hidden, so text left in a hidden label doesn't
    // count as a saved time. isVisibleTo() looks at the hidden state up to the view, not at
    // whether the view itself is on screen.
    static QString savedText(QWidget *view)
    {
        QLabel *label = saved(view);
        return label->isVisibleTo(view) ? label->text() : QString();
    }
    // Reads the fixture's clock at the moment of the call, so call it before the clock moves past
    // the save being checked.
    QString expectedSaved() const
    {
        return QStringLiteral("Saved ") + QLocale().toString(clock->now().time(), QLocale::ShortFormat);
    }
    // Null when the picker isn't found. The tests use the card without a check, so a renamed
    // picker ends in a crash and not in a failed expectation.
    static ui::ProviderCard *engineCard(QWidget *view, AIProvider provider)
    {
        auto *picker = find<ui::ProviderCardPicker>(view, QStringLiteral("defaultEnginePicker"));
        return picker ? picker->card(provider) : nullptr;
    }
    static QPushButton *button(QWidget *view, const QString &name) { return find<QPushButton>(view, name); }
    // A widget that doesn't exist counts as not shown. A negative check therefore also passes on a
    // misspelt or renamed object name, so change the names here together with those in the view.
    static bool shown(QWidget *view, const char *name)
    {
        QWidget *widget = find<QWidget>(view, QString::fromLatin1(name));
        return widget && widget->isVisibleTo(view);
    }
};

TEST_F(EngineRoomTest, ANewViewShowsNoSavedTimeUntilAnEngineIsPicked)
{
    start();
    // Reset after start() and before the view is built, so that the zero below covers what
    // building and showing a view writes, without the writes of the start-up.
    defaults->resetWriteCounts();
    auto view = makeView();
    EXPECT_EQ(savedText(view.get()), QString());
    EXPECT_FALSE(view->savedAt());
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 0);
    // The on-device default: no model card, the caption instead.
    EXPECT_TRUE(engineCard(view.get(), AIProvider::onDevice)->isSelected());
    EXPECT_FALSE(shown(view.get(), "defaultModelCard"));
    EXPECT_TRUE(shown(view.get(), "modelSelectionCaption"));
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("modelSelectionCaption"))->text(),
        QStringLiteral("Model selection is only required for connected cloud providers."));

    // Moves the time on before the pick, so a label that used the time the view was built would
    // differ from the expected one.
    clock->advance(7 * 60);
    QTest::mouseClick(engineCard(view.get(), AIProvider::gemini), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedText(view.get()), expectedSaved());
    EXPECT_EQ(store->loadProviderSettings().defaultProvider, AIProvider::gemini);
    // One pick makes one write. The two offline picks at the end of the test add one each, which
    // gives the 3 expected there.
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 1);
    EXPECT_TRUE(engineCard(view.get(), AIProvider::gemini)->isSelected());
    EXPECT_FALSE(engineCard(view.get(), AIProvider::onDevice)->isSelected());
    // Not connected: the model card still shows, and the view model warns.
    EXPECT_TRUE(shown(view.get(), "defaultModelCard"));
    EXPECT_FALSE(shown(view.get(), "modelSelectionCaption"));
    EXPECT_EQ(
        find<QLabel>(view.get(), QStringLiteral("defaultModelTitle"))->text(), QStringLiteral("Default Gemini model"));
    auto *picker = find<QComboBox>(view.get(), QStringLiteral("defaultModelPicker"));
    // The chosen model need not be the first row: row 0 is Gemini 2.5 Pro, while the default,
    // gemini-2.5-flash, is the one selected.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Gemini 2.5 Pro - Highest quality"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Gemini 2.5 Flash - Balanced"));
    EXPECT_EQ(find<QLineEdit>(view.get(), QStringLiteral("customModelID"))->text(), QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Gemini is selected as default, but not connected yet."));
    EXPECT_EQ(engineCard(view.get(), AIProvider::gemini)->statusText(), QStringLiteral("Not connected"));

    // The offline engines hide the card again.
    for (AIProvider provider : { AIProvider::localFallback, AIProvider::onDevice }) {
        // Both steps are real changes, from gemini to localFallback and then to onDevice, so each
        // one causes a save.
        QTest::mouseClick(engineCard(view.get(), provider), Qt::LeftButton);
        settle();
        EXPECT_FALSE(shown(view.get(), "defaultModelCard"));
        EXPECT_TRUE(shown(view.get(), "modelSelectionCaption"));
    }
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 3);
}

TEST_F(EngineRoomTest, TheModelPickerAndTheCustomIdShareTheDefaultModel)
{
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::openAI;
    storeProviderSettings(settings);
    auto view = makeView();
    auto *picker = find<QComboBox>(view.get(), QStringLiteral("defaultModelPicker"));
    auto *custom = find<QLineEdit>(view.get(), QStringLiteral("customModelID"));
    // Row 0 is the built-in default, gpt-5, and row 2 is gpt-5-nano; the index checks below rely
    // on this order.
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentIndex(), 0);

    picker->setCurrentIndex(2);
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test sends
    // the signal itself to stand for a pick from the list.
    Q_EMIT picker->activated(2);
    settle();
    EXPECT_EQ(vm->defaultModel(AIProvider::openAI), QStringLiteral("gpt-5-nano"));
    EXPECT_EQ(custom->text(), QStringLiteral("gpt-5-nano"));
    EXPECT_EQ(store->loadProviderSettings().defaultOpenAIModelID, QStringLiteral("gpt-5-nano"));
    EXPECT_EQ(savedText(view.get()), expectedSaved());

    // A custom id: stored trimmed, and no picker row fits it.
    custom->selectAll();
    // The typing replaces the selected gpt-5-nano. The space at the end is there to be trimmed:
    // "my-model " is typed and "my-model" must reach both the view model and the store.
    QTest::keyClicks(custom, QStringLiteral("my-model "));
    settle();
    EXPECT_EQ(vm->defaultModel(AIProvider::openAI), QStringLiteral("my-model"));
    EXPECT_EQ(store->loadProviderSettings().defaultOpenAIModelID, QStringLiteral("my-model"));
    // An index of -1 means no row is selected, so the picker doesn't go on showing gpt-5-nano
    // beside a custom id.
    EXPECT_EQ(picker->currentIndex(), -1);

    // Clearing the field puts the built-in default back.
    custom->selectAll();
    // An empty id is never the final state: the field refills with gpt-5, the store gets the same
    // value and the picker returns to row 0.
    QTest::keyClick(custom, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(custom->text(), QStringLiteral("gpt-5"));
    EXPECT_EQ(vm->providerSettings().defaultOpenAIModelID, QStringLiteral("gpt-5"));
    EXPECT_EQ(store->loadProviderSettings().defaultOpenAIModelID, QStringLiteral("gpt-5"));
    EXPECT_EQ(picker->currentIndex(), 0);
}

TEST_F(EngineRoomTest, ConnectionCardsFollowTheConnectionsAndDisconnectingTheDefaultMovesIt)
{
    // The test seeds a key but no connection state, and the card still has to read as connected.
    credentials->setKey(AIProvider::anthropic, QStringLiteral("sk-ant"));
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::anthropic;
    storeProviderSettings(settings);
    auto view = makeView(EngineRoomSection::connections);
    EXPECT_TRUE(shown(view.get(), "connectionsSection"));
    EXPECT_FALSE(shown(view.get(), "defaultEngineSection"));

    EXPECT_EQ(
        find<QLabel>(view.get(), QStringLiteral("connectionBadge_anthropic"))->text(), QStringLiteral("Connected"));
    EXPECT_EQ(
        find<QLabel>(view.get(), QStringLiteral("connectionBadge_openAI"))->text(), QStringLiteral("Not Connected"));
    EXPECT_EQ(
        find<QLabel>(view.get(), QStringLiteral("connectionDetail_openAI"))->text(), QStringLiteral("Not connected"));
    EXPECT_TRUE(shown(view.get(), "connect_openAI"));
    EXPECT_FALSE(shown(view.get(), "disconnect_openAI"));
    EXPECT_FALSE(shown(view.get(), "connect_anthropic"));
    EXPECT_TRUE(shown(view.get(), "reconnect_anthropic"));
    EXPECT_TRUE(shown(view.get(), "disconnect_anthropic"));

    QTest::mouseClick(button(view.get(), QStringLiteral("reconnect_anthropic")), Qt::LeftButton);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::anthropic);
    // Cleared between the two clicks, so the next check starts with no sheet asked for and sees
    // just what the gemini button sets.
    vm->setProviderConnectSheetProvider(std::nullopt);
    QTest::mouseClick(button(view.get(), QStringLiteral("connect_gemini")), Qt::LeftButton);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::gemini);
    vm->setProviderConnectSheetProvider(std::nullopt);

    // Anthropic is the default engine here, so disconnecting it does two things: it deletes the
    // key and moves the default to onDevice. The second is a settings change, which is why the
    // store and the saved time are checked as well.
    QTest::mouseClick(button(view.get(), QStringLiteral("disconnect_anthropic")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(credentials->apiKey(AIProvider::anthropic));
    EXPECT_EQ(vm->providerSettings().defaultProvider, AIProvider::onDevice);
    EXPECT_EQ(store->loadProviderSettings().defaultProvider, AIProvider::onDevice);
    EXPECT_EQ(savedText(view.get()), expectedSaved());
    EXPECT_TRUE(shown(view.get(), "connect_anthropic"));
    EXPECT_FALSE(shown(view.get(), "disconnectError_anthropic"));
}

TEST_F(EngineRoomTest, AKeyInALockedKeyringShowsAsLockedNotAsNotConnected)
{
    ProviderConnectionState connections;
    // Stored as connected before the start, so the last check can tell whether a refused read
    // wiped the saved connection.
    connections.gemini = { true, std::nullopt };
    storeProviderConnections(connections);
    credentials->setKey(AIProvider::gemini, QStringLiteral("gm"));
    // Every start-up read finds the keyring locked.
    for (int i = 0; i < 3; ++i)
        credentials->keychain().scriptStatus(
            MemoryKeychain::Operation::copyMatching, KeychainStatus::interactionNotAllowed);
    // The statuses above have to be scripted before this call, because it starts the view model
    // and so triggers the reads they answer.
    auto view = makeView(EngineRoomSection::connections);
    // Only gemini has a key, yet openAI must show as locked too: a read that the keyring refuses
    // can't tell a missing key from one it won't hand over.
    for (const char *name : { "gemini", "openAI" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("connectionBadge_") + QLatin1String(name))->text(),
            QStringLiteral("Locked"));
        EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("connectionDetail_") + QLatin1String(name))->text(),
            QStringLiteral("Keyring locked"));
    }
    // The saved connection was kept.
    EXPECT_TRUE(store->loadProviderConnections().gemini.isConnected);
}

TEST_F(EngineRoomTest, AFailedDisconnectShowsTheReasonUnderTheCard)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-open"));
    auto view = makeView(EngineRoomSection::connections);
    // Fails one delete only. The first click meets the error and the second goes through, with
    // nothing to reset in between.
    credentials->failNextDelete(CredentialStoreError::keychain(-25293));
    QTest::mouseClick(button(view.get(), QStringLiteral("disconnect_openAI")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown(view.get(), "disconnectError_openAI"));
    // Compared with the error's own description, so the test holds the card to showing that text
    // without fixing its wording.
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("disconnectError_openAI"))->text(),
        CredentialStoreError::keychain(-25293).errorDescription());
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("connectionBadge_openAI"))->text(), QStringLiteral("Connected"));
    // The key wasn't deleted, so the connection must stay; showing it as gone would contradict
    // what the keyring still holds.
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);

    // A second try that works clears the message.
    QTest::mouseClick(button(view.get(), QStringLiteral("disconnect_openAI")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown(view.get(), "disconnectError_openAI"));
    EXPECT_FALSE(vm->providerConnections().openAI.isConnected);
}

TEST_F(EngineRoomTest, TheFocusStaysOnTheCardWhoseButtonsSwap)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-open"));
    auto view = makeView(EngineRoomSection::connections);
    view->activateWindow();
    // Qt's application-wide focus widget follows the active window, so without this wait the focus
    // checks could run before there is any focus to read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Disconnect from the keyboard: the focus lands on this card's Connect, not the next card's.
    QPushButton *disconnect = button(view.get(), QStringLiteral("disconnect_openAI"));
    // Done before the recording starts, so this move isn't listed among the stops.
    disconnect->setFocus(Qt::TabFocusReason);
    QStringList stops;
    const QMetaObject::Connection recording = QObject::connect(qApp, &QApplication::focusChanged,
        [&stops](QWidget *, QWidget *now) { stops.append(now ? now->objectName() : QStringLiteral("(none)")); });
    // Space presses a focused button, which takes the same path as a keyboard user. The clicked
    // button then hides, and Qt would by itself pass the focus on to another widget.
    QTest::keyClick(disconnect, Qt::Key_Space);
    settle();
    // The lambda holds a reference to the local list, so the connection must end before the test
    // returns; it also keeps later focus changes out of the list.
    QObject::disconnect(recording);
    ASSERT_FALSE(vm->providerConnections().openAI.isConnected);
    EXPECT_EQ(QApplication::focusWidget(), button(view.get(), QStringLiteral("connect_openAI")));
    // Checks the whole path and not just its end. A focus that first jumped to another card and
    // then came back would give two names joined by " > ", although the check above would pass.
    EXPECT_EQ(stops.join(QStringLiteral(" > ")).toStdString(), "connect_openAI");
}

// Each section's Tab stops are named controls; the section picker is one stop whose arrows
// change the section.
TEST_F(EngineRoomTest, EverySectionsTabStopsAreNamedControlsAndThePickerIsOneStop)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-open"));
    auto view = makeView(EngineRoomSection::connections);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Joins the names of the picker's segments found in the Tab chain. Comparing the result with a
    // single name proves there is one stop, since two would give two names with a space between
    // them.
    const auto pickerStops = [&] {
        QStringList names;
        for (QWidget *stop : tabChain(view.get())) {
            if (stop->objectName().startsWith(QStringLiteral("engineRoomSection_")))
                names.append(stop->objectName());
        }
        return names.join(QLatin1Char(' ')).toStdString();
    };
    // A key to press, the section it must lead to and the segment that must then be both the
    // picker's one Tab stop and the focus widget.
    struct Step
    {
        Qt::Key key;
        EngineRoomSection section;
        const char *stop;
    };
    // This first key moves from connections to defaultEngine. The loop then goes Right to
    // advanced, Left back to defaultEngine and Home to connections.
    QTest::keyClick(button(view.get(), QStringLiteral("engineRoomSection_connections")), Qt::Key_Right);
    for (const Step &step : { Step { Qt::Key_Right, EngineRoomSection::advanced, "engineRoomSection_advanced" },
             Step { Qt::Key_Left, EngineRoomSection::defaultEngine, "engineRoomSection_defaultEngine" },
             Step { Qt::Key_Home, EngineRoomSection::connections, "engineRoomSection_connections" } }) {
        SCOPED_TRACE(step.stop);
        // Runs before the key is sent, so it examines the section the previous key reached.
        EXPECT_EQ(tabStopFaults(view.get()), QStringList());
        // Sent to whatever has the focus, so the walk works only if the picker moves the focus
        // along with the section.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        pump();
        EXPECT_EQ(vm->engineRoomSection(), step.section);
        EXPECT_EQ(pickerStops(), step.stop);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), step.stop);
    }
    QAccessibleInterface *segment
        = QAccessible::queryAccessibleInterface(button(view.get(), QStringLiteral("engineRoomSection_connections")));
    // Home has brought the picker back to connections, so this segment must report itself to
    // assistive tools as the checked one of a radio group.
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_TRUE(segment->state().checked);
}

TEST_F(EngineRoomTest, BulkApplyResetsEveryActionAndShowsTheTime)
{
    // The three actions cover an engine with its own model, an engine alone and one already on the
    // default. The model override has to go with the engine, since a gemini model id means nothing
    // to another provider.
    AIAction pinned = makeAction(QStringLiteral("Pinned engine"), AIProvider::gemini, 10);
    pinned.modelOverrideID = QStringLiteral("gemini-2.5-pro");
    storeActions({ pinned, makeAction(QStringLiteral("Local"), AIProvider::localFallback, 20),
        makeAction(QStringLiteral("Default"), AIProvider::useDefault, 30) });
    auto view = makeView(EngineRoomSection::advanced);
    defaults->resetWriteCounts();
    QTest::mouseClick(button(view.get(), QStringLiteral("applyDefaultEngineToAll")), Qt::LeftButton);
    settle();
    for (const AIAction &action : store->loadActions()) {
        EXPECT_EQ(action.provider, AIProvider::useDefault) << action.name.toStdString();
        EXPECT_FALSE(action.modelOverrideID);
    }
    EXPECT_EQ(savedText(view.get()), expectedSaved());
    // The bulk apply changes the actions and not the provider settings. The saved time must appear
    // all the same, so it can't depend on a settings write alone.
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 0);
}

TEST_F(EngineRoomTest, TheOnDeviceSwitchAndUseCaseWriteTheSettings)
{
    ProviderSettings settings;
    settings.onDeviceUseCase = QStringLiteral("somethingElse");
    storeProviderSettings(settings);
    auto view = makeView(EngineRoomSection::advanced);
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("onDeviceBadge"))->text(), QStringLiteral("Available"));
    EXPECT_EQ(
        find<QLabel>(view.get(), QStringLiteral("onDeviceDetails"))->text(), QStringLiteral("Ready on this computer"));
    auto *general = find<QAbstractButton>(view.get(), QStringLiteral("useCase_general"));
    auto *tagging = find<QAbstractButton>(view.get(), QStringLiteral("useCase_contentTagging"));
    // A use case of neither kind leaves both unchosen.
    EXPECT_FALSE(general->isChecked());
    EXPECT_FALSE(tagging->isChecked());
    QTest::mouseClick(tagging, Qt::LeftButton);
    settle();
    EXPECT_EQ(store->loadProviderSettings().onDeviceUseCase, QStringLiteral("contentTagging"));
    EXPECT_TRUE(tagging->isChecked());
    // A second click on the chosen use case must not clear it: the two act as a choice, not as
    // on-off switches.
    QTest::mouseClick(tagging, Qt::LeftButton);
    EXPECT_TRUE(tagging->isChecked());

    auto *toggle = find<QAbstractButton>(view.get(), QStringLiteral("enableOnDevice"));
    // On without being set above, so this is the default of a fresh ProviderSettings.
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_FALSE(vm->providerSettings().enableOnDevice);
    EXPECT_FALSE(store->loadProviderSettings().enableOnDevice);
    EXPECT_EQ(savedText(view.get()), expectedSaved());
    // This card belongs to the default engine section while advanced is on show, so it has to be
    // kept up to date while hidden.
    EXPECT_EQ(engineCard(view.get(), AIProvider::onDevice)->statusText(), QStringLiteral("Disabled in app settings"));

    // The status is read again each time the view is shown.
    onDeviceModel->status
        = { false, QStringLiteral("Unavailable"), QStringLiteral("Model assets are still preparing") };
    // Taken after the new status is set, which by itself tells the view nothing. The check asks
    // for more reads, not for an exact number, so showing the view may read the status more than
    // once.
    const int reads = onDeviceModel->statusReads;
    view->hide();
    view->show();
    pump();
    EXPECT_GT(onDeviceModel->statusReads, reads);
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("onDeviceBadge"))->text(), QStringLiteral("Unavailable"));
}

TEST_F(EngineRoomTest, SectionsFollowTheViewModelInBothWindows)
{
    showMain();
    app->openSettings();
    vm->setEngineRoomPresented(true);
    pump();
    ui::SheetDialog *sheet = app->mainWindow()->content()->sheets()->dialog(Sheet::engineRoom);
    ASSERT_TRUE(sheet);
    // Both views have the same object name, so each search has to start from its own window.
    QWidget *settingsView = find<ui::EngineRoomView>(app->settingsWindow(), QStringLiteral("engineRoom"));
    QWidget *sheetView = find<ui::EngineRoomView>(sheet, QStringLiteral("engineRoom"));
    ASSERT_TRUE(settingsView && sheetView);

    QTest::mouseClick(button(sheetView, QStringLiteral("engineRoomSection_advanced")), Qt::LeftButton);
    pump();
    EXPECT_EQ(vm->engineRoomSection(), EngineRoomSection::advanced);
    EXPECT_EQ(store->loadHomeLayout().lastEngineRoomSection, EngineRoomSection::advanced);
    // The click went to the sheet alone; the settings window can follow only through the view
    // model they share.
    for (QWidget *view : { settingsView, sheetView }) {
        EXPECT_TRUE(find<QAbstractButton>(view, QStringLiteral("engineRoomSection_advanced"))->isChecked());
        EXPECT_FALSE(find<QAbstractButton>(view, QStringLiteral("engineRoomSection_connections"))->isChecked());
        EXPECT_TRUE(shown(view, "advancedSection"));
        EXPECT_FALSE(shown(view, "connectionsSection"));
    }
    // Clicking the shown section keeps it chosen.
    QTest::mouseClick(button(settingsView, QStringLiteral("engineRoomSection_advanced")), Qt::LeftButton);
    EXPECT_TRUE(find<QAbstractButton>(settingsView, QStringLiteral("engineRoomSection_advanced"))->isChecked());
}

TEST_F(EngineRoomTest, ConnectInTheEngineRoomSheetOpensExactlyOneDialogAboveIt)
{
    showMain();
    vm->selectEngineRoomSection(EngineRoomSection::connections);
    vm->setEngineRoomPresented(true);
    pump();
    ui::SheetDialog *engineRoom = app->mainWindow()->content()->sheets()->dialog(Sheet::engineRoom);
    ASSERT_TRUE(engineRoom);
    QTest::mouseClick(button(engineRoom, QStringLiteral("connect_openAI")), Qt::LeftButton);
    pump();
    QList<ui::ProviderConnectSheet *> sheets;
    // Looks through all widgets of the application and not through one presenter. The main window
    // and the Engine Room sheet see the same request in the view model, and a dialog opened by
    // each would show up here as two.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *sheet = qobject_cast<ui::ProviderConnectSheet *>(widget); sheet && sheet->isVisible())
            sheets.append(sheet);
    }
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->provider(), AIProvider::openAI);
    // The parent decides the stacking: as a child of the Engine Room dialog the connect sheet
    // stays above it, not merely above the main window.
    EXPECT_EQ(sheets.first()->window()->parentWidget(), engineRoom);

    // Closing it leaves the Engine Room open.
    QTest::mouseClick(button(sheets.first(), QStringLiteral("connectClose")), Qt::LeftButton);
    pump();
    // Closing must also clear the request in the view model, or it would still name openAI with no
    // dialog open.
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_TRUE(app->mainWindow()->content()->sheets()->dialog(Sheet::engineRoom));
}

// Ctrl+, opens a window of its own name, transient for the main window.
TEST_F(EngineRoomTest, TheSettingsWindowIsANamedWindowTransientForTheMainOne)
{
    startApp();
    MainWindow &main = showMain();
    app->openSettings();
    pump();
    QWidget *settings = app->settingsWindow();
    // A widget has a window handle only once its native window exists, so this comes after
    // openSettings() and pump().
    ASSERT_TRUE(settings && settings->windowHandle());
    EXPECT_EQ(settings->windowHandle()->transientParent(), main.windowHandle());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(settings);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(tabStopFaults(settings), QStringList());
}

TEST_F(EngineRoomTest, AHiddenSettingsWindowNeverSavesAndAShownOneDoes)
{
    startApp();
    EXPECT_FALSE(app->settingsWindow()) << "built before it was first opened";
    app->openSettings();
    pump();
    ASSERT_TRUE(app->settingsWindow());
    app->settingsWindow()->close();
    pump();
    // Found after close(), which shows that closing only hides the window and its view lives on,
    // still tied to the view model.
    auto *settingsView = find<ui::EngineRoomView>(app->settingsWindow(), QStringLiteral("engineRoom"));
    ASSERT_TRUE(settingsView);
    defaults->resetWriteCounts();
    // The view model takes the new model, but saving is the work of a shown view, so nothing is
    // written and no saved time is set.
    vm->setDefaultModel(QStringLiteral("gpt-4o"), AIProvider::openAI);
    settle();
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 0);
    EXPECT_FALSE(settingsView->savedAt());

    app->openSettings();
    pump();
    vm->setDefaultModel(QStringLiteral("gpt-5-mini"), AIProvider::openAI);
    // Two changes before the event loop runs must end in one write that holds the last value:
    // gpt-5-nano is stored, and gpt-5-mini never gets a write of its own.
    vm->setDefaultModel(QStringLiteral("gpt-5-nano"), AIProvider::openAI);
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 0); // queued, not inside the change
    settle();
    EXPECT_EQ(defaults->writes(StoreKeys::providerSettings), 1);
    EXPECT_EQ(store->loadProviderSettings().defaultOpenAIModelID, QStringLiteral("gpt-5-nano"));
    EXPECT_TRUE(settingsView->savedAt());
}

} // namespace
} // namespace qv::test
