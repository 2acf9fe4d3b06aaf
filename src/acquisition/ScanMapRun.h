#pragma once
// The row loop of the spectral maps: one spectral scan per value of a
// second axis (an excitation wavelength, an emission offset), each scan a
// row of one map container (TMapContainer, code 1300) whose window opens
// with the first row. The map axis stop follows the last row measured, so
// that a map kept after an early end describes the rows it holds.
//
// Results of a row's measurement: 0 next row; above 8 (positioning was
// aborted or failed, nothing measured yet) ends the map with 3 in the
// first row and asks "Stop measurement ?" in later ones (Yes 3, No the
// same scan is measured again, no row added); any other result ends the
// map with it. A map that ends with 3 keeps its window and the points
// measured so far (GrowingMap::EndStopped). GUI thread; the caller begins
// and ends the measurement.

#include "acquisition/RunContainer.h"
#include "acquisition/SpectralRunSupport.h"
#include "core/TMapContainer.h"

#include <functional>
#include <memory>
#include <string>

class TBaseLamp;
class TSpectralScan;
class TPlot2dSpectralDlg;

namespace vexa {

struct ScanMapPlan {
    std::string name;     // the container's, e.g. "EmMap3"
    std::string typeName; // "Excitation Emission Map"
    std::string axisTitle, axisUnit;
    float axisStart = 0, axisStop = 0, axisStep = 1;
    int rows = 0;
    // A new scan for row j (its description set) and the lamp that lights
    // it; axisValue: the row's place on the map axis.
    std::function<std::unique_ptr<TSpectralScan>(int row, float& axisValue, TBaseLamp*& lamp)> makeRow;
    // Measures the row's scan with all its repeats on trace `row`.
    std::function<int(TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, SwitchableLamp& lamp)> measure;

    // Optional. The container (default: a TMapContainer of code 1300).
    std::function<std::unique_ptr<TMapContainer>()> makeContainer;
    // Before the row's first measurement, once its scan is in the map (a
    // temperature set and awaited): 0 goes on; anything else ends the map
    // with 3 in the first row and asks "Stop measurement ?" in later ones
    // (Yes 3, No the row is measured all the same).
    std::function<int(int row)> beforeRow;
    // After the row's measurement ended with 0.
    std::function<void(TSpectralScan& scan, int row)> afterRow;
};

// The map's rows; 0 when every row was measured, else the result that
// ended it. kept (when given): whether the map's window stays. A library
// exception closes the window before it passes on.
int RunScanMap(const ScanMapPlan& plan, bool* kept = nullptr);

// The parts of the row loop, for runs that grow two maps at once.
//
// One map grown row by row, its container held by the runs' guard: the
// operator may close the window between rows (Lost).
class GrowingMap {
public:
    // The container's name, type and axis are set.
    explicit GrowingMap(std::unique_ptr<TMapContainer> container);
    ~GrowingMap();
    GrowingMap(const GrowingMap&) = delete;
    GrowingMap& operator=(const GrowingMap&) = delete;

    // Adds row `row`'s scan: the first opens the window, later ones redraw
    // its annotation.
    void AddRow(std::unique_ptr<TSpectralScan> scan, int row);
    // The window is gone (with the container) after it had opened.
    bool Lost() const;
    TPlot2dSpectralDlg* Plot() const;
    // The container while it exists.
    TMapContainer* Container() const { return guard_.As<TMapContainer>(); }
    // The axis ends at the last row measured.
    void UpdateAxisStop(float x) { UpdateMapAxisStop(Container(), x); }
    // The last row's passes ran (its positioning went through): what it
    // holds is what its run kept.
    void NoteRowRun() { lastRowRun_ = true; }
    void CloseWithoutQuery()
    {
        guard_.NoteClosedByRun();
        ClosePlotWithoutQuery(plot_);
    }
    // A stopped map keeps its window and what it measured, unsaved, so that
    // closing it asks: rows the caller counted as measured, or points
    // drawn; one stopped before any closes without asking. A row stopped
    // before its first point leaves the map, whose axis then ends at the
    // row before; a row stopped later keeps what its run kept. Answers
    // whether the window stays.
    bool EndStopped(bool rowsMeasured);
    // A row measured whole: the map as it stands into its autosave copy
    // (RunAutosave.h), as a lifetime run keeps each decay.
    void RowMeasured();

private:
    // Answers whether it dropped the last row.
    bool dropUnmeasuredRows();

    RunContainer guard_;
    LivePlot plot_;
    bool lastRowRun_ = false;
};

// The answer to a row's preparation (a wait) that returned `before`: 0
// goes on, else 3 in the first row and the operator's answer later; 3
// when a map's window went meanwhile (alive() false).
int PrepareMapRow(int row, int before, const std::function<bool()>& alive);
// Measures a row, again after each failure the operator chose to pass
// (results above 8); measureOnce measures it and moves the axes. 3 when a
// map's window went meanwhile (alive() false).
int MeasureMapRow(int row, const std::function<int()>& measureOnce, const std::function<bool()>& alive);

// The run of a map set-up: for each ticked sample position (0 to 2) in
// order, begins the measurement, measures that position's map (numbered
// with the counter's value; kept: whether its window stays), ends the
// measurement and advances the counter unless the map was stopped (3)
// without keeping its window, so that a kept map's name is not given again.
// 0 when the last map measured ended with 0, else 4. An exception ends the
// measurement before it passes on.
int RunMapPositions(const std::function<bool(int position)>& ticked, int& counter,
                    const std::function<int(int position, const std::string& number, bool& kept)>& measureMap);

// Rows from start to stop by step, truncated, not rounded (1e-4 added
// first, so that a range of whole steps whose quotient comes out just
// below the whole number in single precision keeps its last row);
// 0 for a step that is not above 0 or a range that gives no row.
int TruncatedRowCount(float start, float stop, float step);

// Rows of a map from start to stop by step, rounded to the nearest whole
// number (halves to even); 0 for a step that is not above 0 or a range
// that gives no row.
int RoundedRowCount(float start, float stop, float step);

// Asks about a row whose positioning failed or was aborted: 3 in the first
// row without asking, later "Stop measurement ?" (Yes 3, No 0: measure the
// row again). Results of 8 or less pass unchanged.
int RowFailureAnswer(int result, int row);

} // namespace vexa
