/*
 * Pins down the exact results of the attachment loader for files, clipboard contents and PDF text:
 * kinds, names, MIME types, notice wording and order. The fixture writes small files into a
 * temporary folder and hands their URLs to the synchronous loaders, whose results are compared
 * field by field. The last test runs the coroutine versions on similar input and expects the same
 * names and notices.
 */
#include "run/io/AttachmentLoader.h"

#include "run/io/PdfTestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qv::AttachmentLoadResult;
using qv::InputAttachment;
using qv::InputAttachmentKind;
using qv::test::pdfWithPages;

// The rectangle covers the whole drawing in one colour, so a pixel in the middle has a known value
// at whatever size it is rendered.
const QByteArray kSquareSVG
    = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" fill="#00ff00"/></svg>)";

class AttachmentLoaderTest : public testing::Test
{
protected:
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one. The file is closed, and so flushed, when f goes out of scope, before the loader
    // sees the URL.
    QUrl file(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }
    // Only builds the URL and creates nothing, so the path does not exist unless the test made it
    // by other means.
    QUrl missing(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

    // Must stay declared before m_dir, which is initialized from its path. The folder and its
    // files are removed with the fixture, and each test gets a new one, so names can be reused
    // between tests.
    QTemporaryDir m_tmp;
    QDir m_dir { m_tmp.path() };
};

QStringList namesOf(const QList<InputAttachment> &attachments)
{
    QStringList names;
    for (const InputAttachment &a : attachments)
        names << a.filename;
    return names;
}

// The extension alone decides the kind, whatever its case: the text "not a real png" is accepted
// as an image and kept byte for byte.
TEST_F(AttachmentLoaderTest, EachSupportedFileBecomesItsAttachment)
{
    const QByteArray pdf = pdfWithPages({ "Invoice 42" });
    const auto result = qv::loadAttachmentsSync({
        file("shot.png", "not a real png"),
        file("Report.PDF", pdf),
        file("Logo.Svg", kSquareSVG),
    });
    EXPECT_TRUE(result.notices.isEmpty()) << result.notices.join('|').toStdString();
    ASSERT_EQ(result.attachments.size(), 3);

    const InputAttachment &png = result.attachments[0];
    EXPECT_EQ(png.kind, InputAttachmentKind::image);
    EXPECT_EQ(png.filename, "shot.png");
    EXPECT_EQ(png.mimeType, "image/png");
    EXPECT_EQ(png.bytes, "not a real png");
    EXPECT_FALSE(png.extractedText);

    const InputAttachment &document = result.attachments[1];
    EXPECT_EQ(document.kind, InputAttachmentKind::pdf);
    EXPECT_EQ(document.filename, "Report.PDF");
    EXPECT_EQ(document.mimeType, "application/pdf");
    EXPECT_EQ(document.bytes, pdf);
    // Comparing an optional with a string is true only when it holds a value, so this also proves
    // that text was found.
    EXPECT_EQ(document.extractedText, "Invoice 42");

    const InputAttachment &drawing = result.attachments[2];
    EXPECT_EQ(drawing.kind, InputAttachmentKind::svg);
    EXPECT_EQ(drawing.filename, "Logo.Svg");
    // The MIME type describes the rendered bytes, while the filename keeps the name of the source
    // drawing.
    EXPECT_EQ(drawing.mimeType, "image/png");
    const QImage raster = QImage::fromData(drawing.bytes, "PNG");
    // The 20 by 20 drawing is scaled up to 1024 by 1024, a factor of 51.2, rather than rendered at
    // its own size.
    EXPECT_EQ(raster.size(), QSize(1024, 1024));
    EXPECT_EQ(raster.pixelColor(512, 512), QColor(Qt::green));
    EXPECT_FALSE(drawing.extractedText);

    // A set drops duplicates, so a size of 3 proves that the ids differ.
    QSet<QUuid> ids;
    for (const InputAttachment &a : result.attachments) {
        EXPECT_FALSE(a.id.isNull());
        ids.insert(a.id);
    }
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(AttachmentLoaderTest, UnusableFilesGiveNoticesInListOrder)
{
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The loader has to give its notice without blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath("pipe.pdf")).constData(), 0600), 0);
    m_dir.mkdir("folder.png");
    const auto result = qv::loadAttachmentsSync({
        file("broken.svg", "<svg"),
        file("ok.png", "png"),
        file("notes.TXT", "text"),
        file("Makefile", "all:"),
        missing("gone.png"),
        missing("gone.pdf"),
        missing("gone.svg"),
        QUrl::fromLocalFile(m_dir.filePath("pipe.pdf")),
        QUrl::fromLocalFile(m_dir.filePath("folder.png")),
        file("empty.svg", ""),
        file("archive.tar.gz", "gz"),
    });
    // The good file sits second in the list, so a failure before it must not end the load.
    EXPECT_EQ(namesOf(result.attachments), QStringList { "ok.png" });
    // The extension is lowercased in the message while the filename keeps its case. Only the last
    // suffix counts, so archive.tar.gz gives .gz, and a name without one gives .unknown. SVG files
    // share one notice whether they are missing, empty or malformed.
    EXPECT_EQ(result.notices,
        (QStringList {
            "Could not rasterize SVG file: broken.svg",
            "Unsupported file type: .txt (notes.TXT)",
            "Unsupported file type: .unknown (Makefile)",
            "Could not read PNG file: gone.png",
            "Could not read PDF file: gone.pdf",
            "Could not rasterize SVG file: gone.svg",
            "Could not read PDF file: pipe.pdf",
            "Could not read PNG file: folder.png",
            "Could not rasterize SVG file: empty.svg",
            "Unsupported file type: .gz (archive.tar.gz)",
        }));
}

TEST_F(AttachmentLoaderTest, NoURLsGiveNothing) { EXPECT_EQ(qv::loadAttachmentsSync({}), AttachmentLoadResult {}); }

// Kept pages are joined by a blank line and blank pages add no separator: "One", "", "Three" gives
// one gap, not two. When no page has text the result is nullopt, not an empty string, and the same
// goes for bytes that are not a PDF.
TEST(ExtractPDFText, KeepsOnlyPagesWithText)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const Case cases[] = {
        { "two pages", pdfWithPages({ "First page", "Second page" }), QString("First page\n\nSecond page") },
        { "blank first page", pdfWithPages({ "", "Only text" }), QString("Only text") },
        { "blank middle page", pdfWithPages({ "One", "", "Three" }), QString("One\n\nThree") },
        { "only blank pages", pdfWithPages({ "", "" }), std::nullopt },
        { "not a PDF", "hello", std::nullopt },
        { "empty", QByteArray(), std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv::extractPDFText(c.bytes), c.text) << c.name;
}

// Failing to extract text is not a reason for a notice. Even bytes that are no PDF are attached
// unchanged, unlike a broken SVG, which has nothing to attach once rendering fails.
TEST_F(AttachmentLoaderTest, APDFWithoutTextIsStillAttached)
{
    const auto result = qv::loadAttachmentsSync({ file("scan.pdf", pdfWithPages({ "" })), file("junk.pdf", "junk") });
    EXPECT_TRUE(result.notices.isEmpty());
    ASSERT_EQ(result.attachments.size(), 2);
    for (const InputAttachment &a : result.attachments) {
        EXPECT_EQ(a.kind, InputAttachmentKind::pdf);
        EXPECT_FALSE(a.extractedText) << a.filename.toStdString();
    }
    EXPECT_EQ(result.attachments[1].bytes, "junk");
}

TEST_F(AttachmentLoaderTest, ClipboardImageThenPDFThenFiles)
{
    qv::PlatformClipboard::Payload payload;
    payload.text = "ignored text";
    // An empty array still counts as an image being present and yields an attachment with no
    // bytes; a field never assigned yields none.
    payload.imagePNGData = QByteArray();
    payload.pdfData = pdfWithPages({ "Pasted" });
    payload.fileURLs = { file("a.png", "png"), file("b.doc", "doc") };

    const auto result = qv::makeAttachmentsSync(payload);
    // Pasted data has no filename, so it gets fixed names, and it comes before the copied files.
    // The text is ignored.
    EXPECT_EQ(namesOf(result.attachments), (QStringList { "ClipboardImage.png", "ClipboardDocument.pdf", "a.png" }));
    EXPECT_EQ(result.notices, QStringList { "Unsupported file type: .doc (b.doc)" });
    EXPECT_EQ(result.attachments[0].kind, InputAttachmentKind::image);
    EXPECT_EQ(result.attachments[0].mimeType, "image/png");
    EXPECT_TRUE(result.attachments[0].bytes.isEmpty());
    EXPECT_EQ(result.attachments[1].kind, InputAttachmentKind::pdf);
    EXPECT_EQ(result.attachments[1].mimeType, "application/pdf");
    EXPECT_EQ(result.attachments[1].extractedText, "Pasted");
}

TEST(ClipboardAttachments, TextAloneGivesNothing)
{
    qv::PlatformClipboard::Payload payload;
    payload.text = "just text";
    EXPECT_EQ(qv::makeAttachmentsSync(payload), AttachmentLoadResult {});
}

TEST_F(AttachmentLoaderTest, AsyncLoadersGiveTheSameResult)
{
    const QList<QUrl> urls { file("d.svg", kSquareSVG), file("x.txt", "x") };
    // Blocks the test until the coroutine has finished and returns its result.
    const auto loaded = QCoro::waitFor(qv::loadAttachments(urls));
    EXPECT_EQ(namesOf(loaded.attachments), QStringList { "d.svg" });
    EXPECT_EQ(loaded.notices, QStringList { "Unsupported file type: .txt (x.txt)" });

    qv::PlatformClipboard::Payload payload;
    payload.imagePNGData = QByteArray("png");
    payload.fileURLs = urls;
    const auto made = QCoro::waitFor(qv::makeAttachments(payload));
    EXPECT_EQ(namesOf(made.attachments), (QStringList { "ClipboardImage.png", "d.svg" }));
    // Holds because both calls load the same URLs and the pasted image adds no notice.
    EXPECT_EQ(made.notices, loaded.notices);
}

} // namespace
