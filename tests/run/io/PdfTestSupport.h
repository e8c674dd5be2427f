/*
 * Builds PDFs in memory from strings and opens PDF bytes with Poppler, whose debug messages are
 * dropped.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <memory>
#include <poppler-qt6.h>

namespace qv::test {

// A PDF with one page per entry; an empty entry gives a blank page.
inline QByteArray pdfWithPages(const QStringList &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, which finishes the PDF in
        // the buffer. Returning bytes from inside it would give an incomplete file.
        QPdfWriter writer(&buffer);
        // At 72 dpi one painter unit is one point.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Helvetica"), 12));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (!pages[i].isEmpty())
                painter.drawText(QPointF(72, 100), pages[i]);
        }
    }
    return bytes;
}

inline std::unique_ptr<Poppler::Document> openPDF(const QByteArray &bytes)
{
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    return Poppler::Document::loadFromData(bytes);
}

} // namespace qv::test
