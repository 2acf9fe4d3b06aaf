/*
 * Shows five residual statistics of a fit in a dialog and prints the same rows as text. The
 * constructor stores the numbers and lays out captions beside empty value labels. Rows() is the
 * one place where numbers become text, and both the show event and the print handler take their
 * values from it, so screen and paper agree.
 */
#include "analysis/TFitResultsRDlg.h"

#include "core/NumberFormat.h"
#include "plots/PlotPrinter.h"
#include "platform/UiService.h"
#include "widgets/DialogButtons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Index 0 goes with dw_ and index k + 1 with per_[k]. The constructor walks this table,
// kValueNames and values_ with one index, so the three must keep the same order and length.
constexpr std::array<const char*, 5> kCaptions = {
    "Durbin Watson Parameter",       "Residuals < 1 Std. Deviation",  "Residuals < 2 Std. Deviations",
    "Residuals < 3 Std. Deviations", "Residuals > 3 Std. Deviations",
};
constexpr std::array<const char*, 5> kValueNames = {"lblDW", "lblLT1", "lblLT2", "lblLT3", "lblGT3"};

} // namespace

TFitResultsRDlg::TFitResultsRDlg(float dw, const std::array<float, 4>& per, QWidget* parent)
    : QDialog(parent), dw_(dw), per_(per)
{
    setObjectName(QStringLiteral("FitResultsRDlg"));
    setWindowTitle(QStringLiteral("Results"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        auto* caption = new QLabel(QString::fromLatin1(kCaptions[i]), this);
        values_[i] = new QLabel(this);
        values_[i]->setObjectName(QString::fromLatin1(kValueNames[i]));
        grid->addWidget(caption, int(i), 0);
        grid->addWidget(values_[i], int(i), 1);
    }
    layout->addLayout(grid);
    QHBoxLayout* row = vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);
    PrintBtn = new QPushButton(QStringLiteral("Print..."), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    row->addWidget(PrintBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(PrintBtn, &QPushButton::clicked, this, &TFitResultsRDlg::PrintBtnClick);
}

std::vector<std::pair<QString, QString>> TFitResultsRDlg::Rows() const
{
    std::vector<std::pair<QString, QString>> rows;
    // The width pads short numbers on the left: 1.98 becomes " 1.98" here, and 68.27 becomes "
    // 68.27" with the wider format of the percentages, which leaves room for "100.00".
    rows.emplace_back(QString::fromLatin1(kCaptions[0]), QString::fromLatin1(vexa::Format("%5.2f", double(dw_))));
    for (size_t k = 0; k < per_.size(); ++k)
        rows.emplace_back(QString::fromLatin1(kCaptions[k + 1]),
                          QString::fromLatin1(vexa::Format("%6.2f", double(per_[k]))));
    return rows;
}

void TFitResultsRDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The labels have no text until this point; Rows() returns as many entries as values_ has
    // labels, so the index stays in range.
    const auto rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        values_[i]->setText(rows[i].second);
}

void TFitResultsRDlg::PrintBtnClick()
{
    QPrinter& printer = vexa::plotPrinter();
    if (!vexa::ui().choosePrinter(printer))
        return;
    const bool named = vexa::preparePrinterForJob(printer, QStringLiteral("Fit Results - Vexa"));
    QPainter p;
    if (p.begin(&printer)) {
        const QRect page = p.viewport();
        // A fourteenth of the page width serves as the left margin and also as the first
        // baseline's distance from the top.
        const int left = page.width() / 14;
        p.setFont(QFont(QStringLiteral("Times New Roman"), 12));
        // Multiplying before dividing keeps the extra third in integer arithmetic: a height of 18
        // gives 72 / 3 = 24, whereas 4 / 3 on its own would give 1.
        const int pitch = p.fontMetrics().height() * 4 / 3;
        // Values start where the longest caption ends, so they line up.
        int valueX = 0;
        for (const char* caption : kCaptions)
            valueX = std::max(valueX, p.fontMetrics().horizontalAdvance(QString::fromLatin1(caption)));
        // Up to here valueX is only a width. Adding the margin and the separator makes it a page
        // position: 50 + 200 + 15 puts the values at 265.
        valueX += left + p.fontMetrics().horizontalAdvance(QStringLiteral(" :  "));
        int y = left;
        p.drawText(left, y, windowTitle());
        y += 2 * pitch;
        for (const auto& [caption, value] : Rows()) {
            p.drawText(left, y, caption + QStringLiteral(" :"));
            p.drawText(valueX, y, value);
            y += pitch;
        }
        p.end();
    } else {
        vexa::messageBox(QStringLiteral("Cannot print the results."), QStringLiteral("Error"), vexa::MsgIcon::Error);
    }
    // The printer is held by reference and outlives this job, so a name given for the job is
    // cleared whether or not painting could begin.
    if (named)
        printer.setOutputFileName(QString());
}
