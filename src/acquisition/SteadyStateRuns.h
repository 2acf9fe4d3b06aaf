#pragma once
// The run operation the emission, excitation and synchronous set-ups share:
// for each ticked sample position, in order, one container with its live
// window, measured on one emission arm (modes L1, L2) or on both (mode T);
// the window of a run that ended with 9 or 10 (nothing measured) is closed
// without asking, while a stopped run (3) keeps its window and the points
// measured so far (EndRunWindow). A stopped or failed position does not end
// the loop. The kind's counter names the scans and goes up after every
// position.
//
// Answers 4 when the last measured position's result was not 0, else 0. A
// library exception closes that position's window, ends the measurement and
// passes on to the command's error display. GUI thread.

#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <functional>
#include <memory>
#include <string>

class TBaseLamp;

namespace vexa {

template <class Scan>
struct SteadyRunKind {
    int* counter = nullptr;
    int32_t scanCode = 200;
    std::string scanName, tName;      // "EmScan", "EmTScan"
    std::string typeName, tTypeName;  // "Emission Scan", "Emission T Scan"
    // Fills a new scan for a sample and an emission arm; `second` is the
    // arm-2 scan of mode T.
    std::function<void(Scan&, int sample, TBaseLamp*& lamp, int arm, bool second)> setup;
    std::function<int(Scan&, TPlot2dSpectralDlg*, int arm, int position, SwitchableLamp&)> single;
    std::function<int(TMeasContainer&, TPlot2dSpectralDlg*, Scan&, Scan&, int position, SwitchableLamp&)> twoArm;
};

template <class Scan, class TContainer>
int RunSteadyScans(const SteadyRunKind<Scan>& kind, const std::function<bool(int)>& measure,
                   const std::function<int(int)>& modeOf)
{
    int result = RunDone;
    for (int position = 0; position < 3; ++position) {
        if (!measure(position))
            continue;
        runWindow().BeginMeasurement();
        // The window's copy is written while the scan measures, so that a
        // crash loses no more than the last few seconds.
        CopiedWhileMeasuring copies;
        LivePlot plot;
        TBaseLamp* lampObject = nullptr;
        const std::string number = std::to_string(*kind.counter);
        int scansOfPass = 1; // mode T measures both arms' scans together
        try {
            const int mode = modeOf(position);
            if (mode != 2) {
                const int arm = mode + 1;
                auto scan = std::make_unique<Scan>("", kind.scanCode, kind.typeName);
                kind.setup(*scan, position, lampObject, arm, false);
                scan->SetDescription(kind.scanName + number + (arm == 1 ? "(Arm1)" : "(Arm2)"));
                Scan& held = *scan;
                auto* container = new TMeasContainer("", 1000, kind.typeName);
                container->AddScanAndShow(std::move(scan));
                container->SetDescription(held.GetDescription());
                plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
                LampSwitch lamp(lampObject);
                result = kind.single(held, plot.data(), arm, position, lamp);
            } else {
                scansOfPass = 2;
                const std::string name = kind.tName + number;
                auto scan1 = std::make_unique<Scan>(name + "(Arm1)", kind.scanCode, kind.typeName);
                auto scan2 = std::make_unique<Scan>(name + "(Arm2)", kind.scanCode, kind.typeName);
                kind.setup(*scan1, position, lampObject, 1, false);
                kind.setup(*scan2, position, lampObject, 2, true);
                Scan& first = *scan1;
                Scan& second = *scan2;
                auto* container = new TContainer(name, 1000, kind.tTypeName);
                container->AddScanAndShow(std::move(scan1));
                container->AddScanAndShow(std::move(scan2));
                plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
                LampSwitch lamp(lampObject);
                result = kind.twoArm(*container, plot.data(), first, second, position, lamp);
            }
        } catch (...) {
            ClosePlotWithoutQuery(plot);
            runWindow().EndMeasurement();
            throw;
        }
        EndRunWindow(plot, result, ShowsPoints(plot), scansOfPass);
        runWindow().EndMeasurement();
        ++*kind.counter;
    }
    return result != RunDone ? 4 : 0;
}

} // namespace vexa
