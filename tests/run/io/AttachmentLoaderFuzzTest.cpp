/*
 * Feeds damaged, random and deliberately extreme input to the attachment loader, the PDF text
 * extractor and the SVG rasterizer, and checks what must hold for any bytes at all. Expected
 * output is unknown for such input, so the tests assert shapes instead: one attachment or notice
 * per file, text that is either absent or not blank, and a PNG or the rasterizer's own error type.
 * Each fuzzing test seeds its own generator with a fixed number and mutates small valid samples,
 * so much of the input stays close to the real format. Two tests also count successes, because a
 * loader that refused everything would otherwise pass.
 */
#include "PdfTestSupport.h"
#include "run/io/AttachmentLoader.h"
#include "run/io/SVGRasterizer.h"
#include "support/Fuzz.h"
#include "support/Images.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <exception>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

// The hex escape ends at P only because P is not a hex digit; a character from 0-9 or A-F in that
// place would be read as part of the escape.
const QByteArray kPNGSignature("\x89PNG\r\n\x1a\n", 8);

QByteArray pngSample() { return test::pngBytes(16, 8); }

// The svg delimiter on the raw string is required: the text contains url(#g) followed by a quote,
// which would end a plain raw string. The drawing mixes a gradient, dashes, a reference, an entity
// and a numeric character, so that mutations land in different kinds of syntax.
const QByteArray kSVGSample = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="100"
     viewBox="0 0 200 100"><defs><linearGradient id="g"><stop offset="0" stop-color="#f00"/>
<stop offset="1" stop-color="#00f"/></linearGradient></defs><rect width="200" height="100" fill="url(#g)"/>
<circle cx="50" cy="50" r="40" stroke="black" stroke-dasharray="4 2"/><use xlink:href="#g"/>
<text x="10" y="90" font-size="12">Hello &amp; &#233;</text></svg>)svg";

// Files dropped on the canvas are the user's, but their bytes may be
// anything: garbage under a known extension gives an attachment or a notice,
// one per file, never a crash or an exception.
TEST(AttachmentLoaderFuzz, GarbageFilesUnderEveryExtension)
{
    const QList<QByteArray> samples { pngSample(), test::pdfWithPages({ QStringLiteral("Invoice 42"), QString() }),
        kSVGSample };
    // The mixed-case entries check that matching ignores case, while txt and the empty extension
    // lead to notices.
    const QStringList extensions { QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("svg"),
        QStringLiteral("PDF"), QStringLiteral("Svg"), QStringLiteral("txt"), QString() };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fuzzer fuzz(701);
    int file = 0;
    int attached = 0;
    for (int round = 0; round < 150; ++round) {
        QList<QUrl> urls;
        QList<QByteArray> contents;
        // Counting from one keeps every round's list non-empty.
        for (std::size_t n = 1 + fuzz.below(3); n > 0; --n) {
            const QString extension = fuzz.pick(extensions);
            // The sample is picked independently of the extension, so a PDF body can end up under
            // a png name.
            const QByteArray &sample = fuzz.pick(samples);
            const QByteArray bytes = fuzz.oneIn(5) ? fuzz.noise(2048) : fuzz.mutate(sample);
            // The counter runs on across rounds, so no file replaces an earlier one. File 7 with
            // extension PDF becomes f7.PDF, and with the empty extension f7, without a trailing
            // dot.
            const QString path = dir.filePath(QStringLiteral("f%1%2%3").arg(file++).arg(
                extension.isEmpty() ? QString() : QStringLiteral("."), extension));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            urls.append(QUrl::fromLocalFile(path));
            contents.append(bytes);
        }
        const AttachmentLoadResult result = loadAttachmentsSync(urls);
        ASSERT_EQ(result.attachments.size() + result.notices.size(), urls.size());
        attached += int(result.attachments.size());
        for (const InputAttachment &attachment : result.attachments) {
            // Files that gave notices leave no attachment, so positions here do not line up with
            // contents. The bytes are therefore looked up among all files of the round.
            switch (attachment.kind) {
            case InputAttachmentKind::image:
            case InputAttachmentKind::pdf:
                // Taken as they are: the service judges the bytes.
                ASSERT_TRUE(contents.contains(attachment.bytes));
                break;
            case InputAttachmentKind::svg:
                // A drawing is attached as its rendered PNG, not as its source, so only the
                // signature can be checked.
                ASSERT_TRUE(attachment.bytes.startsWith(kPNGSignature));
                break;
            }
            // A document without text must leave the optional unset; an engaged but blank string
            // is a failure.
            if (attachment.extractedText) {
                ASSERT_FALSE(attachment.extractedText->trimmed().isEmpty());
            }
        }
    }
    // The 150 rounds write at least 150 files, so this bound fails if the loader turns most of
    // them into notices.
    EXPECT_GT(attached, 80);
}

TEST(AttachmentLoaderFuzz, PDFTextOfDamagedDocuments)
{
    const QByteArray sample = test::pdfWithPages({ QStringLiteral("First page"), QStringLiteral("Second") });
    Fuzzer fuzz(702);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = fuzz.oneIn(6) ? fuzz.noise(4096) : fuzz.mutate(sample);
        // Noise gets a PDF header in front of it this way, and a mutated sample gets a second one.
        if (fuzz.oneIn(6))
            bytes.prepend("%PDF-1.7\n");
        // Prints the input with any failed assertion, so the failing document can be rebuilt from
        // the log.
        SCOPED_TRACE(Fuzzer::hex(bytes));
        const std::optional<QString> text = extractPDFText(bytes);
        if (text) {
            ASSERT_FALSE(text->trimmed().isEmpty());
        }
    }
}

// Damaged drawings, and drawings built to exhaust the renderer: each gives a
// PNG or an SVGRasterizerError.
TEST(AttachmentLoaderFuzz, SVGsDamagedOrHostile)
{
    // Each entity is ten references to the one before. Starting from ten characters for a, b
    // expands to 100, c to 1000 and j to 10,000,000,000, from a few hundred bytes of source.
    QByteArray entities = "<!ENTITY a \"aaaaaaaaaa\">";
    for (char level = 'b'; level <= 'j'; ++level)
        entities
            += QByteArray("<!ENTITY ") + level + " \"" + (QByteArray("&") + char(level - 1) + ";").repeated(10) + "\">";
    // The root element is left open here, so each case that starts with it must add its own
    // closing tag. The two cases about extreme sizes write their own root, since the sizes sit on
    // it.
    const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="10" height="10">)svg";
    const QByteArray hostile[] = {
        // Exponential entity expansion.
        "<?xml version=\"1.0\"?><!DOCTYPE svg [" + entities + "]>" + svg + "<text y=\"5\">&j;</text></svg>",
        // Nesting far past any drawing.
        svg + QByteArray("<g>").repeated(100000) + "<rect width=\"5\" height=\"5\"/>"
            + QByteArray("</g>").repeated(100000) + "</svg>",
        // A reference to itself.
        svg + R"svg(<g id="a"><use xlink:href="#a"/></g></svg>)svg",
        // Dashes far below a pixel over a huge circle.
        svg + R"svg(<circle r="1e9" cx="5" cy="5" fill="none" stroke="red" stroke-dasharray="0.001"/></svg>)svg",
        // A blur and a filter region of a million pixels' radius.
        svg + R"svg(<filter id="f" x="-1e6" y="-1e6" width="2e6" height="2e6"><feGaussianBlur stdDeviation="1e6"/>
            </filter><rect width="10" height="10" filter="url(#f)"/></svg>)svg",
        // Sizes at the ends of the number range.
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="1e-30"><rect width="1e30" height="1e30"/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="-5" height="NaN" viewBox="0 0 0 0"/>)svg",
        // A pattern tile of a millionth of a unit.
        svg + R"svg(<pattern id="p" width="0.000001" height="0.000001" patternUnits="userSpaceOnUse">
            <rect width="1" height="1"/></pattern><rect width="10" height="10" fill="url(#p)"/></svg>)svg",
        // An embedded image that is not one.
        svg + R"svg(<image width="10" height="10" xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAB"/></svg>)svg",
    };
    // Built and fuzzed drawings share one list so that both go through the same checks.
    QList<QByteArray> cases(std::begin(hostile), std::end(hostile));
    Fuzzer fuzz(703);
    for (int round = 0; round < 100; ++round)
        cases.append(fuzz.oneIn(4) ? fuzz.noise(512) : fuzz.mutate(kSVGSample));
    int rendered = 0;
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(Fuzzer::hex(bytes));
        try {
            // The specific handler has to stay ahead of the std::exception one, which would
            // otherwise catch any error type derived from it and report a failure.
            ASSERT_TRUE(SVGRasterizer::render(bytes, QSizeF(256, 256)).startsWith(kPNGSignature));
            ++rendered;
        } catch (const SVGRasterizerError &error) {
            ASSERT_FALSE(error.errorDescription().isEmpty());
        } catch (const std::exception &error) {
            FAIL() << "unexpected exception: " << error.what();
        }
    }
    EXPECT_GT(rendered, 5);
}

// Files that are not what their names say: a folder, a device behind a link,
// an empty file, a URL that is no local file.
TEST(AttachmentLoaderFuzz, NamesThatAreNotFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    // Reading /dev/zero never reaches an end, so a loader that reads until end of file would not
    // return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.png"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("dangling.svg"))));
    QFile empty(dir.filePath(QStringLiteral("empty.svg")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // In the file URL, %2e%2e encodes two dots and %00 a NUL character; the last entry is an empty
    // URL.
    const QList<QUrl> urls {
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder.pdf"))),
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("zero.png"))),
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("dangling.svg"))),
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("empty.svg"))),
        QUrl(QStringLiteral("https://example.com/a.png")),
        QUrl(QStringLiteral("file:///%2e%2e/%00.pdf")),
        QUrl(),
    };
    const AttachmentLoadResult result = loadAttachmentsSync(urls);
    EXPECT_TRUE(result.attachments.isEmpty());
    EXPECT_EQ(result.notices.size(), urls.size());
}

} // namespace
} // namespace qv
