// The PDF reader's text extraction, built as a module of its own that the core
// loads on the first PDF it reads: Poppler and the dozen libraries under it
// then cost nothing to a run or a start that reads no PDF.
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <poppler-qt6.h>

extern "C" __attribute__((visibility("default"))) bool quenvaraExtractPDFText(const QByteArray *pdf, QString *text)
{
    // Poppler writes its parse complaints to stderr; a broken PDF is an ordinary case here.
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*pdf);
    if (!document || document->isLocked())
        return false;
    QStringList pages;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        const QString pageText = page->text(QRectF()).trimmed();
        if (!pageText.isEmpty())
            pages.append(pageText);
    }
    *text = pages.join(QStringLiteral("\n\n")).trimmed();
    return !text->isEmpty();
}
