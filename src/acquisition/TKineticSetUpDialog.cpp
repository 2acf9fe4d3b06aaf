/*
 * Measures a detector's signal against time for up to three samples, and holds the dialog that
 * sets such a run up. Start takes the fields into params_, stores them and lets Validate refuse
 * intervals too short to read; RunSequential then passes the samples in order to MeasureSample.
 * That makes one scan and one container per emission arm and hands them to RunKineticScan, which
 * fills the scans point by point until the last point, a stop or a failed reading. A result of 0
 * leads on to the next sample, any other ends the run.
 */
#include "acquisition/TKineticSetUpDialog.h"

#include "acquisition/ConfirmStopMeasurement.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/GlobalBinding.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StoredSettings.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TSigRateParams.h"
#include "hardware/TWembDLL.h"
#include "platform/Clock.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"
#include "platform/RunScope.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using vexa::named;

namespace {

// Rounds to the nearest quantum instead of truncating, because 0.01f is not exactly 0.01 and a
// quotient can land just beside the integer: 0.1 s gives 10, 1.1 s gives 110.
int quanta(double seconds)
{
    return static_cast<int>(std::lround(seconds / double(TKineticScanParameters::TimeQuantumS)));
}

TArmDevice* armDevice(int arm)
{
    return vexa::devicesCreated() ? vexa::devices().Arms[static_cast<size_t>(arm)].get() : nullptr;
}

// Null before the devices exist, for an index outside 0 to 2 and for an empty slot, so callers
// test the result. The arm number is not range-checked and must be 1 or 2.
TMuxDetector* detectorOf(int arm, int index)
{
    TArmDevice* a = armDevice(arm);
    return a && index >= 0 && index < 3 ? a->Detectors[static_cast<size_t>(index)].get() : nullptr;
}

void tellFailedReading(const TMuxDetector& detector, int arm, int measured)
{
    vexa::messageBox(QString("Reading the %1 on Emission %2 failed: the scan keeps the %3 points measured before it")
                         .arg(QString::fromLatin1(detector.Name.c_str()))
                         .arg(arm)
                         .arg(measured),
                     "Error", vexa::MsgIcon::Error);
}

// The kinetic scan counter, for the life of the program.
int& kineticCounter()
{
    // Goes into the scan names. MeasureSample raises it after a run that returned 0, so the number
    // of a run that ended early is used again.
    static int counter = 1;
    return counter;
}

} // namespace

// ---- parameters

void TKineticScanParameters::SetScanTime(float seconds)
{
    scanTimeS_ = seconds;
    updatePoints();
}

void TKineticScanParameters::SetTimeRes(float seconds)
{
    // A zero is replaced before updatePoints divides by it.
    timeResS_ = seconds == 0 ? 1.0f : seconds;
    updatePoints();
}

void TKineticScanParameters::updatePoints()
{
    // The extra point counts both ends of the axis: 1 s at 0.1 s is 10 intervals and 11 points,
    // from 0.0 to 1.0 s.
    points_ = static_cast<int32_t>(std::lround(double(scanTimeS_) / double(timeResS_))) + 1;
}

// ---- the kinetic loop

double vexa::KineticDwellS(double timeResS, size_t arms)
{
    // With two arms one quantum is set aside before the halving: 0.21 s leaves 0.20 s, so 0.1 s
    // per arm. RunKineticScan divides by the result, so it must not be zero, as it would be for
    // two arms at 0.01 s; Validate refuses that resolution.
    const double quantum = TKineticScanParameters::TimeQuantumS;
    return arms > 1 ? quanta((timeResS - quantum) / 2) * quantum : quanta(timeResS) * quantum;
}

// detectors, liveWindows and kept run parallel to arms and share its index. Each scan must have
// been set up with p.Points() points, since values are written by point index. A nonzero result
// ends the loops without leaving the function, so the lamp, panels and plots are still put in
// order below.
int vexa::RunKineticScan(const std::vector<KineticArm>& arms, TBaseLamp* lamp, const TKineticScanParameters& p)
{
    RunWindow& main = runWindow();
    std::vector<TMuxDetector*> detectors;
    for (const KineticArm& a : arms) {
        detectors.push_back(detectorOf(a.arm, a.detector));
        if (TArmDevice* device = armDevice(a.arm))
            device->ShowCountPanel();
        a.scan->AllocateData();
    }
    // The operator's flash lamp is lit again at the end when it was lit
    // before: the next run finds it as the operator left it.
    auto* flash = dynamic_cast<TnFLamp*>(lamp);
    // Read before the lamp is switched below, which would change it. The cast gives null for no
    // lamp or another kind of lamp.
    const bool relightFlash = flash && flash->On;
    // With the shutter the light comes in for its period only; without it
    // the sample is lit for the whole run.
    bool opened = false, closed = false;
    // With the shutter the lamp starts dark, so the points before OpenAfter are read unlit.
    // Without it, the caption and the switch-off after the loop go by opened.
    if (lamp && !p.UseShutter)
        opened = lamp->SwitchOn() == 0;
    else if (lamp)
        lamp->SwitchOff();
    main.SetCaption("OperationPanel", opened ? "  Acquiring data...Shutter open" : "  Acquiring data...Shutter closed");

    const double res = p.TimeRes();
    const double dwell = KineticDwellS(res, arms.size());

    // The counter card or the TCSPC card, for as long as the loop runs.
    std::optional<WembDLLUse> counter;
    std::optional<LifetimeDLLUse> card;
    // The channel tells the card: 20 to 29 the counter, 10 to 19 the TCSPC card, others open
    // nothing here. Two detectors on one card share a single opening, hence the tests for an empty
    // holder. An exception is shown and the loop goes on to the next detector.
    for (TMuxDetector* d : detectors) {
        if (!d)
            continue;
        try {
            if (d->MuxChan >= 20 && d->MuxChan <= 29 && !counter) {
                counter.emplace(applicationHandle());
                if ((*counter)->SetSampleTime)
                    (*counter)->SetSampleTime(static_cast<int32_t>(std::lround(dwell * 1e6)));
            } else if (d->MuxChan >= 10 && d->MuxChan <= 19 && !card) {
                card.emplace(nullptr, TLifetimeDLL::QazPCIIndex, true);
                (*card)->SelectParamSet(0);
            }
        } catch (const std::exception& e) {
            // The reading then reports the missing binding in its rate.
            messageBox(QString::fromLatin1(e.what()), "Error", MsgIcon::Error);
        }
    }

    std::vector<TPlot2dLifetimeDlg*> liveWindows;
    for (const KineticArm& a : arms)
        liveWindows.push_back(dynamic_cast<TPlot2dLifetimeDlg*>(a.window));

    int result = 0;
    int measured = 0;
    const int points = p.Points();
    // What a stop keeps of each scan, for the copy written while it measures.
    std::vector<std::unique_ptr<LeadingPoints>> kept;
    for (const KineticArm& a : arms)
        kept.push_back(std::make_unique<LeadingPoints>(*a.scan, [res](TScan& scan, int n) {
            static_cast<TKineticScan&>(scan).SetAcqTime(static_cast<float>(n * res));
        }));
    for (int i = 0; i < points && result == 0; ++i) {
        // Taken before the shutter and the readings, so the time they use counts as part of the
        // interval and the wait below fills up what is left.
        const uint32_t start = timeGetTime();
        if (p.UseShutter && lamp) {
            // The shutter follows the nominal time of the point, not the clock, so equal settings
            // switch it at the same points in each run.
            const int elapsed = quanta(i * res);
            if (!opened && elapsed >= quanta(p.OpenAfter())) {
                lamp->SwitchOn();
                opened = true;
                main.SetCaption("OperationPanel", "  Acquiring data...Shutter open");
            }
            // The closing test is strict, so the point on the end of the period is still read lit.
            // With 0.1 s steps, OpenAfter 1 and OpenFor 0.1, the lamp goes on before point 10 (100
            // quanta), stays on for point 11 (110) and goes off before point 12 (120).
            if (opened && !closed && elapsed > quanta(double(p.OpenAfter()) + double(p.OpenFor()))) {
                lamp->SwitchOff();
                closed = true;
                main.SetCaption("OperationPanel", "  Acquiring data...Shutter closed");
            }
        }
        for (size_t a = 0; a < arms.size() && result == 0; ++a) {
            float rate = 0;
            // The reading takes most of the interval: the window answers
            // between its steps.
            if (detectors[a] && detectors[a]->ReadCountRate(rate, static_cast<float>(dwell), true) != 0) {
                // The reading carries an error code, not a count: the run
                // ends with the points measured before it.
                result = RunStopped;
                tellFailedReading(*detectors[a], arms[a].arm, measured);
                break;
            }
            // Scales the reading from the dwell to the full interval and rounds it: at 0.21 s with
            // two arms the factor is 0.21 / 0.1, so 1000 becomes 2100. A missing detector leaves
            // rate at 0 and stores 0 without ending the run.
            const float value = static_cast<float>(std::lround(res / dwell * double(rate)));
            // The live trace holds its first kMaxPoints points; the scan
            // keeps them all. Past that the plot would refuse every point
            // with a message box.
            if (i < TPlot2dLifetimeDlg::kMaxPoints)
                AddLifetimePoint(liveWindows[a], TraceOf(*arms[a].scan), value);
            arms[a].scan->Data()[static_cast<size_t>(i)] = value;
            if (TArmDevice* device = armDevice(arms[a].arm))
                device->ShowCount(0, value);
        }
        if (result != 0)
            break;
        // Raised once each arm has its value. When the second arm fails after the first was
        // stored, that lone value lies beyond measured and is cut away, so both scans keep the
        // same length.
        ++measured;
        // kept is told of the point before the copy is made, so that the copy can include it. The
        // container is asked for anew each time, because its window may have been closed
        // meanwhile.
        for (size_t a = 0; a < arms.size(); ++a) {
            kept[a]->PointMeasured();
            if (arms[a].container)
                CopyWhileMeasuring(arms[a].window, arms[a].container);
        }
        // The rest of the interval with the window answering, as the other
        // runs wait; an abort asked for meanwhile is answered at once.
        while (double(timeGetTime() - start) < res * 1000.0 && !main.AbortRequested()) {
            vexa::RunScope::pumping();
            QCoreApplication::processEvents();
        }
        // When the readings used up the interval, the wait loop above does not run at all; this
        // pass still handles the messages once per point, before the abort is looked at.
        vexa::RunScope::pumping();
        QCoreApplication::processEvents();
        if (main.AbortRequested())
            result = ConfirmStopMeasurement([&main] { main.BeginMeasurement(); });
    }
    if (opened && !closed && lamp)
        lamp->SwitchOff();
    // Comes after the switch-off above, which may have put out this same lamp.
    if (relightFlash && !flash->On)
        flash->SwitchOn();
    // A run that ended early holds the points it measured, its time axis
    // ending at the last of them: the points after it were never read, and
    // a zero there would read as the light gone off.
    const bool endedEarly = measured < points;
    for (const KineticArm& a : arms) {
        if (endedEarly)
            a.scan->KeepLeadingPoints(measured);
        if (DecayPlot* plot = decayPlotOf(a.window)) {
            plot->ClearLiveMode();
            // The live trace can hold a value the scan has just dropped, such as the first arm's
            // at a point where the second failed, so a cut scan is loaded into the plot again.
            if (auto* window = dynamic_cast<TPlot2DDlg*>(a.window); window && endedEarly)
                window->ReloadTraces();
            plot->RefreshMenus();
            plot->ResetXRange();
            plot->Invalidate();
        }
        if (TArmDevice* device = armDevice(a.arm))
            device->HideCountPanel();
        // Goes by the points read, not by the planned scan time: 11 points of 0.1 s give 1.1 s.
        a.scan->SetAcqTime(static_cast<float>(measured * res));
    }
    main.SetCaption("OperationPanel", "");
    return result;
}

// ---- dialog

TKineticSetUpDialog::TKineticSetUpDialog(QWidget* parent) : TLTSetupScanDlg(parent)
{
    setObjectName("KineticSetUpDialog");
    setWindowTitle("Kinetic Scan Setup");
    auto* grid = new QGridLayout;
    auto edit = [&](const char* name, int row, const char* label, const char* unit) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* e = named(new TFloSpEdit(this), name);
        e->FieldName = QString::fromLatin1(label) + " (" + QString::fromLatin1(unit) + ")";
        e->SetDecPlaces(2);
        grid->addWidget(e, row, 1);
        grid->addWidget(new QLabel(unit, this), row, 2);
        return e;
    };
    scanTimeEdit_ = edit("FloSpEditScanTime", 0, "Scan time", "seconds");
    timeResEdit_ = edit("FloSpEditTimeRes", 1, "Time resolution", "seconds");
    useShutterCheck_ = named(new QCheckBox("Use Shutter", this), "UseShutterCheckbox");
    grid->addWidget(useShutterCheck_, 2, 0);
    openAfterEdit_ = edit("FloSpEditOpenAfter", 3, "Open shutter after", "seconds for");
    openForEdit_ = edit("FloSpEditOpenFor", 4, "", "seconds");
    // The row reads on from the one above ("... seconds for"), so the
    // field has no label of its own; a refusal still names it.
    openForEdit_->FieldName = "Open shutter for (seconds)";
    // Fetches the labels made by edit back from their grid cells, so these positions have to
    // follow the row numbers above; an empty cell would be a null dereference.
    for (const auto& [row, column] : {std::pair{3, 0}, std::pair{3, 2}, std::pair{4, 2}})
        shutterLabels_.push_back(qobject_cast<QLabel*>(grid->itemAtPosition(row, column)->widget()));
    pointsLabel_ = named(new QLabel(this), "LabelNoDataPoints");
    grid->addWidget(pointsLabel_, 5, 0, 1, 2);
    auto* apply = named(new QPushButton("Apply", this), "ApplyBtn");
    grid->addWidget(apply, 5, 2);
    extraLayout_->addLayout(grid);
    // Limits: the time quantum is the finest step.
    timeResEdit_->SetMinValue(0.01);
    timeResEdit_->SetMaxValue(100);
    timeResEdit_->SetIncrement(TKineticScanParameters::TimeQuantumS);
    scanTimeEdit_->SetMinValue(1);
    scanTimeEdit_->SetMaxValue(16383);
    openAfterEdit_->SetMinValue(0);
    openAfterEdit_->SetMaxValue(16383);
    openForEdit_->SetMinValue(0.01);
    openForEdit_->SetMaxValue(16383);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(useShutterCheck_, &QCheckBox::clicked, this, [this] { UseShutterCheckboxClick(); });
    for (TFloSpEdit* e : {scanTimeEdit_, timeResEdit_, openAfterEdit_, openForEdit_})
        connect(e, &TFloSpEdit::numberChanged, this, [this] {
            adjustShutterEdits();
            updatePointCount();
        });
    ownKey_ = BaseKey;
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
}

// The measure flags are numbered from 1, the parameter sections from 0, and AutoSample is an index
// from 0. SaveSettings writes the same names, so the two have to change together.
void TKineticSetUpDialog::LoadSettings()
{
    for (int i = 0; i < 3; ++i)
        measure_[static_cast<size_t>(i)] = reg_->ReadBool("", "Measure" + std::to_string(i + 1), false);
    current_ = reg_->ReadInteger("", "AutoSample", 0);
    if (TRangeDevice* holder = vexa::devicesCreated() ? vexa::devices().SampleHolder.get() : nullptr;
        holder && HolderPresent()) {
        // A stored sample beyond the holder's last position (it may have been
        // configured with fewer) starts from the position the holder powers
        // on at; that too is kept within the holder and the three samples.
        const int positions = std::clamp(static_cast<int>(std::nearbyint(holder->RangeHi)), 1, 3);
        // RangeHi and InitialPos count from 1, current_ from 0. With RangeHi 2 a stored sample 2
        // is out of reach and becomes InitialPos - 1, which the clamp then holds to 0 or 1.
        if (current_ > positions - 1)
            current_ = static_cast<int>(std::nearbyint(holder->InitialPos)) - 1;
        current_ = std::clamp(current_, 0, positions - 1);
    }
    if (!HolderPresent()) {
        current_ = 0;
        measure_ = {true, false, false};
    }
    // RunInterleaved is the sequential run here, so no interleaving is loaded; the response flags
    // are cleared too, and SaveSettings stores neither.
    interleave_ = false;
    response_ = {};
    for (int n = 0; n < 3; ++n) {
        const std::string section = std::string(KineticKey) + "\\Sample" + std::to_string(n);
        TKineticScanParameters& p = params_[static_cast<size_t>(n)];
        p.SetScanTime(static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "ScanTime", 1)));
        p.SetTimeRes(static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "TimeRes", 0.1)));
        p.SetOpenAfter(static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "OpenAfter", 1)));
        p.SetOpenFor(static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "OpenFor", 0.1)));
        p.UseShutter = reg_->ReadBool(section, "UseShutter", true);
    }
}

void TKineticSetUpDialog::SaveSettings()
{
    for (int i = 0; i < 3; ++i)
        reg_->WriteBool("", "Measure" + std::to_string(i + 1), measure_[static_cast<size_t>(i)]);
    reg_->WriteInteger("", "AutoSample", current_);
    for (int n = 0; n < 3; ++n) {
        const std::string section = std::string(KineticKey) + "\\Sample" + std::to_string(n);
        const TKineticScanParameters& p = params_[static_cast<size_t>(n)];
        reg_->WriteFloat(section, "ScanTime", p.ScanTime());
        reg_->WriteFloat(section, "TimeRes", p.TimeRes());
        reg_->WriteFloat(section, "OpenAfter", p.OpenAfter());
        reg_->WriteFloat(section, "OpenFor", p.OpenFor());
        reg_->WriteBool(section, "UseShutter", p.UseShutter);
    }
}

// Takes the measure flags of all three samples but the times of sample n alone, so n must be the
// sample the fields are showing.
void TKineticSetUpDialog::ControlsToSample(int n)
{
    for (int i = 0; i < 3; ++i)
        measure_[static_cast<size_t>(i)] = measureChecks_[static_cast<size_t>(i)]->isChecked();
    if (!HolderPresent())
        measure_ = {true, false, false};
    TKineticScanParameters& p = params_[static_cast<size_t>(n)];
    p.SetScanTime(static_cast<float>(scanTimeEdit_->GetValue()));
    p.SetTimeRes(static_cast<float>(timeResEdit_->GetValue()));
    p.SetOpenAfter(static_cast<float>(openAfterEdit_->GetValue()));
    p.SetOpenFor(static_cast<float>(openForEdit_->GetValue()));
    p.UseShutter = useShutterCheck_->isChecked();
}

void TKineticSetUpDialog::SampleToControls(int n)
{
    const TKineticScanParameters& p = params_[static_cast<size_t>(n)];
    scanTimeEdit_->SetValue(p.ScanTime());
    timeResEdit_->SetValue(p.TimeRes());
    openAfterEdit_->SetValue(p.OpenAfter());
    openForEdit_->SetValue(p.OpenFor());
    useShutterCheck_->setChecked(p.UseShutter);
    for (int i = 0; i < 3; ++i)
        measureChecks_[static_cast<size_t>(i)]->setChecked(i == 0 ? measure_[0] || !HolderPresent()
                                                                   : measure_[static_cast<size_t>(i)] && HolderPresent());
    // setChecked does not emit clicked, the signal the box is connected to, so the handler is
    // called by hand to set the enabled state.
    UseShutterCheckboxClick();
    updatePointCount();
}

void TKineticSetUpDialog::UseShutterCheckboxClick()
{
    const bool on = useShutterCheck_->isChecked();
    openAfterEdit_->SetEnabled(on);
    openForEdit_->SetEnabled(on);
    for (QLabel* label : shutterLabels_)
        label->setEnabled(on);
}

// Closing keeps nothing: only Start stores the settings.
void TKineticSetUpDialog::done(int result)
{
    QDialog::done(result);
}

// Keeps the lit period inside the scan. With a scan of 10 s, an opening after 8 s for 5 s would
// end at 13, so the second field becomes 2; at 0.1 s resolution the limits are then 9.9 and 2. An
// opening time at or beyond the scan time goes back to 0.
void TKineticSetUpDialog::adjustShutterEdits()
{
    const double scan = scanTimeEdit_->Number().Value();
    const double res = timeResEdit_->Number().Value();
    for (TFloSpEdit* e : {scanTimeEdit_, openAfterEdit_, openForEdit_})
        e->SetIncrement(res);
    double after = openAfterEdit_->Number().Value();
    bool reset = false;
    if (after >= scan) {
        after = 0;
        reset = true;
        openAfterEdit_->SetValue(0);
    }
    if (after + openForEdit_->Number().Value() > scan)
        openForEdit_->SetValue(reset ? scan : scan - after);
    openForEdit_->SetMaxValue(scan - after);
    openAfterEdit_->SetMaxValue(scan - res);
}

void TKineticSetUpDialog::updatePointCount()
{
    // Repeats the formula of updatePoints on the numbers in the fields, so the label shows the
    // count before it is applied; the two must stay alike. A resolution of 0 shows 0 points.
    const double res = timeResEdit_->Number().Value();
    const long points = res > 0 ? std::lround(scanTimeEdit_->Number().Value() / res) + 1 : 0;
    pointsLabel_->setText(QString("No. of Data Points: %1").arg(points));
}

void TKineticSetUpDialog::ApplyBtnClick()
{
    updatePointCount();
    // Corrects the shutter fields first, so that params_ receives values that fit the scan.
    // Storing them is left to Start.
    adjustShutterEdits();
    ControlsToSample(current_);
}

void TKineticSetUpDialog::InstrumentBtnClick()
{
    SampleDialog()->Configure(true, false, current_, false);
    SampleDialog()->exec();
}

// Throws at the first refusal, so the message names one problem. It reads params_, so
// ControlsToSample has to run before it.
bool TKineticSetUpDialog::Validate()
{
    bool any = false;
    for (int s = 0; s < 3; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        any = true;
        // Three quanta give each of the two arms one and leave one over. The tolerance absorbs
        // float rounding: 0.03 s passes, 0.02 s is refused.
        const double limit = 3 * double(TKineticScanParameters::TimeQuantumS);
        if (Sample(s).Mode == 2 && params_[static_cast<size_t>(s)].TimeRes() < limit - 1e-6) {
            char text[16];
            std::snprintf(text, sizeof text, "%4.2f", limit);
            throw EKineticScanException(std::string("T mode requires Time Resolution > ") + text);
        }
        refuseShorterThanRateWindow(s);
    }
    if (!any)
        throw EKineticScanException("You must measure at least one sample");
    return true;
}

// The TCSPC card and the controller read a detector's rate in whole windows
// of 0.1 s: a shorter dwell would space the points a window apart while
// the time axis claims the resolution.
void TKineticSetUpDialog::refuseShorterThanRateWindow(int s)
{
    const TFLSample& sample = Sample(s);
    std::vector<int> arms;
    if (sample.Mode != 1)
        arms.push_back(1);
    if (sample.Mode != 0)
        arms.push_back(2);
    const double res = params_[static_cast<size_t>(s)].TimeRes();
    constexpr double Tolerance = 1e-6;
    // The tolerance is needed because ten quanta of 0.01f come to slightly less than 0.1.
    if (vexa::KineticDwellS(res, arms.size()) >= vexa::RateWindowS - Tolerance)
        return;
    for (int arm : arms) {
        const TWaveArmSettings& em = arm == 2 ? *sample.Em2Settings : *sample.Em1Settings;
        const TMuxDetector* d = detectorOf(arm, em.DetIndex);
        // A detector outside channels 0 to 19, or none at all, is not held to the limit. With two
        // arms, one detector inside them is enough to refuse the sample.
        if (!d || d->MuxChan < 0 || d->MuxChan > 19)
            continue;
        // Searches upwards in whole quanta for the shortest resolution that would pass, to name it
        // in the message: 10 quanta, 0.10 s, with one arm; 20 quanta, 0.20 s, with two, since (20
        // - 1) / 2 = 9.5 rounds to 10.
        int smallest = 1;
        while (vexa::KineticDwellS(smallest * double(TKineticScanParameters::TimeQuantumS), arms.size())
               < vexa::RateWindowS - Tolerance)
            ++smallest;
        char text[160];
        std::snprintf(text, sizeof text,
                      "The %s on Emission %d is read in windows of %.2f s: "
                      "Time Resolution must be at least %.2f s",
                      d->Name.c_str(), arm, vexa::RateWindowS,
                      smallest * double(TKineticScanParameters::TimeQuantumS));
        throw EKineticScanException(text);
    }
}

void TKineticSetUpDialog::StartBtnClick()
{
    // Ends the typing in a field first, so that its number is taken over; a refusal there leaves
    // the dialog open.
    if (!vexa::TakeFocusFromTyping(startBtn_))
        return;
    ControlsToSample(current_);
    // Stored before the check, so a refused set-up is kept as well while the dialog stays open for
    // correction.
    SaveSettings();
    try {
        Validate();
    } catch (const EKineticScanException& e) {
        vexa::messageBox(QString::fromLatin1(e.what()), "Information", vexa::MsgIcon::Question);
        return;
    }
    accept();
}

void TKineticSetUpDialog::PrepareStatus()
{
    total_ = 0;
    for (bool m : measure_)
        total_ += m ? 1 : 0;
    TLTSetupScanDlg::PrepareStatus();
}

int TKineticSetUpDialog::configureKineticScan(TKineticScan& scan, const TKineticScanParameters& p, int arm, int s)
{
    TFLSample& sample = Sample(s);
    // The step is passed in nanoseconds: 0.1 s becomes 1e8. A missing lamp still counts as
    // success, with the source named Unknown; 3 means that SetLampProperties failed.
    scan.SetTimeAxis(p.Points(), 1, static_cast<float>(double(p.TimeRes()) * 1e9), arm,
                     static_cast<float>(sample.IrisSetting));
    const TWaveArmSettings& em = arm == 2 ? *sample.Em2Settings : *sample.Em1Settings;
    scan.SetExArmSettings(*sample.ExSettings);
    scan.SetEmArmSettings(em);
    if (TMuxDetector* d = detectorOf(arm, em.DetIndex))
        scan.SetEmDetectorName(d->Name);
    if (TBaseLamp* lamp = vexa::SampleLamp(sample)) {
        scan.SetSourceName(lamp->Name);
        return vexa::SetLampProperties(scan, *lamp) == 0 ? 0 : 3;
    }
    scan.SetSourceName("Unknown");
    return 0;
}

int TKineticSetUpDialog::MeasureSample(int s)
{
    const auto i = static_cast<size_t>(s);
    if (!measure_[i])
        return 0;
    if (const int lit = vexa::SetUpLightPath(Sample(s)); lit != 0)
        return lit;
    int result = ApplySample(s);
    vexa::RunScope::pumping();
    QCoreApplication::processEvents();
    // A window of the run closed while this sample was positioned ends the
    // run, as in every other lifetime run.
    if (vexa::runWindow().AbortRequested() || vexa::RunContainer::LostSince(runGuards_))
        result = 4;
    if (result != 0)
        return result;
    const TKineticScanParameters& p = params_[i];
    const int mode = Sample(s).Mode;
    const bool response = response_[i];
    std::vector<int> armNumbers = mode == 2 ? std::vector<int>{1, 2} : std::vector<int>{mode + 1};
    std::vector<std::unique_ptr<TKineticScan>> scans;
    // The scans are completed before a container is made, so a failed set-up returns with nothing
    // but the scans to free.
    for (int arm : armNumbers) {
        auto scan = std::make_unique<TKineticScan>("");
        if (configureKineticScan(*scan, p, arm, s) != 0)
            return 3;
        NameScan(*scan, arm, kineticCounter(), response, mode == 2);
        scans.push_back(std::move(scan));
    }
    std::vector<vexa::KineticArm> arms;
    containers_[i] = {};
    for (size_t a = 0; a < scans.size(); ++a) {
        const std::string suffix = mode == 2 ? (a == 0 ? "-EM1" : "-EM2") : "";
        auto& guard = containers_[i][a];
        guard = std::make_unique<vexa::RunContainer>(std::make_unique<TMultiContainer>(
            "Sample" + std::to_string(s + 1) + suffix, 1520, "Multiple Time Scan", 1000.0f));
        vexa::KineticArm arm;
        // The raw pointer is taken before Add moves the scan away, and stays good as long as the
        // container holds the scan.
        arm.scan = scans[a].get();
        arm.arm = armNumbers[a];
        const TWaveArmSettings& em = arm.arm == 2 ? *Sample(s).Em2Settings : *Sample(s).Em1Settings;
        arm.detector = em.DetIndex;
        guard->Add(std::move(scans[a]));
        arm.window = guard->Window();
        // Captures the slot in containers_, not a local, so the reference outlives this loop.
        arm.container = [&guard] { return vexa::usable(guard); };
        arms.push_back(arm);
    }
    if (arms.size() == 2)
        TileChannelWindows(arms[0].window, arms[1].window);
    {
        // The windows' copies are written while the run measures, so that a
        // crash loses no more than the last few seconds.
        vexa::CopiedWhileMeasuring copies;
        result = vexa::RunKineticScan(arms, vexa::SampleLamp(Sample(s)), p);
    }
    if (result == 0) {
        ++kineticCounter();
        for (const vexa::KineticArm& a : arms)
            a.scan->ReadTemperature();
    }
    // What each window holds now into its autosave copy, as every lifetime
    // run keeps its decays: a scan that ended early is partial.
    for (const auto& guard : containers_[i])
        AutosaveContainer(vexa::usable(guard), result != 0 ? vexa::LastScans::CutOff : vexa::LastScans::Whole);
    if (result == 3)
        return 4;
    return result;
}

int TKineticSetUpDialog::RunSequential()
{
    vexa::RunWindow& main = vexa::runWindow();
    main.BeginMeasurement();
    int result = 0;
    // Fetched before the first sample, so that LostSince goes by the guards made in this run and
    // not by windows left from an earlier one.
    runGuards_ = vexa::RunContainer::Next();
    for (int s = 0; s < 3 && result == 0; ++s)
        result = MeasureSample(s);
    main.EndMeasurement();
    return result == 0 ? 0 : 4;
}
