/*
 * Measures spectral scans point by point: a scan of one arm, a synchronous scan that moves two
 * arms together, and a plain single-detector scan shown live. Each entry point prepares bindings,
 * data and correction curves, fills a OneArmPlan with detectors, texts and callbacks, and hands it
 * to runOneArm(). That loop positions, then closes the shutter, moves, opens, reads, corrects and
 * sums for each point of each pass. The callbacks hold references to the entry point's locals, so
 * a plan must not outlive the call. Signals are summed after correction, reference readings before
 * it.
 */
#include "acquisition/SpectralScanLoop.h"

#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TCorrFiles.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QFileInfo>

#include <array>
#include <functional>
#include <optional>

namespace vexa {

namespace {

size_t pointCount(const TScan& scan)
{
    return static_cast<size_t>(std::max(scan.GetPointCount(), 0));
}

// The scan's data, zero-filled when it has none yet (a scan that holds data
// is added to).
void ensureData(TScan& scan)
{
    // Data is only lengthened here, so a caller that runs one pass per call finds the sums of its
    // earlier passes still in place.
    if (scan.Data().size() < pointCount(scan))
        scan.Data().resize(pointCount(scan));
}

float pointX(const TScan& scan, size_t i)
{
    // Worked out from the index, not by adding steps, so rounding does not pile up: from 400 by
    // 0.5, index 20 is 410.
    return static_cast<float>(i) * scan.GetStep() + scan.GetXMin();
}

bool referenceFileExists()
{
    const std::string& name = CorrFiles().File(TCorrFiles::RefDetector).GetFileName();
    return !name.empty() && QFileInfo::exists(QString::fromLocal8Bit(name.c_str()));
}

// What differs between the single-arm loops (the emission / excitation,
// the synchronous and the plain spectral scan); the loop is shared.
struct OneArmPlan {
    TSpectralScan* scan = nullptr;
    // The reference detector is read at each point into this scan's
    // reference array (nullptr: no reference).
    TCorrSpectralScan* referenced = nullptr;
    LivePlot plot;
    int trace = 0;
    int singlePass = 0;
    int detectingArm = 1;
    int signalDetector = 0;
    int referenceDetector = 0;
    bool switchesLamp = true;
    bool repaintAfterPass = true;
    std::string initialisingText, scanningText;
    std::function<void(Positioning&)> position;
    // The moves of point i between the shutter's close and open.
    std::function<int(size_t i)> movePoint;
    // Corrects point i's signal; false when the operator declined a zero
    // point (the point is not added and the run ends).
    std::function<bool(float& signal, float ref, size_t i, float referenceLevel, ZeroPointQuestion&)> correct;
};

// A run that ended inside a pass: the scan cut back to what it measured
// completely, and the window showing that.
void keepMeasured(MeasuredPasses& measured, const LivePlot& plot)
{
    // The cut comes before the reload, or the window would go on showing the dropped points.
    measured.KeepComplete();
    if (plot)
        plot->ReloadTraces();
}

// Binding, data and corrections are the caller's; this runs positioning,
// the passes and the end of the run, and releases the bindings.
int runOneArm(OneArmPlan& plan, SwitchableLamp& lamp, RunBindings& bindings)
{
    RunInstrument& instrument = runInstrument();
    TSpectralScan& scan = *plan.scan;
    const size_t n = pointCount(scan);
    // A singlePass of 3 gives first = last = 3; 0 with 5 repeats gives 1 to 5.
    const int first = plan.singlePass > 0 ? plan.singlePass : 1;
    const int last = plan.singlePass > 0 ? plan.singlePass : scan.GetRepeats();
    // With single passes the repeats panel is left to the caller, so it is neither shown here nor
    // hidden by tidy().
    if (plan.singlePass == 0)
        ShowRepeatCounter(scan);
    instrument.ShowCountPanel(plan.detectingArm);
    SetOperationText(plan.initialisingText);

    auto tidy = [&] {
        if (plan.singlePass == 0)
            HideRepeatCounter();
        instrument.HideCountPanel(plan.detectingArm);
        SetOperationText("");
    };
    const float dwell = scan.GetDwell();
    float referenceLevel = 0;
    ZeroPointQuestion zero;
    int result = RunDone;
    // Tells the catch block whether passes may have begun. Before that this loop has added
    // nothing, so there is nothing to cut back.
    bool positioned = false;
    bool zeroPointRefused = false;
    // A single pass 3 starts with 2 complete passes, so a stop inside it falls back to those.
    MeasuredPasses measured(scan, first - 1);
    try {
        Positioning positioning;
        plan.position(positioning);
        result = positioning.finish();
        positioned = true;

        if (result == RunDone) {
            SetOperationText(plan.scanningText);
            for (int pass = first; pass <= last; ++pass) {
                UpdateRepeatCounter(scan, pass);
                // Must come before the pass adds its first point, as it copies the sums to go back
                // to.
                measured.BeginPass();
                for (size_t i = 0; i < n; ++i) {
                    float signal = 0, ref = 0;
                    // A point whose move, shutter cycle or reading failed is
                    // measured again when the operator goes on: no error
                    // value, and no hole, enters the sum.
                    bool read = false;
                    while (!read) {
                        result = PointAbortCheck();
                        if (result != RunDone)
                            break;
                        // Fresh for each attempt, since ReadPointDetector() leaves it alone when
                        // it knows no reason and an old text would be shown.
                        std::string why;
                        // Each step needs the one before: r keeps the first failure and skips the
                        // rest, so nothing is read after a failed move.
                        int r = CycleShutterForRepeat(scan, lamp, pass, int(i), false);
                        if (r == 0)
                            r = plan.movePoint(i);
                        if (r == 0)
                            r = CycleShutterForRepeat(scan, lamp, pass, int(i), true);
                        if (r == 0)
                            r = ReadPointDetector(plan.detectingArm, plan.signalDetector, dwell, signal, why);
                        if (r == 0 && plan.referenced)
                            r = ReadPointDetector(0, plan.referenceDetector, dwell, ref, why);
                        read = r == 0;
                        // A Yes gives 3 and ends the run through `result`; a No gives 0, `read`
                        // stays false and the point starts over with its shutter cycle.
                        if (!read && (result = AskStopAfterFailure(why)) != RunDone)
                            break;
                    }
                    if (result != RunDone)
                        break;
                    if (plan.referenced) {
                        // The first non-zero reference reading becomes the level for the rest of
                        // the run. With a level of 200, a later signal of 50 at reference 100
                        // becomes 50 / 100 * 200 = 100.
                        if (referenceLevel == 0)
                            referenceLevel = ref;
                        plan.referenced->Reference()[i] += ref;
                    }
                    // A declined point is not counted in `measured`, and `result` stays 0; the
                    // separate flag is what ends the passes.
                    if (!plan.correct(signal, ref, i, referenceLevel, zero)) {
                        zeroPointRefused = true;
                        break;
                    }
                    scan.Data()[i] += signal;
                    measured.PointMeasured();
                    instrument.ShowCount(plan.detectingArm, 0, scan.Data()[i]);
                    DrawPoint(plan.plot, plan.trace, pass, int(i), scan.Data()[i]);
                    CopyWhileMeasuring(plan.plot);
                }
                if (result == RunDone && !zeroPointRefused)
                    measured.EndPass();
                if (plan.plot && plan.repaintAfterPass)
                    plan.plot->update();
                if (result != RunStopped && plan.singlePass == 0 && plan.plot) {
                    plan.plot->PrepareScanPass(plan.trace, pass, scan.GetRepeats());
                    plan.plot->EndScanPass(pass, scan.GetRepeats());
                }
                // The operator declined the zero point: the run ends here
                // with what it has measured.
                if (result != RunDone || zeroPointRefused)
                    break;
            }
        }
    } catch (const std::exception& e) {
        if (positioned)
            keepMeasured(measured, plan.plot);
        ClearLive(plan.plot);
        // Released before the message box below, so this run does not hold the libraries while the
        // box waits for the operator.
        bindings.release();
        try {
            if (plan.switchesLamp)
                lamp.SwitchOff();
        } catch (const std::exception&) {
            // The light path could not be closed: the first failure is the one told.
        }
        tidy();
        ShowRunException(e);
        // After positioning the scan may hold kept points, so the failure is reported as a stop
        // (3); before it, as a hardware error (10).
        return positioned ? RunStopped : RunHardwareError;
    }
    if (result == RunStopped || zeroPointRefused)
        keepMeasured(measured, plan.plot);
    // The run still returns 0 here, and EndRunWindow() clears live mode only for a stop.
    if (zeroPointRefused)
        ClearLive(plan.plot);
    if (result < RunAbortedBeforeStart && plan.switchesLamp)
        lamp.SwitchOff();
    if (result == RunDone)
        StampTemperature(scan);
    tidy();
    bindings.release();
    return result;
}

// The reference array of a referenced scan, cleared; whether the
// reference detector's own correction file exists (kind 0 of the scan's
// corrections then gives it).
bool prepareReference(TCorrSpectralScan& scan)
{
    scan.Reference().assign(pointCount(scan), 0.0f);
    const bool exists = referenceFileExists();
    scan.SetUseReferenceFile(exists);
    return exists;
}

// The reference normalisation with a second factor (the fixed value or the
// offset curve at the point; 0: none in use).
bool normalise(float& signal, float ref, float factor, bool useFactor, float level, ZeroPointQuestion& zero)
{
    // Signal 600, reference 100, factor 2 and level 50 give 600 / 200 * 50 = 150, without the
    // factor 300. When a divisor is 0, a Yes lets the signal through undivided.
    if (useFactor) {
        if (ref != 0 && factor != 0)
            signal = signal / (ref * factor) * level;
        else
            return zero.proceed();
    } else {
        if (ref == 0)
            return zero.proceed();
        signal = signal / ref * level;
    }
    return true;
}

} // namespace

// scanArm 0 scans the excitation and takes the signal from fixedArm; otherwise the scanning arm
// detects its own signal. Either way the reference is read from a detector of arm 0, which is why
// the two detector indices swap with the scan type.
int RunSpectralScan(TExEmSpectralScan& scan, TPlot2dSpectralDlg* window, int trace, int singlePass,
                    int scanArm, int fixedArm, int samplePosition, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    const bool excitation = scanArm == 0;
    OneArmPlan plan;
    plan.scan = &scan;
    plan.plot = LivePlot(window);
    plan.trace = trace;
    plan.singlePass = singlePass;
    plan.detectingArm = excitation ? fixedArm : scanArm;
    plan.signalDetector = excitation ? scan.GetFixedDetector() : scan.GetDetectorIndex();
    plan.referenceDetector = excitation ? scan.GetDetectorIndex() : scan.GetFixedDetector();
    std::array<bool, 3> flags{}, applied{};
    // As used below: [0] normalises by the reference, [1] divides by the scanned arm's curve, [2]
    // by the fixed arm's value.
    scan.GetCorrectionFlags(flags, applied);
    if (flags[0])
        plan.referenced = &scan;

    std::vector<int> channels{instrument.DetectorChannel(plan.detectingArm, plan.signalDetector)};
    if (plan.referenced)
        channels.push_back(instrument.DetectorChannel(0, plan.referenceDetector));
    RunBindings bindings(channels, window, scan.GetDwell());

    ensureData(scan);
    if (flags[1])
        scan.GetCorrection(scan.ScanCorrection(), scanArm);
    if (flags[2])
        scan.UpdateFixedCorrection(fixedArm);
    bool correctReference = false;
    // prepareReference() must stay ahead of `excitation` in this test: an emission scan also needs
    // the Reference() array it sizes, since runOneArm() adds into it.
    if (plan.referenced && prepareReference(scan) && excitation) {
        // Kind 0 now gives the reference detector's curve.
        scan.GetCorrection(scan.ScanCorrection(), 0);
        correctReference = true;
    }

    plan.initialisingText = "  Initialising " + ArmName(scanArm) + " Scan...";
    plan.scanningText = "  Scanning " + ArmName(scanArm) + "...";
    const TWaveArmSettings& fixed = scan.GetFixedArmSettings();
    // The lamp comes last, after the arms, slits and detector are set. Sample positions count from
    // 0, the holder from 1: position 2 moves it to 3.
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        p.step([&] { return instrument.MoveMonochromator(scanArm, scan.GetXMin()); });
        p.step([&] { return instrument.SetPolariser(scanArm, scan.GetPolariserIn(), scan.GetPolariserAngle()); });
        p.step([&] { return instrument.SetSlit(scanArm, scan.GetSlit()); });
        p.step([&] { return instrument.MoveMonochromator(fixedArm, fixed.Wavelength); });
        p.step([&] { return instrument.SetPolariser(fixedArm, fixed.PolIn != 0, fixed.PolAngle); });
        p.step([&] { return instrument.SetSlit(fixedArm, fixed.Slit); });
        p.step([&] { return instrument.SelectDetector(plan.detectingArm, plan.signalDetector); });
        p.step([&] { return lamp.SwitchOn(); });
    };
    plan.movePoint = [&](size_t i) { return instrument.MoveMonochromator(scanArm, pointX(scan, i)); };
    plan.correct = [&](float& signal, float ref, size_t i, float level, ZeroPointQuestion& zero) {
        const float x = pointX(scan, i);
        if (flags[1])
            DivideByCorrection(signal, scan.ScanCorrection()[i], x);
        if (flags[0] && flags[2])
            return normalise(signal, ref, scan.GetFixedCorrection(), true, level, zero);
        if (flags[2]) {
            DivideByCorrection(signal, scan.GetFixedCorrection(), scan.GetFixedWavelength());
        } else if (flags[0]) {
            // A reference of 0 is left uncorrected and goes on to normalise(), which asks about
            // it.
            if (ref != 0 && correctReference)
                DivideByCorrection(ref, scan.ScanCorrection()[i], x);
            return normalise(signal, ref, 0, false, level, zero);
        }
        return true;
    };
    return runOneArm(plan, lamp, bindings);
}

// The excitation arm stands at x and the other at x + offset: from 300 by 1 with offset 20, index
// 5 is measured at 305 and 325. singlePass stays 0, so the repeats all run in one call.
int RunSynchronousScan(TSynSpectralScan& scan, TPlot2dSpectralDlg* window, int trace, int arm,
                       int samplePosition, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    OneArmPlan plan;
    plan.scan = &scan;
    plan.plot = LivePlot(window);
    plan.trace = trace;
    plan.detectingArm = arm;
    plan.signalDetector = scan.GetOffsetDetector();
    plan.referenceDetector = scan.GetDetectorIndex();
    plan.repaintAfterPass = false;
    std::array<bool, 3> flags{}, applied{};
    scan.GetCorrectionFlags(flags, applied);
    if (flags[0])
        plan.referenced = &scan;

    std::vector<int> channels{instrument.DetectorChannel(arm, plan.signalDetector)};
    if (plan.referenced)
        channels.push_back(instrument.DetectorChannel(0, plan.referenceDetector));
    RunBindings bindings(channels, window, scan.GetDwell());

    // A synchronous run always starts from empty data.
    scan.Data().assign(pointCount(scan), 0.0f);
    if (plan.referenced)
        prepareReference(scan);
    const float offset = scan.GetOffset();
    // Loaded after prepareReference(), whose setting decides which curve kind 0 gives.
    if (flags[1])
        scan.GetCorrection(scan.ScanCorrection(), 0);
    if (flags[2])
        FillOffsetCorrection(scan, arm);

    const std::string syn = "Syn" + std::to_string(arm);
    plan.initialisingText = "  Initialising " + syn + " Scan...";
    plan.scanningText = "  Scanning " + syn + "...";
    const TWaveArmSettings& em = scan.GetOffsetArmSettings();
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        p.step([&] { return instrument.MoveMonochromator(0, scan.GetXMin()); });
        p.step([&] { return instrument.SetPolariser(0, scan.GetPolariserIn(), scan.GetPolariserAngle()); });
        p.step([&] { return instrument.SetSlit(0, scan.GetSlit()); });
        p.step([&] { return instrument.MoveMonochromator(arm, scan.GetXMin() + offset); });
        p.step([&] { return instrument.SetPolariser(arm, em.PolIn != 0, em.PolAngle); });
        p.step([&] { return instrument.SetSlit(arm, em.Slit); });
        p.step([&] { return instrument.SelectDetector(arm, plan.signalDetector); });
        p.step([&] { return lamp.SwitchOn(); });
    };
    plan.movePoint = [&](size_t i) {
        const float x = pointX(scan, i);
        int r = instrument.MoveMonochromator(0, x);
        if (r == 0)
            r = instrument.MoveMonochromator(arm, x + offset);
        return r;
    };
    plan.correct = [&](float& signal, float ref, size_t i, float level, ZeroPointQuestion& zero) {
        const float x = pointX(scan, i);
        if (flags[1])
            DivideByCorrection(signal, scan.ScanCorrection()[i], x);
        // The offset curve is indexed only with flag [2], as it is filled only then; the 0 passed
        // otherwise goes unused.
        if (flags[0])
            return normalise(signal, ref, flags[2] ? scan.OffsetCorrection()[i] : 0, flags[2], level, zero);
        if (flags[2])
            DivideByCorrection(signal, scan.OffsetCorrection()[i], x + offset);
        return true;
    };
    return runOneArm(plan, lamp, bindings);
}

// Fills the second arm's curve point by point, read at the shifted wavelength: x 305 with offset
// 20 looks up 325. Without a usable file the array stays at zeros, which normalise() treats as
// zero points and asks about.
void FillOffsetCorrection(TSynSpectralScan& scan, int arm)
{
    const size_t n = pointCount(scan);
    scan.OffsetCorrection().assign(n, 0.0f);
    TCorrFile* file = CorrFiles().ForKind(arm, scan.GetOffsetDetector());
    if (!file || file->GetFileName().empty() || !file->Reload())
        return;
    for (size_t i = 0; i < n; ++i)
        scan.OffsetCorrection()[i] = file->NormalisedValueAt(pointX(scan, i) + scan.GetOffset());
    file->FreeData();
}

// Measures one arm with its own detector and no reference. `container` must already hold `scan`
// for it to be shown here. The window number is appended to the container's description for good,
// so a second call on the same container appends again.
int MeasureScan(TSpectralScan& scan, TMeasContainer& container, int windowNumber, int arm,
                SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    vexa::FloatArray correction;
    const bool corrects =
        arm == 0 && !CorrFiles().File(TCorrFiles::RefDetector).GetFileName().empty();
    // The qualified name calls the base class's GetCorrection() even where the scan's class
    // overrides it.
    if (corrects)
        scan.TSpectralScan::GetCorrection(correction, 0);

    // The window's name carries the run's number; the container takes it
    // too, so that its copy, its file and what comes back after a crash
    // are named as the window the operator saw.
    container.SetDescription(container.GetDescription() + std::to_string(windowNumber));
    // The window: the scan shown again through the container, live, as trace 0.
    for (int i = 0; i < container.ScanCount(); ++i) {
        // Matched by address, not by content. The loop ends at once, because extracting and adding
        // changes the list it walks.
        if (&container.GetScan(i) == &scan) {
            container.AddScanAndShow(container.ExtractScan(i));
            break;
        }
    }
    OneArmPlan plan;
    plan.scan = &scan;
    plan.plot = LivePlot(dynamic_cast<TPlot2dSpectralDlg*>(container.GetPlotWindow()));
    if (plan.plot)
        plan.plot->SetCaption(container.GetDescription());
    plan.detectingArm = arm;
    plan.signalDetector = scan.GetDetectorIndex();
    plan.switchesLamp = arm == 0;

    // Held in an optional so that a failed binding can be caught and the new window closed before
    // the exception goes on.
    std::optional<RunBindings> bindings;
    try {
        bindings.emplace(std::vector<int>{instrument.DetectorChannel(arm, plan.signalDetector)},
                         plan.plot.data(), scan.GetDwell());
    } catch (...) {
        ClosePlotWithoutQuery(plan.plot);
        throw;
    }
    // Ends the measurement on each way out, exceptions included. It is built after the bindings,
    // so a failed binding never begins one.
    struct Bracket {
        Bracket() { runWindow().BeginMeasurement(); }
        ~Bracket() { runWindow().EndMeasurement(); }
    } bracket;
    ensureData(scan);
    plan.initialisingText = "  Measuring " + ArmName(arm) + " Scan...";
    plan.scanningText = "  Scanning " + ArmName(arm) + "...";
    plan.position = [&](Positioning& p) {
        p.step([&] { return instrument.MoveMonochromator(arm, scan.GetXMin()); });
        p.step([&] { return instrument.SetPolariser(arm, scan.GetPolariserIn(), scan.GetPolariserAngle()); });
        p.step([&] { return instrument.SetSlit(arm, scan.GetSlit()); });
        // An emission arm reads the detector the set-up chose; the
        // excitation arm's mirrors stay on the lamp.
        if (arm != 0)
            p.step([&] { return instrument.SelectDetector(arm, plan.signalDetector); });
        if (arm == 0)
            p.step([&] { return lamp.SwitchOn(); });
    };
    plan.movePoint = [&](size_t i) { return instrument.MoveMonochromator(arm, pointX(scan, i)); };
    // Ignores the reference and never declines a point, so this scan cannot end on the zero-point
    // question.
    plan.correct = [&](float& signal, float, size_t i, float, ZeroPointQuestion&) {
        if (corrects)
            DivideByCorrection(signal, correction[i], pointX(scan, i));
        return true;
    };
    return runOneArm(plan, lamp, *bindings);
}

} // namespace vexa
