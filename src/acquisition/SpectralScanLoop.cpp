#include "acquisition/SpectralScanLoop.h"

#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TCorrFiles.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QFileInfo>

#include <array>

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
    if (scan.Data().size() < pointCount(scan))
        scan.Data().resize(pointCount(scan));
}

float pointX(const TScan& scan, size_t i)
{
    return static_cast<float>(i) * scan.GetStep() + scan.GetXMin();
}

bool referenceFileExists()
{
    const std::string& name = CorrFiles().File(TCorrFiles::RefDetector).GetFileName();
    return !name.empty() && QFileInfo::exists(QString::fromLocal8Bit(name.c_str()));
}

// The loop's state around its end: whatever happens, the light path, the
// panels and the bindings are left as the operator expects them.
struct RunEnd {
    SwitchableLamp& lamp;
    int countArm;
    bool showsRepeats;
    bool switchesLamp = true;

    // Normal end (step 10 of the loop): a result of 0 or 3 closes the light
    // path, 0 stamps the temperature.
    void finish(int result, TSpectralScan* stamp) const
    {
        if (result < RunAbortedBeforeStart && switchesLamp)
            lamp.SwitchOff();
        if (result == RunDone && stamp)
            StampTemperature(*stamp);
        tidy();
    }
    // After an exception: the light path is closed whatever the result.
    void failed(const std::exception& e) const
    {
        try {
            if (switchesLamp)
                lamp.SwitchOff();
        } catch (const std::exception&) {
            // The light path could not be closed: the first failure is the one told.
        }
        tidy();
        ShowRunException(e);
    }
    void tidy() const
    {
        if (showsRepeats)
            HideRepeatCounter();
        runInstrument().HideCountPanel(countArm);
        SetOperationText("");
    }
};

// One point of a pass: dark while the monochromator returns at the start of
// a later pass, the move, the reading for the dwell. False when a step
// failed.
bool moveAndRead(TSpectralScan& scan, SwitchableLamp& lamp, int pass, size_t i, int scanArm,
                 int detectingArm, int detector, float& signal)
{
    RunInstrument& instrument = runInstrument();
    int r = CycleShutterForRepeat(scan, lamp, pass, int(i), false);
    if (r == 0)
        r = instrument.MoveMonochromator(scanArm, pointX(scan, i));
    if (r == 0)
        r = CycleShutterForRepeat(scan, lamp, pass, int(i), true);
    if (r == 0)
        r = instrument.ReadDetector(detectingArm, detector, scan.GetDwell(), signal);
    return r == 0;
}

// One point's signal corrected as the emission and excitation scans do;
// false when the operator answered No to the zero-point question (the point
// is not added and the pass ends).
struct ExEmCorrection {
    TExEmSpectralScan& scan;
    bool scanArm, fixed, reference, correctReference;
    float referenceLevel = 0;
    ZeroPointQuestion zero;

    bool apply(float& signal, float ref, size_t i, float x)
    {
        if (scanArm)
            DivideByCorrection(signal, scan.ScanCorrection()[i], x);
        if (reference && fixed) {
            if (ref != 0 && scan.GetFixedCorrection() != 0)
                signal = signal / (ref * scan.GetFixedCorrection()) * referenceLevel;
            else
                return zero.proceed();
        } else if (fixed) {
            DivideByCorrection(signal, scan.GetFixedCorrection(), scan.GetFixedWavelength());
        } else if (reference) {
            if (ref == 0)
                return zero.proceed();
            if (correctReference)
                DivideByCorrection(ref, scan.ScanCorrection()[i], x);
            signal = signal / ref * referenceLevel;
        }
        return true;
    }
};

} // namespace

int RunSpectralScan(TExEmSpectralScan& scan, TPlot2dSpectralDlg* window, int trace, int singlePass,
                    int scanArm, int fixedArm, int samplePosition, SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    const LivePlot plot(window);
    const bool excitation = scanArm == 0;
    const int detectingArm = excitation ? fixedArm : scanArm;
    const int signalDetector = excitation ? scan.GetFixedDetector() : scan.GetDetectorIndex();
    const int referenceDetector = excitation ? scan.GetDetectorIndex() : scan.GetFixedDetector();
    std::array<bool, 3> flags{}, applied{};
    scan.GetCorrectionFlags(flags, applied);
    const bool useReference = flags[0];

    std::vector<int> channels{instrument.DetectorChannel(detectingArm, signalDetector)};
    if (useReference)
        channels.push_back(instrument.DetectorChannel(0, referenceDetector));
    RunBindings bindings(channels, window, scan.GetDwell());

    ensureData(scan);
    const size_t n = pointCount(scan);
    const int first = singlePass > 0 ? singlePass : 1;
    const int last = singlePass > 0 ? singlePass : scan.GetRepeats();
    if (singlePass == 0)
        ShowRepeatCounter(scan);

    ExEmCorrection correction{scan, flags[1], flags[2], useReference, false, 0, {}};
    if (flags[1])
        scan.GetCorrection(scan.ScanCorrection(), scanArm);
    if (flags[2])
        scan.UpdateFixedCorrection(fixedArm);
    if (useReference) {
        scan.Reference().assign(n, 0.0f);
        const bool fileExists = referenceFileExists();
        scan.SetUseReferenceFile(fileExists);
        if (excitation && fileExists) {
            // Kind 0 now gives the reference detector's curve.
            scan.GetCorrection(scan.ScanCorrection(), 0);
            correction.correctReference = true;
        }
    }

    instrument.ShowCountPanel(detectingArm);
    SetOperationText("  Initialising " + ArmName(scanArm) + " Scan...");
    const RunEnd end{lamp, detectingArm, singlePass == 0};
    const TWaveArmSettings& fixedSettings = scan.GetFixedArmSettings();
    const float dwell = scan.GetDwell();
    int result = RunDone;
    bool positioned = false;
    bool zeroPointRefused = false;
    try {
        Positioning positioning;
        positioning.step([&] { return instrument.MoveSampleHolder(float(samplePosition + 1)); });
        positioning.step([&] { return instrument.MoveMonochromator(scanArm, scan.GetXMin()); });
        positioning.step([&] {
            return instrument.SetPolariser(scanArm, scan.GetPolariserIn(), scan.GetPolariserAngle());
        });
        positioning.step([&] { return instrument.SetSlit(scanArm, scan.GetSlit()); });
        positioning.step([&] { return instrument.MoveMonochromator(fixedArm, fixedSettings.Wavelength); });
        positioning.step([&] {
            return instrument.SetPolariser(fixedArm, fixedSettings.PolIn != 0, fixedSettings.PolAngle);
        });
        positioning.step([&] { return instrument.SetSlit(fixedArm, fixedSettings.Slit); });
        positioning.step([&] { return instrument.SelectDetector(detectingArm, signalDetector); });
        positioning.step([&] { return lamp.SwitchOn(); });
        result = positioning.finish();
        positioned = true;

        if (result == RunDone) {
            SetOperationText("  Scanning " + ArmName(scanArm) + "...");
            for (int pass = first; pass <= last; ++pass) {
                UpdateRepeatCounter(scan, pass);
                for (size_t i = 0; i < n; ++i) {
                    const float x = pointX(scan, i);
                    result = PointAbortCheck();
                    float signal = 0, ref = 0;
                    bool read = false;
                    if (result == RunDone) {
                        read = moveAndRead(scan, lamp, pass, i, scanArm, detectingArm, signalDetector, signal);
                        if (!read)
                            result = AskStopAfterFailure();
                    }
                    if (result == RunDone && read && useReference) {
                        if (instrument.ReadDetector(0, referenceDetector, dwell, ref) != 0) {
                            read = false;
                            result = AskStopAfterFailure();
                        } else {
                            if (correction.referenceLevel == 0)
                                correction.referenceLevel = ref;
                            scan.Reference()[i] += ref;
                        }
                    }
                    if (result != RunDone)
                        break;
                    // A failed reading the operator chose to pass keeps the
                    // point as it was: no error value enters the sum.
                    if (read) {
                        if (!correction.apply(signal, ref, i, x)) {
                            zeroPointRefused = true;
                            break;
                        }
                        scan.Data()[i] += signal;
                    }
                    instrument.ShowCount(detectingArm, 0, scan.Data()[i]);
                    DrawPoint(plot, trace, pass, int(i), scan.Data()[i]);
                }
                if (plot)
                    plot->update();
                if (result != RunStopped && singlePass == 0 && plot) {
                    plot->PrepareScanPass(trace, pass, scan.GetRepeats());
                    plot->EndScanPass(pass, scan.GetRepeats());
                }
                // The operator declined the zero point: the run ends here
                // with what it has measured.
                if (result != RunDone || zeroPointRefused)
                    break;
            }
        }
    } catch (const std::exception& e) {
        ClearLive(plot);
        bindings.release();
        end.failed(e);
        return positioned ? RunStopped : RunHardwareError;
    }
    if (zeroPointRefused)
        ClearLive(plot);
    end.finish(result, &scan);
    bindings.release();
    return result;
}

int MeasureScan(TSpectralScan& scan, TMeasContainer& container, int windowNumber, int arm,
                SwitchableLamp& lamp)
{
    RunInstrument& instrument = runInstrument();
    RunWindow& window = runWindow();
    const size_t n = pointCount(scan);
    vexa::FloatArray correction;
    const bool corrects =
        arm == 0 && !CorrFiles().File(TCorrFiles::RefDetector).GetFileName().empty();
    if (corrects)
        scan.TSpectralScan::GetCorrection(correction, 0);

    // The window: the scan shown again through the container, live, as trace 0.
    for (int i = 0; i < container.ScanCount(); ++i) {
        if (&container.GetScan(i) == &scan) {
            container.AddScanAndShow(container.ExtractScan(i));
            break;
        }
    }
    const LivePlot plot(dynamic_cast<TPlot2dSpectralDlg*>(container.GetPlotWindow()));
    if (plot)
        plot->SetCaption(container.GetDescription() + std::to_string(windowNumber));

    const int detector = scan.GetDetectorIndex();
    std::optional<RunBindings> bindings;
    try {
        bindings.emplace(std::vector<int>{instrument.DetectorChannel(arm, detector)},
                         plot.data(), scan.GetDwell());
    } catch (...) {
        ClosePlotWithoutQuery(plot);
        throw;
    }
    window.BeginMeasurement();
    ensureData(scan);
    ShowRepeatCounter(scan);
    instrument.ShowCountPanel(arm);
    SetOperationText("  Measuring " + ArmName(arm) + " Scan...");
    RunEnd end{lamp, arm, true};
    end.switchesLamp = arm == 0;
    int result = RunDone;
    bool positioned = false;
    try {
        Positioning positioning;
        positioning.step([&] { return instrument.MoveMonochromator(arm, scan.GetXMin()); });
        positioning.step([&] {
            return instrument.SetPolariser(arm, scan.GetPolariserIn(), scan.GetPolariserAngle());
        });
        positioning.step([&] { return instrument.SetSlit(arm, scan.GetSlit()); });
        if (arm == 0)
            positioning.step([&] { return lamp.SwitchOn(); });
        result = positioning.finish();
        positioned = true;

        if (result == RunDone) {
            SetOperationText("  Scanning " + ArmName(arm) + "...");
            for (int pass = 1; pass <= scan.GetRepeats(); ++pass) {
                UpdateRepeatCounter(scan, pass);
                for (size_t i = 0; i < n; ++i) {
                    const float x = pointX(scan, i);
                    result = PointAbortCheck();
                    float signal = 0;
                    bool read = false;
                    if (result == RunDone) {
                        read = moveAndRead(scan, lamp, pass, i, arm, arm, detector, signal);
                        if (!read)
                            result = AskStopAfterFailure();
                    }
                    if (result != RunDone)
                        break;
                    if (read) {
                        if (corrects)
                            DivideByCorrection(signal, correction[i], x);
                        scan.Data()[i] += signal;
                    }
                    instrument.ShowCount(arm, 0, scan.Data()[i]);
                    DrawPoint(plot, 0, pass, int(i), scan.Data()[i]);
                }
                if (plot)
                    plot->update();
                if (result != RunStopped && plot) {
                    plot->PrepareScanPass(0, pass, scan.GetRepeats());
                    plot->EndScanPass(pass, scan.GetRepeats());
                }
                if (result != RunDone)
                    break;
            }
        }
    } catch (const std::exception& e) {
        ClearLive(plot);
        bindings.reset();
        end.failed(e);
        window.EndMeasurement();
        return positioned ? RunStopped : RunHardwareError;
    }
    end.finish(result, &scan);
    bindings.reset();
    window.EndMeasurement();
    return result;
}

} // namespace vexa
