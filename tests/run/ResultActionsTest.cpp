/*
 * Drives the view model to a finished result and then works on that result: refining it, copying
 * it to a scripted clipboard and exporting it as a file. Where a test needs a result, a helper
 * scripts the on-device text or image engine's answer first, then runs an action to its end and
 * hands that action back, so its id can be compared later. Refining is observed through the
 * prepared input that the view model keeps for its last run. Exports are judged by the files on
 * disk: names, bytes, permission bits and the folder listing before and after. The view model, the
 * engines and the clipboard come from the fixture and are shared by the steps of one test.
 */
#include "platform/files/PrivateFiles.h"
#include "run/CanvasFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>

namespace qv::test {
namespace {

class ResultActionsTest : public CanvasFixture
{
protected:
    // An on-device action of the given format, run once over `input` to show its result.
    AIAction runToResult(
        OutputFormat format, const QString &answer, PreparedRunInput input = { QStringLiteral("first input"), {} })
    {
        // The answer must be in place before the run starts, because the run itself asks the
        // engine for it.
        onDeviceModel->text.answer(answer);
        return runAction(format, std::move(input));
    }
    AIAction runToImageResult(const QByteArray &png)
    {
        onDeviceImage->image.answer(png);
        return runAction(OutputFormat::image, { QStringLiteral("first input"), {} });
    }
    AIAction runAction(OutputFormat format, PreparedRunInput input)
    {
        AIAction action = makeAction(QStringLiteral("Draft"), AIProvider::onDevice);
        action.outputFormat = format;
        // Tests that look at the state before a run call start() themselves, so a view model that
        // already exists is kept.
        if (!vm)
            start();
        runAndWait(action, input);
        // This is EXPECT and not ASSERT because ASSERT macros return nothing and do not compile in
        // a function that returns a value. The test therefore goes on after a failure here.
        EXPECT_TRUE(vm->engineState().asResult()) << "the run ended without a result";
        return action;
    }

    // Refines and waits for the refine run to begin; its input, or nothing when no run started.
    std::optional<PreparedRunInput> refine(const QString &request)
    {
        // A started run is recognised by a change in the recorded input. A refine that composed
        // exactly the input of the run before would count as no run; here the composed text opens
        // with "Previous output:", which the first runs' inputs do not.
        const std::optional<PreparedRunInput> before = vm->lastPreparedInput();
        vm->setRefinePrompt(request);
        vm->refineResult();
        // This lets the refine run begin but does not promise its end, so callers that go on to
        // read the engine's calls, or to leave the test, wait for the finish themselves.
        settle();
        if (vm->lastPreparedInput() == before)
            return std::nullopt;
        return vm->lastPreparedInput();
    }

    // Gives the nine permission bits, for example 0600 for a file that its owner alone can read
    // and write; the mask drops the file type bits that st_mode also holds.
    static mode_t modeOf(const QString &path)
    {
        // The empty braces zero the struct, so a failed lstat yields mode 0 and not leftover stack
        // bytes.
        struct stat info
        {
        };
        // With lstat a symbolic link would report its own mode, so a link cannot pass for the file
        // it points to.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    }

    static QByteArray contents(const QString &path)
    {
        // Opened without the Text flag, so line endings reach the comparison unchanged.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // Names come back sorted, so two listings can be compared as whole lists. Subfolders and
    // hidden files are left out.
    static QStringList exportedFiles()
    {
        const auto folder = files::privateFolder();
        EXPECT_TRUE(folder);
        return QDir(folder.value_or(QString())).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(ResultActionsTest, RefineRerunsTheLastActionOverItsOutputAndTheRequest)
{
    struct Case
    {
        const char *name;
        QString output;
        QString request;
        QString expectedInput;
    };
    // In the first case the output keeps its own final newline, and the blank line before the
    // heading adds two more, hence three in a row, while the request loses its outer spaces and
    // newline. In the second case nothing follows the heading, not even a newline.
    const Case cases[] = {
        { "request trimmed, output kept as shown", "  Draft one\n", "  shorter, please \n",
            "Previous output:\n  Draft one\n\n\nRefine request:\nshorter, please" },
        { "an empty request still runs", "Draft two", "", "Previous output:\nDraft two\n\nRefine request:" },
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The attachment goes into the first run just so that the refine input can be seen to lack
        // it.
        const InputAttachment earlier { QUuid::createUuid(), InputAttachmentKind::pdf, QStringLiteral("a.pdf"),
            QStringLiteral("application/pdf"), QByteArray("%PDF"), QStringLiteral("x") };
        const AIAction action = runToResult(OutputFormat::text, c.output, { QStringLiteral("first"), { earlier } });
        // Another action picked meanwhile does not take over the refine.
        vm->selectAction(makeAction(QStringLiteral("Other"), AIProvider::localFallback));

        const auto input = refine(c.request);
        ASSERT_TRUE(input);
        // The earlier run's attachments are not sent again.
        EXPECT_EQ(*input, (PreparedRunInput { c.expectedInput, {} }));
        EXPECT_EQ(vm->activeAction()->id, action.id);
        // The refine run has to end before the prompt is read, and before the next case starts a
        // run on the same view model.
        waitForRunToFinish();
        EXPECT_TRUE(onDeviceModel->text.calls.last().prompt.contains(c.expectedInput));
    }
}

// A PDF result is a file, so the text to refine comes from the preview kept beside it. The
// engine's plain answer serves as that preview, which is why the same words appear in the composed
// input.
TEST_F(ResultActionsTest, RefineOfAPDFUsesItsPreviewText)
{
    runToResult(OutputFormat::pdf, QStringLiteral("Quarterly summary"));
    const auto *result = vm->engineState().asResult();
    ASSERT_TRUE(result && result->payload.asPDFFile());
    ASSERT_EQ(result->payload.asPDFFile()->previewText, QStringLiteral("Quarterly summary"));

    const auto input = refine(QStringLiteral("more detail"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->userText, QStringLiteral("Previous output:\nQuarterly summary\n\nRefine request:\nmore detail"));
    // The refine run writes a PDF of its own; it must be done before the test's folders go.
    waitForRunToFinish();
}

TEST_F(ResultActionsTest, RefineDoesNothingWithoutSomethingToRefine)
{
    start();
    // No run yet.
    EXPECT_EQ(refine(QStringLiteral("x")), std::nullopt);

    // An image has no text that could go under "Previous output:".
    runToImageResult(QByteArrayLiteral("\x89PNG image"));
    EXPECT_EQ(refine(QStringLiteral("x")), std::nullopt);

    // Output made of nothing but whitespace counts as empty, unlike an empty request, which still
    // runs.
    runToResult(OutputFormat::text, QStringLiteral(" \n "));
    EXPECT_EQ(refine(QStringLiteral("x")), std::nullopt);

    // A result without the action that made it: the run was started over.
    runToResult(OutputFormat::text, QStringLiteral("text"));
    vm->startOver();
    EXPECT_EQ(refine(QStringLiteral("x")), std::nullopt);
    // A second look from another side: no run is active either, so the unchanged input does not
    // hide one that had started.
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(ResultActionsTest, CopyPutsTheResultOnTheClipboardAndSaysSo)
{
    start();
    // Nothing shown: no copy, no note.
    vm->copyResult();
    // Counting changes also catches a copy that writes empty text, which a look at the text alone
    // could miss.
    EXPECT_EQ(clipboard->changeCount, 0);
    EXPECT_EQ(vm->statusNote(), std::nullopt);

    runToResult(OutputFormat::text, QStringLiteral("the answer"));
    vm->copyResult();
    EXPECT_EQ(clipboard->plainText, QStringLiteral("the answer"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Copied result to clipboard."));

    // The success note from the copy above is still showing, so the refused write has to replace
    // it.
    clipboard->refuseWrites = true;
    vm->copyResult();
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Nothing to copy for this output."));
}

TEST_F(ResultActionsTest, CopyPayloadToPasteboardWritesEachKindOfOutput)
{
    struct Case
    {
        const char *label;
        ResultPayload payload;
        bool refuse;
        bool expectedTaken;
        std::optional<QString> expectedText;
        std::optional<QByteArray> expectedPNGData;
    };
    // The space in the PDF path shows that a plain local path is copied, not a percent-encoded
    // URL. Image bytes that cannot be decoded are still offered, unchanged, as image/png.
    const Case cases[] = {
        { "text", ResultPayload::text(QStringLiteral("hello")), false, true, QStringLiteral("hello"), std::nullopt },
        { "pdf as its path", ResultPayload::pdfFile(QUrl::fromLocalFile(QStringLiteral("/files/a b.pdf")), {}), false,
            true, QStringLiteral("/files/a b.pdf"), std::nullopt },
        { "undecodable image as PNG data", ResultPayload::imagePNG(QByteArray("not png")), false, true, std::nullopt,
            QByteArray("not png") },
        { "refused", ResultPayload::text(QStringLiteral("hello")), true, false, std::nullopt, std::nullopt },
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the refused case would find the "hello" that the first case wrote and could
        // not expect an empty clipboard.
        clipboard->clear();
        clipboard->refuseWrites = c.refuse;
        EXPECT_EQ(vm->copyPayloadToPasteboard(c.payload), c.expectedTaken);
        EXPECT_EQ(clipboard->plainText, c.expectedText);
        EXPECT_EQ(clipboard->data(QStringLiteral("image/png")), c.expectedPNGData);
    }
}

TEST_F(ResultActionsTest, ExportsWriteNewOwnerOnlyFilesInThePrivateFolder)
{
    struct Case
    {
        const char *name;
        OutputFormat format;
        QByteArray bytes;
        const char *pattern;
    };
    // The text literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: unsplit, \x9f and "e" would be read as one number too large for a char.
    const Case cases[] = {
        { "text", OutputFormat::text,
            QByteArray("Gr\xc3\xbc\xc3\x9f"
                       "e\nzwei Zeilen"),
            "^quenvara-result-[0-9A-F]{8}\\.txt$" },
        { "image", OutputFormat::image, QByteArrayLiteral("\x89PNG\r\n\x1a\n bytes"),
            "^quenvara-image-[0-9A-F]{8}\\.png$" },
    };
    start();
    EXPECT_EQ(vm->exportResultForSharing(), std::nullopt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.format == OutputFormat::image)
            runToImageResult(c.bytes);
        else
            runToResult(c.format, QString::fromUtf8(c.bytes));
        const QStringList before = exportedFiles();

        // The same result is exported twice: the second export must get a name of its own and
        // leave the first file in place.
        const std::optional<QUrl> first = vm->exportResultForSharing();
        const std::optional<QUrl> second = vm->exportResultForSharing();
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(first->isLocalFile() && second->isLocalFile());
        EXPECT_NE(*first, *second);
        for (const QUrl &url : { *first, *second }) {
            const QFileInfo file(url.toLocalFile());
            EXPECT_EQ(file.absolutePath(), files::privateFolder());
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(file.fileName()).hasMatch())
                << file.fileName().toStdString();
            // UTF-8 without a byte-order mark; PNG bytes as they came.
            EXPECT_EQ(contents(file.filePath()), c.bytes);
            EXPECT_EQ(modeOf(file.filePath()), 0600u);
        }
        // Exactly two more files, so no visible temporary file stays behind.
        EXPECT_EQ(exportedFiles().size(), before.size() + 2);
    }
    // The folder is closed to others as well, so they cannot even list the names in it.
    EXPECT_EQ(modeOf(*files::privateFolder()), 0700u);
}

TEST_F(ResultActionsTest, ExportOfAPDFHandsOverItsOwnFile)
{
    runToResult(OutputFormat::pdf, QStringLiteral("Report body"));
    const auto *pdf = vm->engineState().asResult()->payload.asPDFFile();
    ASSERT_TRUE(pdf);
    const QStringList before = exportedFiles();
    // The run already wrote the PDF, so its own URL comes back and the folder listing stays the
    // same.
    EXPECT_EQ(vm->exportResultForSharing(), pdf->url);
    EXPECT_EQ(exportedFiles(), before);
}

TEST_F(ResultActionsTest, AnExportThatCannotBeWrittenGivesNothing)
{
    // The result is made first, while the folders can still be created; only the export meets the
    // blocked paths.
    runToResult(OutputFormat::text, QStringLiteral("text"));
    // Neither private folder can be made: both places are taken by plain files.
    const QString runtime = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("quenvara"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir(runtime).removeRecursively();
    QDir(cache).removeRecursively();
    // The cache folder's parent may not exist yet, and without it the blocking file could not be
    // created.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    for (const QString &path : { runtime, cache }) {
        QFile blocker(path);
        // Opening for writing creates an empty file, closed again at the end of the loop body. A
        // directory cannot be made where a plain file stands, whatever the user's rights are.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    EXPECT_EQ(vm->exportResultForSharing(), std::nullopt);
    EXPECT_EQ(vm->statusNote(), std::nullopt);
}

} // namespace
} // namespace qv::test
