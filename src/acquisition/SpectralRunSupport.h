#pragma once
// What the steady-state point loops share: the library bindings of their
// detectors, the positioning rule, the abort test between points, the
// zero-point question, the repeat counter and the temperature stamp, and
// the lamp as the loops switch it. GUI thread only.

#include "acquisition/RunAutosave.h"
#include "core/FloatArray.h"
#include "core/ScanLoop.h"
#include "hardware/GlobalBinding.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBaseLamp;
class TSpectralScan;
class TPlot2dSpectralDlg;

namespace vexa {

// Result codes of the loops beyond those of ScanRun.h.
inline constexpr int RunAbortedBeforeStart = 9;

// Arm names of the status texts: "Ex", "Em1", "Em2".
std::string ArmName(int arm);

// A lamp object as the loops switch it (nullptr: nothing to switch, 0).
class LampSwitch : public SwitchableLamp {
public:
    explicit LampSwitch(TBaseLamp* lamp) : lamp_(lamp) {}
    int SwitchOn() override;
    int SwitchOff() override;

private:
    TBaseLamp* lamp_;
};

// The lamp a set-up's lamp choice names: the microsecond flash lamp (1) or
// the shuttered lamp (0); nullptr while no devices exist.
TBaseLamp* SteadyStateLamp(int lampSource);

// The card and counter bindings one run needs for its detectors' channels
// (10-19 the card library on parameter set 0, 20-29 the counter library
// with the dwell as its sample time). Each is shared with a binding that
// is already alive and released at the end of the run (or on destruction),
// so that the run frees only its own use. A library that cannot be bound
// raises the binding's exception.
class RunBindings {
public:
    RunBindings(const std::vector<int>& channels, void* windowHandle, float dwellS);
    ~RunBindings() { release(); }
    RunBindings(const RunBindings&) = delete;
    RunBindings& operator=(const RunBindings&) = delete;
    void release();

private:
    std::optional<WembDLLUse> counter_;
    std::optional<LifetimeDLLUse> card_;
};

// Positioning: each step runs only while every earlier one answered 0 and
// the Abort Scan button is up. finish() turns a failure into 10 and a
// down button into 9.
class Positioning {
public:
    void step(const std::function<int()>& action);
    int finish() const;

private:
    int result_ = 0;
};

// Before each point: lets the main window handle its messages (so that
// Abort Scan can be pressed), then asks "Stop measurement ?" when the
// button is down. 3 on Yes, else 0.
int PointAbortCheck();
// "Stop measurement ?" after a failed move, shutter cycle or reading, with
// why the point failed before it when that is known (`why`).
int AskStopAfterFailure(const std::string& why = {});
// Reads detector `index` of the arm for a point (RunInstrument::ReadDetector);
// on a failure `why` says what the reading's value tells of it (nothing
// counts a rate on the detector's channel, a library gives none), and is
// left empty where the instrument has told it itself (a controller's
// report).
int ReadPointDetector(int arm, int index, float dwellS, float& value, std::string& why);

// "Correction data has zero point, do you want to continue?": asked once
// per run; true (go on with the value as it stands) after Yes, then for
// every later zero point without asking again.
class ZeroPointQuestion {
public:
    bool proceed();

private:
    bool answeredYes_ = false;
};

// What a repeated spectral scan keeps when its run ends inside a pass (a
// stop, a declined zero point, an exception). Its passes are summed point
// by point, so every point kept must hold the same passes and the repeat
// count must say how many: a run stopped after a complete pass goes back to
// the passes it completed, over the whole range; one stopped in the first
// pass keeps the points it measured, the scan ending at the last of them
// (none: the scan holds no point). The scan's reference readings follow its
// data.
class MeasuredPasses : public MeasuringScan {
public:
    // passesBefore: the complete passes the scan already holds (a caller
    // that runs one pass per call passes that pass's number less one).
    MeasuredPasses(TSpectralScan& scan, int passesBefore);
    // Before each pass: what the scan holds now is complete.
    void BeginPass();
    // A point is in; the run's copy holds the scan as KeptNow() from now on.
    void PointMeasured();
    // The pass is complete: the scan holds it, and the run's copy too.
    void EndPass();
    // The run ended inside the pass begun last: the scan is cut back to
    // what was measured completely, as above.
    void KeepComplete() { keepCompleteIn(scan_); }
    std::unique_ptr<TMeasurement> KeptNow() const override;

private:
    void keepCompleteIn(TSpectralScan& scan) const;

    TSpectralScan& scan_;
    FloatArray data_, reference_;
    int complete_;
    int32_t points_ = 0;
    bool began_ = false; // a pass after a complete one began: data_ holds the scan then
};

// "%3d/%-3d" of the pass and the number of passes in the main window's
// repeat counter; Show also shows the repeats panel, Hide hides it.
void ShowRepeatCounter(const TSpectralScan& scan);
void UpdateRepeatCounter(const TSpectralScan& scan, int pass);
void HideRepeatCounter();
// The sample's temperature into the scan: 0 "°C" without a source, else the
// cryostat (K) or the temperature sensor (°C).
void StampTemperature(TSpectralScan& scan);

// The plot window of a run, guarded: the operator may close it while the
// run pumps messages.
using LivePlot = QPointer<TPlot2dSpectralDlg>;
// Pass 1 appends the point, later passes replace the 1-based position.
void DrawPoint(const LivePlot& plot, int trace, int pass, int index, float value);
void ClearLive(const LivePlot& plot);
void ClosePlotWithoutQuery(const LivePlot& plot);
// After each point: the window's container into the run's copy when it is
// due (CopiedWhileMeasuring, RunAutosave.h).
void CopyWhileMeasuring(const LivePlot& plot);
// Whether the window shows any measured point.
bool ShowsPoints(const LivePlot& plot);
// The end of a run's window by the run's result. A stopped run (3) that
// measured keeps what it measured: the window stays, no longer live, its
// container unsaved so that closing it asks. One stopped before measuring,
// or ended before any point (9, 10), closes it without the question. Other
// results leave it as it is. A window that stays gets its autosave copy
// (RunAutosave.h), as the lifetime runs' windows do: what the operator
// sees is what the next start offers after a crash, its last
// `partialScans` scans marked partial unless the run completed (0).
// Answers whether the window stays.
bool EndRunWindow(const LivePlot& plot, int result, bool measured, int partialScans = 1);

// The caption of the main window's operation panel.
void SetOperationText(const std::string& text);

// Reads the text of an exception for the operator ("Error" caption, error
// icon).
void ShowRunException(const std::exception& e);

} // namespace vexa
