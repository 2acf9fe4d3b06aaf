#pragma once
// The printer the plot windows print on: the system's default printer, or,
// when no printer is installed, the PDF printer (the file is named after
// the print job in the documents folder unless an output file is set).

class QPrinter;
class QString;

namespace vexa {

// The process-wide printer (created on first use; GUI thread only).
QPrinter& plotPrinter();
// Before a job: the job's name; a PDF printer without an output file
// writes "<documents>/<job name>.pdf", or "<job name> (n).pdf" with the
// first n from 2 that names no file yet. True when the file name was set here
// (the caller clears it after the job, so the next job gets its own).
bool preparePrinterForJob(QPrinter& printer, const QString& jobName);
// What the print forms show as the printer: its name, or where the PDF
// printer writes (a PDF printer has no name of its own).
QString printerDescription(const QPrinter& printer);

} // namespace vexa
