#pragma once
// The manual decay run: one decay with the TCSPC card (two in mode T, one
// per emission arm, from the card's two pages) into a new lifetime window,
// or into the container of the active one when its decays have the card's
// channel count. The manual-measurement window gathers the input, begins
// the measurement on the main window and calls Run; the run ends the
// measurement on every way out.
//
// A decay is named "Decay<n>" ("IR<n>" for an instrument response; the
// second decay of mode T adds " - EM2") from counters shared by every
// manual window. An operator stop keeps the decays of a new window; in a
// window that held decays before, it takes them out again.
//
// Errors: a card call that fails before the card starts (acquisition mode,
// geometry, parameter set, set-up record) raises EDLLException, with
// nothing measured; a card that fails to start or stop raises it out of
// the acquisition, the decays staying in their window. The main window's
// measurement is ended and the status window hidden either way.

#include <cstdint>

class TBaseLamp;
class TFLSample;
class TMeasContainer;
class TTimeScan;
struct TLifetimeSetupParams;

namespace vexa {

class CardPort;
class PlotWindow;
class StatusWindow;

struct ManualDecayInput {
    // Card parameter set: the current sample's index (0 .. 2).
    int32_t paramSet = 0;
    // Measurement mode (L1, L2 or T), iris and arm settings; required.
    const TFLSample* sample = nullptr;
    bool instrumentResponse = false;
    // The excitation arm's lamp; none is allowed.
    TBaseLamp* lamp = nullptr;
    // The active lifetime window's container (Add); nullptr: a new window.
    TMeasContainer* addTo = nullptr;
};

// The run's code when it measured nothing.
inline constexpr int NothingMeasured = -1;

struct ManualDecayResult {
    // Acquisition result (0 done, 3 stopped, ...: DecayAcquisition.h), or
    // NothingMeasured.
    int code = NothingMeasured;
    // The container holding the decays, owned by its plot window; nullptr
    // when nothing was measured.
    TMeasContainer* container = nullptr;
};

// What the run tells the window that started it while it runs.
class ManualDecayView {
public:
    virtual ~ManualDecayView() = default;
    // The container to add to holds decays of another channel count: after
    // the warning, the run measures into a new window.
    virtual void AddingFellBackToNew() = 0;
    // The decays' window (nullptr when none could be shown) holds their
    // traces and the card is about to start.
    virtual void WindowReady(PlotWindow* window) = 0;
};

class ManualDecayRun {
public:
    // All three must outlive the run.
    ManualDecayRun(CardPort& card, StatusWindow& status, ManualDecayView& view);

    ManualDecayResult Run(const ManualDecayInput& input);

    // Time axis, card settings, arm settings and lamp of a new decay
    // measured on emission arm emArm (1 or 2): false after any failure.
    static bool PrepareTimeScan(TTimeScan& scan, const TFLSample& sample,
                                const TLifetimeSetupParams& setup, TBaseLamp* lamp, int emArm);

    // Numbers of the last "Decay<n>" and "IR<n>" of this program run.
    static int& DecayCounter();
    static int& IrfCounter();

private:
    CardPort& card_;
    StatusWindow& status_;
    ManualDecayView& view_;
};

} // namespace vexa
