/*
 * Measures polarised spectral scans pass by pass and passes their ownership on to plot windows on
 * the way. A caller adds containers, then scans that name a container index, then steps that name
 * scan indices; RunPasses or RunAllPassesAtOnce joins the scans and drives the scan loops, and
 * EndRun settles the windows by the result. Raw pointers stay behind when ownership moves, so the
 * guarded plot pointer decides whether a container may still be touched. The free functions
 * measure a single G factor, loop over the sample positions and show the calculated anisotropy.
 */
#include "acquisition/AnisotropyScanRun.h"

#include "acquisition/MeasurementAbort.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/SpectralScanLoop.h"
#include "acquisition/TwoArmScans.h"
#include "core/MeasurementFiles.h"
#include "core/ScanRun.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "platform/UiService.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vexa {

AnisotropyScanRun::AnisotropyScanRun(bool excitation, int samplePosition, SwitchableLamp& lamp)
    : excitation_(excitation), samplePosition_(samplePosition), lamp_(lamp)
{
}

AnisotropyScanRun::~AnisotropyScanRun() = default;

int AnisotropyScanRun::AddContainer(std::unique_ptr<TAnisoContainer> container)
{
    if (containers_.size() >= 2)
        throw std::logic_error("an anisotropy run has at most two containers");
    Box box;
    // Taken before the move, because the raw pointer must still reach the container once owned is
    // empty and the window has it.
    box.container = container.get();
    box.owned = std::move(container);
    containers_.push_back(std::move(box));
    return int(containers_.size()) - 1;
}

int AnisotropyScanRun::AddScan(std::unique_ptr<TExEmSpectralScan> scan, int container)
{
    Held held;
    held.scan = scan.get();
    held.owned = std::move(scan);
    // The index is not checked here; at() in join() throws when no such container was added.
    held.container = container;
    scans_.push_back(std::move(held));
    return int(scans_.size()) - 1;
}

void AnisotropyScanRun::AddStep(const AnisotropyStep& step)
{
    steps_.push_back(step);
}

// While owned is set, the container exists without a window. After that its window owns it, so a
// null plot means the raw pointer may dangle, and nullptr is answered instead.
TAnisoContainer* AnisotropyScanRun::Container(int index) const
{
    const Box& box = containers_.at(size_t(index));
    if (box.owned)
        return box.container;
    return box.plot ? box.container : nullptr;
}

TPlot2dSpectralDlg* AnisotropyScanRun::Plot(int index) const
{
    return containers_.at(size_t(index)).plot.data();
}

// Works once per scan: in later passes, or when another step uses the same scan, owned is empty
// and the trace number of the first join stays.
void AnisotropyScanRun::join(int index)
{
    Held& held = scans_.at(size_t(index));
    if (!held.owned)
        return;
    Box& box = containers_.at(size_t(held.container));
    // Must be read before the scan is added: in a container that starts empty, the first scan gets
    // trace 0 and the second trace 1.
    held.trace = box.container->ScanCount();
    box.container->AddScanAndShow(std::move(held.owned));
    // Ownership passes at the first join that yields a window; when a second scan joins the same
    // container, owned is already empty and nothing is released again.
    if (box.owned && box.container->GetPlotWindow()) {
        box.plot = dynamic_cast<TPlot2dSpectralDlg*>(box.container->GetPlotWindow());
        box.owned.release(); // the window owns it now
    }
    if (box.plot) {
        box.plot->EraseAnnotation();
        box.plot->DrawAnnotation();
    }
}

// Both scans of the step must have joined, since join() sets the trace number and the window used
// here. The two plots can be the same window when the scans share a container.
int AnisotropyScanRun::measure(const AnisotropyStep& step, int pass)
{
    const Held& a = scans_.at(size_t(step.first));
    TPlot2dSpectralDlg* plotA = Plot(a.container);
    if (step.second < 0) {
        // Arm 0 is the excitation side: for arm 2 an excitation run passes 0, 2 and an emission
        // run 2, 0.
        if (excitation_)
            return RunSpectralScan(*a.scan, plotA, a.trace, pass, 0, step.arm, samplePosition_, lamp_);
        return RunSpectralScan(*a.scan, plotA, a.trace, pass, step.arm, 0, samplePosition_, lamp_);
    }
    const Held& b = scans_.at(size_t(step.second));
    TPlot2dSpectralDlg* plotB = Plot(b.container);
    TAnisoContainer& container = *containers_.at(size_t(a.container)).container;
    if (excitation_)
        return RunExcitationTScan(container, plotA, a.trace, *a.scan, plotB, b.trace, *b.scan, pass,
                                  samplePosition_, lamp_);
    return RunEmissionTScan(container, plotA, a.trace, *a.scan, plotB, b.trace, *b.scan, pass,
                            samplePosition_, lamp_);
}

// Three nested loops: passes, the steps of a pass, and the attempts at one step. Any result but
// RunDone ends the outer two through their conditions, so the counter is hidden on one common way
// out.
int AnisotropyScanRun::RunPasses()
{
    if (scans_.empty() || steps_.empty())
        return RunDone;
    const TExEmSpectralScan& lead = *scans_.front().scan;
    // Copied once: the first scan sets the number of passes for all scans, and the loop need not
    // go back to a scan that may have gone with its window.
    const int passes = lead.GetRepeats();
    ShowRepeatCounter(lead);
    int result = RunDone;
    for (int pass = 1; pass <= passes && result == RunDone; ++pass) {
        // Pass 1: the scans whose runs went past positioning.
        std::vector<bool> ran(scans_.size(), pass > 1);
        // An entry stays empty for a scan whose window was closed in an earlier pass. In pass 3
        // the snapshots are made with 2, the passes completed so far.
        std::vector<std::optional<MeasuredPasses>> before(scans_.size());
        for (size_t i = 0; i < scans_.size(); ++i)
            if (scanAlive(int(i))) {
                before[i].emplace(*scans_[i].scan, pass - 1);
                before[i]->BeginPass();
            }
        for (size_t k = 0; k < steps_.size() && result == RunDone; ++k) {
            const AnisotropyStep& step = steps_[k];
            // A scan of a later step stays out of its window until its turn comes.
            join(step.first);
            if (step.second >= 0)
                join(step.second);
            for (;;) {
                result = measure(step, pass);
                // Results up to 8, a stop with 3 included, mean that the step got past
                // positioning. Its scans are marked before leaving, so that a stop in pass 1 keeps
                // their points instead of emptying them.
                if (result <= 8) {
                    ran[size_t(step.first)] = true;
                    if (step.second >= 0)
                        ran[size_t(step.second)] = true;
                    break;
                }
                // Nothing was measured: the step has not started.
                bool ends = false;
                // With this setting only the first step of pass 1 ends the run unasked; a failure
                // at its second step already leads to the question, as AlwaysAsk does everywhere.
                if (pass == 1 && step.onFailure == StartFailure::EndAtFirstMeasurement)
                    ends = k == 0;
                else if (pass == 1 && step.onFailure == StartFailure::EndInFirstPass)
                    ends = true;
                // The operator is asked only when ends is false. Any answer but RunStopped goes
                // round the loop and measures the same step again in the same pass.
                if (ends || ::ConfirmStopMeasurement() == RunStopped) {
                    result = RunStopped;
                    break;
                }
            }
        }
        // Only a pass whose steps all finished reaches the windows as complete. Results other than
        // done or stopped leave the scans as their last step left them.
        if (result == RunDone) {
            for (int c = 0; c < ContainerCount(); ++c)
                if (TAnisoContainer* container = Container(c))
                    container->UpdateLivePlotForPass(pass, passes);
        } else if (result == RunStopped) {
            keepCompletePasses(before, ran, pass);
        }
    }
    HideRepeatCounter();
    return result;
}

// A scan that has not joined is alive whatever happens to its container's window; a joined one
// lives only as long as that container.
bool AnisotropyScanRun::scanAlive(int index) const
{
    const Held& held = scans_.at(size_t(index));
    return held.owned || Container(held.container) != nullptr;
}

void AnisotropyScanRun::keepCompletePasses(std::vector<std::optional<MeasuredPasses>>& before,
                                           const std::vector<bool>& ran, int pass)
{
    // Each step's own run kept what it measured completely; the scans of the
    // other steps in the pass that stopped hold one pass more or less. After
    // the first pass every scan goes back to the passes the whole
    // measurement completed; in the first pass each scan holds its one pass
    // (the stopped one up to its last point), and one whose run never got
    // past positioning holds no point.
    for (size_t i = 0; i < scans_.size(); ++i) {
        // The snapshot is missing when the window was gone as the pass began; scanAlive also
        // catches a window closed during the pass.
        if (!before[i] || !scanAlive(int(i)))
            continue;
        TExEmSpectralScan& scan = *scans_[i].scan;
        // Stopped in pass 3, every live scan goes back to 2 passes, even one that had already
        // finished its third.
        if (pass > 1)
            before[i]->KeepComplete();
        else if (!ran[i])
            scan.KeepLeadingPoints(0);
        else
            scan.SetRepeats(1);
    }
    // Done after all scans are settled, so that no window draws one scan cut back and another not
    // yet.
    for (int c = 0; c < ContainerCount(); ++c)
        if (TPlot2dSpectralDlg* plot = Plot(c))
            plot->ReloadTraces();
}

// Needs scans 0 and 1; at() throws otherwise. Pass 0 asks the two-arm run for all passes in one
// call, so the steps, snapshots and repeat loop of RunPasses play no part.
int AnisotropyScanRun::RunAllPassesAtOnce()
{
    join(0);
    join(1);
    const Held& a = scans_.at(0);
    const Held& b = scans_.at(1);
    return RunExcitationTScan(*containers_.at(size_t(a.container)).container, Plot(a.container), a.trace,
                              *a.scan, Plot(b.container), b.trace, *b.scan, 0, samplePosition_, lamp_);
}

bool AnisotropyScanRun::EndRun(int result)
{
    bool kept = false;
    // EndRunWindow stands left of the || so that it runs for every window; with kept first, the
    // windows after a kept one would be skipped.
    for (const Box& box : containers_)
        kept = EndRunWindow(box.plot, result, ShowsPoints(box.plot)) || kept;
    if (result == RunStopped && kept)
        messageBox(QStringLiteral("The measurement was stopped: its scans are kept, but no anisotropy is "
                                  "calculated from incomplete scans."),
                   QStringLiteral("Anisotropy Scan"), MsgIcon::Information);
    return kept;
}

void AnisotropyScanRun::CloseWindows()
{
    for (const Box& box : containers_)
        ClosePlotWithoutQuery(box.plot);
}

int RunGFactorMeasurement(TExEmSpectralScan& scan, TPlot2dSpectralDlg* plot, int arm,
                          SwitchableLamp& lamp, float& g)
{
    RunInstrument& instrument = runInstrument();
    // Everything the measurement needs of the scan is read before anything
    // pumps messages.
    const int detector = scan.GetFixedDetector();
    const float dwell = scan.GetDwell();
    const int repeats = scan.GetRepeats();
    const float peakNm = GetCorrectedPeakX(scan);

    // Optional, so that binding can fail inside the try block, and so that the bindings can be
    // released before the zero-value message opens.
    std::optional<RunBindings> bindings;
    SetOperationText(" Measuring " + ArmName(0) + " G-Factor...");
    bool lampOn = false;
    // The sum is not averaged, as both readings use the same count and it cancels in the ratio:
    // sums of 30 and 20 over 2 repeats give 1.5, just as means of 15 and 10 do.
    auto sum = [&](double& total) {
        total = 0;
        for (int i = 0; i < repeats; ++i) {
            float value = 0;
            const int r = instrument.ReadDetector(arm, detector, dwell, value);
            if (r != 0)
                return r;
            total += value;
        }
        return 0;
    };
    // lampOn becomes true only after a switch-on that answered 0. A switch-off that throws leaves
    // it true, and the clean-up after the try block then tries again.
    auto switchLamp = [&](bool on) {
        const int r = on ? lamp.SwitchOn() : lamp.SwitchOff();
        lampOn = on && r == 0;
        return r;
    };
    double hh = 0, hv = 0;
    int r = 0;
    try {
        // A library that cannot be bound is told like any failure here: the
        // scans measured before stay.
        bindings.emplace(std::vector<int>{instrument.DetectorChannel(arm, detector)}, plot, dwell);
        r = instrument.MoveMonochromator(0, peakNm);
        // Each step runs only while r is 0, so the first failure skips all that follow and reaches
        // the common clean-up.
        if (r == 0)
            r = instrument.SetPolariser(0, true, 90);
        // The detecting arm is set for HH: the scan before may have left it
        // vertical, which would give HV twice and G near 1.
        if (r == 0)
            r = instrument.SetPolariser(arm, true, 90);
        if (r == 0)
            r = switchLamp(true);
        if (r == 0)
            r = sum(hh);
        // The lamp goes off while the arm's polariser turns from 90 to 0, so the sample is lit
        // only around the two readings.
        if (r == 0)
            r = switchLamp(false);
        if (r == 0)
            r = instrument.SetPolariser(arm, true, 0);
        if (r == 0)
            r = switchLamp(true);
        if (r == 0)
            r = sum(hv);
        if (r == 0)
            switchLamp(false);
    } catch (const std::exception& e) {
        ShowRunException(e);
        r = RunStopped;
    }
    // Every failure code becomes RunStopped here, and g keeps the caller's value.
    if (r != 0) {
        // The sample is not left in the light after a failure.
        if (lampOn) {
            try {
                lamp.SwitchOff();
            } catch (const std::exception&) {
                // The first failure is the one told.
            }
        }
        bindings.reset();
        SetOperationText("");
        return RunStopped;
    }
    bindings.reset();
    SetOperationText("");
    if (hv == 0) {
        messageBox(QStringLiteral("G factor curve cannot be produced as a HV or HH data value is zero"),
                   QStringLiteral("Error"), MsgIcon::Error);
        return RunDone;
    }
    g = static_cast<float>(hh / hv);
    return RunDone;
}

int RunAnisotropyPositions(const std::function<bool(int position)>& measure,
                           const std::function<int(int position, int& containers)>& run, int& counter)
{
    int result = RunDone;
    for (int position = 0; position < 3; ++position) {
        if (!measure(position))
            continue;
        runWindow().BeginMeasurement();
        // Zeroed for each position and added only after run returns, so an exception leaves the
        // counter alone. From 10, two positions using 2 and 1 names take it to 13.
        int containers = 0;
        try {
            result = run(position, containers);
        } catch (...) {
            runWindow().EndMeasurement();
            throw;
        }
        runWindow().EndMeasurement();
        counter += containers;
    }
    return result != RunDone ? 4 : 0;
}

void BringToFront(TPlot2dSpectralDlg* plot)
{
    if (!plot)
        return;
    // Inside an MDI area the plot's parent is its subwindow, and the area has to activate that;
    // any other plot is simply raised.
    auto* sub = qobject_cast<QMdiSubWindow*>(plot->parentWidget());
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        plot->raise();
}

void ShowAnisotropyResult(TAnisoContainer& container, std::unique_ptr<TScan> r, const std::string& name,
                          const std::string& typeName)
{
    std::unique_ptr<TMeasContainer> result;
    if (r) {
        // Its own range, so that its window's axis fits it.
        r->UpdateYRange();
        result = std::make_unique<TMeasContainer>(name, 1000, typeName);
        // The copy has to be made before r is moved away below; each window then has a scan of its
        // own.
        result->AddScan(CopyScan(*r));
        container.AddScan(std::move(r));
    }
    if (auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(container.GetPlotWindow())) {
        plot->ReloadTraces();
        plot->update();
    }
    if (result) {
        result->CreatePlotWindow();
        result.release(); // its window's now
    }
}

} // namespace vexa
