// The printed report of a fit: one portrait page with the decay's
// properties and the table of fitted parameters, for the exponential and
// the level-2 fits.
#include "analysis/TDataFitExponentialDlg.h"

#include "analysis/FitValueText.h"
#include "analysis/TFitLevel2Dlg.h"

#include "analysis/AnalysisText.h"
#include "core/FilePath.h"
#include "core/NumberFormat.h"
#include "plots/PlotPrinter.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QFont reportFont(int points, bool bold = false, bool underline = false)
{
    QFont f(QStringLiteral("Times New Roman"), points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// The limit is the counts' for raw decays and the carried variances' for
// processed ones; the note after it says which.
QString keptFitNote()
{
    // The sentence says only that the fit was kept. reportNotes prints it in bold and puts the
    // dialog's own chi-square note below it, which carries the details.
    return QStringLiteral("Fit kept above the chi-square its data allow; deviations scaled.");
}

} // namespace

// Both dialogs call this right after their chi-square line, and only for a report that did not
// take the failure path. Each note is independent of the other, brings its own blank line before
// it, and moves reportY_ down, so whatever follows continues below. With both strings empty the
// page stays unchanged.
void TDataFitDlg::reportNotes(QPainter& p)
{
    if (!chiSquareNote_.isEmpty()) {
        reportBlank(p);
        reportLine(p, QStringLiteral("Note"), keptFitNote(), true);
        // The empty label keeps the text in the value column, under the bold line it explains.
        reportWrapped(p, QString(), chiSquareNote_);
    }
    if (!smoothingNote_.isEmpty()) {
        reportBlank(p);
        reportWrapped(p, QStringLiteral("Note"), smoothingNote_);
    }
}

// Shared print sequence of the fit dialogs: choose the printer, settle the orientation, prepare
// the job, then let printPage draw. The caller's function must begin and end its own painter on
// the printer it is given, because the output file name may be cleared as soon as it returns.
// Cancelling the printer choice ends everything before any state of the report is touched.
void TDataFitDlg::PrintFitReport(const std::function<void(QPrinter&)>& printPage)
{
    QPrinter& printer = vexa::plotPrinter();
    if (!vexa::ui().choosePrinter(printer))
        return;
    // This has to happen before printPage begins a painter, since the layout in BeginReport is
    // computed from the page size found then. Answering no keeps landscape, and the columns simply
    // spread over the wider page.
    if (printer.pageLayout().orientation() == QPageLayout::Landscape &&
        vexa::messageBox(QStringLiteral("The printer's page orientation is set to Landscape,\n"
                                        "do you want to change it to Portrait?"),
                         QStringLiteral("Warning"), vexa::MsgIcon::Warning, vexa::MsgButtons::YesNo) ==
            vexa::MrYes)
        printer.setPageOrientation(QPageLayout::Portrait);
    const bool named = vexa::preparePrinterForJob(printer, QStringLiteral("Fit Results - Vexa"));
    printPage(printer);
    // The printer object outlives this job, so a file name left in it would also apply to the next
    // one. It is cleared only after printPage has returned, when the painter is finished with the
    // file.
    if (named)
        printer.setOutputFileName(QString());
}

// Starts the painter, computes the column positions and draws the head. It must run before any
// other report function, as they all draw at the reportLeft_, reportColon_, reportValue_ and
// reportY_ set here. On false the message has been shown and the painter is not active, so the
// caller must return without drawing. On true the caller ends the painter.
bool TDataFitDlg::BeginReport(QPainter& p, QPrinter& printer, const QString& equation)
{
    reportLines_.clear();
    reportTexts_.clear();
    if (!p.begin(&printer)) {
        vexa::messageBox(QStringLiteral("Cannot print the fit report."), QStringLiteral("Error"),
                         vexa::MsgIcon::Error);
        return false;
    }
    const QRect page = p.viewport();
    // Every position derives from the page width in device units, so the layout holds at any
    // resolution. For a width of 4200: margin 300, colon at 300 + 1400 = 1700, values at 1700 +
    // 140 = 1840.
    const int m = page.width() / 14;
    const int width = page.width();
    p.setFont(reportFont(12));
    const int textHeight = p.fontMetrics().height();
    // Multiplying before dividing matters in integer arithmetic: a height of 60 gives a pitch of
    // 80, while 4 / 3 taken first would give 60.
    reportPitch_ = textHeight * 4 / 3;
    reportLeft_ = m;
    reportColon_ = m + width / 3;
    reportValue_ = reportColon_ + width / 30;
    reportY_ = m;

    // Head: the product and the date, the title, the equation.
    p.setFont(reportFont(14, true));
    // The product name and the date share one rectangle, aligned left and right, and so stand on
    // the same line.
    p.drawText(QRect(m, m, width - 2 * m, textHeight * 2), Qt::AlignLeft, QStringLiteral("Vexa"));
    p.setFont(reportFont(12));
    p.drawText(QRect(m, m, width - 2 * m, textHeight * 2), Qt::AlignRight,
               QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    reportY_ = m + 3 * textHeight;
    p.setFont(reportFont(18, false, true));
    const int titleHeight = p.fontMetrics().height();
    p.drawText(QRect(0, reportY_, width, titleHeight), Qt::AlignHCenter, QStringLiteral("Fit Results"));
    reportY_ += 2 * titleHeight;

    p.setFont(reportFont(16));
    // From here on text is placed by a point, so reportY_ is the baseline of the line, not its top
    // as for the rectangles above.
    p.drawText(reportLeft_, reportY_, QStringLiteral("Fit :"));
    p.drawText(reportColon_, reportY_, equation);
    reportLines_.push_back(QStringLiteral("Fit : ") + equation);
    reportY_ += 2 * reportPitch_;
    return true;
}

// Draws one piece of text and records it with its position. It leaves reportY_ alone so that
// several pieces can share a line; the caller advances once the line is complete.
void TDataFitDlg::reportText(QPainter& p, int x, const QString& text)
{
    p.drawText(x, reportY_, text);
    reportTexts_.push_back({x, reportY_, text});
}

void TDataFitDlg::reportLine(QPainter& p, const QString& label, const QString& value, bool bold)
{
    p.setFont(reportFont(12, bold));
    reportText(p, reportLeft_, label);
    reportText(p, reportColon_, QStringLiteral(":"));
    reportText(p, reportValue_, value);
    reportLines_.push_back(label + QStringLiteral(": ") + value);
    reportY_ += reportPitch_;
}

void TDataFitDlg::reportBlank(QPainter&)
{
    reportY_ += reportPitch_;
}

// Greedy word wrap counted in characters, not in measured width. With 50 characters on the line, a
// word of 4 still fits (50 + 1 + 4 = 55) and a word of 5 starts the next line. A single word
// longer than the limit is not split and gets a line of its own. Empty text prints nothing, not
// even the label.
void TDataFitDlg::reportWrapped(QPainter& p, const QString& label, const QString& text)
{
    // What fits beside the label column on a portrait page in the report's
    // font.
    constexpr qsizetype kWidth = 55;
    QString plain = text;
    // Splitting at the line feed alone would leave a carriage return stuck to the last word of
    // each paragraph.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    bool first = true;
    for (const QString& paragraph : plain.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > kWidth) {
                reportLine(p, first ? label : QString(), line);
                // The flag spans paragraphs, so the label appears once, beside the first printed
                // line of the whole text.
                first = false;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        if (!line.isEmpty()) {
            reportLine(p, first ? label : QString(), line);
            first = false;
        }
    }
}

void TDataFitDlg::reportFailure(QPainter& p, const QString& why)
{
    reportLine(p, QStringLiteral("Result"), QStringLiteral("The fit failed"), true);
    reportWrapped(p, QStringLiteral("Reason"), why);
}

namespace {

// Where the table's column `i` (0 the label's) begins: the values' column
// and two more a fifth of the page apart.
int reportColumn(int i, int left, int value, int pageWidth)
{
    // With a page width of 4200 and the value column at 1840, columns 1 to 3 begin at 1840, 2680
    // and 3520.
    return i == 0 ? left : value + (i - 1) * (pageWidth / 5);
}

} // namespace

void TDataFitDlg::reportTableHead(QPainter& p, const QStringList& heads)
{
    // Saving and restoring keeps the blue pen from colouring the rows that follow.
    p.save();
    p.setFont(reportFont(12, false, true));
    p.setPen(Qt::blue);
    for (int i = 0; i < std::min<int>(4, int(heads.size())); ++i)
        reportText(p, reportColumn(i, reportLeft_, reportValue_, p.viewport().width()), heads[i]);
    p.restore();
    reportY_ += reportPitch_;
}

// Cell i goes to column i + 1, under the matching head, as column 0 holds the label. At most three
// cells are drawn, while the recorded line joins all of them. Missing cells just leave their
// columns blank.
void TDataFitDlg::reportRow(QPainter& p, const QString& label, const QStringList& cells)
{
    p.setFont(reportFont(12));
    reportText(p, reportLeft_, label);
    reportText(p, reportColon_, QStringLiteral(":"));
    for (int i = 0; i < std::min<int>(3, int(cells.size())); ++i)
        reportText(p, reportColumn(i + 1, reportLeft_, reportValue_, p.viewport().width()), cells[i]);
    reportLines_.push_back(label + QStringLiteral(": ") + cells.join(QStringLiteral("   ")));
    reportY_ += reportPitch_;
}

void TDataFitExponentialDlg::PrintBtnClick()
{
    if (!decay_)
        return;
    PrintFitReport([this](QPrinter& printer) { PrintReport(printer); });
}

// Formats either the value or its deviation. The deviation is passed along with a value because it
// decides how many digits are shown, so both are scaled alike. With step_ at 0.05, 100 channels
// become 100 x 0.05e-9 = 5e-9 s; on a channel axis the numbers stay as they are.
QString TDataFitExponentialDlg::reportTime(double channels, double deviationCh, bool isDeviation) const
{
    // channels x step, the step in seconds.
    const double scale = channelAxis_ ? 1.0 : step_ * 1e-9;
    const std::string text = isDeviation ? vexa::scientificDeviationText(deviationCh * scale)
                                         : vexa::scientificValueText(channels * scale, deviationCh * scale, 4);
    return QString::fromStdString(text) + (channelAxis_ ? QStringLiteral(" Ch") : QStringLiteral(" s"));
}

void TDataFitExponentialDlg::reportCounts(QPainter& p, const TScan& scan, int32_t first)
{
    int64_t total = 0;
    const auto& data = scan.Data();
    // The smaller of the two counts keeps the peak search inside the stored values.
    const int32_t count = std::min<int32_t>(scan.GetPointCount(), int32_t(data.size()));
    const int32_t peak = FindPeak(data.data(), first, count, total);
    // The peak is a channel number while data starts at channel first, hence the subtraction. An
    // empty scan must not be indexed and reports 0. The conversion below needs its finite test as
    // well as the clamp, since a NaN would pass through the clamp and has no integer value.
    const float peakValue = count > 0 ? data[size_t(peak - first)] : 0.0f;
    // Held to the integer range: the counts of an imported curve may be any float.
    const int peakCount = std::isfinite(peakValue)
                              ? static_cast<int>(std::clamp(std::trunc(double(peakValue)), double(INT_MIN),
                                                            double(INT_MAX)))
                              : 0;
    reportLine(p, QStringLiteral("Peak Count"),
               QString::fromLatin1(vexa::Format("%d in channel %d", peakCount, peak)));
    reportLine(p, QStringLiteral("Total Count"), QString::fromLatin1(vexa::Format("%lld", (long long)total)));
}

void TDataFitExponentialDlg::PrintReport(QPrinter& printer)
{
    // Cleared before the decay is checked, so that a report that prints nothing does not leave an
    // earlier one's lines behind.
    reportLines_.clear();
    if (!decay_)
        return; // nothing to report on: the container holds no decay to fit
    QString equation = QStringLiteral("A+B1exp(-t/\u03C4") + QStringLiteral("1)");
    // arg replaces both %1 markers with the same number: two lifetimes add "+B2exp(-t/τ2)" to the
    // first term.
    for (int k = 2; k <= lifetimeCount(); ++k)
        equation += QStringLiteral("+B%1exp(-t/\u03C4%1)").arg(k);
    QPainter p;
    if (!BeginReport(p, printer, equation))
        return;
    // The order is fixed: the properties end with the table's head and the lifetime rows, and the
    // parameters continue the same table with the amplitudes.
    PrintReportProperties(p);
    PrintReportParameters(p);
    p.end();
}

void TDataFitExponentialDlg::PrintReportProperties(QPainter& p)
{
    int32_t first = 0, last = 0;
    GetChannelRange(*decay_, first, last);
    reportLine(p, QStringLiteral("Decay Scan"), QString::fromLatin1(decay_->GetDescription()));
    reportLine(p, QStringLiteral("File location"),
               fileName_.empty() ? QStringLiteral("File has not been saved.")
                                 : vexa::pathToQString(fileName_));
    reportLine(p, QStringLiteral("Range (ch)"), QStringLiteral("%1 to %2").arg(first).arg(last));
    reportCounts(p, *decay_, first);
    reportLine(p, QStringLiteral("Time Calibration"),
               QString::fromLatin1(vexa::Format("%.3f   %s/ch", scaledStep_, unit_.c_str())));
    reportLine(p, QStringLiteral("Total Experiment Time"),
               QString::fromLatin1(vexa::Format("%.2f s", double(decay_->GetAcqTime()))));
    reportLine(p, QStringLiteral("Fit Range (ch)"), QStringLiteral("%1 to %2").arg(lo).arg(hi));
    reportBlank(p);
    // A failed fit has no values to print: the start values beside it
    // would read as results (they are often an earlier fit's).
    if (!reportFailure_.isEmpty()) {
        reportFailure(p, reportFailure_);
        return;
    }

    reportTableHead(p, {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Std. Dev."),
                        QStringLiteral("Rel %")});
    for (int k = 0; k < lifetimeCount(); ++k) {
        const bool held = ctrl.fit_T[k] == 0;
        // The value with the digits its deviation needs.
        const double sd = held || !haveResults_ ? 0.0 : double(stats.utau[k]);
        // The deviation is 0 for a held lifetime or without results, so numbers in stats that do
        // not belong to this value never affect its digits.
        const QString value = reportTime(eqn.tau[k], sd, false);
        // Held is tested first: a held lifetime reads "Fixed" even without results, while a free
        // one then has a blank deviation beside its start value.
        const QString dev = held           ? QStringLiteral("Fixed")
                            : !haveResults_ ? QString()
                                            : reportTime(stats.utau[k], sd, true);
        // Only two cells, so the relative percentage stays blank here; it is printed in the
        // amplitude rows.
        reportRow(p, QStringLiteral("\u03C4%1").arg(k + 1), {value, dev});
    }
}

void TDataFitExponentialDlg::PrintReportParameters(QPainter& p)
{
    if (!reportFailure_.isEmpty())
        return; // PrintReportProperties said why there is none
    // Without a converged fit there are no amplitudes and no chi-square to
    // print, only the start values.
    for (int k = 0; k < lifetimeCount(); ++k)
        reportRow(p, QStringLiteral("B%1").arg(k + 1),
                  !haveResults_ ? QStringList{}
                                : QStringList{QString::fromStdString(vexa::fixedValueText(eqn.B[k], stats.uB[k], 3)),
                                              QString::fromStdString(vexa::fixedDeviationText(stats.uB[k])),
                                              numberText(stats.relB[k], "%.2f")});
    // The deviation of A only sets the digits of its value and is not printed itself.
    reportLine(p, QStringLiteral("A"),
               QString::fromStdString(vexa::fixedValueText(eqn.A, haveResults_ ? stats.uA : 0.0, 3)));
    reportLine(p, QStringLiteral("\u03C7\u00B2"), haveResults_ ? numberText(stats.chisq, "%.3f") : QString());
    if (haveResults_)
        reportNotes(p);
    if (haveResults_ && !fitWarning_.isEmpty()) {
        reportBlank(p);
        reportWrapped(p, QStringLiteral("Warning"), fitWarning_);
    }
}

void TFitLevel2Dlg::btnPrintClick()
{
    if (!decay_)
        return;
    PrintFitReport([this](QPrinter& printer) { PrintReport(printer); });
}

// Unlike the exponential report, much of this one is copied from the dialog's labels and edit
// boxes, so it prints what they show at that moment. The painter is ended on the failure path too,
// which still yields a page with the properties and the reason.
void TFitLevel2Dlg::PrintReport(QPrinter& printer)
{
    reportLines_.clear();
    if (!decay_)
        return;
    QPainter p;
    if (!BeginReport(p, printer, ReportEquation()))
        return;
    reportLine(p, QStringLiteral("Decay Scan"), vexa::latin1(decay_->GetDescription()));
    reportLine(p, QStringLiteral("File location"),
               fileName_.empty() ? QStringLiteral("File has not been saved.") : vexa::pathToQString(fileName_));
    reportLine(p, QStringLiteral("Range (ch)"), QStringLiteral("%1 to %2").arg(decayFirst_).arg(decayLast_));
    reportLine(p, QStringLiteral("Instrument Response"), lbResponse->text());
    // The background belongs to the response, so the line is left out when there is none.
    if (setup_.responsePresent)
        reportLine(p, QStringLiteral("Background"),
                   QString::fromLatin1(vexa::Format("%.3f", double(setup_.responseBackground))));
    reportLine(p, QStringLiteral("Time Calibration"),
               QString::fromLatin1(vexa::Format("%g   %s/ch", double(step_), decay_->GetXUnit().c_str())));
    reportLine(p, QStringLiteral("Fit Range (ch)"), ebLoChannel->text() + QStringLiteral(" to ") + ebHiChannel->text());
    reportBlank(p);
    if (!reportFailure_.isEmpty()) {
        reportFailure(p, reportFailure_);
        p.end();
        return;
    }
    reportTableHead(p, {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Std. Dev.")});
    // The rows as they are shown; a held one has no deviation.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        // RowHeld takes the row's index, so i must stay the position in rows_.
        reportRow(p, row.label, {row.value->text(), RowHeld(i) ? QStringLiteral("Fixed") : row.deviation->text()});
    }
    reportLine(p, QStringLiteral("\u03C7\u00B2"), lbChiSq->text());
    reportNotes(p);
    p.end();
}
