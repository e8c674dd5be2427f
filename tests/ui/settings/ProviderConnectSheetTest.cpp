/*
 * Drives the provider connect sheet as a user would, by typing, clicking and pressing keys, then
 * checks both what the sheet shows and what the view model, credential store, clipboard and URL
 * opener received. Tests build the sheet alone with makeSheet() when only its own behaviour
 * matters, and open it through the main window's presenter when closing, focus or dialog size is
 * involved. The view model's providerConnectSheetProvider() links the two: it names the provider
 * whose sheet is wanted, and a successful check or a close clears it. Service answers are scripted
 * before the press that triggers the call, and held and released where a test looks at the state
 * in between.
 */
#include "ui/settings/ProviderConnectSheet.h"

#include "storage/CredentialStore.h"
#include "ui/common/EditMenus.h"
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/support/GuiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <memory>

namespace qv::test {
namespace {

using Sheet = ui::SheetPresenter::Sheet;

// Distinctive enough that finding it in a label, tooltip or error can only mean the key itself got
// there.
constexpr char kKey[] = "sk-secret-4711";

// Widgets are looked up by name, so the names used in these helpers and tests have to match the
// ones the sheet gives its controls. The helpers take a plain QWidget, which lets them search a
// bare sheet and the dialog around one alike.
class ProviderConnectSheetTest : public GuiFixture
{
protected:
    // A sheet on its own, shown, as the presenter builds it.
    std::unique_ptr<ui::ProviderConnectSheet> makeSheet(AIProvider provider)
    {
        // A test may already have called start() or showMain(), or may build several sheets; they
        // then share one view model.
        if (!vm)
            start();
        // Nothing has presented this sheet, so the view model is told about it by hand. Tests rely
        // on that value: Close must clear it, and a Return that does nothing must leave it.
        vm->setProviderConnectSheetProvider(provider);
        auto sheet = std::make_unique<ui::ProviderConnectSheet>(*vm, provider);
        sheet->show();
        pump();
        return sheet;
    }

    // The connect dialog the main window's presenter has open.
    ui::SheetDialog *connectDialog() const { return app->mainWindow()->content()->sheets()->dialog(Sheet::connect); }

    static QLineEdit *keyField(QWidget *sheet) { return find<QLineEdit>(sheet, QStringLiteral("apiKeyField")); }
    static QPushButton *button(QWidget *sheet, const char *name)
    {
        return find<QPushButton>(sheet, QString::fromLatin1(name));
    }
    static QWidget *errorBox(QWidget *sheet) { return find<QWidget>(sheet, QStringLiteral("connectErrorBox")); }
    static QString errorText(QWidget *sheet)
    {
        // Plain text keeps leading blanks and line breaks, which the verbatim comparison needs.
        return find<QTextEdit>(sheet, QStringLiteral("connectErrorText"))->toPlainText();
    }

    // Types a key and presses "Verify & Connect".
    static void submit(QWidget *sheet, const QString &key)
    {
        // Replaces the field's whole content, so repeated submits don't add up. The click returns
        // without waiting for the service, and callers wait for the outcome themselves.
        keyField(sheet)->setText(key);
        QTest::mouseClick(button(sheet, "verifyAndConnect"), Qt::LeftButton);
    }

    // No widget of the sheet names or describes the key.
    static void expectKeyNotShown(QWidget *sheet, const QString &key)
    {
        QList<QWidget *> widgets = sheet->findChildren<QWidget *>();
        // findChildren() searches all descendants but leaves out the widget it is called on, so
        // the sheet is added for its own title and descriptions.
        widgets.append(sheet);
        for (QWidget *widget : widgets) {
            EXPECT_FALSE(accessibleName(widget).contains(key)) << widget->objectName().toStdString();
            EXPECT_FALSE(widget->accessibleDescription().contains(key));
            EXPECT_FALSE(widget->windowTitle().contains(key));
            EXPECT_FALSE(widget->toolTip().contains(key));
            // Labels and text views are read for their content. A QLineEdit's text is left out,
            // because after a failure the key field still holds the key by design.
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                EXPECT_FALSE(label->text().contains(key)) << widget->objectName().toStdString();
            }
            if (auto *text = qobject_cast<QTextEdit *>(widget)) {
                EXPECT_FALSE(text->toPlainText().contains(key)) << widget->objectName().toStdString();
            }
        }
    }
};

TEST_F(ProviderConnectSheetTest, TheToggleStartsOnExceptForGeminiAndTheHeaderNamesTheProvider)
{
    const struct
    {
        AIProvider provider;
        bool useForEverything;
        const char *header;
        const char *url;
    } cases[] = {
        { AIProvider::openAI, true, "OpenAI \u2022 ChatGPT and Codex", "https://platform.openai.com/api-keys" },
        { AIProvider::gemini, false, "Gemini \u2022 Google AI Studio API", "https://aistudio.google.com/app/apikey" },
        { AIProvider::anthropic, true, "Anthropic \u2022 Claude and Claude Agent",
            "https://console.anthropic.com/settings/keys" },
        { AIProvider::localFallback, true, "Local Preview Engine", "https://platform.openai.com/docs" },
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(storedName(c.provider).toStdString());
        auto sheet = makeSheet(c.provider);
        // Only Gemini expects an unchecked toggle; the other three providers in the table start
        // with it on.
        EXPECT_EQ(find<QCheckBox>(sheet.get(), QStringLiteral("useForEverything"))->isChecked(), c.useForEverything);
        EXPECT_EQ(find<QLabel>(sheet.get(), QStringLiteral("connectHeaderLine"))->text(), QString::fromUtf8(c.header));
        // isVisibleTo() asks whether the box is hidden within the sheet, whatever the state of the
        // sheet's own window.
        EXPECT_FALSE(errorBox(sheet.get())->isVisibleTo(sheet.get()));
        EXPECT_EQ(keyField(sheet.get())->echoMode(), QLineEdit::Password);
        EXPECT_EQ(accessibleName(keyField(sheet.get())), title(c.provider) + QStringLiteral(" API Key"));

        QTest::mouseClick(button(sheet.get(), "copyKeyPageURL"), Qt::LeftButton);
        EXPECT_EQ(clipboard->plainText, QString::fromLatin1(c.url));
        // The opener's list grows with each click. Emptied here, it must hold exactly this
        // provider's page after the next one.
        urlOpener->opened.clear();
        QTest::mouseClick(button(sheet.get(), "openKeyPage"), Qt::LeftButton);
        EXPECT_EQ(urlOpener->opened, QList<QUrl> { QUrl(QString::fromLatin1(c.url)) });
    }
    // The guide's steps and the model the test call will use.
    auto sheet = makeSheet(AIProvider::gemini);
    EXPECT_EQ(find<QLabel>(sheet.get(), QStringLiteral("guidedSteps"))->text(),
        QStringLiteral("1. Open the official API key page in your browser.\n2. Sign in and create a new API "
                       "key.\n3. Paste it below and verify.\n4. Set or change model in Engine Room \u2192 "
                       "Default Engine."));
    // The pointer is fetched once and read again after the model changes, so the open sheet has to
    // update this same label.
    auto *model = find<QLabel>(sheet.get(), QStringLiteral("currentDefaultModel"));
    EXPECT_EQ(model->text(), QStringLiteral("Current default model: gemini-2.5-flash"));
    // The blanks around the name must not reach the label: " gemini-2.5-pro " shows as
    // "gemini-2.5-pro".
    vm->setDefaultModel(QStringLiteral(" gemini-2.5-pro "), AIProvider::gemini);
    EXPECT_EQ(model->text(), QStringLiteral("Current default model: gemini-2.5-pro"));
}

TEST_F(ProviderConnectSheetTest, TheGeminiToggleIsOffAgainEachTimeItsSheetOpens)
{
    showMain();
    vm->presentConnectSheet(AIProvider::gemini);
    pump();
    ASSERT_TRUE(connectDialog());
    auto *toggle = find<QCheckBox>(connectDialog(), QStringLiteral("useForEverything"));
    EXPECT_FALSE(toggle->isChecked());
    // Switched on by hand first; a sheet that remembered the last choice would then fail the check
    // after reopening.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(button(connectDialog(), "connectClose"), Qt::LeftButton);
    pump();
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_FALSE(connectDialog());

    vm->presentConnectSheet(AIProvider::gemini);
    pump();
    ASSERT_TRUE(connectDialog());
    EXPECT_FALSE(find<QCheckBox>(connectDialog(), QStringLiteral("useForEverything"))->isChecked());
}

TEST_F(ProviderConnectSheetTest, ABlankKeyAsksForOneWithoutACallAndReturnDoesNothing)
{
    auto sheet = makeSheet(AIProvider::openAI);
    // The error is expected right after the click, with no waiting, since a blank key is turned
    // down before any service is asked. The call count further down covers these three presses
    // too.
    for (const char *blank : { "", "  \n", "\t " }) {
        submit(sheet.get(), QString::fromLatin1(blank));
        EXPECT_TRUE(errorBox(sheet.get())->isVisibleTo(sheet.get()));
        EXPECT_EQ(errorText(sheet.get()), QStringLiteral("Paste your API key first."));
        EXPECT_FALSE(sheet->isConnecting());
        EXPECT_TRUE(button(sheet.get(), "verifyAndConnect")->isEnabled());
    }
    // Return in the field neither connects nor checks.
    keyField(sheet.get())->setText(QString::fromLatin1(kKey));
    // The field now holds a usable key, so a call would be possible. Return acts as a retry only
    // after a failed check, which the focus test below covers.
    QTest::keyClick(keyField(sheet.get()), Qt::Key_Return);
    QTest::keyClick(keyField(sheet.get()), Qt::Key_Enter);
    // Lets queued work run first; a call started late would otherwise escape the count.
    settle();
    EXPECT_EQ(openAI->text.count(), 0);
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::openAI);
}

TEST_F(ProviderConnectSheetTest, TheKeyIsTrimmedBeforeItIsTestedAndStoredAndSuccessCloses)
{
    showMain();
    // Chosen before the sheet opens, so the model recorded with the test call shows that the
    // user's setting was used.
    vm->setDefaultModel(QStringLiteral("gpt-5-mini"), AIProvider::openAI);
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    ui::SheetDialog *dialog = connectDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral(" sk-x \n"));
    // Success has no signal of its own here; the view model clearing the provider is what marks
    // it.
    ASSERT_TRUE(waitFor([&] { return !vm->providerConnectSheetProvider(); }));
    settle();
    ASSERT_EQ(openAI->text.count(), 1);
    EXPECT_EQ(openAI->text.calls[0].apiKey, QStringLiteral("sk-x"));
    EXPECT_EQ(openAI->text.calls[0].model, QStringLiteral("gpt-5-mini"));
    // The store must hold the same trimmed text that was tested: " sk-x \n" becomes "sk-x" in both
    // places.
    EXPECT_EQ(credentials->apiKey(AIProvider::openAI), QStringLiteral("sk-x"));
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);
    // The toggle was on: the provider is now everyone's engine.
    EXPECT_EQ(vm->providerSettings().defaultProvider, AIProvider::openAI);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("OpenAI connected successfully."));
    EXPECT_FALSE(connectDialog());
}

TEST_F(ProviderConnectSheetTest, AFailureShowsTheTextVerbatimKeepsTheKeyAndARetryClearsIt)
{
    showMain();
    vm->presentConnectSheet(AIProvider::anthropic);
    pump();
    ui::SheetDialog *dialog = connectDialog();
    ASSERT_TRUE(dialog);
    // The blanks at both ends and the line break are there to show that neither the error box nor
    // the copy button trims the message.
    const QString failure = QStringLiteral("  Anthropic request failed (401): invalid x-api-key\n  ");
    // Covers one call: the retry further down succeeds without the failure being taken back.
    anthropic->text.fail(AnthropicServiceError::requestFailed(failure));
    submit(dialog, QString::fromLatin1(kKey));
    ASSERT_TRUE(waitFor([&] { return errorBox(dialog)->isVisibleTo(dialog); }));
    EXPECT_EQ(errorText(dialog), failure);
    // The sheet grows so every line of the error and its buttons show.
    pump();
    auto *errorView = find<QTextEdit>(dialog, QStringLiteral("connectErrorText"));
    // heightForWidth() at the current width is the height the wrapped text needs, so a smaller
    // view would cut lines off.
    EXPECT_GE(errorView->height(), errorView->heightForWidth(errorView->width()));
    // Maps the button's lower edge into the dialog's coordinates; a value beyond the dialog's
    // height would mean the button is cut off.
    EXPECT_LE(button(dialog, "copyError")->mapTo(dialog, QPoint(0, button(dialog, "copyError")->height())).y(),
        dialog->height());
    // The retry below presses the button without typing again, so it depends on the key still
    // being here.
    EXPECT_EQ(keyField(dialog)->text(), QString::fromLatin1(kKey));
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::anthropic);
    EXPECT_TRUE(button(dialog, "verifyAndConnect")->isEnabled());
    QTest::mouseClick(button(dialog, "copyError"), Qt::LeftButton);
    EXPECT_EQ(clipboard->plainText, failure);
    expectKeyNotShown(dialog, QString::fromLatin1(kKey));

    // The retry hides the old error while it runs, and its success closes the sheet.
    anthropic->text.hold();
    QTest::mouseClick(button(dialog, "verifyAndConnect"), Qt::LeftButton);
    // Read while the answer is held; otherwise the retry could finish and close the sheet before
    // the hidden box was seen.
    EXPECT_FALSE(errorBox(dialog)->isVisibleTo(dialog));
    anthropic->text.release();
    ASSERT_TRUE(waitFor([&] { return !vm->providerConnectSheetProvider(); }));
    pump();
    EXPECT_FALSE(connectDialog());

    // A new opening starts clean.
    vm->presentConnectSheet(AIProvider::anthropic);
    pump();
    ASSERT_TRUE(connectDialog());
    EXPECT_FALSE(errorBox(connectDialog())->isVisibleTo(connectDialog()));
    EXPECT_TRUE(keyField(connectDialog())->text().isEmpty());
}

TEST_F(ProviderConnectSheetTest, TheFocusStaysOnVerifyWhileItRunsAndReturnRetriesAfterAFailure)
{
    MainWindow &main = showMain();
    main.activateWindow();
    // Keyboard focus belongs to the active window, so focusWidget() says nothing reliable until
    // the window is active. The dialog is waited for in the same way.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    ui::SheetDialog *dialog = connectDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The dialog is only the frame; isConnecting() belongs to the sheet inside it.
    auto *sheet = qobject_cast<ui::ProviderConnectSheet *>(dialog->content());
    ASSERT_TRUE(sheet);
    QPushButton *verify = button(dialog, "verifyAndConnect");
    keyField(dialog)->setText(QString::fromLatin1(kKey));
    verify->setFocus(Qt::TabFocusReason);
    // Both the failure and the hold are in place before Return is pressed, so the check stays
    // pending while focus and the second press are examined.
    openAI->text.fail(OpenAIServiceError::requestFailed(QStringLiteral("Host api.openai.com not found")));
    openAI->text.hold(true);
    QTest::keyClick(verify, Qt::Key_Return);
    ASSERT_TRUE(sheet->isConnecting());
    EXPECT_EQ(QApplication::focusWidget(), verify);
    // A second Return while it runs neither closes the sheet nor starts another test.
    QTest::keyClick(verify, Qt::Key_Return);
    openAI->text.release();
    ASSERT_TRUE(waitFor([&] { return !sheet->isConnecting(); }));
    pump();
    EXPECT_EQ(openAI->text.count(), 1);
    // The same dialog must still be open, neither closed nor replaced, as the pointers taken from
    // it are used below.
    ASSERT_EQ(connectDialog(), dialog);
    // The failure: the focus on the key, which carries the error for a screen reader.
    EXPECT_EQ(QApplication::focusWidget(), keyField(dialog));
    EXPECT_TRUE(keyField(dialog)->accessibleDescription().contains(QStringLiteral("Host api.openai.com not found")));
    // With the error shown, every stop of the sheet is still a named control.
    EXPECT_EQ(tabStopFaults(dialog), QStringList());

    // Return there is the retry; its success closes the sheet.
    openAI->text.hold(false);
    // Sent to whatever has the focus, as a real key press would be, and not to the key field by
    // name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !vm->providerConnectSheetProvider(); }));
    // One failed check and one retry; the Return pressed during the first check added none.
    EXPECT_EQ(openAI->text.count(), 2);
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);
}

TEST_F(ProviderConnectSheetTest, TheKeyFieldsMenuPastesAndNeverOffersToCopyTheKey)
{
    auto sheet = makeSheet(AIProvider::openAI);
    QLineEdit *field = keyField(sheet.get());
    field->setText(QString::fromLatin1(kKey));
    // With the key selected, a missing Copy or Cut can't be put down to there being nothing to
    // copy.
    field->selectAll();
    ui::LineEditPaste paste(*qApp, vm->clipboard());
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
    // Delivered directly to the field. The call returns with the menu still open, which is why it
    // can be found as a child and read.
    QApplication::sendEvent(field, &request);
    auto *menu = field->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction *action : menu->actions()) {
        // Drops the shortcut after the tab and the mnemonic mark, so "&Paste\tCtrl+V" compares as
        // "Paste".
        if (!action->isSeparator())
            entries.append(action->text().section(u'\t', 0, 0).remove(u'&'));
    }
    menu->close();
    EXPECT_TRUE(entries.contains(QStringLiteral("Paste"))) << entries.join(", ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Copy"))) << entries.join(", ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Cut"))) << entries.join(", ").toStdString();
}

TEST_F(ProviderConnectSheetTest, ALongErrorShowsWholeAndTheSheetShrinksBackWhenItHides)
{
    showMain();
    vm->presentConnectSheet(AIProvider::anthropic);
    pump();
    ui::SheetDialog *dialog = connectDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(find<QLabel>(dialog, QStringLiteral("sheetTitle"))->text(), QStringLiteral("Connect Anthropic"));
    // The height without an error, kept as the baseline for both the growth and the shrinking
    // back.
    const int closedHeight = dialog->height();

    // A server answer of 448 characters, as one service sends it.
    QString failure = QStringLiteral("Anthropic request failed (400): {\"type\":\"error\",\"error\":{\"type\":"
                                     "\"invalid_request_error\",\"message\":\"");
    // The opening has 99 characters and each round adds 50, so seven rounds give 449. Cutting to
    // 445 and adding the three closing characters makes 448, which the assertion confirms if the
    // wording is ever changed.
    while (failure.size() < 440)
        failure += QStringLiteral("the requested model is not available for this key ");
    failure.truncate(445);
    failure += QStringLiteral("\"}}");
    ASSERT_EQ(failure.size(), 448);
    anthropic->text.fail(AnthropicServiceError::requestFailed(failure));
    submit(dialog, QString::fromLatin1(kKey));
    ASSERT_TRUE(waitFor([&] { return errorBox(dialog)->isVisibleTo(dialog); }));
    pump();
    auto *errorView = find<QTextEdit>(dialog, QStringLiteral("connectErrorText"));
    EXPECT_EQ(errorView->toPlainText(), failure);
    // Every line shows: nothing left to scroll, and more than one line tall.
    EXPECT_EQ(errorView->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(errorView->height(), 3 * errorView->fontMetrics().lineSpacing());
    EXPECT_TRUE(errorView->textInteractionFlags() & Qt::TextSelectableByMouse);
    const int errorHeight = dialog->height();
    EXPECT_GT(errorHeight, closedHeight);
    // Each item keeps the heights it was asked for; which widths a layout pass
    // asks depends on the fonts, so every item is asked here at its own width.
    for (QLayout *layout : dialog->findChildren<QLayout *>()) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            // The result is dropped because the asking itself matters: heights remembered from the
            // tall state must not keep the dialog tall once the box hides.
            if (item->hasHeightForWidth())
                item->heightForWidth(item->geometry().width());
        }
    }
    // Held across the click and the checks so that the toast is still there to be read.
    pauses->hold(true);
    QTest::mouseClick(button(dialog, "copyError"), Qt::LeftButton);
    ASSERT_TRUE(vm->clipboardToast());
    EXPECT_EQ(vm->clipboardToast()->message, QStringLiteral("Copied"));
    pauses->hold(false);
    pauses->release();

    // The retry hides the box; the sheet gives its room back.
    anthropic->text.hold();
    QTest::mouseClick(button(dialog, "verifyAndConnect"), Qt::LeftButton);
    pump();
    EXPECT_FALSE(errorBox(dialog)->isVisibleTo(dialog));
    // The sheet may end up lower than it opened, but must not keep any of the error's height.
    EXPECT_LE(dialog->height(), closedHeight);
    anthropic->text.release();
    ASSERT_TRUE(waitFor([&] { return !vm->providerConnectSheetProvider(); }));
}

TEST_F(ProviderConnectSheetTest, AnErrorTallerThanTheBoxScrollsInsideIt)
{
    auto sheet = makeSheet(AIProvider::openAI);
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("line %1 of the server's trace").arg(i);
    openAI->text.fail(OpenAIServiceError::requestFailed(lines.join(QLatin1Char('\n'))));
    submit(sheet.get(), QString::fromLatin1(kKey));
    ASSERT_TRUE(waitFor([&] { return errorBox(sheet.get())->isVisibleTo(sheet.get()); }));
    pump();
    auto *errorView = find<QTextEdit>(sheet.get(), QStringLiteral("connectErrorText"));
    // A maximum above zero means the text is taller than the view, so the rest is reached by
    // scrolling.
    EXPECT_GT(errorView->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(errorView->height(), 60 * errorView->fontMetrics().lineSpacing());
}

TEST_F(ProviderConnectSheetTest, AKeyAServiceEchoesIsMaskedInTheErrorBox)
{
    auto sheet = makeSheet(AIProvider::openAI);
    openAI->text.fail(
        OpenAIServiceError::requestFailed(QStringLiteral("Incorrect API key provided: ") + QString::fromLatin1(kKey)));
    // The typed text has two leading blanks while the service echoes the bare key. Masking must
    // therefore look for the trimmed key; the raw field text doesn't occur in the message.
    submit(sheet.get(), QStringLiteral("  ") + QString::fromLatin1(kKey));
    ASSERT_TRUE(waitFor([&] { return !sheet->isConnecting(); }));
    EXPECT_EQ(errorText(sheet.get()), QStringLiteral("Incorrect API key provided: [redacted]"));
    QTest::mouseClick(button(sheet.get(), "copyError"), Qt::LeftButton);
    // The copy button must hand out the masked text as well, not the message as it arrived.
    EXPECT_FALSE(clipboard->plainText->contains(QString::fromLatin1(kKey)));
    expectKeyNotShown(sheet.get(), QString::fromLatin1(kKey));
}

TEST_F(ProviderConnectSheetTest, WhileVerifyingTheButtonWaitsAndCloseStillWorks)
{
    showMain();
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    // This dialog goes away during the test; a QPointer turns null when its object is destroyed,
    // where a plain pointer would dangle.
    QPointer<ui::SheetDialog> dialog = connectDialog();
    ASSERT_TRUE(dialog);
    openAI->text.hold();
    submit(dialog, QString::fromLatin1(kKey));
    settle();
    QPushButton *verify = button(dialog, "verifyAndConnect");
    // Busy rather than disabled, so that it keeps the focus; its presses wait (below).
    EXPECT_TRUE(verify->property("busy").toBool());
    EXPECT_EQ(verify->text(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(find<QWidget>(verify, QStringLiteral("connectingSpinner"))->isVisibleTo(dialog));
    QPushButton *close = button(dialog, "connectClose");
    EXPECT_TRUE(close->isEnabled());
    // A second press can't start a second check.
    QTest::mouseClick(verify, Qt::LeftButton);
    EXPECT_EQ(openAI->text.count(), 1);

    // Fetched before the close and read before pump(), because the dialog and its field may be
    // gone once events have run.
    QLineEdit *field = keyField(dialog);
    QTest::mouseClick(close, Qt::LeftButton);
    // The key leaves the field as the sheet closes.
    EXPECT_TRUE(field->text().isEmpty());
    pump();
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_FALSE(connectDialog());

    // A newer sheet for the same provider opens before the old check ends.
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    QPointer<ui::SheetDialog> newer = connectDialog();
    ASSERT_TRUE(newer);
    // The old answer arrives while a sheet for the same provider is open, so comparing providers
    // alone can't tell the two sheets apart.
    openAI->text.release();
    settle();
    pump(20);
    // The view model still completed the connection; the newer sheet is left alone.
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);
    EXPECT_EQ(credentials->apiKey(AIProvider::openAI), QString::fromLatin1(kKey));
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::openAI);
    ASSERT_TRUE(newer);
    EXPECT_EQ(connectDialog(), newer.data());
    EXPECT_FALSE(errorBox(newer)->isVisibleTo(newer));
    EXPECT_TRUE(button(newer, "verifyAndConnect")->isEnabled());
    // Button texts use "&" to mark a mnemonic, so "&&" is how a single visible "&" is written.
    EXPECT_EQ(button(newer, "verifyAndConnect")->text(), QStringLiteral("Verify && Connect"));
}

TEST_F(ProviderConnectSheetTest, ALateFailureAfterCloseTouchesNothing)
{
    // Owned by the test and not by a presenter, so the closed sheet outlives its close and can be
    // examined when the late answer comes.
    auto sheet = makeSheet(AIProvider::gemini);
    gemini->text.hold();
    gemini->text.fail(GeminiServiceError::requestFailed(QStringLiteral("API key not valid.")));
    submit(sheet.get(), QString::fromLatin1(kKey));
    QTest::mouseClick(button(sheet.get(), "connectClose"), Qt::LeftButton);
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_TRUE(keyField(sheet.get())->text().isEmpty());
    // A different provider's sheet is wanted by now, and the late Gemini answer must not clear or
    // change that.
    vm->presentConnectSheet(AIProvider::anthropic);
    gemini->text.release();
    settle();
    EXPECT_FALSE(vm->providerConnections().gemini.isConnected);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::anthropic);
    // The closed sheet (still alive here) shows nothing of the late answer.
    EXPECT_FALSE(errorBox(sheet.get())->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->errorText());
    // Destroyed while the fixture is still up; settle() then runs whatever was queued, which must
    // cope with the sheet being gone.
    sheet.reset();
    settle();
}

TEST_F(ProviderConnectSheetTest, ALateSuccessLeavesASheetProviderNamedSinceAlone)
{
    auto sheet = makeSheet(AIProvider::openAI);
    openAI->text.hold();
    submit(sheet.get(), QString::fromLatin1(kKey));
    EXPECT_TRUE(sheet->isConnecting());
    // Something else asked for another provider's sheet meanwhile.
    vm->setProviderConnectSheetProvider(AIProvider::gemini);
    openAI->text.release();
    settle();
    EXPECT_TRUE(vm->providerConnections().openAI.isConnected);
    EXPECT_EQ(vm->providerConnectSheetProvider(), AIProvider::gemini);
    // The sheet must leave its connecting state even though the provider was no longer its own to
    // clear.
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_FALSE(sheet->errorText());
}

TEST_F(ProviderConnectSheetTest, EscapeClosesTheSheetAndClearsTheProvider)
{
    showMain();
    vm->presentConnectSheet(AIProvider::openAI);
    pump();
    ASSERT_TRUE(connectDialog());
    QLineEdit *field = keyField(connectDialog());
    field->setText(QString::fromLatin1(kKey));
    // Pressed inside the key field, where a user's focus would be, so the field must not swallow
    // Escape. The unsent key must not be tested on the way out either.
    QTest::keyClick(field, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(vm->providerConnectSheetProvider());
    EXPECT_FALSE(connectDialog());
    EXPECT_EQ(openAI->text.count(), 0);
}

} // namespace
} // namespace qv::test
