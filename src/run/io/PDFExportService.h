#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace qv {

enum class PDFExportServiceErrorCase { contextUnavailable, writeFailed };

class PDFExportServiceError final : public Error
{
public:
    explicit PDFExportServiceError(PDFExportServiceErrorCase errorCase)
        : m_case(errorCase)
    {
    }
    PDFExportServiceErrorCase errorCase() const { return m_case; }
    QString errorDescription() const override;

private:
    PDFExportServiceErrorCase m_case;
};

// Prints a text on US Letter pages under a title repeated on every page.
namespace PDFExportService {

// The PDF bytes; throws PDFExportServiceError(contextUnavailable).
QByteArray renderPDF(const QString &text, const QString &title);

// Renders and writes "<title>-XXXXXXXX.pdf" into the private files folder;
// gives its file URL. Throws PDFExportServiceError.
QUrl exportPDF(const QString &text, const QString &title);

// exportPDF() on a worker thread: laying out a long text takes a while.
QCoro::Task<QUrl> exportPDFAsync(QString text, QString title);

// The file name for a title (already trimmed and defaulted), with a fresh UUID part.
QString fileNameForTitle(const QString &title);

} // namespace PDFExportService

} // namespace qv
