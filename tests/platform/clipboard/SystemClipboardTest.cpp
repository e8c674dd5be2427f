/*
 * Exercises the system clipboard wrapper through the application's real QClipboard, in both
 * directions. The reading tests stage a QMimeData directly on QClipboard and read it back through
 * the wrapper; the writing test uses the wrapper at both ends. A format that is absent reads as an
 * empty optional, or as an empty list for URLs, and each test begins from a cleared clipboard.
 */
#include "platform/clipboard/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// The offscreen platform keeps an in-process clipboard, so these run against the real QClipboard.
class SystemClipboardTest : public testing::Test
{
protected:
    // The clipboard belongs to the whole process, so whatever one test leaves behind would
    // otherwise be read by the next.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    // QClipboard takes ownership of the QMimeData, so callers allocate it with new and must not
    // delete it.
    void stage(QMimeData *mime) { QGuiApplication::clipboard()->setMimeData(mime); }

    qv::SystemClipboard clipboard;
};

QImage redSquare()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST_F(SystemClipboardTest, EmptyClipboardReadsAsNothing)
{
    EXPECT_FALSE(clipboard.text());
    EXPECT_FALSE(clipboard.data("image/png"));
    EXPECT_FALSE(clipboard.image());
    EXPECT_TRUE(clipboard.urls().isEmpty());
}

TEST_F(SystemClipboardTest, ReadsEachFormatThatIsThere)
{
    auto *mime = new QMimeData;
    mime->setText("hello");
    mime->setData("application/pdf", "%PDF-1.4");
    mime->setUrls({ QUrl::fromLocalFile("/home/a.png"), QUrl("https://example.com/") });
    stage(mime);

    EXPECT_EQ(clipboard.text(), "hello");
    EXPECT_EQ(clipboard.data("application/pdf"), QByteArray("%PDF-1.4"));
    EXPECT_FALSE(clipboard.data("image/png"));
    EXPECT_EQ(clipboard.urls(), (QList<QUrl> { QUrl::fromLocalFile("/home/a.png"), QUrl("https://example.com/") }));
}

TEST_F(SystemClipboardTest, ImageDataIsReadAsAnImage)
{
    auto *mime = new QMimeData;
    mime->setImageData(redSquare());
    stage(mime);
    const auto image = clipboard.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 4));
    EXPECT_EQ(image->pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(SystemClipboardTest, WritesReplaceTheWholeContents)
{
    ASSERT_TRUE(clipboard.writeData("application/pdf", "pdf bytes"));
    EXPECT_EQ(clipboard.data("application/pdf"), QByteArray("pdf bytes"));

    ASSERT_TRUE(clipboard.writeText("only text"));
    EXPECT_EQ(clipboard.text(), "only text");
    // Writing text has to drop the PDF bytes written before it, or a paste could pick up a format
    // from an older copy.
    EXPECT_FALSE(clipboard.data("application/pdf"));

    ASSERT_TRUE(clipboard.writeImage(redSquare()));
    EXPECT_TRUE(clipboard.image());
    EXPECT_FALSE(clipboard.text());

    clipboard.clear();
    EXPECT_FALSE(clipboard.image());
}

// The refusal comes back as a false result, which the caller has to check.
TEST_F(SystemClipboardTest, ANullImageIsNotTaken) { EXPECT_FALSE(clipboard.writeImage(QImage())); }

} // namespace
