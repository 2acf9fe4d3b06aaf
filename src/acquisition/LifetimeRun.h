#pragma once
// The run side of the automated lifetime measurements (multiple decays,
// time-resolved spectra, lifetime anisotropy): a set-up gathers a plan
// from its controls and hands it, with itself as the instrument side, to a
// run. The run owns what it measures into through RunContainer guards
// until each container's window takes it over, and answers those
// containers afterwards while their windows are open. A run is not a
// widget; the set-up that started it outlives it. GUI thread.
//
// Results of a run: 0 every measurement completed, 4 any failure or abort
// (the containers measured so far stay in their windows and in the
// autosave files). Per decay: 0 done, 3 stopped, 9 aborted before the
// card started, 10 a hardware step failed (DecayAcquisition.h).

#include "acquisition/RunAutosave.h"

#include <array>
#include <functional>
#include <string>

class TBaseLamp;
class TFLSample;
class TLTStatusForm;
class TMeasContainer;
class TMeasurement;
class TTimeScan;

namespace vexa {

class CardPort;
class PlotWindow;

// What the three runs share of a set-up's choices.
struct LifetimeRunPlan {
    std::array<bool, 3> measure{};  // the sample positions measured
    std::array<bool, 3> response{}; // positions that hold an instrument response
    bool interleave = true;         // cycle by cycle over the samples, else sample by sample
    float delayMin = 0;             // wait between cycles (minutes)
};

// What a run asks of the set-up that started it: the samples' records and
// their positioning, the card and its per-sample settings, the lamp, the
// status window and the autosave files.
class LifetimeRunSetup {
public:
    virtual ~LifetimeRunSetup() = default;

    // The record of sample position n (0 .. 2).
    virtual TFLSample& Sample(int n) const = 0;
    // Positions the instrument for sample n: 0, else a per-decay result.
    virtual int ApplySample(int n) = 0;
    // Prepares the card for sample n: false (told) when it refused.
    virtual bool SelectSampleParamSet(int n) = 0;
    // Time axis, card, arm and lamp settings of a new decay of sample n on
    // emission arm `channel` (1 or 2), acquired `repeats` times: 0 or 3.
    virtual int ConfigureTimeScan(TTimeScan& scan, int n, int channel, int repeats = 1) = 0;
    // The number in a decay's description (0 when none); the sample is the
    // one the decay was measured for.
    virtual int ParseScanNumber(const TMeasurement& scan, int sample) const = 0;
    // Writes the container's autosave copy (RunAutosave.h) after an
    // acquisition ended; `last`: what its last decay holds. Nothing for a
    // null container.
    virtual void AutosaveContainer(TMeasContainer* container, LastScans last) = 0;
    virtual CardPort* Port() const = 0;
    virtual TBaseLamp* Lamp() const = 0;
    virtual TLTStatusForm* StatusForm() const = 0;
};

// A decay's description: ("IR" for a response, else "Decay") + number
// (when above 0) for an empty text, else ("IR " for a response) + text;
// then " Em1"/" Em2" for channel 1/2 when withSuffix.
std::string lifetimeScanName(int channel, int number, bool response, bool withSuffix, const std::string& text);

// The wait between cycles, on the platform clock, with its countdown in
// the status window: 0 when it ended, 3 when the operator stopped the run
// during it. A modal dialog opened in the wait holds the next cycle until
// it closes: the countdown goes on under it, and then the operation panel
// says "  Waiting for the open dialog to close...".
int waitCycleDelay(TLTStatusForm& status, float delayMin);
// Cycle-major: for c = 1 .. cycles the wait (from the second cycle on),
// the cycle in the status window, then cycle(c); stops at the first
// non-zero result and answers it.
int runCycles(TLTStatusForm& status, int cycles, float delayMin, const std::function<int(int c)>& cycle);
// Sample-major: each measured sample's repeats r = 1 .. repeatsOf(s),
// measure(r, s); the first measured sample waits between its repeats.
// Stops at the first non-zero result and answers it.
int runSamples(TLTStatusForm& status, const std::array<bool, 3>& measured, float delayMin,
               const std::function<int(int s)>& repeatsOf, const std::function<int(int r, int s)>& measure);
// After a successful interleaved run: each decay of a measured decay
// sample followed by a copy of the response of the same number and
// channel. Containers may be null.
void insertResponseCopies(const LifetimeRunSetup& setup, const std::array<bool, 3>& measured,
                          const std::array<bool, 3>& response, const std::array<TMeasContainer*, 3>& first,
                          const std::array<TMeasContainer*, 3>& second);
// Two different windows into the top and bottom half of the main window's
// client area.
void tileChannelWindows(PlotWindow* a, PlotWindow* b);

class LifetimeRun {
public:
    LifetimeRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan);
    virtual ~LifetimeRun();
    LifetimeRun(const LifetimeRun&) = delete;
    LifetimeRun& operator=(const LifetimeRun&) = delete;

    // The plan's order: 0 or 4.
    int Run();

    const LifetimeRunPlan& Plan() const { return plan_; }

protected:
    virtual int RunInterleaved() = 0;
    virtual int RunSequential() = 0;

    // The run's total of decays in the status window, none started yet.
    void ShowTotal(int total) const;
    void NameScan(TMeasurement& scan, int channel, int number, bool response, bool withSuffix,
                  const std::string& text = {}) const;
    int RunCycles(int cycles, const std::function<int(int c)>& cycle) const;
    int RunSamples(const std::function<int(int s)>& repeatsOf,
                   const std::function<int(int r, int s)>& measure) const;
    void InsertResponseCopies(const std::array<TMeasContainer*, 3>& first,
                              const std::array<TMeasContainer*, 3>& second) const;
    TFLSample& Sample(int n) const { return setup_.Sample(n); }
    bool Measured(int n) const { return plan_.measure[static_cast<size_t>(n)]; }
    bool Response(int n) const { return plan_.response[static_cast<size_t>(n)]; }
    TLTStatusForm& Status() const { return *setup_.StatusForm(); }
    // The operator has closed a window of this run: it measures no more.
    bool WindowLost() const;

    LifetimeRunSetup& setup_;
    const LifetimeRunPlan plan_;

private:
    // The first run-container guard this run may have made.
    unsigned long guards_;
};

} // namespace vexa
