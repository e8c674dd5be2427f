// The steps a user takes with actions: making one in the studio and looking
// after it in the library (edit, duplicate, pin, delete), and running the
// actions that hand their result to another app (the calendar, the mail app).
#include "acceptance/AcceptanceFixture.h"
#include "acceptance/CalendarFiles.h"
#include "acceptance/ScreenDriver.h"
#include "platform/calendar/IcalCalendarStore.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionLibraryModel.h"
#include "ui/studio/ActionLibrarySheetView.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

namespace qv::acceptance {
namespace {

using Sheet = ui::SheetPresenter::Sheet;
using namespace std::chrono_literals;

// The home page's editor and Run button run the selected action; results from
// the engine and the system step can take a moment on a loaded machine.
constexpr auto kRunTimeout = 30s;

// Replaces a field's text as a person does: select everything, type over it,
// with Return between lines.
void typeOver(QWidget *field, const QString &text)
{
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    pressKeys(field, QKeySequence::SelectAll);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            pressKeys(field, QKeySequence(Qt::Key_Return));
        if (!lines[i].isEmpty())
            typeText(field, lines[i]);
    }
}

// What a later start reads: the shared settings file through a store of its own, once the
// running app's writes are on disk.
QList<AIAction> storedActions(const AppViewModel &running)
{
    running.store().defaults().waitForWrites();
    LocalStore stored { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
    return stored.loadActionList().actions;
}

std::optional<AIAction> storedAction(const AppViewModel &running, const QUuid &id)
{
    for (const AIAction &action : storedActions(running)) {
        if (action.id == id)
            return action;
    }
    return std::nullopt;
}

// The shared settings file holds the text in one of its two encodings.
bool fileMentions(const QByteArray &file, const QString &text)
{
    return file.contains(text.toUtf8())
        || file.contains(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
}

// Where a row stands in the sidebar: 0 none, 1 under "Quick Actions", 2 under "All Actions".
int sidebarSection(MainWindow &window, const QString &name)
{
    const QStringList rows = sidebarRows(window);
    const qsizetype row = rows.indexOf(name);
    if (row < 0)
        return 0;
    return row < rows.indexOf(QStringLiteral("All Actions")) ? 1 : 2;
}

ui::ActionLibrarySheetView *libraryView(MainWindow &window)
{
    ui::SheetDialog *dialog = sheetDialog(window, Sheet::library);
    auto *view = dialog ? dialog->findChild<ui::ActionLibrarySheetView *>() : nullptr;
    EXPECT_NE(view, nullptr) << "the library sheet shows no library";
    return view;
}

// The names a library section shows, in order.
QStringList libraryNames(ui::ActionLibrarySheetView *library, const QString &section)
{
    QStringList names;
    if (library && library->isSectionShown(section)) {
        for (const QModelIndex &row : library->rows(section))
            names.append(row.data().toString());
    }
    return names;
}

QModelIndex libraryRow(ui::ActionLibrarySheetView *library, const QString &name)
{
    if (!library)
        return {};
    for (const QString &section : { QStringLiteral("pinned"), QStringLiteral("recent"), QStringLiteral("all") }) {
        for (const QModelIndex &row : library->rows(section)) {
            if (row.data().toString() == name)
                return row;
        }
    }
    ADD_FAILURE() << "no library row " << name.toStdString();
    return {};
}

// A right click on a row: the window system sends the context-menu event after the press.
// The row is looked up when clicked: the list may have been rebuilt since.
QMenu *rightClickForMenu(ui::ActionLibrarySheetView *library, const QString &name)
{
    if (!library)
        return nullptr;
    QCoreApplication::processEvents();
    QListView *list = library->list();
    QWidget *viewport = list->viewport();
    // The press may reorder the rows (a reload of the shared settings): the
    // context-menu event goes to where the row is once the press is handled.
    QModelIndex row = libraryRow(library, name);
    if (!row.isValid())
        return nullptr;
    list->scrollTo(row);
    QPoint at = list->visualRect(row).center();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    row = libraryRow(library, name);
    if (!row.isValid())
        return nullptr;
    list->scrollTo(row);
    at = list->visualRect(row).center();
    EXPECT_EQ(list->indexAt(at), row) << "the row is not drawn where it is clicked";
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QMenu *menu = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (menu = library->openMenu()) && menu->isVisible(); }))
        << "no row menu for " << name.toStdString();
    return menu;
}

QAction *menuItem(QMenu *menu, const QString &objectName)
{
    QAction *item = menu ? menu->findChild<QAction *>(objectName) : nullptr;
    EXPECT_NE(item, nullptr) << "no menu item " << objectName.toStdString();
    return item;
}

// Clicks the item where the menu draws it; the menu closes.
void clickMenuItem(QMenu *shown, const QString &objectName)
{
    QAction *item = menuItem(shown, objectName);
    if (!item)
        return;
    // The menu deletes itself once closed.
    const QPointer<QMenu> menu = shown;
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }, 5s)) << "the row menu stayed open";
}

TEST_F(Acceptance, Step4_CreateEditDuplicatePinAndDeleteAnAction)
{
    const QString name = QStringLiteral("Meeting Minutes");
    const QString prompt = QStringLiteral("Turn these notes into minutes with decisions and owners.\n\n{User_Input}");
    const QString renamed = QStringLiteral("Standup Minutes");
    const QString copyName = renamed + QStringLiteral(" Copy");
    const QString teal = QStringLiteral("0D9488");
    launch();
    const qsizetype actionsAtStart = vm().actions().size();

    // New: the studio sheet with a fresh draft, filled in and saved.
    click(&window(), QStringLiteral("sidebarNew"));
    ui::SheetDialog *studio = sheetDialog(window(), Sheet::studio);
    ASSERT_NE(studio, nullptr);
    typeOver(named(studio, QStringLiteral("studioName")), name);
    typeOver(named(studio, QStringLiteral("studioPrompt")), prompt);
    click(studio, QStringLiteral("studioColor_Teal"));
    EXPECT_EQ(vm().studioDraft().name, name);
    screenshot(QStringLiteral("step4-studio-new"), studio);
    click(studio, QStringLiteral("studioSave"));
    ASSERT_TRUE(waitForSheetClosed(window(), Sheet::studio));

    const std::optional<AIAction> created = actionNamed(vm(), name);
    ASSERT_TRUE(created) << "the saved action is not listed";
    EXPECT_EQ(created->systemPrompt, prompt);
    EXPECT_EQ(created->colorHex, teal);
    EXPECT_FALSE(created->isPinned);
    EXPECT_EQ(vm().actions().size(), actionsAtStart + 1);
    EXPECT_EQ(sidebarSection(window(), name), 2);
    EXPECT_EQ(storedAction(vm(), created->id), created);

    // Edit from the library's row menu: the studio shows the action; a new name is saved in place.
    click(&window(), QStringLiteral("topBarActions"));
    ui::ActionLibrarySheetView *library = libraryView(window());
    ASSERT_NE(library, nullptr);
    clickMenuItem(rightClickForMenu(library, name), QStringLiteral("libraryMenuEdit"));
    ASSERT_TRUE(waitForSheetClosed(window(), Sheet::library));
    studio = sheetDialog(window(), Sheet::studio);
    ASSERT_NE(studio, nullptr);
    auto *nameField = named<QLineEdit>(studio, QStringLiteral("studioName"));
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->text(), name);
    EXPECT_EQ(named<QPlainTextEdit>(studio, QStringLiteral("studioPrompt"))->toPlainText(), prompt);
    EXPECT_EQ(vm().editingActionID(), std::optional<QUuid>(created->id));
    typeOver(nameField, renamed);
    click(studio, QStringLiteral("studioSave"));
    ASSERT_TRUE(waitForSheetClosed(window(), Sheet::studio));

    const std::optional<AIAction> edited = actionNamed(vm(), renamed);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, created->id);
    EXPECT_EQ(edited->systemPrompt, prompt);
    EXPECT_EQ(edited->colorHex, teal);
    EXPECT_FALSE(actionNamed(vm(), name));
    EXPECT_EQ(vm().actions().size(), actionsAtStart + 1);
    EXPECT_EQ(sidebarSection(window(), name), 0);
    EXPECT_EQ(sidebarSection(window(), renamed), 2);
    EXPECT_EQ(storedAction(vm(), created->id), edited);

    // Duplicate, through the library's other way in (the home page's "All Actions").
    click(&window(), QStringLiteral("actionHeaderAllActions"));
    library = libraryView(window());
    ASSERT_NE(library, nullptr);
    clickMenuItem(rightClickForMenu(library, renamed), QStringLiteral("libraryMenuDuplicate"));
    ASSERT_TRUE(waitUntil([&] { return libraryNames(library, QStringLiteral("all")).contains(copyName); }))
        << libraryNames(library, QStringLiteral("all")).join(" | ").toStdString();
    const std::optional<AIAction> copy = actionNamed(vm(), copyName);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, created->id);
    EXPECT_EQ(copy->systemPrompt, prompt);
    EXPECT_EQ(copy->colorHex, teal);
    EXPECT_FALSE(copy->isPinned);
    EXPECT_EQ(sidebarSection(window(), copyName), 2);
    EXPECT_EQ(storedAction(vm(), copy->id), copy);

    // Pin from the keyboard: Down from the search field to the row, the Menu key, Down to "Pin", Return.
    ASSERT_TRUE(libraryRow(library, renamed).isValid());
    auto *search = named<QLineEdit>(library, QStringLiteral("librarySearch"));
    ASSERT_NE(search, nullptr);
    click(search);
    // The sheet's own focus, whether or not the window system made it the active window.
    const auto focused = [&] { return library->window()->focusWidget(); };
    ASSERT_EQ(focused(), search);
    const auto onRow
        = [&] { return focused() == library->list() && library->list()->currentIndex().data().toString() == renamed; };
    for (int step = 0; step < 200 && !onRow() && focused(); ++step)
        pressKeys(focused(), QKeySequence(Qt::Key_Down));
    ASSERT_TRUE(onRow()) << "Down never reached the row";
    pressKeys(library->list(), QKeySequence(Qt::Key_Menu));
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = library->openMenu()) && menu->isVisible(); }));
    QAction *pin = menuItem(menu, QStringLiteral("libraryMenuPin"));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), QStringLiteral("Pin"));
    for (int step = 0; step < 8 && menu->activeAction() != pin; ++step)
        pressKeys(menu, QKeySequence(Qt::Key_Down));
    ASSERT_EQ(menu->activeAction(), pin);
    pressKeys(menu, QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return libraryNames(library, QStringLiteral("pinned")).contains(renamed); }));
    EXPECT_FALSE(libraryNames(library, QStringLiteral("all")).contains(renamed));
    EXPECT_TRUE(libraryRow(library, renamed).data(ui::ActionLibraryModel::PinnedRole).toBool());
    EXPECT_TRUE(actionNamed(vm(), renamed)->isPinned);
    EXPECT_EQ(sidebarSection(window(), renamed), 1) << sidebarRows(window()).join(" | ").toStdString();
    EXPECT_EQ(sidebarSection(window(), copyName), 2);
    ASSERT_TRUE(storedAction(vm(), created->id));
    EXPECT_TRUE(storedAction(vm(), created->id)->isPinned);
    // The shot shows the Pinned section at the top of the list.
    library->list()->scrollTo(libraryRow(library, renamed));
    screenshot(QStringLiteral("step4-library-pinned"), library);
    screenshot(QStringLiteral("step4-sidebar-pinned"));

    // Delete the copy, then the pinned original: gone from the library, the sidebar and the file.
    clickMenuItem(rightClickForMenu(library, copyName), QStringLiteral("libraryMenuDelete"));
    ASSERT_TRUE(waitUntil([&] { return !actionNamed(vm(), copyName); }));
    clickMenuItem(rightClickForMenu(library, renamed), QStringLiteral("libraryMenuDelete"));
    ASSERT_TRUE(waitUntil([&] { return !actionNamed(vm(), renamed); }));
    for (const QString &section : { QStringLiteral("pinned"), QStringLiteral("recent"), QStringLiteral("all") }) {
        const QStringList names = libraryNames(library, section);
        EXPECT_FALSE(names.contains(renamed) || names.contains(copyName)) << section.toStdString();
    }
    EXPECT_EQ(sidebarSection(window(), renamed), 0);
    EXPECT_EQ(sidebarSection(window(), copyName), 0);
    EXPECT_EQ(vm().actions().size(), actionsAtStart);
    EXPECT_FALSE(storedAction(vm(), created->id));
    EXPECT_FALSE(storedAction(vm(), copy->id));
    EXPECT_EQ(storedActions(vm()).size(), actionsAtStart);
    const QByteArray file = settingsFileBytes();
    ASSERT_FALSE(file.isEmpty());
    for (const QString &gone : { name, renamed, prompt })
        EXPECT_FALSE(fileMentions(file, gone)) << gone.toStdString() << " is still in the settings file";
    screenshot(QStringLiteral("step4-library-after-delete"), library);

    click(library, QStringLiteral("libraryClose"));
    EXPECT_TRUE(waitForSheetClosed(window(), Sheet::library));
}

// Selects the action in the sidebar and types the input into the home page's editor.
void enterInput(MainWindow &window, AppViewModel &vm, const QString &actionName, const QString &input)
{
    selectSidebarAction(window, actionName);
    ASSERT_TRUE(vm.selectedAction());
    ASSERT_EQ(vm.selectedAction()->name, actionName);
    auto *editor = named<QPlainTextEdit>(&window, QStringLiteral("quickInputEditor"));
    ASSERT_NE(editor, nullptr);
    typeOver(editor, input);
    EXPECT_EQ(vm.quickInput(), input);
}

QString shownResultText(MainWindow &window)
{
    auto *label = named<ui::ClampedLabel>(&window, QStringLiteral("resultText"));
    return label ? label->text() : QString();
}

// With no key and no local model the Local Preview Engine answers; the
// calendar step is given the user's own lines and writes the event.
TEST_F(Acceptance, Step5_CalendarActionCreatesAnEventInTheCalendarStore)
{
    launch();
    const QString folder = IcalCalendarStore::defaultFolder();
    ASSERT_TRUE(folder.startsWith(home->root())) << folder.toStdString();
    ASSERT_TRUE(readCalendarEvents(folder).isEmpty());

    ASSERT_NO_FATAL_FAILURE(enterInput(window(), vm(), QStringLiteral("Create Calendar Event"),
        QStringLiteral("Title: Dentist\nStart: 2027-01-05 10:00\nEnd: 2027-01-05 11:00\nLocation: Harbour Clinic")));
    click(&window(), QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()) || vm().engineState().asError(); }, kRunTimeout));
    ASSERT_TRUE(showsResult(vm())) << "the run failed";

    const QString created = QStringLiteral("Created calendar event \"Dentist\".");
    EXPECT_TRUE(resultText(vm()).startsWith(created)) << resultText(vm()).toStdString();
    EXPECT_TRUE(shownResultText(window()).startsWith(created)) << shownResultText(window()).toStdString();
    const QList<CalendarFileEvent> events = readCalendarEvents(folder);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].summary, QStringLiteral("Dentist"));
    EXPECT_EQ(events[0].start, QDateTime(QDate(2027, 1, 5), QTime(10, 0)));
    EXPECT_EQ(events[0].end, QDateTime(QDate(2027, 1, 5), QTime(11, 0)));
    EXPECT_EQ(events[0].location, QStringLiteral("Harbour Clinic"));
    EXPECT_FALSE(events[0].uid.isEmpty());
    screenshot(QStringLiteral("step5-calendar-event"));
}

// The mail action hands the desktop a mailto: URL; the fake mail app records
// it. The run starts from the keyboard (Ctrl+Return in the editor). With no
// key and no local model the Local Preview Engine answers, and the mail app
// gets the typed lines themselves: recipients, subject and body.
TEST_F(Acceptance, Step5_MailActionOpensAMailtoThroughTheDesktopHandler)
{
    launch();
    ASSERT_TRUE(mail->openedUrls().isEmpty());

    ASSERT_NO_FATAL_FAILURE(enterInput(window(), vm(), QStringLiteral("Compose Email (Mail App)"),
        QStringLiteral("To: ana@example.com, ben@example.org\nSubject: Lunch & plans\nBody: Meet at noon?\n"
                       "Bring the map.")));
    pressKeys(named(&window(), QStringLiteral("quickInputEditor")), QKeySequence(Qt::CTRL | Qt::Key_Return));
    ASSERT_TRUE(mail->waitForUrls(1, kRunTimeout)) << "the mail app was never started";
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()) || vm().engineState().asError(); }, kRunTimeout));
    ASSERT_TRUE(showsResult(vm())) << "the run failed";

    const QStringList opened = mail->openedUrls();
    ASSERT_EQ(opened.size(), 1) << opened.join(" | ").toStdString();
    // Every field is encoded on its own: "&" and "?" of the text stay text, line breaks travel as CRLF.
    EXPECT_EQ(opened[0],
        QStringLiteral("mailto:ana@example.com,ben@example.org?subject=Lunch%20%26%20plans"
                       "&body=Meet%20at%20noon%3F%0D%0ABring%20the%20map."));
    const QUrl url(opened[0], QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << opened[0].toStdString();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    using Items = QList<QPair<QString, QString>>;
    EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded),
        (Items { { QStringLiteral("subject"), QStringLiteral("Lunch & plans") },
            { QStringLiteral("body"), QStringLiteral("Meet at noon?\r\nBring the map.") } }))
        << opened[0].toStdString();

    const QString composed = QStringLiteral("Compose window opened. Review and send to confirm.");
    EXPECT_EQ(resultText(vm()), composed);
    EXPECT_EQ(shownResultText(window()), composed);
    // The result names the mail app as where it went, and one run opened one compose window.
    const EngineState::Result *result = vm().engineState().asResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->provider, QStringLiteral("Mail"));
    screenshot(QStringLiteral("step5-mail-compose"));
    EXPECT_EQ(mail->openedUrls().size(), 1);
}

} // namespace
} // namespace qv::acceptance
