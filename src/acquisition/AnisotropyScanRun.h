#pragma once
// The measuring part of the spectral anisotropy runs: polarised emission or
// excitation scans measured pass by pass into one or two anisotropy
// containers, so that the polarisations interleave and drift in the lamp
// or the sample touches every polarisation alike; and the single-value G
// factor of the excitation runs.
//
// A run holds its scans until each joins its container, just before its
// first measurement, and holds each container until its first scan gives
// it a plot window, which owns it from then on. Whatever never joined is
// freed with the run. The windows are guarded: after a window is gone its
// container is no longer handed out. GUI thread.

#include "acquisition/RunAutosave.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

class TAnisoContainer;
class TExEmSpectralScan;
class TMeasContainer;
class TPlot2dSpectralDlg;
class TScan;

namespace vexa {

class MeasuredPasses;
class SwitchableLamp;

// What a measurement that did not start (9 aborted while positioning, 10 a
// positioning failure) does to the run.
enum class StartFailure {
    EndAtFirstMeasurement, // the run ends with 3 at pass 1's first step; elsewhere the operator is asked
    EndInFirstPass,        // the run ends with 3 anywhere in pass 1; later the operator is asked
    AlwaysAsk,
};

// One measurement of a pass: scan `first` alone, detected on emission arm
// `arm` (second < 0), or scans `first` (emission arm 1) and `second`
// (emission arm 2) at once.
struct AnisotropyStep {
    int first = 0;
    int second = -1;
    int arm = 1;
    StartFailure onFailure = StartFailure::EndAtFirstMeasurement;
};

class AnisotropyScanRun {
public:
    // excitation: the excitation monochromator scans (else an emission
    // arm); samplePosition 0 to 2. The lamp outlives the run.
    AnisotropyScanRun(bool excitation, int samplePosition, SwitchableLamp& lamp);
    ~AnisotropyScanRun();
    AnisotropyScanRun(const AnisotropyScanRun&) = delete;
    AnisotropyScanRun& operator=(const AnisotropyScanRun&) = delete;

    // At most two containers; answers the container's index.
    int AddContainer(std::unique_ptr<TAnisoContainer> container);
    // A scan that joins container `container`; answers the scan's index.
    int AddScan(std::unique_ptr<TExEmSpectralScan> scan, int container);
    void AddStep(const AnisotropyStep& step);

    // Passes 1 to the first scan's repeat count, each measuring every step
    // once in order, with the repeat counter shown meanwhile; after each
    // complete pass every container's window takes the pass. A step that
    // did not start ends the run with 3 or asks "Stop measurement ?" as its
    // StartFailure says: Yes ends the run with 3, No measures the step again.
    // A run stopped after its first pass takes every scan back to the passes
    // completed by all of them (their repeat counts say how many); one
    // stopped in the first pass keeps each scan's one pass, the stopped scan
    // up to its last point. Answers 0, 3 or the first other failing result.
    int RunPasses();
    // Scans 0 (emission arm 1) and 1 (emission arm 2) of an excitation run
    // in one two-arm run over all their passes (results as that run's).
    int RunAllPassesAtOnce();
    // After the passes, by their result: a stopped run keeps each window
    // that shows what it measured (no longer live, its container unsaved)
    // and tells the operator that incomplete scans give no anisotropy; a
    // window with nothing measured, and every window of a run that ended
    // with 9 or 10, closes without the save question. Answers whether any
    // window stays.
    bool EndRun(int result);
    // Closes every window of the run without the save question.
    void CloseWindows();

    int ContainerCount() const { return int(containers_.size()); }
    // The container while its window is open (nullptr otherwise).
    TAnisoContainer* Container(int index) const;
    TPlot2dSpectralDlg* Plot(int index) const;
    // A scan of the run; valid while it is held here or its window is open.
    TExEmSpectralScan& Scan(int index) const { return *scans_.at(size_t(index)).scan; }
    int ScanCount() const { return int(scans_.size()); }

private:
    // The scan is held here or its window is open.
    bool scanAlive(int index) const;
    // The scans as a stop in pass `pass` leaves them (RunPasses); `before`:
    // each live scan as the pass began; `ran`: whose runs went past
    // positioning in the first pass.
    void keepCompletePasses(std::vector<std::optional<MeasuredPasses>>& before, const std::vector<bool>& ran,
                            int pass);

    struct Held {
        std::unique_ptr<TExEmSpectralScan> owned; // until the scan joins
        TExEmSpectralScan* scan = nullptr;
        int container = 0;
        int trace = 0;
    };
    struct Box {
        std::unique_ptr<TAnisoContainer> owned; // until its window exists
        TAnisoContainer* container = nullptr;
        QPointer<TPlot2dSpectralDlg> plot;
    };

    void join(int scan);
    int measure(const AnisotropyStep& step, int pass);

    bool excitation_;
    int samplePosition_;
    SwitchableLamp& lamp_;
    std::vector<Held> scans_;
    std::vector<Box> containers_;
    std::vector<AnisotropyStep> steps_;
    // The windows' copies are written while the run measures, over all its
    // steps: a scan finished in an earlier step is in them.
    CopiedWhileMeasuring copies_;
};

// The G factor HH / HV at the excitation peak of `scan` (its largest
// corrected value), read on emission arm `arm` with the scan's fixed-arm
// detector, dwell and repeat count: the excitation polariser in at 90°,
// the arm's polariser in at 90° for HH, then at 0° for HV, the lamp on only
// while reading. `plot` is the scan's window (the counter library's
// window). 0 with g := HH / HV; when HV sums to 0 the operator is told, g
// is kept and the answer is still 0. 3 when a library could not be bound
// (told), a device step or a reading failed or raised (told); the lamp is
// switched off again. The library bindings are released in every case.
int RunGFactorMeasurement(TExEmSpectralScan& scan, TPlot2dSpectralDlg* plot, int arm,
                          SwitchableLamp& lamp, float& g);

// The run operation of the anisotropy set-ups: for each sample position
// 0 to 2 that `measure` ticks, in order, the measurement begun, the
// position run (answering its result and how many container names it used:
// none when it stopped without keeping a window), the measurement ended;
// the counter grows by those names, so that a kept window's name is not
// given again. 4 when the last measured position's result was not 0, else
// 0. An exception ends the measurement and passes on.
int RunAnisotropyPositions(const std::function<bool(int position)>& measure,
                           const std::function<int(int position, int& containers)>& run, int& counter);

// Makes a run's window the active one (nothing for nullptr).
void BringToFront(TPlot2dSpectralDlg* plot);
// The end of a finished run's results: the anisotropy scan r (when one was
// made) added to `container`, whose window then shows all its scans again,
// and a copy of r in a new container `name` (code 1000, type name
// `typeName`) shown in a window of its own, which owns it.
void ShowAnisotropyResult(TAnisoContainer& container, std::unique_ptr<TScan> r, const std::string& name,
                          const std::string& typeName);

} // namespace vexa
