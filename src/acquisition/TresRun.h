#pragma once
// The run of the time-resolved spectra: a series of decays over a grid of
// wavelengths, over excitation wavelengths with the emission arms fixed
// or over emission wavelengths with the excitation fixed. For every
// measured sample and emission channel the decays go into a TRES map
// container ("Sample<n> Em1"/"Sample<n> Em2") whose map axis is the grid's
// range; its stop follows the last decay added. Response samples are
// measured once per grid index at the start of their own grid and paired
// with the decays after an interleaved run.
//
// Grid of a decay sample: points k = 0 .. K at start + k x step, with
// K = LastIndex(start, stop, step).

#include "acquisition/LifetimeRun.h"
#include "acquisition/RunContainer.h"

#include <array>
#include <memory>

class TTRESContainer;
class TTimeScan;

namespace vexa {

// A sample's grids: positions 0-2 grid 0 (start, stop, step in nm), 3-5
// grid 1, 6 and 7 the fixed wavelengths (nm).
using TresGrid = std::array<float, 8>;

class TresRun : public LifetimeRun {
public:
    // excitation: the grids scan the excitation (else the emission arms).
    TresRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan, bool excitation,
            const std::array<TresGrid, 3>& grids);

    // K of a grid: the index of its last point, trunc((stop - start) / step
    // + 1e-4) (0 for a step of 0), so that a stop that the steps reach up
    // to rounding is measured.
    static int LastIndex(float start, float stop, float step);

    // The map of sample s and channel (1, 2) while its window is open.
    TTRESContainer* MapContainer(int s, int channel) const;

protected:
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // The used grids of a sample: {grid 0 used, grid 1 used}.
    std::array<bool, 2> usedGrids(int s) const;
    int sampleLastIndex(int s) const;
    bool reaches(int s, int grid, int k) const;
    float gridWavelength(int s, int grid, int k) const;
    void countPoints();
    void showTotal();
    void buildContainers();
    void setGridWavelengths(int s, int channel, float wavelength);
    int moveToGridPoint(int s, int channel);
    // A new decay at the point (moved, configured, named, added): 0, or
    // the failure (the decay freed).
    int prepareDecay(RunContainer* map, TTimeScan*& decay, bool& hasDecays, int channel, float wavelength, int s);
    RunContainer* mapGuard(int s, int channel) const
    {
        return maps_[static_cast<size_t>(s)][static_cast<size_t>(channel - 1)].get();
    }
    int measureOnePoint(int s, int channel, float wavelength);
    int measureTwoPoints(int s, float w1, float w2);
    int measurePoint(int s, int k);
    void updateMapAxis(int s, int channel, float wavelength);
    void showRange(int s);
    void freeEmptyContainers();
    // Counts the points and builds the maps; false (told) when no decay
    // sample has more than one point.
    bool prepareRun();
    // The maps of sample s into their autosave copies after a point that
    // ended with `result`: completed, or stopped (its decay partial).
    void autosave(int s, int result);
    // Sample s's light path, card settings and positioning, the main
    // window's measurement begun: 0, else the failure.
    int startSample(int s);

    const bool excitation_;
    const std::array<TresGrid, 3> grids_;
    int largestK_ = 0;
    // Per sample and channel; a map's window may close between points.
    std::array<std::array<std::unique_ptr<RunContainer>, 2>, 3> maps_;
    // The current point's acquisition began: its decays hold counts.
    bool acquisitionBegun_ = false;
    // Per sample and channel: the run has added a decay to the map.
    std::array<std::array<bool, 2>, 3> hasDecays_{};
    std::array<int, 3> responseCounters_{};
    // The point being measured per channel, for the map axis.
    std::array<bool, 2> added_{};
};

} // namespace vexa
