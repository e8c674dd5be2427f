/*
 * Checks exported PDFs by reading them back with Poppler: the text on each page, where it sits,
 * the fonts, the document title and the file on disk. Most tests render to bytes and pass them to
 * a helper that splits each page into a title strip and a body, then compare the body with the
 * input. The export tests go on to check the file's name, folder and permissions, and the error
 * raised when no folder can be made.
 */
#include "run/io/PDFExportService.h"

#include "platform/files/PrivateFiles.h"
#include "run/io/PdfTestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace PDFExportService = qv::PDFExportService;
using qv::test::openPDF;

// The two areas cover a 612 by 792 point page without gap or overlap, as 60 + 732 = 792.
const QRectF kTitleArea(0, 0, 612, 60);
const QRectF kBodyArea(0, 60, 612, 732);

struct PrintedPage
{
    QString title;
    QString body;
};

// Every page read through here is also checked for its size. An unreadable document gives an empty
// list after a recorded failure, so callers assert the page count before indexing.
QList<PrintedPage> printed(const QByteArray &pdf)
{
    const auto document = openPDF(pdf);
    EXPECT_TRUE(document);
    QList<PrintedPage> pages;
    if (!document)
        return pages;
    for (int i = 0; i < document->numPages(); ++i) {
        const auto page = document->page(i);
        EXPECT_EQ(page->pageSizeF(), QSizeF(612, 792));
        pages.append({ page->text(kTitleArea).trimmed(), page->text(kBodyArea) });
    }
    return pages;
}

// Wrapping and page breaks change the whitespace in extracted text, so comparisons are made with
// all of it removed.
QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Numbered words, so a character printed twice or lost shows up.
QString numberedWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("word%1").arg(i);
    return words.join(QLatin1Char(' '));
}

// A null string and one of only whitespace are treated alike, and the title is still printed above
// the placeholder.
TEST(PDFExport, BlankTextPrintsNoContent)
{
    for (const QString &text : { QString(), QString(" \n\t ") }) {
        const auto pages = printed(PDFExportService::renderPDF(text, "Title"));
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].title, "Title");
        EXPECT_EQ(pages[0].body.trimmed(), "No content.");
    }
}

TEST(PDFExport, LongTextRunsOverPagesPrintingEveryCharacterOnce)
{
    QString text;
    // Words are unique over the whole text, such as p3w17 for word 17 of paragraph 3, so a line
    // repeated or dropped at a page break changes the result. The 40 paragraphs hold 2400 words.
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        text += numberedWords(60).replace("word", QStringLiteral("p%1w").arg(paragraph)) + "\n\n";
    const QByteArray pdf = PDFExportService::renderPDF(text, "Meeting notes: week 3");

    const auto pages = printed(pdf);
    ASSERT_GT(pages.size(), 3);
    QString body;
    for (const PrintedPage &page : pages) {
        EXPECT_EQ(page.title, "Meeting notes: week 3");
        body += page.body;
    }
    // Joining the pages in order makes this a check of order as well as of completeness.
    EXPECT_EQ(withoutSpaces(body), withoutSpaces(text));

    // Nothing is drawn outside the body frame or over the title.
    const auto document = openPDF(pdf);
    for (int i = 0; i < document->numPages(); ++i) {
        for (const auto &box : document->page(i)->textList()) {
            const QRectF r = box->boundingBox();
            // Skips the title, whose words lie above the body. Its first word is matched by its
            // text, which does not occur among the numbered words.
            if (box->text() == "Meeting" || r.bottom() < 60)
                continue;
            // The limits allow half a point of slack around a frame from 40 to 572 across and 66
            // to 752 down, which leaves 40 points free at the left, right and bottom.
            EXPECT_GE(r.left(), 39.5) << i;
            EXPECT_LE(r.right(), 572.5) << i;
            EXPECT_GE(r.top(), 65.5) << i;
            EXPECT_LE(r.bottom(), 752.5) << i << " " << box->text().toStdString();
        }
    }
}

TEST(PDFExport, AnUnbrokenWordIsBrokenAcrossLinesAndPages)
{
    QString word;
    // Builds 3000 characters without a space, starting 0a1b2c. The digit and letter cycles have
    // different lengths, so the pattern repeats only after 130 pairs.
    for (int i = 0; i < 1500; ++i)
        word += QString::number(i % 10) + QChar('a' + i % 26);
    const auto pages = printed(PDFExportService::renderPDF(word, "T"));
    ASSERT_GE(pages.size(), 1);
    QString body;
    for (const PrintedPage &page : pages)
        body += page.body;
    // Also fails if a hyphen or any other visible character is added where the word is broken.
    EXPECT_EQ(withoutSpaces(body), word);
}

TEST(PDFExport, LeadingBlankLinesArePrinted)
{
    // Returns the top edge of each "Hello" on the first page, in points from the top of the page.
    // The title is "T", so it is never among them.
    auto topsOfHello = [](const QString &text) {
        QList<double> tops;
        const auto document = openPDF(PDFExportService::renderPDF(text, "T"));
        for (const auto &box : document->page(0)->textList()) {
            if (box->text() == "Hello")
                tops.append(box->boundingBox().top());
        }
        return tops;
    };
    const auto twoLines = topsOfHello("Hello\nHello");
    ASSERT_EQ(twoLines.size(), 2);
    // The line height is measured rather than assumed, so the check below follows the font in use.
    const double lineHeight = twoLines[1] - twoLines[0];
    EXPECT_GT(lineHeight, 12);
    EXPECT_LT(lineHeight, 20);
    EXPECT_GT(twoLines[0], 66);
    EXPECT_LT(twoLines[0], 80);

    const auto lowered = topsOfHello("\n\n\nHello");
    ASSERT_EQ(lowered.size(), 1);
    EXPECT_NEAR(lowered[0] - twoLines[0], 3 * lineHeight, 0.5);
}

TEST(PDFExport, UsesHelveticaAndNamesTheDocument)
{
    const auto document = openPDF(PDFExportService::renderPDF("Body text", "Quarterly: Report"));
    // This reads the document's metadata, not the title drawn on the page.
    EXPECT_EQ(document->info("Title"), "Quarterly: Report");
    QStringList fonts;
    for (const Poppler::FontInfo &font : document->fonts())
        fonts << font.name();
    EXPECT_TRUE(fonts.join(',').contains("NimbusSans")) << fonts.join(',').toStdString();
}

TEST(PDFExport, ExportWritesAPrivateFileNamedAfterTheTitle)
{
    struct Case
    {
        QString title;
        QString expectedTitle;
        QString stem;
    };
    // Outer whitespace is trimmed and a blank title falls back to a default. Only the filename has
    // the slash, colon and tab replaced by hyphens, so "a/b: c" is printed as it is but saved as
    // "a-b- c".
    const Case cases[] = {
        { "  Weekly Summary  ", "Weekly Summary", "Weekly Summary" },
        { " \n ", "Quenvara Result", "Quenvara Result" },
        { "a/b: c", "a/b: c", "a-b- c" },
        { "Line\tbreak", "Line\tbreak", "Line-break" },
    };
    for (const Case &c : cases) {
        const QUrl url = PDFExportService::exportPDF("Some output", c.title);
        ASSERT_TRUE(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.absolutePath(), *qv::files::privateFolder());
        // The stem is followed by eight uppercase hex digits. Escaping keeps characters in the
        // stem from being read as pattern syntax.
        const QRegularExpression name("^" + QRegularExpression::escape(c.stem) + "-[0-9A-F]{8}\\.pdf$");
        EXPECT_TRUE(name.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
        // The struct keyword is needed because the function stat has the same name as the type.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &info), 0);
        // The mask removes the file type bits, leaving read and write for the owner and nothing
        // for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        QFile pdf(file.filePath());
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const auto pages = printed(pdf.readAll());
        ASSERT_EQ(pages.size(), 1);
        // The expected title is simplified because a tab is drawn as a space: "Line\tbreak" reads
        // back as "Line break".
        EXPECT_EQ(pages[0].title, c.expectedTitle.simplified());
    }
}

TEST(PDFExport, EachExportIsANewFileEvenForALongTitle)
{
    // The accented letter takes two bytes in UTF-8, so this title is 400 * 2 + 1 + 400 = 1201
    // bytes. Common Linux file systems allow 255 bytes per name, so shortening has to count bytes
    // and not characters.
    const QString title = QString(400, QChar(0x00E9)) + "/" + QString(400, 'x');
    const QUrl first = PDFExportService::exportPDF("one", title);
    const QUrl second = PDFExportService::exportPDF("two", title);
    // The title is the same both times, so the names can differ only in the suffix.
    EXPECT_NE(first, second);
    EXPECT_LT(first.fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFile::exists(first.toLocalFile()));
    EXPECT_TRUE(QFile::exists(second.toLocalFile()));
}

TEST(PDFExport, NoPrivateFolderFailsWithWriteFailed)
{
    // A regular file where the folders would go: no folder can be made, not even by root.
    const QString blocker = qEnvironmentVariable("HOME") + "/blocker";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both locations point below the regular file, so neither can serve as a fallback for the
    // other.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(blocker + "/run"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker + "/cache"));
    try {
        PDFExportService::exportPDF("text", "title");
        // Reached only if the export did not throw, which must count as a failure.
        ADD_FAILURE() << "exported";
    } catch (const qv::PDFExportServiceError &error) {
        EXPECT_EQ(error.errorCase(), qv::PDFExportServiceErrorCase::writeFailed);
        EXPECT_EQ(error.errorDescription(), "Could not write the generated PDF file.");
    }
    // This error is built by hand, so only its message is checked, not the situation that raises
    // it.
    EXPECT_EQ(qv::PDFExportServiceError(qv::PDFExportServiceErrorCase::contextUnavailable).errorDescription(),
        "Could not initialize PDF context.");
}

TEST(PDFExport, AsyncExportRunsInTheBackground)
{
    // Waits for the background export to finish, so the file must already exist when the URL
    // arrives.
    const QUrl url = QCoro::waitFor(PDFExportService::exportPDFAsync("async text", "Async"));
    EXPECT_TRUE(QFile::exists(url.toLocalFile()));
    EXPECT_TRUE(url.fileName().startsWith("Async-"));
}

} // namespace
