#pragma once
// Time-resolved spectra: a series of decays over a grid of wavelengths,
// over excitation wavelengths with the emission arms fixed
// (TLTTRESExScanSetupDlg, "TRES Excitation Measurements") or over emission
// wavelengths with the excitation fixed (TLTTRESEmScanSetupDlg, "TRES
// Emission Measurements"). For every measured sample and emission channel
// the decays go into a TRES map container ("Sample<n> Em1"/"Sample<n> Em2")
// whose map axis is the grid's range; its stop follows the last decay
// added. Response samples are measured once per grid index at the start of
// their own grid and paired with the decays after an interleaved run.
//
// Grid of a decay sample: points k = 0 .. K at start + k x step, with
// K = trunc((stop - start) / step + 1e-4) (0 for a step of 0), so that a
// stop that the steps reach up to rounding is measured. The grid table
// (per sample: start, stop, step of grid 0 and grid 1, two fixed
// wavelengths) is kept for the life of the program and shared by both
// dialogs.

#include "acquisition/RunContainer.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class TFloSpEdit;
class TMonoDevice;
class TTRESContainer;

class TLTTRESSetupDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    // Positions 0-2 grid 0, 3-5 grid 1, 6 and 7 the fixed wavelengths.
    using Grid = std::array<float, 8>;
    static std::array<Grid, 3>& Grids();
    // K of a grid: the index of its last point.
    static int LastIndex(float start, float stop, float step);

    // The decay number: a response's counter, a decay's grid index + 1.
    int ParseScanNumber(const TMeasurement& scan, int sample) const override;

    // The map of the latest run while its window is open.
    TTRESContainer* MapContainer(int s, int channel) const;
    // Refuses a stop typed below its start (told), then the base's.
    void StartBtnClick() override;
    void InstrumentBtnClick() override;

protected:
    TLTTRESSetupDlg(bool excitation, QWidget* parent);

    void SaveSettings() override;
    void LoadSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    bool EditsAccepted() override;
    void PrepareStatus() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // The edits' limits on a scanned arm's row (0 Ex, 1 Em1, 2 Em2), also
    // when its start or stop edit is left: the stop from the start up to
    // the monochromator's maximum; the step up to stop - start (a larger
    // step lowered to it; 1 when the range is empty). Nothing changes for
    // a response sample.
    void applyEditLimits(int a);
    bool scanned(int a) const { return excitation_ ? a == 0 : a != 0; }
    // An edit's wavelength into `wavelength` when the arm's monochromator
    // accepts it (snapped to its resolution; a refusal is told and keeps
    // the old value); a step likewise, up to `maximum`.
    void readWavelength(TFloSpEdit* edit, int a, const char* label, float& wavelength);
    void readStep(TFloSpEdit* edit, int a, float maximum, float& step);
    void readChecked(TFloSpEdit* edit, int a, float& value,
                     const std::function<int32_t(const TMonoDevice&, std::string&)>& check);
    // The used grids of a sample: {grid 0 used, grid 1 used}.
    std::array<bool, 2> usedGrids(int s) const;
    int sampleLastIndex(int s) const;
    bool reaches(int s, int grid, int k) const;
    float gridWavelength(int s, int grid, int k) const;
    int countPoints();
    void buildContainers();
    void setGridWavelengths(int s, int channel, float wavelength);
    int moveToGridPoint(int s, int channel);
    // A new decay at the point (moved, configured, named, added): 0, or
    // the failure (the decay freed).
    int prepareDecay(vexa::RunContainer* map, TTimeScan*& decay, int& counter, int channel,
                     float wavelength, int s);
    vexa::RunContainer* mapGuard(int s, int channel) const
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

    bool excitation_;
    TFloSpEdit* start_[3];
    TFloSpEdit* stop_[3];
    TFloSpEdit* step_[3];
    int largestK_ = 0;
    // Per sample and channel; a map's window may close between points.
    std::array<std::array<std::unique_ptr<vexa::RunContainer>, 2>, 3> maps_;
    std::array<std::array<int, 2>, 3> traces_{};
    std::array<int, 3> responseCounters_{};
    // The point being measured per channel, for the map axis.
    std::array<bool, 2> added_{};
};

class TLTTRESExScanSetupDlg : public TLTTRESSetupDlg {
    Q_OBJECT
public:
    explicit TLTTRESExScanSetupDlg(QWidget* parent = nullptr);
};

class TLTTRESEmScanSetupDlg : public TLTTRESSetupDlg {
    Q_OBJECT
public:
    explicit TLTTRESEmScanSetupDlg(QWidget* parent = nullptr);
};
