/*
 * Builds and fills the property dialogs of three kinds of scan that fits produce. Each constructor
 * appends labels with placeholder texts to the body it inherits from the time scan dialog.
 * FormShow then casts FScan to the dialog's own scan class, turns its numbers into FTexts and
 * copies those to the labels. The clipboard lines and report rows are made from FTexts and not
 * from the labels, so screen, copy and print share one set of texts, and FormShow has to run
 * before either of them can give the fit's values.
 */
#include "properties/TPropFitDlgs.h"

#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace vexa;

namespace {

// The text given here stays on screen until FormShow replaces it, so a value the scan does not
// supply shows as the placeholder. Mouse selection lets the user copy a single number. The parent
// owns the label.
QLabel* valueLabel(QWidget* parent, const QString& name, const char* text = kNoFitValue)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Rich text is set outright instead of being left to Qt's detection, so that tags such as sub and
// sup are rendered as sub- and superscripts.
QLabel* caption(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::RichText);
    return l;
}

} // namespace

// The grid has two halves: columns 0 to 3 hold a time constant's caption, value, deviation and
// unit, columns 4 to 7 an amplitude's caption, value, deviation and relative share. Row 0 is the
// header, rows 1 to 4 the exponentials, row 5 chi-squared beside A, and row 6 the shift.
TPropFitExpDlg::TPropFitExpDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDlg(window, parent)
{
    setObjectName("TPropFitExpDlg");
    setWindowTitle(QStringLiteral("Fitted Time Scan Properties"));
    imgFitExpFormula = new QLabel(QStringLiteral("I(t) = A + \u03A3 B<sub>i</sub> exp(-t/\u03C4<sub>i</sub>)"), this);
    imgFitExpFormula->setObjectName("imgFitExpFormula");
    imgFitExpFormula->setAlignment(Qt::AlignCenter);
    body->addWidget(imgFitExpFormula);
    auto* grid = new QGridLayout;
    // The two arrays run in parallel: headers[2], the second "Value", goes to column 5. Columns 0,
    // 3 and 4 hold captions and units and get no header.
    const char* headers[] = {"Value", "Std. Dev.", "Value", "Std. Dev.", "Rel. %"};
    const int headerColumns[] = {1, 2, 5, 6, 7};
    for (int i = 0; i < 5; ++i)
        grid->addWidget(new QLabel(QString::fromLatin1(headers[i]), this), 0, headerColumns[i]);
    // Four rows are built whatever the number of exponentials in the fit, as the scan is not read
    // here. Index i stands for component i + 1 on grid row i + 1, so i = 2 makes the labels ending
    // in 3 on row 3.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        const int row = i + 1;
        grid->addWidget(caption(this, "\u03C4<sub>" + n + "</sub>"), row, 0);
        lblFitExpTauValue[i] = valueLabel(this, "lblFitExpTauValue" + n);
        lblFitExpTauStDev[i] = valueLabel(this, "lblFitExpTauStDev" + n);
        grid->addWidget(lblFitExpTauValue[i], row, 1);
        grid->addWidget(lblFitExpTauStDev[i], row, 2);
        grid->addWidget(new QLabel(QStringLiteral("(s)"), this), row, 3);
        grid->addWidget(new QLabel("B" + n, this), row, 4);
        lblFitExpBValue[i] = valueLabel(this, "lblFitExpBValue" + n);
        lblFitExpBStDev[i] = valueLabel(this, "lblFitExpBStDev" + n);
        lblFitExpBRel[i] = valueLabel(this, "lblFitExpBRel" + n);
        grid->addWidget(lblFitExpBValue[i], row, 5);
        grid->addWidget(lblFitExpBStDev[i], row, 6);
        grid->addWidget(lblFitExpBRel[i], row, 7);
    }
    grid->addWidget(new QLabel(QStringLiteral("A"), this), 5, 4);
    lblFitExpAValue = valueLabel(this, "lblFitExpAValue");
    grid->addWidget(lblFitExpAValue, 5, 5);
    grid->addWidget(caption(this, QStringLiteral("\u03C7<sup>2</sup>")), 5, 0);
    lblFitExpValueChi = valueLabel(this, "lblFitExpValueChi");
    grid->addWidget(lblFitExpValueChi, 5, 1);
    lblFitExpShift = new QLabel(QStringLiteral("Shift"), this);
    lblFitExpShift->setObjectName("lblFitExpShift");
    grid->addWidget(lblFitExpShift, 6, 0);
    lblFitExpValueShift = valueLabel(this, "lblFitExpValueShift");
    grid->addWidget(lblFitExpValueShift, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("(s)"), this), 6, 3);
    body->addLayout(grid);
}

// The base fills its own fields first. If FScan is null or of another class, the cast gives null,
// and the labels and FTexts stay as they were.
void TPropFitExpDlg::FormShow()
{
    TPropTimeScanDlg::FormShow();
    const auto* scan = dynamic_cast<const TFitExponentialScan*>(FScan);
    if (!scan)
        return;
    FTexts = FitExpTextsOf(*scan, scan->GetStep());
    // Just the first count rows are written: a fit with two exponentials fills rows 1 and 2, and
    // rows 3 and 4 keep their placeholders. The label arrays have four entries and are indexed
    // unchecked, so count must not exceed 4.
    for (int i = 0; i < FTexts.count; ++i) {
        lblFitExpTauValue[i]->setText(latin1Text(FTexts.tau[i]));
        lblFitExpTauStDev[i]->setText(latin1Text(FTexts.tauDev[i]));
        lblFitExpBValue[i]->setText(latin1Text(FTexts.b[i]));
        lblFitExpBStDev[i]->setText(latin1Text(FTexts.bDev[i]));
        lblFitExpBRel[i]->setText(latin1Text(FTexts.rel[i]));
    }
    lblFitExpAValue->setText(latin1Text(FTexts.a));
    lblFitExpValueShift->setText(latin1Text(FTexts.shift));
    lblFitExpValueChi->setText(latin1Text(FTexts.chi));
}

// The fit's lines go after those of the time scan, so the base call has to come first. The strings
// are moved, since the list the helper returns is not read again.
void TPropFitExpDlg::BuildClipboardText(std::vector<std::string>& lines)
{
    TPropTimeScanDlg::BuildClipboardText(lines);
    for (std::string& l : FitExpClipboardLines(FTexts))
        lines.push_back(std::move(l));
}

// Rows are appended in the order they are to be printed: the time scan's part, then the fit's.
void TPropFitExpDlg::PrintReport(std::vector<ReportRow>& rows)
{
    TPropTimeScanDlg::PrintReport(rows);
    for (ReportRow& r : FitExpReportRows(FTexts))
        rows.push_back(std::move(r));
}

// Reuses the time scan dialog with its edit-values box hidden and the range caption replaced, then
// adds six rows of statistics.
TPropResidualsDlg::TPropResidualsDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDlg(window, parent)
{
    setObjectName("TPropResidualsDlg");
    setWindowTitle(QStringLiteral("Residuals Time Scan Properties"));
    chkGenScanEditValues->hide();
    lblGenScanUnitRange->setText(QStringLiteral("Range        :"));
    auto* grid = new QGridLayout;
    // Captions, object names and FValues share one index, and FormShow copies FTexts by the same
    // index. A new or moved entry must therefore change here, in ResidualsTextsOf and in the size
    // of FValues together.
    const char* captions[] = {"Residuals < 1:", "Residuals < 2:", "Residuals < 3:",
                              "Residuals > 3:", "D-W :",          "Chi-Squared :"};
    const char* names[] = {"lblResidualsLT1Value", "lblResidualsLT2Value", "lblResidualsLT3Value",
                           "lblResidualsGTEValue", "lblResidualsDWValue",  "lblResidualsChiValue"};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), this), i, 0);
        FValues[i] = valueLabel(this, QString::fromLatin1(names[i]), "--");
        grid->addWidget(FValues[i], i, 1);
    }
    body->addLayout(grid);
}

void TPropResidualsDlg::FormShow()
{
    TPropTimeScanDlg::FormShow();
    const auto* scan = dynamic_cast<const TFitResidualsScan*>(FScan);
    if (!scan)
        return;
    FTexts = ResidualsTextsOf(*scan);
    // The loop is bounded by the texts and not by the labels, so FTexts may not hold more entries
    // than the six in FValues.
    for (size_t i = 0; i < FTexts.size(); ++i)
        FValues[i]->setText(latin1Text(FTexts[i]));
}

void TPropResidualsDlg::BuildClipboardText(std::vector<std::string>& lines)
{
    TPropTimeScanDlg::BuildClipboardText(lines);
    for (std::string& l : ResidualsClipboardLines(FTexts))
        lines.push_back(std::move(l));
}

// As with the clipboard, the residuals' rows come from FTexts, so they repeat what FormShow last
// formatted.
void TPropResidualsDlg::PrintReport(std::vector<ReportRow>& rows)
{
    TPropTimeScanDlg::PrintReport(rows);
    for (ReportRow& r : ResidualsReportRows(FTexts))
        rows.push_back(std::move(r));
}

// Both equation labels are made here because the model is not known until FormShow reads the scan.
// The general one is visible at first, the micellar one hidden.
TPropFitL2Dlg::TPropFitL2Dlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDlg(window, parent)
{
    setObjectName("TPropFitL2Dlg");
    setWindowTitle(QStringLiteral("Level2 Time Scan Properties"));
    pnlL2FitEquation = new QFrame(this);
    pnlL2FitEquation->setObjectName("pnlL2FitEquation");
    pnlL2FitEquation->setFrameShape(QFrame::Panel);
    pnlL2FitEquation->setFrameShadow(QFrame::Raised);
    auto* panel = new QVBoxLayout(pnlL2FitEquation);
    imgL2FitEquation = new QLabel(QStringLiteral("Fit = Level 2"), pnlL2FitEquation);
    imgL2FitEquation->setObjectName("imgL2FitEquation");
    imgL2FitMicellarEquation = new QLabel(
        QStringLiteral("M = A + B exp(-t/\u03C4<sub>1</sub> - C (1 - exp(-t/\u03C4<sub>2</sub>)))"), pnlL2FitEquation);
    imgL2FitMicellarEquation->setObjectName("imgL2FitMicellarEquation");
    // An explicit hide survives the showing of the parent. Without it Qt would show this label
    // along with the panel, and both equations would appear.
    imgL2FitMicellarEquation->hide();
    panel->addWidget(imgL2FitEquation, 0, Qt::AlignCenter);
    panel->addWidget(imgL2FitMicellarEquation, 0, Qt::AlignCenter);
    body->addWidget(pnlL2FitEquation, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    const int headerColumns[] = {1, 2, 5, 6};
    const char* headers[] = {"Value", "Std. Dev.", "Value", "Std. Dev."};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QString::fromLatin1(headers[i]), this), 0, headerColumns[i]);
    grid->addWidget(caption(this, QStringLiteral("\u03C4<sub>1</sub>")), 1, 0);
    grid->addWidget(caption(this, QStringLiteral("\u03C4<sub>2</sub>")), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Shift"), this), 3, 0);
    lblL2FitTauValue1 = valueLabel(this, "lblL2FitTauValue1");
    lblL2FitTauStDev1 = valueLabel(this, "lblL2FitTauStDev1");
    lblL2FitTauValue2 = valueLabel(this, "lblL2FitTauValue2");
    lblL2FitTauStDev2 = valueLabel(this, "lblL2FitTauStDev2");
    lblL2FitShiftValue = valueLabel(this, "lblL2FitShiftValue");
    grid->addWidget(lblL2FitTauValue1, 1, 1);
    grid->addWidget(lblL2FitTauStDev1, 1, 2);
    grid->addWidget(lblL2FitTauValue2, 2, 1);
    grid->addWidget(lblL2FitTauStDev2, 2, 2);
    grid->addWidget(lblL2FitShiftValue, 3, 1);
    const char* amplitudes[] = {"A", "B", "C"};
    lblL2FitBValueA = valueLabel(this, "lblL2FitBValueA");
    lblL2FitBValueB = valueLabel(this, "lblL2FitBValueB");
    lblL2FitBValueC = valueLabel(this, "lblL2FitBValueC");
    lblL2FitBStDevA = valueLabel(this, "lblL2FitBStDevA");
    lblL2FitBStDevB = valueLabel(this, "lblL2FitBStDevB");
    lblL2FitBStDevC = valueLabel(this, "lblL2FitBStDevC");
    // These arrays put the amplitudes on rows 1 to 3, next to the two time constants and the shift
    // on the same rows: B, at index 1, shares row 2 with the second time constant.
    const std::array<QLabel*, 3> values{lblL2FitBValueA, lblL2FitBValueB, lblL2FitBValueC};
    const std::array<QLabel*, 3> devs{lblL2FitBStDevA, lblL2FitBStDevB, lblL2FitBStDevC};
    for (int i = 0; i < 3; ++i) {
        FAmplitudeCaptions[i] = new QLabel(QString::fromLatin1(amplitudes[i]), this);
        grid->addWidget(FAmplitudeCaptions[i], i + 1, 4);
        grid->addWidget(values[i], i + 1, 5);
        grid->addWidget(devs[i], i + 1, 6);
    }
    grid->addWidget(caption(this, QStringLiteral("\u03C7<sup>2</sup>")), 4, 0);
    lblL2FitChiValue = valueLabel(this, "lblL2FitChiValue");
    grid->addWidget(lblL2FitChiValue, 4, 1);
    body->addLayout(grid);
}

// Parameter values are written for the micellar model alone. Any other level-2 fit keeps the
// general equation and the placeholders, and gets just its chi-squared.
void TPropFitL2Dlg::FormShow()
{
    TPropTimeScanDlg::FormShow();
    const auto* scan = dynamic_cast<const TFitL2Scan*>(FScan);
    if (!scan)
        return;
    FTexts = FitL2TextsOf(*scan);
    if (FTexts.micellar) {
        imgL2FitEquation->hide();
        imgL2FitMicellarEquation->show();
        // The order is that of FTexts.value: A, B, C, the two time constants, the shift. It must
        // match what FitL2TextsOf produces, or numbers land under the wrong caption. The array of
        // deviations is one shorter because the shift has none.
        const std::array<QLabel*, 6> values{lblL2FitBValueA, lblL2FitBValueB, lblL2FitBValueC,
                                            lblL2FitTauValue1, lblL2FitTauValue2, lblL2FitShiftValue};
        const std::array<QLabel*, 5> devs{lblL2FitBStDevA, lblL2FitBStDevB, lblL2FitBStDevC, lblL2FitTauStDev1,
                                          lblL2FitTauStDev2};
        for (size_t i = 0; i < values.size(); ++i)
            values[i]->setText(latin1Text(FTexts.value[i]));
        for (size_t i = 0; i < devs.size(); ++i)
            devs[i]->setText(latin1Text(FTexts.dev[i]));
        const char* amplitudes[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            FAmplitudeCaptions[i]->setText(QString::fromLatin1(amplitudes[i]));
    }
    lblL2FitChiValue->setText(latin1Text(FTexts.chi));
}

void TPropFitL2Dlg::BuildClipboardText(std::vector<std::string>& lines)
{
    TPropTimeScanDlg::BuildClipboardText(lines);
    for (std::string& l : FitL2ClipboardLines(FTexts))
        lines.push_back(std::move(l));
}

// Chooses the equation by FTexts.micellar, not by which label is visible, so it too relies on
// FormShow having run.
QImage TPropFitL2Dlg::EquationPicture() const
{
    // The equation the panel shows, drawn whole (whatever room the panel
    // gives it) at four times the screen's resolution, so that it stays
    // sharp when stretched over half a page.
    const QLabel* shown = FTexts.micellar ? imgL2FitMicellarEquation : imgL2FitEquation;
    // The copy has no parent and so no layout to squeeze it: adjustSize gives it the full size its
    // text needs in the shown label's font.
    QLabel copy(shown->text());
    copy.setFont(shown->font());
    copy.setTextFormat(shown->textFormat());
    copy.setAutoFillBackground(false);
    copy.adjustSize();
    constexpr int scale = 4;
    // A copy of 150 by 20 gives an image of 600 by 80 pixels. With the pixel ratio set to 4 before
    // rendering, the label still paints in its own 150 by 20 units and fills the image with finer
    // detail.
    QImage picture(copy.size() * scale, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    picture.setDevicePixelRatio(scale);
    // DrawChildren without DrawWindowBackground, together with auto fill turned off, keeps the
    // dialog's background colour out, so the text stands on the white fill.
    copy.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Back to 1, so that later users of the picture see 600 by 80 plain pixels and not a 150 by 20
    // image of high density.
    picture.setDevicePixelRatio(1);
    return picture;
}

// The order is time scan rows, an empty heading, the equation picture, then the fit's values.
void TPropFitL2Dlg::PrintReport(std::vector<ReportRow>& rows)
{
    TPropTimeScanDlg::PrintReport(rows);
    // The time range shares its row with nothing: the picture starts below
    // it instead of over its value.
    rows.push_back(ReportRow::head(2, "", true));
    rows.push_back(ReportRow::image(EquationPicture()));
    for (ReportRow& r : FitL2ReportRows(FTexts))
        rows.push_back(std::move(r));
}
