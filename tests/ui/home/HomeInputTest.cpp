#include "ActionHubFixture.h"
#include "platform/BackgroundPool.h"
#include "support/Images.h"
#include "ui/common/LongTextEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

class HomeInputTest : public ActionHubFixture
{
protected:
    QStringList chipNames()
    {
        QStringList names;
        for (QWidget *chip : hub->findChildren<QWidget *>(QStringLiteral("attachmentChip")))
            names.append(chip->accessibleName());
        return names;
    }
    QString home() const { return QDir::homePath(); }
    // What the editor gets from a paste: the whole text at once.
    void paste(const QString &text)
    {
        editor()->setFocus();
        editor()->insertPlainText(text);
    }
};

TEST_F(HomeInputTest, APastedPathLeavesTheEditorAndBecomesAnAttachment)
{
    storeOnly({});
    start();
    buildHub();
    writeFile(QStringLiteral("chart.png"), pngBytes());
    paste(QStringLiteral("~/chart.png"));
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    EXPECT_EQ(vm->quickInput(), QString());
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_EQ(chipNames(), QStringList { QStringLiteral("chart.png") });
    EXPECT_EQ(part("attachmentChip")->property("symbol").toString(), QStringLiteral("photo"));

    // Prose stays text and goes on to the paste check.
    paste(QStringLiteral("Please look at ~/chart.png"));
    settle();
    EXPECT_EQ(vm->quickInput(), QStringLiteral("Please look at ~/chart.png"));
    EXPECT_EQ(vm->quickAttachments().size(), 1);
}

TEST_F(HomeInputTest, TheEditorAndQuickInputFollowEachOtherWritingOnlyRealChanges)
{
    start();
    buildHub();
    vm->setQuickInput(QStringLiteral("from the view model"));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("from the view model"));

    changes->clear();
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral("!?"));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("from the view model!?"));
    EXPECT_EQ(changes->count(QStringLiteral("quickInput")), 2) << "one write per keystroke";

    // A paste of the clipboard text auto-runs through the view model's own detection.
    const AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback);
    hub.reset();
    vm.reset();
    storeOnly({ action }, action);
    start();
    buildHub();
    clipboard->plainText = QStringLiteral("a pasted paragraph of text");
    paste(QStringLiteral("a pasted paragraph of text"));
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("a pasted paragraph of text"));
}

TEST_F(HomeInputTest, DropsOnTheEditorTakeLocalFilesOnlyInOrderAndOnce)
{
    storeOnly({});
    start();
    buildHub();
    QWidget *viewport = editor()->viewport();
    const QUrl a = writeFile(QStringLiteral("a.png"), pngBytes());
    const QUrl b = writeFile(QStringLiteral("b.png"), pngBytes());
    const QUrl c = writeFile(QStringLiteral("c.png"), pngBytes());

    EXPECT_TRUE(dropOn(viewport, urls({ c, a, b })));
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 3; }));
    EXPECT_EQ(chipNames(), (QStringList { "c.png", "a.png", "b.png" }));

    const QUrl sameAgain = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/./a.png"));
    EXPECT_TRUE(dropOn(viewport, urls({ a, sameAgain, a })));
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    EXPECT_EQ(chipNames(), QStringList { "a.png" });

    // A web link is taken and ignored: nothing changes and nothing is reported.
    vm->statusNote();
    const auto before = vm->quickAttachments();
    changes->clear();
    EXPECT_TRUE(dropOn(viewport, urls({ QUrl(QStringLiteral("https://example.invalid/page.png")) })));
    settle();
    EXPECT_EQ(vm->quickAttachments(), before);
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();

    // Text alone is refused.
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("~/a.png"));
    EXPECT_FALSE(dropOn(viewport, text));
    settle();
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_EQ(vm->quickAttachments(), before);
}

// A folder's worth of files gets its chips over a few turns, in order; a list that changes
// meanwhile (one removed) ends with exactly its own chips, none twice.
TEST_F(HomeInputTest, ManyAttachmentsGetTheirChipsInBatchesAndALaterListWins)
{
    storeOnly({});
    start();
    buildHub();
    QList<QUrl> files;
    QStringList names;
    for (int i = 0; i < 130; ++i) {
        names.append(QStringLiteral("shot-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        files.append(writeFile(names.last(), pngBytes()));
    }
    bool removed = false;
    QObject::connect(vm.get(), &AppViewModel::quickAttachmentsChanged, hub.get(), [&] {
        if (removed || vm->quickAttachments().size() != files.size())
            return;
        removed = true;
        // Once the first batch is in, before the rest.
        EXPECT_LT(chipNames().size(), names.size());
        EXPECT_EQ(chipNames(), names.mid(0, chipNames().size()));
        QMetaObject::invokeMethod(
            vm.get(), [&] { vm->removeAttachment(vm->quickAttachments().at(3)); }, Qt::QueuedConnection);
    });
    vm->importDroppedFiles(files);
    ASSERT_TRUE(waitFor([&] { return removed && vm->quickAttachments().size() == files.size() - 1; }));
    names.removeAt(3);
    ASSERT_TRUE(waitFor([&] { return chipNames().size() >= names.size(); }));
    settle();
    EXPECT_EQ(chipNames(), names);
    EXPECT_TRUE(part("attachmentsRow")->isVisibleTo(hub.get()));
}

TEST_F(HomeInputTest, ChipsRemoveTheirAttachmentAndClearEmptiesTheCard)
{
    storeOnly({});
    start();
    buildHub();
    const QUrl pdf = writePDF(QStringLiteral("invoice.pdf"));
    const QUrl png = writeFile(QStringLiteral("photo.png"), pngBytes());
    const QUrl doc = writeFile(QStringLiteral("notes.doc"));
    EXPECT_TRUE(dropOn(editor()->viewport(), urls({ pdf, png, doc })));
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 2; }));
    EXPECT_EQ(chipNames(), (QStringList { "invoice.pdf", "photo.png" }));
    const QList<QWidget *> chips = hub->findChildren<QWidget *>(QStringLiteral("attachmentChip"));
    EXPECT_EQ(chips[0]->property("symbol").toString(), QStringLiteral("doc.richtext"));
    EXPECT_EQ(chips[1]->property("symbol").toString(), QStringLiteral("photo"));
    auto *notice = part<QLabel>("attachmentNotice");
    EXPECT_TRUE(notice->isVisibleTo(hub.get()));
    EXPECT_EQ(notice->text(), *vm->inputAttachmentNotice());
    EXPECT_EQ(notice->text(), QStringLiteral("Unsupported file type: .doc (notes.doc)"));

    auto *remove = chips[0]->findChild<QPushButton *>(QStringLiteral("attachmentRemove"));
    EXPECT_EQ(accessibleName(remove), QStringLiteral("Remove invoice.pdf"));
    pump(30); // a frame for the newly shown row to be laid out, as before any real click
    // The remove button sits inside the capsule, at its end.
    EXPECT_TRUE(chips[0]->rect().contains(remove->geometry()));
    EXPECT_GT(remove->geometry().left(), chips[0]->width() / 2);
    QTest::mouseClick(remove, Qt::LeftButton);
    pump();
    EXPECT_EQ(vm->quickAttachments().size(), 1);
    EXPECT_EQ(chipNames(), QStringList { "photo.png" });

    vm->setQuickInput(QStringLiteral("some words"));
    QTest::mouseClick(part("clearButton"), Qt::LeftButton);
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_TRUE(vm->quickAttachments().isEmpty());
    EXPECT_TRUE(chipNames().isEmpty());
    EXPECT_FALSE(part("attachmentsRow")->isVisibleTo(hub.get()));
    EXPECT_FALSE(notice->isVisibleTo(hub.get()));
}

// A dropped file is held whole by the view model alone: once it lets go, nothing on the
// window's side (a chip, its remove button) keeps the bytes to free them on this thread.
TEST_F(HomeInputTest, TheCardKeepsNoneOfADroppedFilesBytes)
{
    storeOnly({});
    start();
    buildHub();
    EXPECT_TRUE(dropOn(editor()->viewport(), urls({ writeFile(QStringLiteral("photo.png"), pngBytes()) })));
    ASSERT_TRUE(waitFor([&] { return vm->quickAttachments().size() == 1; }));
    ASSERT_EQ(chipNames(), QStringList { "photo.png" });
    QByteArray held = vm->quickAttachments().constFirst().bytes;
    ASSERT_FALSE(held.isDetached());

    QTest::mouseClick(part("clearButton"), Qt::LeftButton);
    backgroundPool()->waitForDone();
    EXPECT_TRUE(held.isDetached());
}

// The row of chips is laid out before it shows: a card painted while the row still had no chips
// came out too short, its chips over the editor's last lines, and was painted again a moment later.
TEST_F(HomeInputTest, ADroppedFileNeverPaintsTheCardAtAHeightShortOfItsChips)
{
    storeOnly({});
    start();
    buildHub();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hub.get()));
    ui::Card *card = hub->inputCard();
    struct PaintedHeights : QObject
    {
        QList<int> heights;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                heights.append(static_cast<QWidget *>(watched)->height());
            return false;
        }
    } painted;
    // The card as first shown, painted at its settled height.
    card->installEventFilter(&painted);
    card->update();
    ASSERT_TRUE(waitFor([&] { return painted.heights.contains(card->height()); }));
    const int before = card->height();
    painted.heights.clear();

    EXPECT_TRUE(dropOn(editor()->viewport(), urls({ writeFile(QStringLiteral("photo.png"), pngBytes()) })));
    ASSERT_TRUE(waitFor([&] { return chipNames() == QStringList { "photo.png" }; }));
    EXPECT_GT(card->height(), before);
    // Painted as it was before the file came in, or with its chip; never in between.
    ASSERT_TRUE(waitFor([&] { return painted.heights.contains(card->height()); }));
    for (const int height : std::as_const(painted.heights))
        EXPECT_TRUE(height == before || height == card->height()) << height;
    const QWidget *row = part("attachmentsRow");
    EXPECT_GE(row->y(), editor()->geometry().bottom());
    EXPECT_LE(row->geometry().bottom(), card->height());
}

TEST_F(HomeInputTest, ThePasteButtonFollowsTheAutoRunOptionAndPastes)
{
    start();
    buildHub();
    auto *pasteButton = part<QPushButton>("pasteButton");
    EXPECT_EQ(accessibleName(pasteButton), QStringLiteral("Paste + Run"));
    HomeAutomationOptions options = vm->homeAutomationOptions();
    options.autoRunOnPaste = false;
    vm->setHomeAutomationOptions(options);
    EXPECT_EQ(accessibleName(pasteButton), QStringLiteral("Paste"));
    EXPECT_EQ(pasteButton->text(), QStringLiteral("Paste"));

    clipboard->plainText = QStringLiteral("  from the clipboard ");
    QTest::mouseClick(pasteButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm->quickInput() == QStringLiteral("from the clipboard"); }));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("from the clipboard"));
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(HomeInputTest, ADragGlowsOutsideTheCardWhileFocusDrawsNoGlow)
{
    start();
    buildHub();
    ui::Card *card = hub->inputCard();
    editor()->setFocus();
    settle();
    EXPECT_EQ(card->glowHalo(), nullptr);

    hub->inputCard()->setDropTargeted(true);
    settle();
    QWidget *halo = card->glowHalo();
    ASSERT_NE(halo, nullptr);
    // Around the card, below it, and never taking its clicks.
    EXPECT_EQ(halo->parentWidget(), card->parentWidget());
    EXPECT_TRUE(halo->geometry().contains(card->geometry()));
    EXPECT_GT(halo->width(), card->width());
    EXPECT_GT(halo->height(), card->height());
    EXPECT_TRUE(halo->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QObjectList siblings = card->parentWidget()->children();
    EXPECT_LT(siblings.indexOf(halo), siblings.indexOf(card));

    hub->inputCard()->setDropTargeted(false);
    settle();
    EXPECT_EQ(card->glowHalo(), nullptr);
}

TEST_F(HomeInputTest, AClickOnTheCardFocusesTheEditor)
{
    start();
    buildHub();
    hub->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(hub.get()));
    part("pasteButton")->setFocus();
    QWidget *hint = part("inputHint");
    QTest::mouseClick(part("inputCard"), Qt::LeftButton, Qt::NoModifier, hint->geometry().bottomRight() + QPoint(0, 4));
    EXPECT_TRUE(editor()->hasFocus());
}

// A megabyte line from the view model (a paste, a handoff) shows in pieces and
// comes back whole; a key typed at its end is one more character of it.
TEST_F(HomeInputTest, AMegabyteLineInTheCanvasStaysOneLine)
{
    start();
    buildHub();
    QString huge;
    while (huge.size() < 1000000)
        huge += QStringLiteral("pasted words of a very long line ");
    vm->setQuickInput(huge);
    ui::LongTextEdit *canvas = editor();
    EXPECT_EQ(canvas->text(), huge);
    EXPECT_GT(canvas->document()->blockCount(), 100);
    canvas->setFocus();
    canvas->moveCursor(QTextCursor::End);
    QTest::keyClicks(canvas, QStringLiteral("!"));
    EXPECT_EQ(vm->quickInput(), huge + QStringLiteral("!"));
    EXPECT_EQ(vm->quickInput().count(QLatin1Char('\n')), 0);
}

} // namespace
} // namespace qv::test
