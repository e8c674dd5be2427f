/*
 * Checks the editor for one action: what it shows for a draft, what it writes back, and what
 * saving or leaving does to the stored actions. The draft lives in the view model, and both the
 * fields and the tests read and write it there; showing the view or changing the engine, format or
 * destination can make the view correct the draft as well. The first fixture builds the view
 * alone, with save and cancel callbacks that count, and splits opening into begin() and build() so
 * that a test can step in between. The second opens the sheet through the main window, where
 * dismissal, focus and the default button can be checked. Changes made from outside the view need
 * a pump() before its corrections can be seen.
 */
#include "ui/studio/ActionStudioView.h"

#include "app/MainWindow.h"
#include "model/BuiltInCatalog.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/settings/ProviderCardPicker.h"
#include "ui/studio/SymbolPicker.h"
#include "ui/support/GuiFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace qv::test {
namespace {

using ui::ActionStudioView;

// One destination of each sort. Output destinations put no limit on the format, while system ones
// allow text and Markdown alone.
const ActionDestination kShowInApp = ActionDestination::output(OutputDestination::showInApp);
const ActionDestination kCalendar = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);

// Sets just the fields that the correction rules look at. With the defaults nothing but the model
// can need correcting, and that happens when the provider is a cloud engine and no override is
// given.
AIAction studioAction(AIProvider provider, std::optional<QString> modelOverride = std::nullopt,
    OutputFormat format = OutputFormat::text, ActionDestination destination = kShowInApp)
{
    AIAction action = makeAction(QStringLiteral("Summarize"), provider);
    action.modelOverrideID = std::move(modelOverride);
    action.outputFormat = format;
    action.destination = destination;
    return action;
}

// Builds the view without a sheet around it. The callbacks do to the view model what a save or a
// cancel should do, and count how often each was asked for.
class ActionStudioViewTest : public GuiFixture
{
protected:
    // Opens the studio on a copy of `action`, or on a new draft, as the root window does.
    ActionStudioView &open(const std::optional<AIAction> &action = std::nullopt)
    {
        begin(action);
        return build();
    }
    // Puts the draft in place without a view, so that a spy can be attached before the view makes
    // its first corrections.
    void begin(const std::optional<AIAction> &action)
    {
        // The old view goes first; otherwise it would see the new draft arrive and could correct
        // it before the view under test exists.
        view.reset();
        if (!vm)
            start();
        if (action)
            vm->beginEditingAction(*action);
        else
            vm->beginNewAction();
    }
    // Builds and shows a view on the draft as it stands. Run on its own after begin(), it makes
    // the corrections of opening the only changes in between.
    ActionStudioView &build()
    {
        view = std::make_unique<ActionStudioView>(
            *vm,
            [this] {
                ++saves;
                vm->saveStudioDraft();
            },
            [this] {
                // Cancelling lowers the presented flag and forgets which action was being edited.
                // It does not reset the draft, so what the view wrote there can still be read.
                ++cancels;
                vm->setStudioPresented(false);
                vm->setEditingActionID(std::nullopt);
            });
        view->show();
        // The corrections on opening follow from showing the view, so events are run before the
        // caller looks at the draft.
        pump();
        return *view;
    }

    template <typename T> T *widget(const char *name) { return find<T>(view.get(), QString::fromLatin1(name)); }
    bool shown(const char *name) { return widget<QWidget>(name)->isVisibleTo(view.get()); }
    // Finds a format's button by its object name, which ends in the stored name of the format. The
    // temporary string behind c_str() lives until the end of the statement, long enough for the
    // look-up.
    QPushButton *format(OutputFormat format)
    {
        return widget<QPushButton>(("studioFormat_" + storedName(format).toStdString()).c_str());
    }
    void chooseProvider(AIProvider provider)
    {
        // The picker's own user signal; its cards' look belongs to the picker.
        Q_EMIT widget<ui::ProviderCardPicker>("studioProviderPicker")->activated(provider);
        pump();
    }
    // Emits the signal that a combo box sends when a person picks an item; setCurrentIndex() would
    // not send it. The signal does not move the box itself, so any change of its text comes from
    // the view following the draft.
    void chooseDestination(const QString &title)
    {
        auto *picker = widget<QComboBox>("studioDestination");
        const int index = picker->findText(title);
        // findText() gives -1 for a title that is not there, and emitting that would look like a
        // choice of nothing.
        ASSERT_GE(index, 0) << title.toStdString();
        Q_EMIT picker->activated(index);
        pump();
    }
    // Refers to the view model's own draft, so it is read anew for each check. A test that wants
    // to alter the draft makes a copy and hands it back with setStudioDraft().
    const AIAction &draft() const { return vm->studioDraft(); }

    int saves = 0;
    int cancels = 0;
    // As a member of the derived fixture, it is destroyed before the view model in GuiFixture that
    // it refers to.
    std::unique_ptr<ActionStudioView> view;
};

// The colour presets and the formats are radio groups: one Tab stop each, on the chosen
// one, with the arrows moving the choice.
TEST_F(ActionStudioViewTest, TheColourAndFormatGroupsAreOneTabStopWithArrowsInside)
{
    AIAction action = studioAction(AIProvider::openAI);
    const QList<ActionColorOption> presets = ActionColorOption::presets();
    // The steps below use the presets 0, 1, 2 and the last one, so fewer than three would leave
    // nothing to move to.
    ASSERT_GE(presets.size(), 3);
    // Starting on the second preset leaves room on both sides, so the first two keys move without
    // wrapping round.
    action.colorHex = presets[1].hex;
    open(action);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_EQ(tabStopFaults(view.get()), QStringList());
    // Picks out of the window's Tab order the stops whose object names begin with the prefix. A
    // group that behaves as one stop gives one name, however many buttons it has.
    const auto stopsNamed = [&](const QString &prefix) {
        QStringList names;
        for (QWidget *stop : tabChain(view.get())) {
            if (stop->objectName().startsWith(prefix))
                names.append(stop->objectName());
        }
        return names;
    };
    EXPECT_EQ(
        stopsNamed(QStringLiteral("studioColor_")), QStringList { QStringLiteral("studioColor_") + presets[1].name });
    EXPECT_EQ(stopsNamed(QStringLiteral("studioFormat_")).size(), 1);

    auto *chosen = widget<QAbstractButton>(("studioColor_" + presets[1].name.toStdString()).c_str());
    // Read through the accessibility interface, because a screen reader goes by this role and
    // state and not by the widget's class.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chosen);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::RadioButton);
    EXPECT_TRUE(iface->state().checked);
    chosen->setFocus(Qt::TabFocusReason);
    struct Step
    {
        Qt::Key key;
        int expected;
    };
    // From preset 1 the keys lead to 2, 1 and 0, then Up wraps to the last and Down wraps back to
    // 0; End and Home jump to the two ends.
    const int last = int(presets.size()) - 1;
    for (const Step &step :
        { Step { Qt::Key_Right, 2 }, Step { Qt::Key_Left, 1 }, Step { Qt::Key_Up, 0 }, Step { Qt::Key_Up, last },
            Step { Qt::Key_Down, 0 }, Step { Qt::Key_End, last }, Step { Qt::Key_Home, 0 } }) {
        SCOPED_TRACE(int(step.key));
        // Sent to whichever widget has the focus, so each step works only if the previous one
        // moved the focus along with the choice.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        pump();
        const ActionColorOption &expected = presets[step.expected];
        // Moving is choosing: the draft has the new colour after the arrow alone, with no further
        // key to confirm it.
        EXPECT_EQ(draft().colorHex, expected.hex);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("studioColor_") + expected.name);
        // The Tab stop moved with the choice.
        EXPECT_EQ(
            stopsNamed(QStringLiteral("studioColor_")), QStringList { QStringLiteral("studioColor_") + expected.name });
    }
}

TEST_F(ActionStudioViewTest, NewActionUsesTheGlobalDefaultWithoutModelBlock)
{
    open();
    EXPECT_EQ(widget<QLabel>("studioEngineBadge")->text(), QStringLiteral("Global Default"));
    EXPECT_EQ(widget<QLabel>("studioGlobalDefaultCaption")->text(),
        QStringLiteral("Global default is the on-device model for private generation."));
    // The advanced part starts closed because a new action uses the global default, so there is no
    // override to show.
    EXPECT_FALSE(shown("studioAdvancedContent"));
    EXPECT_FALSE(widget<QAbstractButton>("studioAdvancedDisclosure")->isChecked());
    EXPECT_EQ(draft().modelOverrideID, std::nullopt);
    EXPECT_EQ(widget<QLineEdit>("studioName")->text(), QStringLiteral("New Action"));
    EXPECT_EQ(widget<QLineEdit>("studioSymbol")->text(), QStringLiteral("bolt.fill"));
    EXPECT_TRUE(widget<QAbstractButton>("studioColor_Ocean")->isChecked());

    QTest::mouseClick(widget<QAbstractButton>("studioAdvancedDisclosure"), Qt::LeftButton);
    EXPECT_TRUE(shown("studioAdvancedContent"));
    EXPECT_TRUE(shown("studioProviderPicker"));
    EXPECT_EQ(widget<ui::ProviderCardPicker>("studioProviderPicker")->providers().size(), 6);
    // Opening the advanced part shows the engines but no model field, as the model of the global
    // default is not set per action. The draft stays without an override too, so looking alone
    // changes nothing.
    EXPECT_FALSE(shown("studioModelOverride"));
    EXPECT_EQ(draft().modelOverrideID, std::nullopt);

    QTest::mouseClick(widget<QAbstractButton>("studioAdvancedDisclosure"), Qt::LeftButton);
    EXPECT_FALSE(shown("studioAdvancedContent"));
}

TEST_F(ActionStudioViewTest, CloudActionGetsItsDefaultModelBeforeAnyInputAndCancelKeepsStoreUntouched)
{
    // Stored without an override, so the model found in the draft later can come from nowhere but
    // the opening of the studio.
    const AIAction stored = studioAction(AIProvider::openAI);
    storeActions({ stored });
    start();
    // Start-up may write settings of its own. Counting from here leaves just the writes that
    // opening and cancelling cause.
    defaults->resetWriteCounts();
    open(stored);

    // Already filled in when open() returns, before any key or click. For a cloud engine without
    // an override, its default model goes into the draft.
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5"));
    EXPECT_TRUE(shown("studioAdvancedContent"));
    EXPECT_TRUE(shown("studioModelOverride"));
    EXPECT_EQ(widget<QLabel>("studioEngineBadge")->text(), QStringLiteral("Action Override"));
    EXPECT_EQ(widget<QLabel>("studioModelCaption")->text(), QStringLiteral("OpenAI model"));
    auto *picker = widget<QComboBox>("studioModelPicker");
    // The entries are counted before the one at index 3 is read, so a shorter catalog stops the
    // test here.
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(3), QStringLiteral("GPT-4o - General multimodal"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("GPT-5 - Highest quality"));
    EXPECT_EQ(widget<QLineEdit>("studioCustomModelID")->text(), QStringLiteral("gpt-5"));

    QTest::mouseClick(widget<QPushButton>("studioCancel"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(vm->isStudioPresented());
    ASSERT_FALSE(vm->actions().isEmpty());
    // The stored action still has no override. The correction was made to the draft alone, and
    // cancelling did not carry it over.
    EXPECT_EQ(vm->actions().first(), stored);
    EXPECT_EQ(defaults->totalWrites(), 0);
    // The draft keeps the appear step's correction until the studio opens again.
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5"));
}

TEST_F(ActionStudioViewTest, OpeningCorrectionsAreWrittenOnce)
{
    // Both corrections at once: the override goes and PDF becomes text, in one write.
    begin(studioAction(AIProvider::onDevice, QStringLiteral("gpt-5"), OutputFormat::pdf, kCalendar));
    // Attached after begin() and before build(), so that placing the draft is not counted and the
    // one change seen is the view's correction.
    QSignalSpy writes(vm.get(), &AppViewModel::studioDraftChanged);
    build();
    // The model and the format are both wrong for this draft. Two separate writes would let others
    // see a state in which only one of them is put right.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(draft().modelOverrideID, std::nullopt);
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);

    // One choice of engine that needs both corrections is one write too.
    vm->setStudioDraft(studioAction(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::image));
    pump();
    // The draft set from outside and anything it led to are behind us after the pump(), so the
    // counts below belong to the choices of engine alone.
    writes.clear();
    // The engine changes and the override goes, in one write. The picture format stays, since the
    // global default allows it.
    chooseProvider(AIProvider::useDefault);
    EXPECT_EQ(writes.count(), 1);
    // The count runs on from the choice before, so 2 means one more write. That write holds the
    // engine, its default model and the change from image to text.
    chooseProvider(AIProvider::gemini);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);

    // An engine or destination changed elsewhere is corrected too, once that change is over.
    AIAction outside = draft();
    // Claude gives text output only, so an image format with this engine is a draft that the view
    // must correct.
    outside.provider = AIProvider::anthropic;
    outside.modelOverrideID.reset();
    outside.outputFormat = OutputFormat::image;
    vm->setStudioDraft(outside);
    // Still the picture format right after the call: the view waits until the change is over and
    // does not write from inside it. One pump() later the draft is correct.
    EXPECT_EQ(draft().outputFormat, OutputFormat::image);
    pump();
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("claude-opus-4-1-20250805"));
    outside = draft();
    // This engine allows PDF, so here it is the mail destination that turns the format into text.
    outside.outputFormat = OutputFormat::pdf;
    outside.destination = ActionDestination::system(SystemDestinationKind::mailCompose);
    vm->setStudioDraft(outside);
    pump();
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);
}

TEST_F(ActionStudioViewTest, SpacedOverrideStaysInTheDraftAndShowsTrimmed)
{
    open(studioAction(AIProvider::openAI, QStringLiteral(" gpt-5-mini ")));
    // The spaces are no reason for a correction: the trimmed id is in the catalog, so the draft
    // keeps what was stored while the field and the picker work with the trimmed form.
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral(" gpt-5-mini "));
    EXPECT_EQ(widget<QLineEdit>("studioCustomModelID")->text(), QStringLiteral("gpt-5-mini"));
    EXPECT_EQ(widget<QComboBox>("studioModelPicker")->currentData().toString(), QStringLiteral("gpt-5-mini"));
}

TEST_F(ActionStudioViewTest, OnDeviceActionLosesItsOverrideOnShow)
{
    open(studioAction(AIProvider::onDevice, QStringLiteral("gpt-5")));
    EXPECT_EQ(draft().modelOverrideID, std::nullopt);
    // The advanced part opens by itself, because the action names an engine of its own. The model
    // field in it stays hidden, since the on-device engine takes no override.
    EXPECT_TRUE(shown("studioAdvancedContent"));
    EXPECT_FALSE(shown("studioModelOverride"));
}

TEST_F(ActionStudioViewTest, TextOnlyEnginesTurnImageIntoText)
{
    // The caption comes with each engine, because the wording differs between them while the rule
    // is the same.
    const QList<std::pair<AIProvider, QString>> engines = {
        { AIProvider::gemini,
            QStringLiteral("Gemini supports text output only in this release. Choose Text, Markdown, JSON, or PDF.") },
        { AIProvider::anthropic,
            QStringLiteral("Claude supports text output only. Choose Text, Markdown, JSON, or PDF.") },
    };
    for (const auto &[provider, caption] : engines) {
        SCOPED_TRACE(storedName(provider).toStdString());
        // Starts from an engine that can make pictures, so the format is valid at first and the
        // change of engine is what makes it wrong.
        open(studioAction(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::image));
        EXPECT_TRUE(format(OutputFormat::image)->isChecked());
        EXPECT_FALSE(shown("studioProviderFormatCaption"));

        chooseProvider(provider);
        EXPECT_EQ(draft().provider, provider);
        EXPECT_EQ(draft().outputFormat, OutputFormat::text);
        EXPECT_TRUE(format(OutputFormat::text)->isChecked());
        EXPECT_TRUE(shown("studioProviderFormatCaption"));
        EXPECT_EQ(widget<QLabel>("studioProviderFormatCaption")->text(), caption);
        EXPECT_FALSE(format(OutputFormat::image)->isEnabled());
        EXPECT_TRUE(format(OutputFormat::json)->isEnabled());
        EXPECT_TRUE(format(OutputFormat::pdf)->isEnabled());

        QTest::mouseClick(format(OutputFormat::pdf), Qt::LeftButton);
        // PDF is still on offer for these engines. The click on the disabled image button that
        // follows is ignored, so PDF must still be chosen after it.
        EXPECT_EQ(draft().outputFormat, OutputFormat::pdf);
        QTest::mouseClick(format(OutputFormat::image), Qt::LeftButton);
        EXPECT_EQ(draft().outputFormat, OutputFormat::pdf);
        // Another provider's id stays as the override.
        EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5"));
        // The kept id belongs to another provider, so no entry of this engine's list matches and
        // the picker has no current row.
        EXPECT_EQ(widget<QComboBox>("studioModelPicker")->currentIndex(), -1);
        // An id outside the catalog reads "Custom model" in the picker, as in the Engine Room.
        EXPECT_EQ(widget<QComboBox>("studioModelPicker")->placeholderText(), QStringLiteral("Custom model"));
        EXPECT_EQ(widget<QLineEdit>("studioCustomModelID")->text(), QStringLiteral("gpt-5"));
    }
}

TEST_F(ActionStudioViewTest, GlobalDefaultKeepsImageWhateverTheGlobalEngine)
{
    // Stored before start(), so that the view model comes up with Gemini as the global engine.
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::gemini;
    storeProviderSettings(settings);
    start();
    open(studioAction(AIProvider::useDefault, std::nullopt, OutputFormat::image));
    // The format rule looks at the engine named in the action, not at the one that the global
    // default leads to. Gemini chosen directly would have turned this into text.
    EXPECT_EQ(draft().outputFormat, OutputFormat::image);
    EXPECT_TRUE(format(OutputFormat::image)->isEnabled());
    EXPECT_FALSE(shown("studioProviderFormatCaption"));
    EXPECT_EQ(widget<QLabel>("studioGlobalDefaultCaption")->text(),
        QStringLiteral("Global default is Gemini (gemini-2.5-flash). New and default actions use this "
                       "automatically."));
}

TEST_F(ActionStudioViewTest, AppDestinationTakesTextAndBackToShowInAppKeepsIt)
{
    open(studioAction(AIProvider::openAI, QStringLiteral("gpt-5"), OutputFormat::json));
    auto *picker = widget<QComboBox>("studioDestination");
    EXPECT_EQ(picker->currentText(), QStringLiteral("Show in App"));

    // Two titled groups; the headers cannot be chosen.
    QStringList rows;
    // A header is recognised by its missing enabled flag and gets a "# " in front, so one list
    // shows the order, the grouping and which rows cannot be chosen.
    for (int i = 0; i < picker->count(); ++i) {
        const bool header = !(picker->model()->flags(picker->model()->index(i, 0)) & Qt::ItemIsEnabled);
        rows.append((header ? QStringLiteral("# ") : QString()) + picker->itemText(i));
    }
    EXPECT_EQ(rows,
        (QStringList { "# Output", "Show in App", "Copy to Clipboard", "Share Immediately", "# Apps",
            "Create Calendar Event", "Edit Calendar Event", "Delete Calendar Event", "Compose Email",
            "Compose Message" }));

    chooseDestination(QStringLiteral("Create Calendar Event"));
    EXPECT_EQ(draft().destination, kCalendar);
    // JSON is not available for app destinations, so the choice of destination changes the format
    // in the draft too.
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);
    EXPECT_TRUE(shown("studioDestinationFormatCaption"));
    EXPECT_EQ(widget<QLabel>("studioDestinationFormatCaption")->text(),
        QStringLiteral("App destinations support Text and Markdown output only."));
    EXPECT_TRUE(format(OutputFormat::text)->isEnabled());
    EXPECT_TRUE(format(OutputFormat::markdown)->isEnabled());
    for (OutputFormat disabled : { OutputFormat::json, OutputFormat::pdf, OutputFormat::image })
        EXPECT_FALSE(format(disabled)->isEnabled()) << storedName(disabled).toStdString();

    // Both captions can show together.
    chooseProvider(AIProvider::anthropic);
    EXPECT_TRUE(shown("studioProviderFormatCaption"));
    EXPECT_TRUE(shown("studioDestinationFormatCaption"));

    // Lifting the limit enables the other formats again but does not bring JSON back. The format
    // was overwritten, not set aside.
    chooseDestination(QStringLiteral("Show in App"));
    EXPECT_EQ(draft().destination, kShowInApp);
    EXPECT_EQ(draft().outputFormat, OutputFormat::text);
    EXPECT_FALSE(shown("studioDestinationFormatCaption"));
    EXPECT_TRUE(format(OutputFormat::json)->isEnabled());
}

TEST_F(ActionStudioViewTest, ModelOutsideTheCatalogAndTheCustomField)
{
    open(studioAction(AIProvider::openAI, QStringLiteral("my-finetune")));
    auto *picker = widget<QComboBox>("studioModelPicker");
    auto *field = widget<QLineEdit>("studioCustomModelID");
    EXPECT_EQ(field->text(), QStringLiteral("my-finetune"));
    // An id outside the catalog is accepted as it is. The field shows it, and the picker has no
    // row for it.
    EXPECT_EQ(picker->currentIndex(), -1);

    // The third entry of the list, as the index counts from 0. The signal is sent directly, as a
    // person's choice would send it.
    Q_EMIT picker->activated(2);
    pump();
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5-nano"));
    EXPECT_EQ(field->text(), QStringLiteral("gpt-5-nano"));

    // White space typed at either end goes at once.
    field->setFocus();
    // Moves the cursor behind the last character without selecting, so that the keys add to the id
    // instead of replacing it.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" "));
    // Checked without a pump() in between, so neither the draft nor the field may keep the space
    // even for a moment.
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5-nano"));
    EXPECT_EQ(field->text(), QStringLiteral("gpt-5-nano"));
    QTest::keyClicks(field, QStringLiteral("-x"));
    // The typed id is no longer in the catalog, so the picker lets go of its row while the draft
    // follows the field.
    EXPECT_EQ(draft().modelOverrideID, QStringLiteral("gpt-5-nano-x"));
    EXPECT_EQ(picker->currentIndex(), -1);

    // Emptying the field clears the override and shows the default model again.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // The field falls back to showing the default model, yet the draft stays without an override.
    // Opening the studio on such an action would write the default model into the draft instead.
    EXPECT_EQ(draft().modelOverrideID, std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("gpt-5"));
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("gpt-5"));
}

TEST_F(ActionStudioViewTest, VariableButtonsAppendTheirToken)
{
    struct Case
    {
        // An empty prompt gets the token alone, any other gets a line break first. Three spaces
        // count as text, so they stay and the token goes on the next line.
        QString prompt;
        const char *button;
        QString result;
    };
    for (const Case &c : QList<Case> {
             { QString(), "studioVariable_User_Input", QStringLiteral("{User_Input}") },
             { QStringLiteral("word"), "studioVariable_Clipboard", QStringLiteral("word\n{Clipboard}") },
             { QStringLiteral("   "), "studioVariable_Current_Date", QStringLiteral("   \n{Current_Date}") },
         }) {
        SCOPED_TRACE(c.button);
        AIAction action = studioAction(AIProvider::useDefault);
        action.systemPrompt = c.prompt;
        open(action);
        auto *button = widget<QPushButton>(c.button);
        // The last line of the expected result is the token itself. For "word" followed by
        // "{Clipboard}" on a new line this gives "{Clipboard}", which is also the label of the
        // button.
        EXPECT_EQ(button->text(), c.result.section(QLatin1Char('\n'), -1));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(draft().systemPrompt, c.result);
        // The editor is compared as well as the draft, since a token added to one without the
        // other would be lost or doubled with the next key.
        EXPECT_EQ(widget<QPlainTextEdit>("studioPrompt")->toPlainText(), c.result);
    }
}

TEST_F(ActionStudioViewTest, PromptEditorIsMonospacedAndWritesTheDraft)
{
    open();
    auto *editor = widget<QPlainTextEdit>("studioPrompt");
    EXPECT_EQ(editor->font().family(), ui::Theme::monospaceFont(ui::Theme::type().body).family());
    // QFontInfo describes the font that is really used, so this also notices when the wanted
    // family is missing and something proportional took its place.
    EXPECT_TRUE(QFontInfo(editor->font()).fixedPitch());
    EXPECT_GE(editor->minimumHeight(), 180);
    // A new draft may come with text in the prompt. Selecting it first makes the typed words
    // replace it, so the whole prompt can be compared.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Be brief."));
    EXPECT_EQ(draft().systemPrompt, QStringLiteral("Be brief."));

    auto *name = widget<QLineEdit>("studioName");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Tidy & Trim"));
    EXPECT_EQ(draft().name, QStringLiteral("Tidy & Trim"));
    auto *symbol = widget<QLineEdit>("studioSymbol");
    symbol->selectAll();
    // The field takes any name, drawable or not, and the draft stores it as typed.
    QTest::keyClicks(symbol, QStringLiteral("no.such.symbol"));
    EXPECT_EQ(draft().icon, QStringLiteral("no.such.symbol"));
}

// The grid offers every drawable symbol; a pick writes its name, typing still works after it.
TEST_F(ActionStudioViewTest, TheSymbolGridWritesThePickedNameAndTheFieldStillTakesTyping)
{
    // Starts on a symbol that has a cell of its own, so exactly one cell should be marked when the
    // grid opens.
    AIAction action = studioAction(AIProvider::localFallback);
    action.icon = QStringLiteral("bolt.fill");
    open(action);
    auto *field = widget<QLineEdit>("studioSymbol");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Icon name"));
    auto *pick = widget<ui::SymbolPickerButton>("studioSymbolPick");
    QTest::mouseClick(pick, Qt::LeftButton);
    pump();
    ui::SymbolGrid *grid = pick->grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    // One cell per drawn look: names that draw the same glyph show once.
    const QStringList names = ui::pickerSymbolNames();
    const QList<QToolButton *> cells = grid->findChildren<QToolButton *>();
    // Together with the check in the loop that each cell's name is on the list, this shows that
    // nothing is missing and nothing foreign is there.
    ASSERT_EQ(cells.size(), names.size());
    for (QToolButton *cell : cells) {
        const QString name = cell->property("symbol").toString();
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
        EXPECT_FALSE(cell->icon().isNull()) << name.toStdString();
        // The cells carry no text, so the tool tip is where the name of a symbol can be read.
        EXPECT_TRUE(cell->text().isEmpty());
        EXPECT_EQ(cell->toolTip(), ui::plainToolTip(name));
        // The current symbol is marked, no other.
        EXPECT_EQ(cell->isChecked(), name == QStringLiteral("bolt.fill")) << name.toStdString();
    }

    auto *doc = find<QToolButton>(grid, QStringLiteral("symbolChoice_doc.on.doc"));
    ASSERT_NE(doc, nullptr);
    QTest::mouseClick(doc, Qt::LeftButton);
    pump();
    EXPECT_EQ(draft().icon, QStringLiteral("doc.on.doc"));
    // The grid writes the draft and the field follows, so the two ways of entering a name stay in
    // step.
    EXPECT_EQ(field->text(), QStringLiteral("doc.on.doc"));
    // The grid closes on a pick.
    EXPECT_TRUE(!pick->grid() || !pick->grid()->isVisible());
    EXPECT_TRUE(widget<ui::SymbolView>("studioIconPreview")->hasGlyph());

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("no.such.symbol"));
    EXPECT_EQ(draft().icon, QStringLiteral("no.such.symbol"));
    // With an unknown name the preview has nothing to draw, while the draft keeps the name.
    EXPECT_FALSE(widget<ui::SymbolView>("studioIconPreview")->hasGlyph());

    // Opened again, the grid marks nothing for an unknown name.
    QTest::mouseClick(pick, Qt::LeftButton);
    pump();
    ASSERT_NE(pick->grid(), nullptr);
    for (QToolButton *cell : pick->grid()->findChildren<QToolButton *>())
        EXPECT_FALSE(cell->isChecked());
    pick->grid()->close();
    pump();

    // A name the grid offers under another name of the same look marks that cell.
    field->selectAll();
    // "gearshape" draws the same glyph as "gearshape.2", and the grid shows each look once, under
    // the latter name. Comparing by name alone would leave no cell marked here.
    QTest::keyClicks(field, QStringLiteral("gearshape"));
    QTest::mouseClick(pick, Qt::LeftButton);
    pump();
    ASSERT_NE(pick->grid(), nullptr);
    EXPECT_EQ(pick->grid()->findChild<QToolButton *>(QStringLiteral("symbolChoice_gearshape")), nullptr);
    EXPECT_TRUE(find<QToolButton>(pick->grid(), QStringLiteral("symbolChoice_gearshape.2"))->isChecked());
    pick->grid()->close();
    pump();
}

// The icon grid from the keyboard: on the accessibility bus, the arrows follow its rows and
// columns, Return and Space pick, Escape closes; the focus goes back to "Choose Icon".
TEST_F(ActionStudioViewTest, TheSymbolGridFollowsTheKeysAndGivesTheFocusBack)
{
    AIAction action = studioAction(AIProvider::localFallback);
    action.icon = QStringLiteral("bolt.fill");
    open(action);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *pick = widget<ui::SymbolPickerButton>("studioSymbolPick");
    // Opens the grid as a keyboard user does, with the focus on the button and then Space. The
    // button must have had the focus first, or there would be nothing for it to return to when the
    // grid closes. Gives null when no grid is showing.
    const auto openGrid = [&]() -> ui::SymbolGrid * {
        pick->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pick, Qt::Key_Space);
        pump();
        ui::SymbolGrid *grid = pick->grid();
        return grid && grid->isVisible() ? grid : nullptr;
    };
    // Names the symbol that has the focus. It is empty both when nothing has the focus and when
    // the focus is on something other than a cell.
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget->property("symbol").toString() : QString();
    };
    ui::SymbolGrid *grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid));
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface *gridInterface = QAccessible::queryAccessibleInterface(grid);
    // Both interfaces are used right after this, and either can be null when a widget is not known
    // to the accessibility layer.
    ASSERT_TRUE(application && gridInterface);
    // The grid is a window of its own, so a screen reader finds it through the children of the
    // application. An index of -1 would mean that it cannot be reached that way.
    EXPECT_GE(application->indexOfChild(gridInterface), 0);
    EXPECT_EQ(gridInterface->text(QAccessible::Name), QStringLiteral("Icons"));

    // This is the list of all mapped names, whereas the grid shows each look once. The test
    // therefore counts on "bolt.fill" and the name after it having cells side by side.
    const QStringList names = ui::mappedSymbolNames();
    const qsizetype start = names.indexOf(QStringLiteral("bolt.fill"));
    ASSERT_EQ(focused(), QStringLiteral("bolt.fill"));
    const auto cell
        = [&](qsizetype index) { return find<QWidget>(grid, QStringLiteral("symbolChoice_") + names[index]); };
    // Down keeps the column and goes one row lower; Right keeps the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(focused(), names[start + 1]);
    // Positions are compared because the number of columns is not known here: the same x and a
    // larger y is what one row down means.
    const QPoint right = cell(start + 1)->pos();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const QString below = focused();
    ASSERT_FALSE(below.isEmpty());
    const QPoint down = find<QWidget>(grid, QStringLiteral("symbolChoice_") + below)->pos();
    EXPECT_EQ(down.x(), right.x());
    EXPECT_GT(down.y(), right.y());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    // Up undoes Down exactly, so the column was kept and not worked out anew on the way.
    EXPECT_EQ(focused(), names[start + 1]);

    // Return picks, and "Choose Icon" has the focus again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    pump();
    EXPECT_EQ(draft().icon, names[start + 1]);
    // Waits instead of checking at once, since the focus returns only after the grid's window has
    // gone.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == pick; }));

    // Space picks too.
    ASSERT_TRUE(grid = openGrid());
    // The grid opens on the current symbol, which is now the one after "bolt.fill", so one step to
    // the left leads back to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    pump();
    EXPECT_EQ(draft().icon, QStringLiteral("bolt.fill"));

    // Escape closes and changes nothing.
    ASSERT_TRUE(grid = openGrid());
    // Moves to another cell first. If moving alone wrote the draft, as it does in the colour
    // group, Escape would leave the wrong symbol behind.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    pump();
    EXPECT_TRUE(!pick->grid() || !pick->grid()->isVisible());
    EXPECT_EQ(draft().icon, QStringLiteral("bolt.fill"));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == pick; }));
}

// The on-device card tells what the Engine Room tells, and follows it.
TEST_F(ActionStudioViewTest, TheOnDeviceCardShowsTheEngineRoomsStatus)
{
    // Set before the view is built, so the card has to show this status from the start and not
    // after a refresh.
    onDeviceModel->status = { false, QStringLiteral("Unavailable"), QStringLiteral("Install a local model") };
    open(studioAction(AIProvider::onDevice));
    auto *picker = widget<ui::ProviderCardPicker>("studioProviderPicker");
    ASSERT_TRUE(picker->card(AIProvider::onDevice));
    // A local helper that takes the place of the fixture's shown() in this test. It reads the card
    // each time, so it can be used before and after the refresh.
    const auto shown = [&] { return picker->card(AIProvider::onDevice)->statusText(); };
    EXPECT_EQ(shown(), vm->providerStatusText(AIProvider::onDevice));
    EXPECT_TRUE(shown().contains(QStringLiteral("Unavailable"))) << shown().toStdString();
    // The general description of the engine must give way to its state; otherwise the card would
    // promise something that is not available.
    EXPECT_FALSE(shown().contains(QStringLiteral("private generation")));

    onDeviceModel->status = { true, QStringLiteral("Available"), QStringLiteral("Ready on this computer") };
    // The status above was assigned directly, which tells nobody. This call makes the view model
    // look again and pass the change on to the card.
    vm->refreshOnDeviceStatus();
    pump();
    EXPECT_EQ(shown(), vm->providerStatusText(AIProvider::onDevice));
    EXPECT_TRUE(shown().contains(QStringLiteral("Ready on this computer"))) << shown().toStdString();
}

TEST_F(ActionStudioViewTest, SkillsAreTrimmedBlankIgnoredAndDuplicatesRemovedTogether)
{
    open();
    auto *field = widget<QLineEdit>("studioSkillField");
    auto *add = widget<QPushButton>("studioSkillAdd");
    EXPECT_TRUE(shown("studioSkillsEmpty"));
    EXPECT_EQ(widget<QLabel>("studioSkillsEmpty")->text(), QStringLiteral("No skills attached yet."));

    QTest::keyClicks(field, QStringLiteral("  Research  "));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(draft().skills, QList<QString> { QStringLiteral("Research") });
    // An accepted skill empties the field, ready for the next one.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(shown("studioSkillsEmpty"));

    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(draft().skills.size(), 1);
    // Blank text adds nothing and stays in the field, unlike an accepted skill, which is why the
    // field is cleared by hand next.
    EXPECT_EQ(field->text(), QStringLiteral("   "));

    field->clear();
    // The same skill can be added twice. The list then has Research, Tone and Tone, which the
    // removal below needs.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(field, QStringLiteral("Tone"));
        QTest::mouseClick(add, Qt::LeftButton);
    }
    EXPECT_EQ(draft().skills, (QList<QString> { "Research", "Tone", "Tone" }));
    EXPECT_EQ(widget<ui::ClampedLabel>("studioSkillText_2")->text(), QStringLiteral("Tone"));
    // New rows must join the Tab order where they stand in the list. Without that, a later row
    // could come after controls that are further down the page.
    EXPECT_EQ(
        widget<QPushButton>("studioSkillRemove_0")->nextInFocusChain(), widget<QPushButton>("studioSkillRemove_1"));

    // Removal goes by the text and not by the row, so removing the last Tone takes the other one
    // with it and leaves just row 0.
    QTest::mouseClick(widget<QPushButton>("studioSkillRemove_2"), Qt::LeftButton);
    pump();
    EXPECT_EQ(draft().skills, QList<QString> { QStringLiteral("Research") });
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("studioSkillRow_1")), nullptr);

    QTest::mouseClick(widget<QPushButton>("studioSkillRemove_0"), Qt::LeftButton);
    pump();
    EXPECT_TRUE(draft().skills.isEmpty());
    EXPECT_TRUE(shown("studioSkillsEmpty"));

    // One unbroken long tag does not widen the sections past the sheet.
    field->setText(QString(400, QLatin1Char('w')));
    // 400 letters without a space offer no place to wrap, so the row has to cut or break the text
    // itself. The limit of 760 is the minimum width of the studio.
    QTest::mouseClick(add, Qt::LeftButton);
    pump();
    auto *scroll = widget<QScrollArea>("studioScroll");
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), 760);
}

TEST_F(ActionStudioViewTest, ColourOutsideThePresetsSelectsNoRowUntilOneIsChosen)
{
    AIAction action = studioAction(AIProvider::useDefault);
    action.colorHex = QStringLiteral("123ABC");
    open(action);
    // Unlike a wrong model or format, a colour outside the presets is not corrected, so opening an
    // action does not change its look.
    EXPECT_EQ(draft().colorHex, QStringLiteral("123ABC"));
    for (const ActionColorOption &preset : ActionColorOption::presets())
        EXPECT_FALSE(widget<QAbstractButton>(("studioColor_" + preset.name.toStdString()).c_str())->isChecked());

    auto *ocean = widget<QAbstractButton>("studioColor_Ocean");
    QTest::mouseClick(ocean, Qt::LeftButton);
    EXPECT_EQ(draft().colorHex, QStringLiteral("2563EB"));
    EXPECT_TRUE(ocean->isChecked());
    // Choosing the chosen row again keeps it chosen.
    QTest::mouseClick(ocean, Qt::LeftButton);
    EXPECT_TRUE(ocean->isChecked());
    EXPECT_EQ(draft().colorHex, QStringLiteral("2563EB"));

    QTest::mouseClick(widget<QAbstractButton>("studioColor_Teal"), Qt::LeftButton);
    EXPECT_EQ(draft().colorHex, QStringLiteral("0D9488"));
    // Choosing another preset releases the former one, so clicking a chosen row is not a way to
    // clear the choice but this is.
    EXPECT_FALSE(ocean->isChecked());
}

TEST_F(ActionStudioViewTest, MinimumSizeHoldsInsideTheSheet)
{
    // Only the draft is prepared here. The view is made by hand below, because it has to belong to
    // a dialog.
    begin(std::nullopt);
    ui::SheetDialog dialog(QStringLiteral("Action Studio"), nullptr);
    // Created with the dialog as its parent, which deletes it, so no pointer of the fixture may
    // own it as well.
    auto *content = new ActionStudioView(
        *vm, [] {}, [] {}, &dialog);
    dialog.setContent(content);
    // The dialog is a local variable. Deleting itself on close would free memory that does not
    // come from the heap.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    pump();
    EXPECT_EQ(content->minimumSize(), QSize(760, 640));
    // Asks for less than the content allows; the dialog must refuse, or the sections would be cut
    // off.
    dialog.resize(300, 200);
    pump();
    EXPECT_GE(dialog.width(), 760);
    EXPECT_GE(dialog.height(), 640);
}

TEST_F(ActionStudioViewTest, ScrollContentIsAsTallAsItsSectionsNeed)
{
    // The engine cards are laid out by width; the content must not keep their narrowest height.
    open(studioAction(AIProvider::openAI));
    view->resize(860, 700);
    pump(30);
    auto *scroll = widget<QScrollArea>("studioScroll");
    QWidget *content = scroll->widget();
    // The height that the sections need at the current width, but at least the height of the
    // viewport, which the content fills when it is shorter. One pixel either way is allowed for
    // rounding.
    const int needed = qMax(scroll->viewport()->height(), content->heightForWidth(scroll->viewport()->width()));
    EXPECT_LE(content->height(), needed + 1);
    EXPECT_GE(content->height(), needed - 1);
}

// Gives `button` the keyboard focus as Tab would, then presses `key` on it.
void pressOnFocused(QAbstractButton *button, Qt::Key key)
{
    // The reason given is Tab, so a widget that treats keyboard focus differently from a click
    // behaves as it would for a keyboard user.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, key);
}

// The real sheet: the root window's save and cancel, and the keyboard.
class ActionStudioSheetTest : public GuiFixture
{
protected:
    // Starts a new action and returns the studio inside the sheet, or null after recording a
    // failure. An ASSERT would not compile here, as it returns without a value, so callers test
    // the pointer themselves.
    ActionStudioView *openSheet()
    {
        showMain();
        vm->beginNewAction();
        pump();
        dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::studio);
        EXPECT_NE(dialog, nullptr);
        return dialog ? dialog->findChild<ActionStudioView *>() : nullptr;
    }
    // Runs events before it asks, so it can follow a click or key directly. The presenter having
    // no studio dialog is what counts as closed.
    bool closed()
    {
        pump();
        return !app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::studio);
    }

    // Turns null when the sheet is deleted, so a pointer kept from an earlier opening cannot be
    // used by mistake.
    QPointer<ui::SheetDialog> dialog;
};

TEST_F(ActionStudioSheetTest, SaveActionStoresTheDraftAndIsTheOneDefaultButton)
{
    ActionStudioView *studio = openSheet();
    ASSERT_NE(studio, nullptr);
    // A local count, which hides the fixture's defaults in this test.
    int defaults = 0;
    for (QPushButton *button : studio->findChildren<QPushButton *>())
        defaults += button->isDefault() ? 1 : 0;
    // Return in a dialog presses the default button, so a second one would make it unclear what
    // the key does.
    EXPECT_EQ(defaults, 1);
    auto *save = find<QPushButton>(studio, QStringLiteral("studioSave"));
    EXPECT_TRUE(save->isDefault());
    // The sheet starts with the focus in the name field, so typing can begin without a click.
    EXPECT_EQ(dialog->focusWidget(), find<QLineEdit>(studio, QStringLiteral("studioName")));
    EXPECT_EQ(save->text(), QStringLiteral("Save Action"));

    auto *name = find<QLineEdit>(studio, QStringLiteral("studioName"));
    name->selectAll();
    // Typed with spaces at both ends; the stored name further down has none, so saving trims it.
    QTest::keyClicks(name, QStringLiteral("  Weekly Digest "));
    const qsizetype before = vm->actions().size();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(closed());
    // An ASSERT, because last() below must be the newly added action and not one that was there
    // before.
    ASSERT_EQ(vm->actions().size(), before + 1);
    EXPECT_EQ(vm->actions().last().name, QStringLiteral("Weekly Digest"));
    EXPECT_FALSE(vm->isStudioPresented());
}

TEST_F(ActionStudioSheetTest, ADarkPresetIsDrawnLighterInDarkButSavedAsStored)
{
    ui::Theme::instance().setForcedScheme(ui::ColorScheme::dark);
    ActionStudioView *studio = openSheet();
    ASSERT_NE(studio, nullptr);
    QTest::mouseClick(find<QAbstractButton>(studio, QStringLiteral("studioColor_Slate")), Qt::LeftButton);
    pump();
    // Slate on the dark sheet would sink into it: the preview shows it lighter, same hue.
    const QColor shown = find<ui::SymbolView>(studio, QStringLiteral("studioIconPreview"))->color();
    // The three numbers are the stored Slate, 334155, taken apart into red, green and blue. The
    // preview has to be lighter than that on a dark sheet.
    EXPECT_GT(shown.lightness(), QColor(0x33, 0x41, 0x55).lightness());
    auto *name = find<QLineEdit>(studio, QStringLiteral("studioName"));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Slate Notes"));
    QTest::mouseClick(find<QPushButton>(studio, QStringLiteral("studioSave")), Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_EQ(vm->actions().last().name, QStringLiteral("Slate Notes"));
    // The lighter shade is for drawing alone. Had it reached the draft, each save in dark mode
    // would change the action's colour.
    EXPECT_EQ(vm->actions().last().colorHex, QStringLiteral("334155"));
    // The theme is one object shared by all tests, so the scheme is put back for those that
    // follow.
    ui::Theme::instance().setForcedScheme(ui::ColorScheme::light);
}

TEST_F(ActionStudioSheetTest, ReturnSavesFromAFieldButAddsATagInTheTagField)
{
    ActionStudioView *studio = openSheet();
    ASSERT_NE(studio, nullptr);
    const qsizetype before = vm->actions().size();

    auto *tag = find<QLineEdit>(studio, QStringLiteral("studioSkillField"));
    QTest::keyClicks(tag, QStringLiteral("Focus"));
    QTest::keyClick(tag, Qt::Key_Return);
    // Return in this field adds the skill and goes no further. If the key also reached the dialog,
    // it would press the default button and save.
    EXPECT_EQ(vm->studioDraft().skills, QList<QString> { QStringLiteral("Focus") });
    EXPECT_FALSE(closed());

    auto *editor = find<QPlainTextEdit>(studio, QStringLiteral("studioPrompt"));
    // The cursor is moved to the end so that the line break becomes the last character, which is
    // what the check on the draft looks for.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(vm->studioDraft().systemPrompt.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(closed());

    // The name field has no use of its own for Return, so the key gets through to the default
    // button and saves.
    QTest::keyClick(find<QLineEdit>(studio, QStringLiteral("studioName")), Qt::Key_Return);
    EXPECT_TRUE(closed());
    ASSERT_EQ(vm->actions().size(), before + 1);
    // The tag added at the start was saved with the action, so it was part of the draft and not
    // just of the view.
    EXPECT_EQ(vm->actions().last().skills, QList<QString> { QStringLiteral("Focus") });
}

TEST_F(ActionStudioSheetTest, ControlReturnSavesFromThePromptEditor)
{
    ActionStudioView *studio = openSheet();
    ASSERT_NE(studio, nullptr);
    dialog->activateWindow();
    auto *editor = find<QPlainTextEdit>(studio, QStringLiteral("studioPrompt"));
    editor->setFocus();
    pump();
    // Kept from before the key press, to show afterwards that Control+Return saved without adding
    // a line break to the prompt.
    const QString prompt = vm->studioDraft().systemPrompt;
    const qsizetype before = vm->actions().size();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(closed());
    ASSERT_EQ(vm->actions().size(), before + 1);
    EXPECT_EQ(vm->actions().last().systemPrompt, prompt);
}

TEST_F(ActionStudioSheetTest, CancelCloseAndEscapeStoreNothing)
{
    // Each entry leaves the studio in a different way, and the loop below expects the same from
    // all of them: closed, nothing changed, nothing written.
    const QList<std::function<void(ActionStudioView *)>> dismissals = {
        [](ActionStudioView *studio) {
            QTest::mouseClick(find<QPushButton>(studio, QStringLiteral("studioCancel")), Qt::LeftButton);
        },
        [](ActionStudioView *studio) {
            QTest::mouseClick(find<QAbstractButton>(studio, QStringLiteral("studioClose")), Qt::LeftButton);
        },
        [](ActionStudioView *studio) {
            QTest::keyClick(find<QLineEdit>(studio, QStringLiteral("studioName")), Qt::Key_Escape);
        },
        [](ActionStudioView *studio) {
            // The prompt editor handles many keys itself, so Escape is tried from there too; it
            // has to get through to the dialog.
            QTest::keyClick(find<QPlainTextEdit>(studio, QStringLiteral("studioPrompt")), Qt::Key_Escape);
        },
        // The focused button is the one Return and Enter press, never the default "Save Action".
        [](ActionStudioView *studio) {
            pressOnFocused(find<QPushButton>(studio, QStringLiteral("studioCancel")), Qt::Key_Return);
        },
        [](ActionStudioView *studio) {
            pressOnFocused(find<QPushButton>(studio, QStringLiteral("studioCancel")), Qt::Key_Enter);
        },
        [](ActionStudioView *studio) {
            pressOnFocused(find<QPushButton>(studio, QStringLiteral("studioCancel")), Qt::Key_Space);
        },
        [](ActionStudioView *studio) {
            pressOnFocused(find<QAbstractButton>(studio, QStringLiteral("studioClose")), Qt::Key_Return);
        },
        [](ActionStudioView *studio) {
            // The shortcut is bound to the window, which must be active for it to work. The ASSERT
            // leaves just this function, and the closed() check in the loop then reports the
            // failure.
            studio->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(studio->window()));
            QTest::keyClick(find<QLineEdit>(studio, QStringLiteral("studioName")), Qt::Key_W, Qt::ControlModifier);
        },
    };
    showMain();
    // A copy, used both to open the studio and as the value that the stored action must still have
    // at the end of each round.
    const AIAction edited = vm->actions().first();
    for (int i = 0; i < dismissals.size(); ++i) {
        SCOPED_TRACE(i);
        vm->beginEditingAction(edited);
        pump();
        dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::studio);
        ASSERT_NE(dialog, nullptr);
        auto *studio = dialog->findChild<ActionStudioView *>();
        auto *name = find<QLineEdit>(studio, QStringLiteral("studioName"));
        name->selectAll();
        // Leaves an unsaved change in the draft, so that a dismissal which saved after all would
        // show up in the stored name.
        QTest::keyClicks(name, QStringLiteral("Changed"));
        // Reset after the typing, so that any write counted below comes from the dismissal.
        defaults->resetWriteCounts();

        dismissals[i](studio);
        EXPECT_TRUE(closed());
        EXPECT_FALSE(vm->isStudioPresented());
        EXPECT_EQ(vm->editingActionID(), std::nullopt);
        EXPECT_EQ(vm->actions().first(), edited);
        EXPECT_EQ(defaults->totalWrites(), 0);
    }
}

TEST_F(ActionStudioSheetTest, ReturnOnAFocusedFooterButtonPressesThatButtonOnANewAction)
{
    struct Case
    {
        const char *button;
        bool saves;
    };
    for (const Case &c : { Case { "studioCancel", false }, Case { "studioSave", true } }) {
        SCOPED_TRACE(c.button);
        ActionStudioView *studio = openSheet();
        ASSERT_NE(studio, nullptr);
        auto *name = find<QLineEdit>(studio, QStringLiteral("studioName"));
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Draft Only"));
        // The whole list is kept, not just its size, so that the cancel case can show that no
        // action was changed either.
        const QList<AIAction> before = vm->actions();
        // Save is the default button in both rounds. With the focus on Cancel, Return must press
        // Cancel and not the default one.
        pressOnFocused(find<QPushButton>(studio, QString::fromLatin1(c.button)), Qt::Key_Return);
        EXPECT_TRUE(closed());
        if (c.saves) {
            ASSERT_EQ(vm->actions().size(), before.size() + 1);
            // The typed name was saved, so the button took the draft as it stood at the time of
            // the key press.
            EXPECT_EQ(vm->actions().last().name, QStringLiteral("Draft Only"));
        } else {
            EXPECT_EQ(vm->actions(), before);
        }
    }
}

// A template of one megabyte line: shown, typed into and pasted into without
// the editor ever holding a paragraph longer than its piece; the draft keeps
// the line as it is.
TEST_F(ActionStudioViewTest, AMegabyteOneLineTemplateStaysEditable)
{
    // The sentence has 29 characters and is added until a million is reached: 34483 times, which
    // makes 1000007 characters without a line break.
    QString huge;
    while (huge.size() < 1000000)
        huge += QStringLiteral("Answer {User_Input} in full. ");
    open();
    // A copy of the fresh draft, so that the prompt is the one field that differs when it is set
    // again.
    AIAction start = draft();
    start.systemPrompt = huge;
    vm->setStudioDraft(start);
    pump();
    auto *editor = widget<ui::LongTextEdit>("studioPrompt");
    // text() gives the line back whole, although the document holds it as many shorter paragraphs.
    // The breaks between the pieces are not part of the text.
    EXPECT_EQ(editor->text(), huge);
    // Walks all paragraphs of the document for the longest one. The layout of an editor slows down
    // with the length of a paragraph, so this is the figure that matters, not the total.
    qsizetype longest = 0;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        longest = qMax<qsizetype>(longest, block.text().size());
    EXPECT_LE(longest, ui::LongTextEdit::pieceLength);

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" Done."));
    // Typing at the end changes the last piece, and the draft must still get the full line with
    // the addition and no break from the pieces.
    EXPECT_EQ(draft().systemPrompt, huge + QStringLiteral(" Done."));
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClick(editor, Qt::Key_Return);
    // A typed line break does belong to the text and reaches the draft, so the editor has to tell
    // it apart from the breaks it made itself.
    EXPECT_EQ(draft().systemPrompt, QStringLiteral("\n") + huge + QStringLiteral(" Done."));
}

} // namespace
} // namespace qv::test
