#include "run/io/PDFExportService.h"

#include "platform/BackgroundWork.h"
#include "platform/files/PrivateFiles.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QUuid>
#include <memory>
#include <vector>

namespace qv {

QString PDFExportServiceError::errorDescription() const
{
    switch (m_case) {
    case PDFExportServiceErrorCase::contextUnavailable:
        return QStringLiteral("Could not initialize PDF context.");
    case PDFExportServiceErrorCase::writeFailed:
        return QStringLiteral("Could not write the generated PDF file.");
    }
    return {};
}

namespace PDFExportService {

namespace {

// US Letter in points; the writer runs at 72 dpi so one unit is one point.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 40;
constexpr double kTitleBaseline = 42;
constexpr double kFrameTop = 66;
constexpr double kFrameWidth = kPageWidth - 2 * kMargin;
constexpr double kFrameHeight = kPageHeight - kFrameTop - kMargin;

// One laid-out line of the body and how many body characters it accounts for
// (its text, plus the line feed that ended its paragraph).
struct PlacedLine
{
    QTextLine line;
    qsizetype characters = 0;
};

QFont helvetica(double pointSize, bool bold)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Unhinted metrics are the ones the PDF viewer will use.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QByteArray renderPDF(const QString &text, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw PDFExportServiceError(PDFExportServiceErrorCase::contextUnavailable);

    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle(title);

        QPainter painter;
        if (!painter.begin(&writer))
            throw PDFExportServiceError(PDFExportServiceErrorCase::contextUnavailable);

        const QString body = text.trimmed().isEmpty() ? QStringLiteral("No content.") : text;
        const QFont bodyFont = helvetica(12, false);
        const QFont titleFont = helvetica(13, true);

        // QTextLayout doesn't break at line feeds: one layout per paragraph.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QStringList paragraphs = body.split(QLatin1Char('\n'));
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        std::vector<PlacedLine> lines;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            QString shown = paragraphs[i];
            if (shown.endsWith(QLatin1Char('\r')))
                shown.chop(1);
            auto layout = std::make_unique<QTextLayout>(shown, bodyFont, &writer);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLeadingIncluded(true);
                line.setLineWidth(kFrameWidth);
                lines.push_back({ line, line.textLength() });
            }
            layout->endLayout();
            // The paragraph's own end (\r and \n) belongs to its last line.
            const qsizetype ending = paragraphs[i].size() - shown.size() + (i + 1 < paragraphs.size() ? 1 : 0);
            lines.back().characters += ending;
            layouts.push_back(std::move(layout));
        }
        // A final line feed leaves an empty last paragraph that holds no character: don't give it a page.
        while (lines.size() > 1 && lines.back().characters == 0)
            lines.pop_back();

        size_t next = 0;
        bool firstPage = true;
        while (next < lines.size()) {
            if (!firstPage && !writer.newPage())
                throw PDFExportServiceError(PDFExportServiceErrorCase::contextUnavailable);
            firstPage = false;

            painter.setFont(titleFont);
            painter.setPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
            painter.drawText(QPointF(kMargin, kTitleBaseline), title);

            // Fill the frame; a page always takes at least one line so pagination ends.
            painter.setPen(Qt::black);
            double y = 0;
            const size_t first = next;
            while (next < lines.size()) {
                QTextLine &line = lines[next].line;
                if (next > first && y + line.height() > kFrameHeight)
                    break;
                line.setPosition(QPointF(0, y));
                line.draw(&painter, QPointF(kMargin, kFrameTop));
                y += line.height();
                ++next;
            }
        }
        if (!painter.end())
            throw PDFExportServiceError(PDFExportServiceErrorCase::contextUnavailable);
    }
    return bytes;
}

QString fileNameForTitle(const QString &title)
{
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return files::safeFileNameStem(title) + QLatin1Char('-') + unique + QStringLiteral(".pdf");
}

QUrl exportPDF(const QString &text, const QString &title)
{
    const QString trimmed = title.trimmed();
    const QString shownTitle = trimmed.isEmpty() ? QStringLiteral("Quenvara Result") : trimmed;
    const QByteArray bytes = renderPDF(text, shownTitle);
    const auto path = files::savePrivateFile(fileNameForTitle(shownTitle), bytes);
    if (!path)
        throw PDFExportServiceError(PDFExportServiceErrorCase::writeFailed);
    return QUrl::fromLocalFile(*path);
}

QCoro::Task<QUrl> exportPDFAsync(QString text, QString title)
{
    return runInBackground([text = std::move(text), title = std::move(title)] { return exportPDF(text, title); });
}

} // namespace PDFExportService

} // namespace qv
