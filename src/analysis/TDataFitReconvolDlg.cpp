/*
 * Fits a decay reconvolved with an instrument response, as an extension of the exponential fit
 * dialog. The constructor looks for a response scan in the container and LoadResponse checks its
 * channels and proposes a background; Apply and OK stay disabled until that succeeds. PrepareFit
 * then moves the form's shift and background into ctrl and eqn, and AfterApply shows the shift
 * again through ShowShift. The shift is held in channels in eqn and stats but typed and shown in
 * the axis unit, so reading divides by shiftUnitCh and showing multiplies by it. The report
 * overrides add response and shift lines ahead of the base dialog's own.
 */
#include "analysis/TDataFitReconvolDlg.h"

#include "analysis/FitValueText.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/AnalysisText.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "widgets/TFloSpEdit.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "analysis/TSelResponseDlg.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr const char* kResponseType = "Instrument Response Time Scan";

} // namespace

TDataFitReconvolDlg::TDataFitReconvolDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataFitExponentialDlg(window, parent)
{
    setObjectName(QStringLiteral("DataFitReconvolDlg"));
    setWindowTitle(QStringLiteral("Reconvolve Fit"));
    if (decay_)
        setWindowTitle(vexa::latin1(decay_->GetDescription() + "  Reconvolution Fit"));

    auto* group = new QGroupBox(QStringLiteral("Instrument Response"), this);
    auto* g = new QHBoxLayout(group);
    g->addWidget(new QLabel(QStringLiteral("Use Measurement  : "), group));
    LabelResponse = new QLabel(QStringLiteral("None"), group);
    LabelResponse->setObjectName(QStringLiteral("LabelResponse"));
    g->addWidget(LabelResponse, 1);
    ButtonChange = new QPushButton(QStringLiteral("Change..."), group);
    ButtonChange->setObjectName(QStringLiteral("ButtonChange"));
    // Keeps Enter in one of the edit fields from opening the response chooser.
    ButtonChange->setAutoDefault(false);
    g->addWidget(ButtonChange);
    extra_->addWidget(group);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Fit With Background"), this));
    EditBkg = new QLineEdit(this);
    EditBkg->setObjectName(QStringLiteral("EditBkg"));
    // Disabled until LoadResponse has a background to propose.
    EditBkg->setEnabled(false);
    row->addWidget(EditBkg);
    row->addWidget(new QLabel(QStringLiteral("Shift"), this));
    EditShift = new QLineEdit(this);
    EditShift->setObjectName(QStringLiteral("EditShift"));
    row->addWidget(EditShift);
    CheckBoxFixShift = new QCheckBox(QStringLiteral("Fix"), this);
    CheckBoxFixShift->setObjectName(QStringLiteral("CheckBoxFixShift"));
    row->addWidget(CheckBoxFixShift);
    SDShift = new QLineEdit(this);
    SDShift->setObjectName(QStringLiteral("SDShift"));
    SDShift->setReadOnly(true);
    row->addWidget(SDShift);
    // The unit the shift is typed and shown in (see shiftUnitCh).
    LbUnitsShift = new QLabel(channelAxis_ ? QStringLiteral("Ch") : QStringLiteral("ns"), this);
    LbUnitsShift->setObjectName(QStringLiteral("LbUnitsShift"));
    row->addWidget(LbUnitsShift);
    extra_->addLayout(row);

    connect(ButtonChange, &QPushButton::clicked, this, &TDataFitReconvolDlg::ButtonChangeClick);
    connect(EditShift, &QLineEdit::editingFinished, this, [this] { CheckNumberField(EditShift); });
    connect(EditBkg, &QLineEdit::editingFinished, this, [this] { CheckNumberField(EditBkg); });

    // shift_flag is 0 for no shift, 1 for a fitted shift and 2 for a shift held at the entered
    // value; ReadShiftSetup sets it again before each fit.
    ctrl.shift_flag = 1;
    // The first scan with the matching type name ends the search, even if the cast gives null, in
    // which case the dialog opens without a response.
    for (int i = 0; i < SourceContainer->ScanCount(); ++i) {
        if (SourceContainer->GetScan(i).GetTypeName() == kResponseType) {
            response_ = dynamic_cast<TScan*>(&SourceContainer->GetScan(i));
            break;
        }
    }
    responsePresent_ = false;
    if (response_) {
        // A response that cannot be loaded is reported here, so the dialog still opens and another
        // one can be picked with the Change button.
        try {
            LoadResponse();
        } catch (const vexa::Exception& e) {
            vexa::messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error in entered parameters"),
                             vexa::MsgIcon::Error);
        }
    }
    if (!responsePresent_) {
        ButtonApply->setEnabled(false);
        OKBtn->setEnabled(false);
    }
}

// ShowShift fills both the shift and its deviation, then the shift edit alone is emptied. A blank
// edit is read by ReadShiftSetup as the small default start, or as no shift when Fix is checked.
void TDataFitReconvolDlg::showEvent(QShowEvent* event)
{
    TDataFitExponentialDlg::showEvent(event);
    ShowShift();
    EditShift->clear();
}

// True when the axis title contains "CH" in upper or lower case, as in "Channel". The cast to
// unsigned char is needed because toupper is undefined for negative char values.
bool TDataFitReconvolDlg::channelTitle() const
{
    std::string title = SourceContainer->GetXTitle();
    for (char& c : title)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return title.find("CH") != std::string::npos;
}

void TDataFitReconvolDlg::LoadResponse()
{
    // Cleared first and set only at the end, so an exception on the way leaves the response marked
    // as not loaded and PrepareFit refuses to fit.
    responsePresent_ = false;
    const TScan& r = *response_;
    double first = r.GetXMin(), last = r.GetXMax();
    // On a time axis the limits become channels: 5 to 50 at a step of 0.1 gives 50 to 500.
    if (!channelTitle()) {
        first /= r.GetStep();
        last /= r.GetStep();
    }
    // A zero step gives infinity or NaN, and NaN passes the range comparisons, hence the isfinite
    // tests. They must come before the casts below, which are undefined for values outside the
    // integer range.
    if (!std::isfinite(first) || !std::isfinite(last) || first < 0 || last >= FIT_CURVE_CHANNELS)
        CheckChannels(-1, -1); // refused: outside the work curves
    const int32_t lo = static_cast<int32_t>(first), hi = static_cast<int32_t>(last);
    // Takes the smaller of the scan's point count and the values really stored, and 0 for a
    // negative count, so that the estimate does not read past the data.
    const int64_t points =
        std::clamp<int64_t>(r.GetPointCount(), 0, static_cast<int64_t>(r.Data().size()));
    ctrl.pbkgnd = vexa::estimateResponseBackground({r.Data().data(), static_cast<size_t>(points)}, lo, hi);
    LabelResponse->setText(vexa::latin1(r.GetDescription()));
    // PrepareFit reads the background back from this text, so the fit uses it with three decimals:
    // 2.34567 becomes 2.346.
    EditBkg->setText(numberText(ctrl.pbkgnd, "%.3f"));
    EditBkg->setEnabled(true);
    responsePresent_ = true;
}

void TDataFitReconvolDlg::UseResponse(TMeasurement& chosen)
{
    auto* scan = dynamic_cast<TScan*>(&chosen);
    if (!scan)
        return;
    // A response of another window joins this container as a copy.
    response_ = scan->GetContainer() != SourceContainer ? JoinResponse(chosen) : scan;
    // If this throws, the buttons keep their state, but the cleared responsePresent_ makes
    // PrepareFit refuse the fit until a response loads.
    LoadResponse();
    const bool usable = decay_ != nullptr;
    ButtonApply->setEnabled(usable);
    OKBtn->setEnabled(usable);
}

void TDataFitReconvolDlg::ButtonChangeClick()
{
    TSelResponseDlg chooser(MainWindow(), this);
    chooser.exec();
    // The choice is taken from Response(), not from the result of exec(); null means nothing was
    // chosen and the current response stays.
    if (TMeasurement* r = chooser.Response()) {
        try {
            UseResponse(*r);
        } catch (const vexa::Exception& e) {
            vexa::messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error in entered parameters"),
                             vexa::MsgIcon::Error);
        }
    }
}

bool TDataFitReconvolDlg::CheckEnteredNumbers()
{
    return TDataFitExponentialDlg::CheckEnteredNumbers() && CheckNumberField(EditShift) &&
           CheckNumberField(EditBkg);
}

// Size of one channel in the shown unit. With a step of 0.05, an entry of 0.2 is divided to 4
// channels by ReadShiftSetup and multiplied back to 0.2 by ShowShift.
double TDataFitReconvolDlg::shiftUnitCh() const
{
    // The unit the shift is shown in is the unit it is read in.
    return channelAxis_ ? 1.0 : static_cast<double>(step_);
}

void TDataFitReconvolDlg::ReadShiftSetup()
{
    double v = 0;
    const bool number = vexa::parseFloSpText(EditShift->text(), v);
    if (CheckBoxFixShift->isChecked()) {
        // A held shift has no uncertainty, so the deviation of an earlier fit must not remain.
        stats.ushift = 0;
        if (number && v != 0) {
            eqn.shift = static_cast<float>(v);
            ctrl.shift_flag = 2;
        } else {
            eqn.shift = 0;
            ctrl.shift_flag = 0;
        }
    } else {
        ctrl.shift_flag = 1;
        // A free shift starts from a small nonzero value when the edit is blank, unreadable or
        // zero. The 0.001 is in the entered unit: at a step of 0.05 it becomes 0.02 channels.
        eqn.shift = number && v != 0 ? static_cast<float>(v) : 0.001f;
    }
    eqn.shift = static_cast<float>(eqn.shift / shiftUnitCh());
}

void TDataFitReconvolDlg::PrepareFit()
{
    // Runs before the noexp test below, which has to see the lifetimes now on the form.
    ReadLifetimeEstimates();
    if (!responsePresent_)
        throw EInvalidFitSetUp("Instrument response profile is required.");
    if (ctrl.noexp == 0)
        throw EInvalidFitSetUp("Lifetime parameter required");
    ReadShiftSetup();
    CheckFitRange();
    double v = 0;
    // A blank or unreadable background counts as 0, and the edit is emptied so it does not show a
    // text the fit did not use.
    if (vexa::parseFloSpText(EditBkg->text(), v)) {
        ctrl.pbkgnd = static_cast<float>(v);
    } else {
        ctrl.pbkgnd = 0;
        EditBkg->clear();
    }
    ctrl.convolve = 1;
}

void TDataFitReconvolDlg::AfterApply()
{
    ShowShift();
}

void TDataFitReconvolDlg::ShowShift()
{
    const double d = shiftUnitCh();
    const std::string shift = vexa::fixedValueText(eqn.shift * d, stats.ushift * d, 4);
    EditShift->setText(eqn.shift == 0 ? QStringLiteral("0") : QString::fromStdString(shift));
    SDShift->setText(QString::fromStdString(vexa::fixedDeviationText(stats.ushift * d)));
}

// Needs response_ to be set; PrepareFit refuses to fit without a loaded response.
std::optional<vexa::FitCurveData> TDataFitReconvolDlg::ResponseCurve() const
{
    return CurveOf(*response_);
}

void TDataFitReconvolDlg::AddCopiesToNewContainer(TMeasContainer& container)
{
    TDataFitExponentialDlg::AddCopiesToNewContainer(container);
    container.AddScan(CopyScan(*response_));
}

void TDataFitReconvolDlg::PrintReportProperties(QPainter& p)
{
    if (!response_) {
        // Without a response there is nothing fitted to describe but the decay.
        TDataFitExponentialDlg::PrintReportProperties(p);
        return;
    }
    // FillDataMap fills the map for the response; its first and last channels give the range line
    // and the start for the counts.
    int32_t idm[IDM_SIZE] = {};
    FillDataMap(*response_, idm);
    reportLine(p, QStringLiteral("Instrument Response"), vexa::latin1(response_->GetDescription()), true);
    reportLine(p, QStringLiteral("Range (ch)"),
               QString::fromLatin1(vexa::Format("%d to %d", idm[IDM_FIRST], idm[IDM_LAST])));
    reportCounts(p, *response_, idm[IDM_FIRST]);
    reportLine(p, QStringLiteral("Background"), numberText(ctrl.pbkgnd, "%.3f"));
    reportBlank(p);
    TDataFitExponentialDlg::PrintReportProperties(p);
}

void TDataFitReconvolDlg::PrintReportParameters(QPainter& p)
{
    if (!reportFailure_.isEmpty())
        return; // no fit, no shift: the properties said why
    if (ctrl.shift_flag != 0) {
        // "Fixed" appears for a held shift and for a fitted one that came back with zero
        // deviation. A free shift without results gets an empty deviation, and the row's value is
        // then formatted with 0 so that no old deviation counts.
        const QString dev = ctrl.shift_flag == 2 || (haveResults_ && stats.ushift == 0)
                                ? QStringLiteral("Fixed")
                                : haveResults_ ? reportTime(stats.ushift, stats.ushift, true) : QString();
        reportRow(p, QStringLiteral("Shift"), {reportTime(eqn.shift, haveResults_ ? stats.ushift : 0.0, false), dev});
    }
    TDataFitExponentialDlg::PrintReportParameters(p);
}
