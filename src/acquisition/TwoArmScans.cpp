/*
 * Runs spectral scans that read both emission arms at every point. The three public functions fill
 * a TwoArmPlan with scans, plots, detectors and callbacks for positioning, moving and correcting,
 * and runTwoArms carries it out. There each point is moved to, read on arm 1 and then arm 2,
 * corrected, and added to the scans' data, pass after pass. The callbacks refer to local variables
 * of the function that made them, so the plan has to run before that function returns. Stops and
 * exceptions after positioning cut both scans back to what was measured completely.
 */
#include "acquisition/TwoArmScans.h"

#include "acquisition/SpectralRunSupport.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/ScanRun.h"
#include "core/TCorrFiles.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <array>
#include <functional>

namespace vexa {

namespace {

float pointX(const TScan& scan, size_t i)
{
    // Computed from the index, not by adding steps, so rounding does not build up: with a minimum
    // of 400 and a step of 0.5, point 10 lies at 405.
    return static_cast<float>(i) * scan.GetStep() + scan.GetXMin();
}

// What differs between the two-arm runs; the loop around it is shared.
struct TwoArmPlan {
    // Not owned, and both must be set, since runTwoArms uses them unchecked. The first scan
    // supplies the repeats, the point count and the dwell time of the bindings.
    std::array<TSpectralScan*, 2> scans{};
    // Either may be empty, and both may be the same plot; calls that concern a whole plot are then
    // made once.
    std::array<LivePlot, 2> plots;
    std::array<int, 2> traces{};
    std::array<int, 2> detectors{}; // detector index on emission arm 1, arm 2
    // 0 runs all repeats of the first scan; a positive number runs just that pass.
    int singlePass = 0;
    bool freshData = false;       // new zero-filled data (else added to)
    bool cycleShutter = false;    // dark while the monochromators return
    std::array<int, 2> countPanelOrder{2, 1};
    std::string initialisingText, scanningText;
    std::function<void(Positioning&)> position;
    // The moves of point i; 0 or the failing answer.
    std::function<int(size_t i)> movePoint;
    // Corrects scan n's value at point i before it is added.
    std::function<void(int n, size_t i, float& value)> correct;
};

// Returns RunDone after a complete run, otherwise the result that ended it. Exceptions thrown
// inside the positioning or the scan loop are caught, shown and turned into a result.
int runTwoArms(TwoArmPlan& plan, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    TSpectralScan& first = *plan.scans[0];
    std::vector<int> channels{instrument.DetectorChannel(1, plan.detectors[0]),
                              instrument.DetectorChannel(2, plan.detectors[1])};
    RunBindings bindings(channels, plan.plots[0].data(), first.GetDwell());

    // With singlePass 3 the loop covers pass 3 alone; with 0 and 5 repeats it covers 1 to 5.
    const int firstPass = plan.singlePass > 0 ? plan.singlePass : 1;
    const int lastPass = plan.singlePass > 0 ? plan.singlePass : first.GetRepeats();
    if (plan.singlePass == 0)
        ShowRepeatCounter(first);
    // The first scan's count holds for both scans; a negative count becomes 0 and then no point is
    // measured.
    const size_t n = static_cast<size_t>(std::max(first.GetPointCount(), 0));
    for (TSpectralScan* s : plan.scans) {
        // Without fresh data the existing sums stay, and a shorter array is only extended with
        // zeros. Either way both arrays hold at least n values, which the unchecked indexing in
        // the loop relies on.
        if (plan.freshData)
            s->Data().assign(n, 0.0f);
        else if (s->Data().size() < n)
            s->Data().resize(n);
    }
    for (int arm : plan.countPanelOrder)
        instrument.ShowCountPanel(arm);
    SetOperationText(plan.initialisingText);

    // Shared by the normal end and the exception path, so the panels, counter and operation text
    // are reset on both.
    auto tidy = [&] {
        if (plan.singlePass == 0)
            HideRepeatCounter();
        instrument.HideCountPanel(2);
        instrument.HideCountPanel(1);
        SetOperationText("");
    };
    int result = RunDone;
    // Separates a failure while positioning from one during the scan: only the latter has measured
    // points to keep, and the two return different results.
    bool positioned = false;
    // Counting begins at the passes before this run's first one: 2 when only pass 3 is run, 0 for
    // a full run.
    std::array<MeasuredPasses, 2> measured{MeasuredPasses(*plan.scans[0], firstPass - 1),
                                           MeasuredPasses(*plan.scans[1], firstPass - 1)};
    // A run that ended inside a pass: both scans cut back to what they
    // measured completely, and their windows showing that.
    auto keepMeasured = [&] {
        for (MeasuredPasses& m : measured)
            m.KeepComplete();
        // A plot shared by both scans is reloaded once.
        for (int k = 0; k < 2; ++k)
            if (plan.plots[size_t(k)] && (k == 0 || plan.plots[1] != plan.plots[0]))
                plan.plots[size_t(k)]->ReloadTraces();
    };
    try {
        Positioning positioning;
        plan.position(positioning);
        result = positioning.finish();
        positioned = true;
        if (result == RunDone) {
            SetOperationText(plan.scanningText);
            for (int pass = firstPass; pass <= lastPass; ++pass) {
                UpdateRepeatCounter(first, pass);
                for (MeasuredPasses& m : measured)
                    m.BeginPass();
                for (size_t i = 0; i < n; ++i) {
                    // Holds the readings of one point until both arms have succeeded; nothing
                    // reaches the scans' data before that.
                    std::array<float, 2> value{};
                    // A point that failed is measured again, both arms, when
                    // the operator goes on: no error value enters either sum.
                    bool read = false;
                    while (!read) {
                        // Checked before every attempt, so a stop also ends a point that keeps
                        // failing.
                        result = PointAbortCheck();
                        if (result != RunDone)
                            break;
                        std::string why;
                        // With shutter cycling this call comes before the move and its counterpart
                        // after it, the last argument telling them apart. The second is left out
                        // if the move failed.
                        int r = plan.cycleShutter ? CycleShutterForRepeat(first, lamp, pass, int(i), false) : 0;
                        if (r == 0)
                            r = plan.movePoint(i);
                        if (r == 0 && plan.cycleShutter)
                            r = CycleShutterForRepeat(first, lamp, pass, int(i), true);
                        // The arms are read one after the other. A failure on arm 1 skips arm 2,
                        // and a retry starts again with the move.
                        for (int k = 0; k < 2 && r == 0; ++k)
                            r = ReadPointDetector(k + 1, plan.detectors[size_t(k)], plan.scans[size_t(k)]->GetDwell(),
                                                  value[size_t(k)], why);
                        read = r == 0;
                        // RunDone as the answer means go on, so the loop tries the point again;
                        // any other answer becomes the result of the run.
                        if (!read && (result = AskStopAfterFailure(why)) != RunDone)
                            break;
                    }
                    // Leaves before the sums are touched, so both scans end at the same point.
                    if (result != RunDone)
                        break;
                    for (int k = 0; k < 2; ++k) {
                        TSpectralScan& s = *plan.scans[size_t(k)];
                        // The correction applies to the single reading, before the sum. Corrected
                        // readings of 120 and 130 in two passes give 250, and that sum is what the
                        // panel and the plot show.
                        plan.correct(k, i, value[size_t(k)]);
                        s.Data()[i] += value[size_t(k)];
                        measured[size_t(k)].PointMeasured();
                        instrument.ShowCount(k + 1, 0, s.Data()[i]);
                        DrawPoint(plan.plots[size_t(k)], plan.traces[size_t(k)], pass, int(i), s.Data()[i]);
                    }
                    for (const LivePlot& plot : plan.plots)
                        CopyWhileMeasuring(plot);
                }
                // A pass counts as complete only when its last point went through.
                if (result == RunDone)
                    for (MeasuredPasses& m : measured)
                        m.EndPass();
                if (result != RunStopped && plan.singlePass == 0) {
                    // Each trace is prepared, even on a shared plot, before the pass is ended;
                    // ending it below happens once per plot.
                    for (int k = 0; k < 2; ++k)
                        if (plan.plots[size_t(k)])
                            plan.plots[size_t(k)]->PrepareScanPass(plan.traces[size_t(k)], pass, first.GetRepeats());
                    if (plan.plots[0])
                        plan.plots[0]->EndScanPass(pass, first.GetRepeats());
                    if (plan.plots[1] && plan.plots[1] != plan.plots[0])
                        plan.plots[1]->EndScanPass(pass, first.GetRepeats());
                }
                if (result != RunDone)
                    break;
            }
        }
    } catch (const std::exception& e) {
        // Before positioning was over no point was measured, so there is nothing to cut back.
        if (positioned)
            keepMeasured();
        ClearLive(plan.plots[0]);
        if (plan.plots[1] != plan.plots[0])
            ClearLive(plan.plots[1]);
        bindings.release();
        // The lamp may throw as well; catching that here lets the tidying and the message for the
        // first exception still take place.
        try {
            lamp.SwitchOff();
        } catch (const std::exception&) {
            // The first failure is the one told.
        }
        tidy();
        ShowRunException(e);
        return positioned ? RunStopped : RunHardwareError;
    }
    if (result == RunStopped)
        keepMeasured();
    // The comparison relies on the numeric order of the result codes: the lamp is switched off for
    // those below RunAbortedBeforeStart.
    if (result < RunAbortedBeforeStart)
        lamp.SwitchOff();
    // Only complete runs get a temperature stamp.
    if (result == RunDone)
        for (TSpectralScan* s : plan.scans)
            StampTemperature(*s);
    tidy();
    bindings.release();
    return result;
}

// The arm-settings step of the positioning: monochromator, polariser, slit.
void positionArm(Positioning& p, int arm, float wavelength, const TArmSettings& polariser, float slit)
{
    RunInstrument& instrument = runInstrument();
    // The arm and the target are copied into the step, so it does not depend on this function's
    // parameters. The polariser settings are used by reference and must outlive the positioning.
    p.step([&, arm, wavelength] { return instrument.MoveMonochromator(arm, wavelength); });
    p.step([&, arm] { return instrument.SetPolariser(arm, polariser.PolIn != 0, polariser.PolAngle); });
    p.step([&, arm, slit] { return instrument.SetSlit(arm, slit); });
}

// The two scans of an emission or excitation pair in a plan, with their
// corrections fetched: the scan-arm curve of kind scanKind(k) and the fixed
// value of kind fixedKind(k) for scan k, as their flags ask. Each reading is
// then divided by its scan's curve at the point (wavelength x(k, i)) and by
// its fixed value.
TwoArmPlan exEmPlan(const std::array<TExEmSpectralScan*, 2>& scans,
                    const std::array<TPlot2dSpectralDlg*, 2>& plots, const std::array<int, 2>& traces,
                    int singlePass, const std::function<int(int)>& scanKind,
                    const std::function<int(int)>& fixedKind,
                    const std::function<float(int, size_t)>& x)
{
    TwoArmPlan plan;
    plan.scans = {scans[0], scans[1]};
    plan.plots = {LivePlot(plots[0]), LivePlot(plots[1])};
    plan.traces = traces;
    plan.singlePass = singlePass;
    for (int k = 0; k < 2; ++k) {
        std::array<bool, 3> flags{}, applied{};
        scans[size_t(k)]->GetCorrectionFlags(flags, applied);
        // Flag 1 asks for the curve over the scanned wavelengths and flag 2 for the single fixed
        // value. Both are fetched before the run starts, so that a reading needs no more than a
        // division.
        if (flags[1])
            scans[size_t(k)]->GetCorrection(scans[size_t(k)]->ScanCorrection(), scanKind(k));
        if (flags[2])
            scans[size_t(k)]->UpdateFixedCorrection(fixedKind(k));
    }
    // Captures the scan pointers and x by value, because the plan is returned and outlives this
    // function's arguments. The flags are read again from the scan for each reading.
    plan.correct = [scans, x](int k, size_t i, float& value) {
        TExEmSpectralScan& s = *scans[size_t(k)];
        std::array<bool, 3> flags{}, applied{};
        s.GetCorrectionFlags(flags, applied);
        // The curve is indexed by point, so it needs a value for each point of the scan.
        if (flags[1])
            DivideByCorrection(value, s.ScanCorrection()[i], x(k, i));
        if (flags[2])
            DivideByCorrection(value, s.GetFixedCorrection(), s.GetFixedWavelength());
    };
    return plan;
}

} // namespace

int RunEmissionTScan(TMeasContainer&, TPlot2dSpectralDlg* plot1, int trace1, TExEmSpectralScan& scan1,
                     TPlot2dSpectralDlg* plot2, int trace2, TExEmSpectralScan& scan2, int singlePass,
                     int samplePosition, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    const std::array<TExEmSpectralScan*, 2> scans{&scan1, &scan2};
    // The emission arms scan here, so the curve kinds are 1 and 2 by arm and the fixed kind is 0,
    // the excitation. Each scan has its own wavelength axis.
    TwoArmPlan plan = exEmPlan(
        scans, {plot1, plot2}, {trace1, trace2}, singlePass, [](int k) { return k + 1; },
        [](int) { return 0; }, [scans](int k, size_t i) { return pointX(*scans[size_t(k)], i); });
    plan.detectors = {scan1.GetDetectorIndex(), scan2.GetDetectorIndex()};
    plan.initialisingText = "  Initialising Em1/Em2 Scan...";
    plan.scanningText = "  Scanning Em1/Em2...";
    // The excitation arm is shared, so its fixed settings come from the first scan alone.
    const TWaveArmSettings& fixed = scan1.GetFixedArmSettings();
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        positionArm(p, 0, fixed.Wavelength, fixed, fixed.Slit);
        for (int k = 0; k < 2; ++k) {
            TExEmSpectralScan& s = *scans[size_t(k)];
            const int arm = k + 1;
            // Each arm goes to the start of its own scan, where point 0 is measured.
            p.step([&, arm] { return instrument.MoveMonochromator(arm, s.GetXMin()); });
            p.step([&, arm] { return instrument.SetPolariser(arm, s.GetPolariserIn(), s.GetPolariserAngle()); });
            p.step([&, arm] { return instrument.SelectDetector(arm, s.GetDetectorIndex()); });
            // Each emission slit takes its own arm's bandwidth.
            p.step([&, arm] { return instrument.SetSlit(arm, s.GetSlit()); });
        }
        // The lamp is the last step, after the holder and the optics of all three arms.
        p.step([&] { return lamp.SwitchOn(); });
    };
    plan.movePoint = [&](size_t i) {
        // Both arms step together, each on its own axis: with starts 400 and 500 and steps 1 and
        // 2, point 10 is measured at 410 and 520. Arm 2 is not moved when arm 1 failed.
        int r = instrument.MoveMonochromator(1, pointX(scan1, i));
        if (r == 0)
            r = instrument.MoveMonochromator(2, pointX(scan2, i));
        return r;
    };
    return runTwoArms(plan, lamp);
}

int RunExcitationTScan(TMeasContainer&, TPlot2dSpectralDlg* plot1, int trace1, TExEmSpectralScan& scan1,
                       TPlot2dSpectralDlg* plot2, int trace2, TExEmSpectralScan& scan2, int singlePass,
                       int samplePosition, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    const std::array<TExEmSpectralScan*, 2> scans{&scan1, &scan2};
    // The reverse of the emission case: the excitation, kind 0, scans and kinds 1 and 2 are fixed.
    // There is one excitation axis, so both corrections take their wavelength from the first scan.
    TwoArmPlan plan = exEmPlan(
        scans, {plot1, plot2}, {trace1, trace2}, singlePass, [](int) { return 0; },
        [](int k) { return k + 1; }, [&scan1](int, size_t i) { return pointX(scan1, i); });
    // The emission arms stand still, so the detectors come from the scans' fixed side.
    plan.detectors = {scan1.GetFixedDetector(), scan2.GetFixedDetector()};
    plan.countPanelOrder = {1, 2};
    plan.initialisingText = " Initialising ExT Scan...";
    plan.scanningText = "  Scanning ExT...";
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        // The excitation arm takes its start, polariser and slit from the first scan.
        positionArm(p, 0, scan1.GetXMin(), scan1.GetArmSettings(), scan1.GetSlit());
        for (int k = 0; k < 2; ++k) {
            const TWaveArmSettings& fixed = scans[size_t(k)]->GetFixedArmSettings();
            const int arm = k + 1;
            // Each emission slit takes its own arm's bandwidth.
            positionArm(p, arm, fixed.Wavelength, fixed, fixed.Slit);
            p.step([&, arm] { return instrument.SelectDetector(arm, fixed.DetIndex); });
        }
        p.step([&] { return lamp.SwitchOn(); });
    };
    // Only the excitation monochromator moves between points; both emission arms stay where the
    // positioning put them.
    plan.movePoint = [&](size_t i) { return instrument.MoveMonochromator(0, pointX(scan1, i)); };
    return runTwoArms(plan, lamp);
}

int RunSynchronousTScan(TMeasContainer&, TPlot2dSpectralDlg* plot1, int trace1, TSynSpectralScan& scan1,
                        TPlot2dSpectralDlg* plot2, int trace2, TSynSpectralScan& scan2, int samplePosition,
                        SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    const std::array<TSynSpectralScan*, 2> scans{&scan1, &scan2};
    // Built by hand instead of by exEmPlan, because the emission correction here varies from point
    // to point. singlePass keeps its default 0, so all repeats run.
    TwoArmPlan plan;
    plan.scans = {&scan1, &scan2};
    plan.plots = {LivePlot(plot1), LivePlot(plot2)};
    plan.traces = {trace1, trace2};
    plan.detectors = {scan1.GetOffsetDetector(), scan2.GetOffsetDetector()};
    // The data are zeroed at the start, so a second run on the same scans does not add to the
    // first one's sums.
    plan.freshData = true;
    plan.cycleShutter = true;
    plan.initialisingText = "  Initialising ExT Scan...";
    plan.scanningText = "  Scanning ExT...";
    // Read once before the run and kept, so a change of the scans' flags during the run does not
    // alter the corrections.
    std::array<std::array<bool, 3>, 2> flags{};
    for (int k = 0; k < 2; ++k) {
        std::array<bool, 3> applied{};
        TSynSpectralScan& s = *scans[size_t(k)];
        s.GetCorrectionFlags(flags[size_t(k)], applied);
        if (flags[size_t(k)][1])
            s.GetCorrection(s.ScanCorrection(), 0);
        // Fills the emission curve for this scan's arm; the correction callback reads it by point
        // index.
        if (flags[size_t(k)][2])
            FillOffsetCorrection(s, k + 1);
    }
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        positionArm(p, 0, scan1.GetXMin(), scan1.GetArmSettings(), scan1.GetSlit());
        for (int k = 0; k < 2; ++k) {
            const TSynSpectralScan& s = *scans[size_t(k)];
            const TWaveArmSettings& em = s.GetOffsetArmSettings();
            // Both emission arms start from the first scan's minimum, each shifted by its own
            // scan's offset.
            const int arm = k + 1;
            // Each emission slit takes its own arm's bandwidth.
            positionArm(p, arm, scan1.GetXMin() + s.GetOffset(), em, em.Slit);
            p.step([&, arm] { return instrument.SelectDetector(arm, em.DetIndex); });
        }
        p.step([&] { return lamp.SwitchOn(); });
    };
    plan.movePoint = [&](size_t i) {
        const float x = pointX(scan1, i);
        int r = instrument.MoveMonochromator(0, x);
        // The emission arms keep their distance from the excitation: at 300 with offsets 20 and 50
        // they go to 320 and 350. The first failed move ends the point's moves.
        for (int k = 0; k < 2 && r == 0; ++k)
            r = instrument.MoveMonochromator(k + 1, x + scans[size_t(k)]->GetOffset());
        return r;
    };
    plan.correct = [&](int k, size_t i, float& value) {
        TSynSpectralScan& s = *scans[size_t(k)];
        const float x = pointX(scan1, i);
        // The excitation curve is looked up at x and the emission curve below at x plus the
        // offset, both by the same point index.
        if (flags[size_t(k)][1])
            DivideByCorrection(value, s.ScanCorrection()[i], x);
        if (flags[size_t(k)][2])
            DivideByCorrection(value, s.OffsetCorrection()[i], x + s.GetOffset());
    };
    // The callbacks hold references to flags, scans and the plan's other locals, which live until
    // this call returns.
    return runTwoArms(plan, lamp);
}

} // namespace vexa
