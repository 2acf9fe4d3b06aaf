/*
 * Keeps one shared printer and settles where its output goes. The choice between a real printer
 * and PDF is made once, on first use; after that a job's file name is state on the printer, which
 * printerDescription reads back until it is cleared.
 */
#include "plots/PlotPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <memory>

namespace vexa {

QPrinter& plotPrinter()
{
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinters().isEmpty())
            printer->setOutputFormat(QPrinter::PdfFormat);
    }
    return *printer;
}

static QString pdfFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString printerDescription(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return printer.printerName();
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("PDF file ") + printer.outputFileName();
    return QStringLiteral("PDF file in ") + pdfFolder();
}

bool preparePrinterForJob(QPrinter& printer, const QString& jobName)
{
    printer.setDocName(jobName);
    // A real printer or a file name already set is left alone, and false tells the caller there is
    // nothing to clear.
    if (printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty())
        return false;
    QString name = jobName;
    // A slash would otherwise be taken as a folder: "a/b" becomes "a_b".
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
            c = QLatin1Char('_');
    const QString folder = pdfFolder();
    QDir().mkpath(folder);
    // Never over an earlier job's file: the first free "name (n).pdf".
    const QString base = folder + QLatin1Char('/') + name;
    QString path = base + QStringLiteral(".pdf");
    // arg() runs on the suffix before it is joined to base, so a "%1" in the job name stays as it
    // is.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral(" (%1).pdf").arg(n);
    printer.setOutputFileName(path);
    return true;
}

} // namespace vexa
