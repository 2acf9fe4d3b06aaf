/*
 * Gives the steady-state point loops their shared steps: binding the detector libraries,
 * positioning, reading a point, asking the operator and keeping the plot window up to date. A loop
 * binds first, runs its moves through Positioning, then for each point checks for an abort, reads,
 * sums and reports the point to MeasuredPasses before drawing it. MeasuredPasses remembers the
 * last complete state, so a run that ends inside a pass can be cut back. The plot helpers test
 * their LivePlot first, since handling messages may let the window close.
 */
#include "acquisition/SpectralRunSupport.h"

#include "acquisition/MeasurementAbort.h"
#include "acquisition/RunAutosave.h"
#include "core/ScanRun.h"
#include "core/TSpectralScan.h"
#include "hardware/Devices.h"
#include "hardware/SignalRate.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TBaseLamp.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TWembDLL.h"
#include "platform/UiService.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "plots/TPlotData.h"

#include <cmath>
#include <cstdio>

namespace vexa {

std::string ArmName(int arm)
{
    static const char* const names[] = {"Ex", "Em1", "Em2"};
    return arm >= 0 && arm <= 2 ? names[arm] : "";
}

int LampSwitch::SwitchOn()
{
    return lamp_ ? lamp_->SwitchOn() : 0;
}

int LampSwitch::SwitchOff()
{
    return lamp_ ? lamp_->SwitchOff() : 0;
}

TBaseLamp* SteadyStateLamp(int lampSource)
{
    if (!devicesCreated())
        return nullptr;
    if (lampSource != 0)
        return devices().usLamp.get();
    return devices().XeLamp.get();
}

RunBindings::RunBindings(const std::vector<int>& channels, void* windowHandle, float dwellS)
{
    bool counter = false, card = false;
    for (const int c : channels) {
        // Channels {12, 25} ask for both libraries; a negative channel, which ReadPointDetector()
        // reports as not fitted, asks for neither.
        counter = counter || (c >= 20 && c <= 29);
        card = card || (c >= 10 && c <= 19);
    }
    if (counter) {
        counter_.emplace(windowHandle);
        // The entry point is tested before the call, as the bound library may not offer it. The
        // dwell is passed in microseconds, rounded: 0.1 s becomes 100000.
        if ((*counter_)->SetSampleTime)
            (*counter_)->SetSampleTime(static_cast<int32_t>(std::lround(double(dwellS) * 1000000.0)));
    }
    if (card) {
        card_.emplace(nullptr, TLifetimeDLL::QazPCIIndex, true);
        if ((*card_)->Usable && (*card_)->SelectParamSet)
            (*card_)->SelectParamSet(0);
    }
}

void RunBindings::release()
{
    // Resetting an empty optional does nothing, so a run may release early and the destructor can
    // call this again.
    card_.reset();
    counter_.reset();
}

void Positioning::step(const std::function<int()>& action)
{
    // The first non-zero answer stays in result_ and blocks the later steps. A pressed button also
    // skips them but leaves result_ at 0, which lets finish() tell the two apart.
    if (result_ == 0 && !runWindow().AbortRequested())
        result_ = action();
}

int Positioning::finish() const
{
    if (result_ != 0)
        return RunHardwareError;
    return runWindow().AbortRequested() ? RunAbortedBeforeStart : RunDone;
}

int PointAbortCheck()
{
    // Messages come first; a click still waiting in the queue would otherwise be missed until the
    // next point.
    statusDisplay().processMessages();
    return runWindow().AbortRequested() ? ::ConfirmStopMeasurement() : 0;
}

int AskStopAfterFailure(const std::string& why)
{
    return ::ConfirmStopMeasurement(why);
}

int ReadPointDetector(int arm, int index, float dwellS, float& value, std::string& why)
{
    RunInstrument& instrument = runInstrument();
    const int r = instrument.ReadDetector(arm, index, dwellS, value);
    if (r == 0)
        return r;
    std::string reason;
    if (value == float(RateNoCard))
        reason = "the card library gives no count rate";
    else if (value == float(RateNoCounter))
        reason = "the counter library gives no count rate";
    else if (value == float(RateNoSource)) {
        const int channel = instrument.DetectorChannel(arm, index);
        reason = channel < 0 ? "it is not fitted" : SignalRateGap(channel);
    }
    static const char* const arms[] = {"Excitation", "Emission 1", "Emission 2"};
    // `why` is written only when a reason was found, so the caller must pass an empty string for
    // each reading.
    if (!reason.empty() && arm >= 0 && arm <= 2)
        why = std::string(arms[arm]) + "'s detector was not read: " + reason + ".";
    return r;
}

bool ZeroPointQuestion::proceed()
{
    if (answeredYes_)
        return true;
    // Only a Yes is remembered. After a No the next call would ask again, so the caller ends the
    // run.
    answeredYes_ = messageBox("Correction data has zero point, do you want to continue?",
                              "Error: out of range", MsgIcon::Warning, MsgButtons::YesNo)
                   == MrYes;
    return answeredYes_;
}

namespace {
std::string passText(int pass, int passes)
{
    char t[32];
    std::snprintf(t, sizeof t, "%3d/%-3d", pass, passes);
    return t;
}
} // namespace

void ShowRepeatCounter(const TSpectralScan& scan)
{
    runWindow().SetCaption("ValueRepeat", passText(1, scan.GetRepeats()));
    runWindow().SetVisible("RepeatsPanel", true);
}

void UpdateRepeatCounter(const TSpectralScan& scan, int pass)
{
    runWindow().SetCaption("ValueRepeat", passText(pass, scan.GetRepeats()));
}

void HideRepeatCounter()
{
    runWindow().SetVisible("RepeatsPanel", false);
}

void StampTemperature(TSpectralScan& scan)
{
    // Set before the source is tried, so each early return leaves a defined stamp. The literal is
    // split because C is a hex digit and would be read as part of the \xB0 escape.
    scan.SetTemperature("\xB0"
                        "C",
                        0);
    RunInstrument& instrument = runInstrument();
    if (!instrument.TemperatureSourcePresent())
        return;
    float value = 0;
    std::string unit;
    if (instrument.ReadSampleTemperature(value, unit) != 0)
        return;
    // The instrument pads its unit for the status panel; the scan keeps it bare.
    const size_t first = unit.find_first_not_of(' ');
    const size_t last = unit.find_last_not_of(' ');
    unit = first == std::string::npos ? std::string() : unit.substr(first, last - first + 1);
    scan.SetTemperature(unit.empty() ? std::string("\xB0"
                                                   "C")
                                     : unit,
                        value);
}

MeasuredPasses::MeasuredPasses(TSpectralScan& scan, int passesBefore)
    : MeasuringScan(scan), scan_(scan), complete_(std::max(passesBefore, 0))
{
}

void MeasuredPasses::PointMeasured()
{
    // Counted before Measuring(), because KeptNow() cuts a first-pass copy to this number of
    // points.
    ++points_;
    Measuring();
}

std::unique_ptr<TMeasurement> MeasuredPasses::KeptNow() const
{
    std::unique_ptr<TScan> copy = cloneScan();
    auto* kept = dynamic_cast<TSpectralScan*>(copy.get());
    if (!kept)
        return nullptr;
    keepCompleteIn(*kept);
    return copy;
}

void MeasuredPasses::BeginPass()
{
    points_ = 0;
    // With no complete pass there is nothing to go back to; the point count alone then says what
    // to keep.
    if (complete_ == 0)
        return;
    began_ = true;
    data_ = scan_.Data();
    if (const auto* referenced = dynamic_cast<const TCorrSpectralScan*>(&scan_))
        reference_ = referenced->Reference();
}

void MeasuredPasses::EndPass()
{
    ++complete_;
    // The scan as it stands holds the complete passes.
    began_ = false;
    PassEnded(complete_ >= scan_.GetRepeats());
}

void MeasuredPasses::keepCompleteIn(TSpectralScan& scan) const
{
    if (complete_ > 0) {
        // Ended before the pass began: the scan holds its complete passes.
        if (!began_) {
            scan.SetRepeats(complete_);
            return;
        }
        // Stopped in pass 4 after 3 complete ones, the scan gets back the sums of 3 passes and a
        // repeat count of 3; without this some points would hold 4 passes and others 3.
        scan.Data() = data_;
        if (auto* referenced = dynamic_cast<TCorrSpectralScan*>(&scan))
            if (!referenced->Reference().empty())
                referenced->Reference() = reference_;
        scan.SetRepeats(complete_);
        return;
    }
    // First pass: after 40 of 100 points the scan ends at its 40th point with one repeat. With no
    // point measured it keeps none.
    scan.KeepLeadingPoints(std::min(points_, scan.GetPointCount()));
    scan.SetRepeats(1);
}

void DrawPoint(const LivePlot& plot, int trace, int pass, int index, float value)
{
    if (!plot)
        return;
    if (pass <= 1)
        plot->AddSpectralPoint(trace, value);
    else
        plot->ReplaceXYPoint(trace, index + 1, value);
}

void ClearLive(const LivePlot& plot)
{
    if (plot)
        plot->ClearLiveMode();
}

void ClosePlotWithoutQuery(const LivePlot& plot)
{
    if (plot)
        plot->CloseWithoutQuery();
}

void CopyWhileMeasuring(const LivePlot& plot)
{
    // The lambda holds its own guarded pointer, so a window destroyed before the container is
    // asked for gives nullptr.
    if (plot)
        CopyWhileMeasuring(plot.data(), [plot]() -> TMeasContainer* {
            // A window the operator closed keeps its container until the run
            // has returned, without a copy.
            return plot && !plot->Closed() ? &plot->container() : nullptr;
        });
}

bool ShowsPoints(const LivePlot& plot)
{
    if (!plot)
        return false;
    for (int trace = 0; trace < plot->TraceCount(); ++trace)
        if (plot->GetTrace(trace) && plot->GetTrace(trace)->points() > 0)
            return true;
    return false;
}

bool EndRunWindow(const LivePlot& plot, int result, bool measured, int partialScans)
{
    if ((result == RunStopped && !measured) || result == RunAbortedBeforeStart || result == RunHardwareError) {
        ClosePlotWithoutQuery(plot);
        return false;
    }
    if (result == RunStopped)
        ClearLive(plot);
    if (plot)
        AutosaveRunContainer(plot->container(), result != RunDone ? LastScans::CutOff : LastScans::Whole,
                             partialScans);
    // Read after the save: a window that is already gone answers false even for a completed run.
    return !plot.isNull();
}

void SetOperationText(const std::string& text)
{
    runWindow().SetCaption(OperationPanel, text);
}

void ShowRunException(const std::exception& e)
{
    messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error"), MsgIcon::Error);
}

} // namespace vexa
