/*
 * Checks how clipboard contents turn into a payload and how results go back onto the clipboard.
 * The read and copy tests set up a FakeClipboard, call the PlatformClipboard functions on it and
 * look at its fields afterwards. The last test runs the same functions through SystemClipboard and
 * compares the outcome with what QClipboard itself reports.
 */
#include "run/io/PlatformClipboard.h"

#include "platform/clipboard/Clipboard.h"
#include "support/FakeClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

namespace PlatformClipboard = qv::PlatformClipboard;
using qv::ResultPayload;
using qv::test::FakeClipboard;

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage blueImage()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

// Text counts as content only if something other than white space is in it, and the ideographic
// space U+3000 is white space here too. Image and PDF data count by being present: an empty
// QByteArray is content, an unset optional is not.
TEST(ClipboardPayload, HasContentRules)
{
    struct Case
    {
        PlatformClipboard::Payload payload;
        bool hasContent;
    };
    const Case cases[] = {
        { {}, false },
        { { " \n\t\u3000", {}, {}, {} }, false },
        { { " a ", {}, {}, {} }, true },
        { { "", QByteArray(), {}, {} }, true },
        { { "", {}, QByteArray(), {} }, true },
        { { "", {}, {}, { QUrl::fromLocalFile("/a.png") } }, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.payload.hasContent(), c.hasContent) << c.payload.text.toStdString();
}

TEST(ClipboardRead, TakesEachFormatAsStored)
{
    FakeClipboard clipboard;
    clipboard.plainText = "text";
    // These bytes are no valid PNG, so getting them back unchanged shows that read neither decodes
    // nor re-encodes stored PNG data.
    clipboard.formats.insert("image/png", "not really a png");
    clipboard.formats.insert("application/pdf", "%PDF");
    clipboard.builtImage = blueImage();
    const auto payload = PlatformClipboard::read(clipboard);
    EXPECT_EQ(payload.text, "text");
    // PNG data wins over the built image, untouched.
    EXPECT_EQ(payload.imagePNGData, QByteArray("not really a png"));
    EXPECT_EQ(payload.pdfData, QByteArray("%PDF"));
}

TEST(ClipboardRead, ConvertsAnImageWithoutPNGData)
{
    FakeClipboard clipboard;
    clipboard.builtImage = blueImage();
    const auto png = PlatformClipboard::read(clipboard).imagePNGData;
    ASSERT_TRUE(png);
    // PNG is lossless, so size and colour must survive the conversion exactly.
    const QImage back = QImage::fromData(*png, "PNG");
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ClipboardRead, KeepsLocalFilesOnceInOrder)
{
    FakeClipboard clipboard;
    // The web URL is dropped. "/home/u/./x/../b.pdf" cleans to "/home/u/b.pdf", which is already
    // listed, and the second a.png is a plain repeat, so five entries become two in the order of
    // first appearance.
    clipboard.uriList = {
        QUrl::fromLocalFile("/home/u/b.pdf"),
        QUrl("https://example.com/a.png"),
        QUrl::fromLocalFile("/home/u/./x/../b.pdf"),
        QUrl::fromLocalFile("/home/u/a.png"),
        QUrl::fromLocalFile("/home/u/a.png"),
    };
    EXPECT_EQ(PlatformClipboard::read(clipboard).fileURLs,
        (QList<QUrl> { QUrl::fromLocalFile("/home/u/b.pdf"), QUrl::fromLocalFile("/home/u/a.png") }));

    // The URL kept is the first one as read, not its cleaned form.
    EXPECT_EQ(PlatformClipboard::uniqueFileURLs({ QUrl::fromLocalFile("/a/./b.png"), QUrl::fromLocalFile("/a/b.png") }),
        QList<QUrl> { QUrl::fromLocalFile("/a/./b.png") });
}

TEST(ClipboardCopy, ImageOrRawPNGData)
{
    FakeClipboard clipboard;
    clipboard.plainText = "old";
    const QByteArray png = pngOf(blueImage());
    ASSERT_TRUE(PlatformClipboard::copyImage(clipboard, png));
    ASSERT_TRUE(clipboard.builtImage);
    EXPECT_EQ(clipboard.builtImage->size(), QSize(3, 2));
    // A copy replaces the whole clipboard, so the old text must not remain beside the image.
    EXPECT_FALSE(clipboard.plainText);

    // Bytes that don't decode still go on the clipboard, typed as PNG.
    ASSERT_TRUE(PlatformClipboard::copyImage(clipboard, "garbage"));
    EXPECT_EQ(clipboard.data("image/png"), QByteArray("garbage"));
    // The image built by the first copy must be gone as well, or a reader could get the old
    // picture with the new bytes.
    EXPECT_FALSE(clipboard.builtImage);
}

TEST(ClipboardCopy, PayloadsAndRefusal)
{
    FakeClipboard clipboard;
    // The stale PDF shows that copying a text payload clears formats it does not write itself.
    clipboard.formats.insert("application/pdf", "stale");
    ASSERT_TRUE(PlatformClipboard::copyPayload(clipboard, ResultPayload::text("answer")));
    EXPECT_EQ(clipboard.plainText, "answer");
    EXPECT_FALSE(clipboard.data("application/pdf"));

    ASSERT_TRUE(PlatformClipboard::copyPayload(
        clipboard, ResultPayload::pdfFile(QUrl::fromLocalFile("/run/user/1/quenvara/My Report-1A2B3C4D.pdf"), "body")));
    // A PDF file result is copied as its local path in plain text; the "body" text is not what
    // lands there.
    EXPECT_EQ(clipboard.plainText, "/run/user/1/quenvara/My Report-1A2B3C4D.pdf");

    ASSERT_TRUE(PlatformClipboard::copyPayload(clipboard, ResultPayload::imagePNG(pngOf(blueImage()))));
    EXPECT_TRUE(clipboard.builtImage);

    // Text, a decodable image and raw PNG bytes are each tried, so a refused write has to be
    // reported for all three kinds.
    clipboard.refuseWrites = true;
    EXPECT_FALSE(PlatformClipboard::copyPayload(clipboard, ResultPayload::text("answer")));
    EXPECT_FALSE(PlatformClipboard::copyPayload(clipboard, ResultPayload::imagePNG(pngOf(blueImage()))));
    EXPECT_FALSE(PlatformClipboard::copyPayload(clipboard, ResultPayload::imagePNG("garbage")));
}

// The same paths against QClipboard under the offscreen platform.
TEST(ClipboardOnSystem, ReadsAndCopiesThroughQClipboard)
{
    qv::SystemClipboard clipboard;
    // setMimeData hands this object to QClipboard, which deletes it, so the test must not.
    auto *mime = new QMimeData;
    mime->setText("  ");
    mime->setImageData(blueImage());
    mime->setUrls(
        { QUrl::fromLocalFile("/tmp/a.svg"), QUrl("https://example.com/"), QUrl::fromLocalFile("/tmp/../tmp/a.svg") });
    QGuiApplication::clipboard()->setMimeData(mime);

    const auto payload = PlatformClipboard::read(clipboard);
    // Blank text is kept as read. The payload still has content because of the image and the file
    // URL.
    EXPECT_EQ(payload.text, "  ");
    ASSERT_TRUE(payload.imagePNGData);
    EXPECT_EQ(QImage::fromData(*payload.imagePNGData).size(), QSize(3, 2));
    EXPECT_FALSE(payload.pdfData);
    // The two spellings of a.svg clean to the same path and the web URL is dropped, which leaves
    // one entry.
    EXPECT_EQ(payload.fileURLs, QList<QUrl> { QUrl::fromLocalFile("/tmp/a.svg") });
    EXPECT_TRUE(payload.hasContent());

    ASSERT_TRUE(PlatformClipboard::copyPayload(clipboard, ResultPayload::text("copied")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");
    // Reading back after the text copy shows that the earlier image is gone from the system
    // clipboard too.
    EXPECT_FALSE(PlatformClipboard::read(clipboard).imagePNGData);

    ASSERT_TRUE(PlatformClipboard::copyImage(clipboard, pngOf(blueImage())));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(3, 2));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    ASSERT_TRUE(PlatformClipboard::copyImage(clipboard, "garbage"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), QByteArray("garbage"));
}

} // namespace
