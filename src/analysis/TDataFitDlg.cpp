/*
 * Holds what the lifetime fitting dialogs share, and two dialogs built on it: one makes a weighted
 * residuals scan from a decay and a chosen fit, the other autocorrelates residuals scans. Channel
 * numbers, which are times divided by the step, tie decay, fit and residuals together.
 * CalcResiduals fills the shared members WRD, per, DW and fitPoints_, and MakeResidualsScan turns
 * them into a scan, so the two must run in that order. Results go into the source container or
 * into a new one that its plot window then owns.
 */
#include "analysis/TDataFitDlg.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/TFitResultsRDlg.h"
#include "analysis/TSelResponseDlg.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "core/TFitScan.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {
QString formatted(const char* format, double v)
{
    return QString::fromLatin1(vexa::Format(format, v));
}

bool isFittedDecay(const TMeasurement& m)
{
    if (!dynamic_cast<const TTimeScan*>(&m))
        return false;
    // The names are compared whole because a response is a time scan too: "Instrument Response
    // Time Scan" contains "Time Scan" and would pass a search for part of the name.
    const std::string name = m.GetTypeName();
    return name == "Anisotropy Time Scan" || name == "Time Scan" || name == "Kinetic Scan";
}
} // namespace

TDataFitDlg::TDataFitDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataTransformDlg(window, parent), WRD(FIT_CURVE_CHANNELS, 0.0f)
{
    setObjectName(QStringLiteral("DataFitDlg"));
    OKBtn->hide();
    OKBtn->setEnabled(false);
    CancelBtn->setText(QStringLiteral("Close"));
    // The dialog borrows the window's container and, through decay_, one of its scans. It owns
    // neither.
    SourceContainer = &window.container();
    fileName_ = SourceContainer->GetFileName();
    FindDecay();
}

// Returns the factor for the deviations when the operator keeps the fit, and 0 when not. With the
// spread for counts and 200 degrees of freedom, one deviation is sqrt(2 / 200) = 0.1, so a
// chi-square of 1.5 lies 5.0 deviations above 1 and gives the factor 1.225. The outcome is also
// left in a member: reportFailure_ for a refusal, chiSquareNote_ for a fit that was kept.
double TDataFitDlg::AskToKeepFit(double chiSquare, int32_t freeDegrees, const QString& reason,
                                 const std::optional<vexa::ChiSquareSpread>& spread)
{
    // A reduced chi-square of counts that the model describes has the mean
    // 1 and the deviation sqrt(2 / degrees of freedom); values weighted by
    // their own variances spread wider, about a higher mean.
    const vexa::ChiSquareSpread s = spread.value_or(vexa::countsChiSquareSpread(freeDegrees));
    const double above = (chiSquare - s.mean) / s.deviation;
    const double factor = std::sqrt(std::max(chiSquare, 0.0));
    const QString expected = s.ownVariances
                                 ? formatted("%.2f", s.mean) +
                                       QStringLiteral(", the most values weighted by the variances of their counts "
                                                      "give for a fit that describes them")
                                 : QStringLiteral("1, the value counts give for a fit that describes them");
    const QString question =
        QStringLiteral("The fit converged, but its reduced chi-square ") + formatted("%.3f", chiSquare) +
        QStringLiteral(" lies ") + formatted("%.1f", above) + QStringLiteral(" standard deviations above ") +
        expected + QStringLiteral(" (one standard deviation is ") +
        formatted("%.3g", s.deviation) + QStringLiteral(" for ") + QString::number(freeDegrees) +
        QStringLiteral(" degrees of freedom).\r\n\r\nFor raw counts this says the set-up is wrong: the model, "
                       "the shift or the fit range is likely wrong, and the lifetimes are off by more than "
                       "their deviations say.\r\n\r\nKeep the fit anyway? Its deviations are then scaled by "
                       "the square root of the reduced chi-square (x") +
        formatted("%.3f", factor) + QStringLiteral(").");
    // Any answer other than Yes counts as a refusal.
    if (vexa::messageBox(question, QStringLiteral("Chi-Square Too High"), vexa::MsgIcon::Warning,
                         vexa::MsgButtons::YesNo, vexa::MrNo) != vexa::MrYes) {
        reportFailure_ = QStringLiteral("The fit was not kept: ") + reason;
        return 0;
    }
    chiSquareNote_ = QStringLiteral("Kept although its reduced chi-square lies ") + formatted("%.1f", above) +
                     (s.ownVariances ? QStringLiteral(" standard deviations above what its variances allow")
                                     : QStringLiteral(" standard deviations above what counts allow")) +
                     QStringLiteral(": the deviations are scaled by the square root of the reduced chi-square (x") +
                     formatted("%.3f", factor) + QStringLiteral(").");
    return factor;
}

QLabel* TDataFitDlg::MakeKeptFitNote(QWidget* parent)
{
    // The parent widget owns the label; the member is only a way to reach it later.
    keptFitNote_ = new QLabel(parent);
    keptFitNote_->setObjectName(QStringLiteral("LbKeptFitNote"));
    keptFitNote_->setWordWrap(true);
    keptFitNote_->hide();
    return keptFitNote_;
}

void TDataFitDlg::ShowKeptFitNote()
{
    // A dialog that never called MakeKeptFitNote has no label, and the call then does nothing.
    if (!keptFitNote_)
        return;
    QStringList notes;
    for (const QString& note : {chiSquareNote_, smoothingNote_})
        if (!note.isEmpty())
            notes << note;
    keptFitNote_->setText(notes.join(QStringLiteral("\n")));
    // The label is hidden again when both notes are empty, so a note from an earlier fit does not
    // stay on show.
    keptFitNote_->setVisible(!notes.isEmpty());
}

QString TDataFitDlg::SmoothingNote() const
{
    // The word the program's smoothing adds to what it smoothed.
    if (!decay_ || decay_->GetDescription().find(" Smoothed") == std::string::npos)
        return {};
    return QStringLiteral("The decay was smoothed: its neighbouring values are correlated, which the deviations do "
                          "not take into account (they are smaller than the data allow), and its lifetimes are "
                          "biased unless the response was smoothed alike. Fit the decay as measured.");
}

// The loop does not stop at a match, so with several decays the last one in the container is
// taken. Without a match decay_ is nullptr, which SmoothingNote and FitRefusal test for.
void TDataFitDlg::FindDecay()
{
    decay_ = nullptr;
    for (int i = 0; i < SourceContainer->ScanCount(); ++i)
        if (isFittedDecay(SourceContainer->GetScan(i)))
            decay_ = static_cast<TTimeScan*>(&SourceContainer->GetScan(i));
}

// Puts a copy of the chosen response into the source container and returns the copy, which the
// container owns. At most one entry of the same label is replaced, after the operator agrees; in
// all other cases the copy is appended. The chosen measurement must be a TScan, because the copy
// is cast to that without a check.
TScan* TDataFitDlg::JoinResponse(const TMeasurement& chosen)
{
    TMeasContainer& c = *SourceContainer;
    const std::string& label = chosen.GetDescription();
    TScan* joined = nullptr;
    bool taken = false;
    for (int i = 0; i < c.ScanCount(); ++i) {
        TMeasurement& entry = c.GetScan(i);
        if (entry.GetDescription() != label)
            continue;
        // Runs that name every decay alike make the decay being fitted bear
        // the response's label: it is never offered for replacement.
        if (&entry == decay_ || joined) {
            // Skipping the decay also keeps decay_ valid, since replacing that entry would free
            // the scan it points to. Once one entry has been replaced, later ones with the same
            // label are left alone without a question.
            taken = true;
            continue;
        }
        if (vexa::messageBox(QStringLiteral("Same measurement label has been found in the container. "
                                            "Overwrite it by the selected lamp profile?"),
                             QStringLiteral("Confirm"), vexa::MsgIcon::Question,
                             vexa::MsgButtons::YesNo) != vexa::MrYes) {
            taken = true;
            continue;
        }
        std::unique_ptr<TMeasurement> copy = CopyScan(chosen);
        auto* made = static_cast<TScan*>(copy.get());
        // The old entry is taken out but held until the insertion has succeeded, so it can go back
        // to the same index. Equal indices also keep the surrounding loop in step.
        std::unique_ptr<TMeasurement> old = c.ExtractScan(i);
        if (c.InsertScan(i, std::move(copy))) {
            joined = made;
        } else {
            c.InsertScan(i, std::move(old)); // the entry stays as it was
            taken = true;
        }
    }
    if (!joined) {
        std::unique_ptr<TMeasurement> copy = CopyScan(chosen);
        if (taken) {
            // The entries of that label stay: the copy gets a label of its
            // own, so that the two are told apart in lists and files.
            const auto used = [&c](const std::string& name) {
                for (int i = 0; i < c.ScanCount(); ++i)
                    if (c.GetScan(i).GetDescription() == name)
                        return true;
                return false;
            };
            std::string name;
            // The empty name forces the first turn. For the label "IRF" it tries "IRF (2)", then
            // "IRF (3)" and so on, until no scan in the container bears the name.
            for (int n = 2; name.empty() || used(name); ++n)
                name = label + " (" + std::to_string(n) + ")";
            copy->SetDescription(name);
        }
        // The pointer is taken before the move, because copy is empty afterwards.
        joined = static_cast<TScan*>(copy.get());
        c.AddScan(std::move(copy));
    }
    c.Saved = false;
    if (TPlot2DDlg* w = SourceWindow()) {
        // The traces are loaded again before the redraw, because the set of scans behind them has
        // changed.
        w->ReloadTraces();
        w->Redraw();
        w->raise();
    }
    return joined;
}

TDataFitDlg::~TDataFitDlg() = default;

void TDataFitDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    setHelpFile(QStringLiteral("Data Processing Lifetime.hlp"));
}

void TDataFitDlg::FillDataMap(const TScan& scan, int32_t idm[IDM_SIZE])
{
    if (const auto* decay = dynamic_cast<const TTimeScan*>(&scan)) {
        // Statistics 2 becomes weighting -1, which makes CurveOf pass the variances along. Any
        // other value, or a scan that is not a TTimeScan, leaves the entry as the caller set it.
        switch (decay->GetStatistics()) {
        case 0: idm[IDM_WEIGHTING] = 0; break;
        case 1: idm[IDM_WEIGHTING] = 1; break;
        case 2: idm[IDM_WEIGHTING] = -1; break;
        default: break;
        }
    }
    GetChannelRange(scan, idm[IDM_FIRST], idm[IDM_LAST]);
}

// Turns the x limits into channel numbers: 5 to 25 at a step of 0.05 gives channels 100 to 500.
// The step must not be zero.
void TDataFitDlg::GetChannelRange(const TScan& scan, int32_t& lo, int32_t& hi)
{
    const long double step = scan.GetStep();
    // Rounding matters because the limits and the step are floats: a quotient of 99.9999 has to
    // give channel 100, where cutting it off would give 99.
    lo = vexa::roundToInt(scan.GetXMin() / step);
    hi = vexa::roundToInt(scan.GetXMax() / step);
}

// The curve only refers to the scan's arrays and copies nothing, so the scan must stay alive and
// its data must not be resized while the curve is in use.
vexa::FitCurveData TDataFitDlg::CurveOf(const TScan& scan)
{
    int32_t idm[IDM_SIZE] = {};
    FillDataMap(scan, idm);
    vexa::FitCurveData curve;
    curve.first = idm[IDM_FIRST];
    curve.last = idm[IDM_LAST];
    curve.weighting = idm[IDM_WEIGHTING];
    const auto& data = scan.Data();
    // The stated point count and the array length can differ. The smaller one is used, and a
    // negative count becomes 0.
    const int64_t points = std::clamp<int64_t>(scan.GetPointCount(), 0, static_cast<int64_t>(data.size()));
    curve.values = {data.data(), static_cast<size_t>(points)};
    if (curve.weighting == -1) {
        // The cast needs no check: only a TTimeScan gets weighting -1 in FillDataMap.
        const auto& variances = static_cast<const TTimeScan&>(scan).SecondData();
        curve.variances = {variances.data(),
                           static_cast<size_t>(std::min<int64_t>(points, static_cast<int64_t>(variances.size())))};
    }
    // The work curves start at time 0: a curve whose time axis starts
    // before it is fitted from channel 0 on.
    if (curve.first < 0) {
        // A curve starting at channel -3 loses its first three values and variances and then
        // starts at channel 0, while its last channel stays the same. The minimum keeps a curve
        // with fewer values than that from being cut past its end. The negation is done in 64 bits
        // so that it cannot overflow.
        const size_t before = static_cast<size_t>(-static_cast<int64_t>(curve.first));
        curve.values = curve.values.subspan(std::min(before, curve.values.size()));
        curve.variances = curve.variances.subspan(std::min(before, curve.variances.size()));
        curve.first = 0;
    }
    return curve;
}

void TDataFitDlg::CheckChannels(int32_t lo, int32_t hi)
{
    vexa::checkFitChannels(lo, hi);
}

void TDataFitDlg::CopyToCurve(TFitCurve& curve, int32_t firstChannel, const float* values,
                              int64_t count)
{
    vexa::copyToFitCurve(curve, firstChannel, values, count);
}

// Needs both decay_ and FitScan to be set; the residuals dialog makes sure of that through
// fitChosen_ and FitRefusal. The channel range is that of the fit scan, not of the decay, so
// residuals exist only where there is a fit.
void TDataFitDlg::CalcResiduals()
{
    int32_t lo = 0, hi = 0;
    GetChannelRange(*FitScan, lo, hi);
    CheckChannels(lo, hi);
    const auto& fit = FitScan->Data();
    const int64_t points = std::clamp<int64_t>(FitScan->GetPointCount(), 0, static_cast<int64_t>(fit.size()));
    SetResiduals(vexa::computeFitResiduals(CurveOf(*decay_), {fit.data(), static_cast<size_t>(points)}, lo, hi));
}

void TDataFitDlg::SetResiduals(const vexa::FitResiduals& residuals)
{
    DW = residuals.durbinWatson;
    per = residuals.percent;
    fitPoints_ = static_cast<int32_t>(residuals.weighted.size());
    // Residuals are stored from index 0, whatever the first channel was. Values from a longer
    // earlier run stay behind them in the buffer, so only the first fitPoints_ entries are valid.
    std::copy(residuals.weighted.begin(), residuals.weighted.end(), WRD.begin());
}

std::unique_ptr<TFitResidualsScan> TDataFitDlg::MakeResidualsScan()
{
    auto r = std::make_unique<TFitResidualsScan>("Residual fit", 6000, "Weighted Residuals Time Scan");
    r->Assign(*FitScan);
    r->SetDescription(FitScan->GetDescription() + "R");
    // Set again after Assign, which would otherwise leave the fit scan's own type on the
    // residuals.
    r->SetTypeCode(6000);
    r->SetTypeName("Weighted Residuals Time Scan");
    r->SetYTitle("Residuals");
    const int32_t n = std::min(fitPoints_, r->GetPointCount());
    // The data end up exactly as long as the point count. With 500 points and 480 residuals the
    // last 20 are zero, and surplus residuals are dropped.
    r->Data().assign(WRD.begin(), WRD.begin() + std::max(n, 0));
    r->Data().resize(static_cast<size_t>(std::max(r->GetPointCount(), 0)), 0.0f);
    r->UpdateYRange();
    r->SetStatistics({DW, per[0], per[1], per[2], per[3]});
    return r;
}

void TDataFitDlg::ZoomToFitRange(TPlot2DDlg* window, int32_t lo, int32_t hi)
{
    // Only a lifetime window is zoomed and has its menu items changed. For any other window, or
    // none, just the main window's buttons below are set.
    if (auto* w = dynamic_cast<TPlot2dLifetimeDlg*>(window)) {
        w->SetXRangeFromChannels(lo, hi);
        w->SetZoomed(true);
        w->Redraw();
        w->item(QStringLiteral("PopUpZoomIn"))->setChecked(true);
        for (const char* name : {"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"})
            w->item(QString::fromLatin1(name))->setVisible(true);
        w->item(QStringLiteral("ZoomInItem"))->setChecked(true);
    }
    MainWindow().SetButtonDown(vexa::PlotButton::ZoomIn, false);
    MainWindow().EnableButton(vexa::PlotButton::ZoomOut, true);
}

// --- residuals and their autocorrelation ------------------------------------

TDataResidualsDlg::TDataResidualsDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataFitDlg(window, parent)
{
    setObjectName(QStringLiteral("DataResidualsDlg"));
    ButtonApply->setEnabled(false);
    connectRun([this] {
        ButtonApplyClick();
        return true;
    });
}

// Returns an empty text when the fit can be compared with the decay. It reads FitScan without a
// test, so a fit must have been chosen before the call.
QString TDataResidualsDlg::FitRefusal() const
{
    if (!decay_)
        return QStringLiteral("There is no decay to compare the fit with.");
    // Channel numbers mean the same times only on the same step, and the
    // residuals need a measured count in every fitted channel.
    const float decayStep = decay_->GetStep();
    int32_t decayLo = 0, decayHi = 0, lo = 0, hi = 0;
    // The steps may differ by one part in a million: for a step of 0.05 that is 5e-8. A decay step
    // of zero or less fails first, which keeps GetChannelRange from dividing by it.
    if (decayStep > 0 && std::fabs(FitScan->GetStep() - decayStep) <= 1e-6f * decayStep) {
        GetChannelRange(*decay_, decayLo, decayHi);
        GetChannelRange(*FitScan, lo, hi);
        // With a decay on channels 0 to 1000, a fit on 120 to 900 is accepted and one that reaches
        // 1001 is refused.
        if (decayLo <= lo && lo <= hi && hi <= decayHi)
            return {};
    }
    return QStringLiteral("The fit scan does not match the decay's channels.");
}

void TDataResidualsDlg::ButtonApplyClick()
{
    if (!fitChosen_)
        return;
    if (const QString refusal = FitRefusal(); !refusal.isEmpty()) {
        vexa::messageBox(refusal, QStringLiteral("Error"), vexa::MsgIcon::Error);
        return;
    }
    std::unique_ptr<TFitResidualsScan> residuals;
    // The residuals are complete before any container is touched, so a failed calculation leaves
    // the source as it was.
    try {
        CalcResiduals();
        residuals = MakeResidualsScan();
    } catch (const vexa::Exception& e) {
        vexa::messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error in entered parameters"),
                         vexa::MsgIcon::Error);
        return;
    }
    std::unique_ptr<TMeasContainer> made;
    if (ResultItemIndex() == 1) {
        made = std::make_unique<TMeasContainer>("Time Scan", 6000, "Time Scan (Residual)");
    } else if (!SourceContainer->HasFitSet() && !resultMade_) {
        // The residuals alone would not show with their decay: they go to a
        // new set that holds the source's scans too.
        made = std::make_unique<TMeasContainer>("Multi Time Scan", 1500, "Time Scan");
        // A container owns its scans, so the new set takes copies and the source keeps its own.
        for (int i = 0; i < SourceContainer->ScanCount(); ++i)
            made->AddScan(CopyScan(SourceContainer->GetScan(i)));
    }
    // With no new container the residuals join the source. This also holds for a second Apply
    // after a new set was made, because resultMade_ is then true.
    TMeasContainer* target = made ? made.get() : SourceContainer;
    target->AddScan(std::move(residuals));
    target->Saved = false;
    if (made) {
        resultMade_ = true;
        made->CreatePlotWindow();
        // Ownership is given up only after the window exists. The residuals were added earlier, so
        // the window finds them when it is created.
        made.release(); // owned by its window
    } else if (TPlot2DDlg* w = SourceWindow()) {
        w->ReloadTraces();
        w->raise();
        w->Redraw();
    }
}

void TDataResidualsDlg::ChangeFitScanClick()
{
    TSelFitScanDlg chooser(MainWindow(), this);
    // Cancelling keeps an earlier choice: FitScan and fitChosen_ change only when a scan was
    // picked, and the buttons below follow fitChosen_.
    if (chooser.exec() == vexa::MrOk && chooser.FitScan()) {
        FitScan = chooser.FitScan();
        fitChosen_ = true;
    }
    ButtonApply->setEnabled(fitChosen_);
    OKBtn->setEnabled(fitChosen_);
}

void TDataResidualsDlg::ResultsClick()
{
    // Shows the figures of the last calculation. Choosing another fit scan does not change them
    // until Apply has run again.
    TFitResultsRDlg results(DW, per, this);
    results.exec();
}

TDataAutoCorDlg::TDataAutoCorDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataResidualsDlg(window, parent), CRD(FIT_CURVE_CHANNELS, 0.0f)
{
    setObjectName(QStringLiteral("DataAutoCorDlg"));
    setWindowTitle(QStringLiteral("AutoCorrelation"));
    // The autocorrelation takes every residuals scan of the container: it
    // waits for no chosen scan.
    ButtonApply->setEnabled(true);
}

void TDataAutoCorDlg::ButtonApplyClick()
{
    std::unique_ptr<TMeasContainer> made;
    TMeasContainer* target = SourceContainer;
    if (ResultItemIndex() == 1) {
        made = std::make_unique<TMeasContainer>("Time Scan", 1500, "Residual Autocorrelation");
        target = made.get();
    }
    // The results wait here until the loop is over, because the target can be the very container
    // being walked through. Adding to it at once would change its scan count during the loop.
    std::vector<std::unique_ptr<TFitAutoCorrScan>> results;
    for (int i = 0; i < SourceContainer->ScanCount(); ++i) {
        const auto* residuals = dynamic_cast<const TFitResidualsScan*>(&SourceContainer->GetScan(i));
        if (!residuals)
            continue;
        // The handler sits inside the loop, so a scan whose channels are refused costs one message
        // and the others are still worked on.
        try {
            int32_t lo = 0, hi = 0;
            GetChannelRange(*residuals, lo, hi);
            CheckChannels(lo, hi);
            // WRD is only work space here and is filled anew for each scan. The count is the least
            // of the stated points, the stored values and the channels from lo to hi, so reading
            // stays inside the data.
            CopyToCurve(WRD, lo, residuals->Data().data(),
                        std::min<int64_t>({residuals->GetPointCount(),
                                           static_cast<int64_t>(residuals->Data().size()),
                                           int64_t{hi} - lo + 1}));
            calc_cresids(lo, hi, WRD.data(), CRD.data());
            auto a = std::make_unique<TFitAutoCorrScan>("AutoCorrolation Scan", 6010,
                                                        "Autocorrelation Residuals Time Scan");
            a->Assign(*residuals);
            a->SetDescription(residuals->GetDescription() + "A");
            a->SetTypeCode(6010);
            // Its own kind, not the residuals' it was assigned from: the
            // choosers, the plot kind and the data list go by the type name.
            a->SetTypeName("Autocorrelation Residuals Time Scan");
            const float step = residuals->GetStep();
            a->SetXMin(static_cast<float>(lo * static_cast<double>(step)));
            // The result covers the first half of the range, because at longer lags too few pairs
            // of residuals overlap. With channels 100 to 500 and a step of 0.1 the axis runs from
            // 10 to 30.
            a->SetXMax(static_cast<float>(step * ((lo + hi) / 2.0)));
            // The count follows from the limits just set, so it has to come after them. The clamp
            // keeps the copy below within the CRD buffer.
            const int32_t n = std::clamp(a->UpdatePointCount(), 0, FIT_CURVE_CHANNELS);
            a->SetYTitle("Correlation");
            a->Data().assign(CRD.begin(), CRD.begin() + n);
            a->UpdateYRange();
            results.push_back(std::move(a));
        } catch (const vexa::Exception& e) {
            vexa::messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error in entered parameters"),
                             vexa::MsgIcon::Error);
        }
    }
    for (auto& a : results)
        target->AddScan(std::move(a));
    // A run without results leaves the saved state as it was.
    if (!results.empty())
        target->Saved = false;
    if (made) {
        made->CreatePlotWindow();
        made.release(); // owned by its window
    }
    if (TPlot2DDlg* w = SourceWindow()) {
        w->ReloadTraces();
        w->raise();
        w->Redraw();
    }
    rgResult->setEnabled(true);
}
