#pragma once
// The 3-D surface view's scene: the selected traces as a lit surface in a
// box (x 0..1 along the x range, height 0..0.6, rows from z 0 at the front
// to z -1 at the back), axis panels, ticks and 3-D text, drawn with
// OpenGL 1.1 into a TPlot3DCanvas.

#include "plots/TPlot3DCanvas.h"
#include "plots/TPlot3DOptions.h"
#include "plots/TPlotData.h"

#include <optional>
#include <string>
#include <vector>

// What the window hands the scene.
struct Plot3DScene {
    std::vector<const TPlotData*> rows;  // the selected traces, front row first; not owned
    float xStart = 0, xEnd = 1;          // the window's x range
    float yMin = 0, yMax = 1;            // the window's value range
    // Axis titles and units (Latin-1); the value axis has no unit.
    std::string xTitle, xUnit, yTitle;
    // A map container's map axis, drawn as a scale on the z axis when set;
    // otherwise the rows are labelled with their traces' labels.
    bool mapScale = false;
    float mapStart = 0, mapEnd = 0, mapStep = 0;
    std::string mapTitle, mapUnit;
};

// An axis caption as drawn: `lead`, then `exponent` raised at half size,
// then `unit`.
struct Plot3DCaption {
    std::string lead, exponent, unit;
    bool operator==(const Plot3DCaption&) const = default;
};
// The title followed by "/10" when the axis labels share a power of ten
// (its exponent text), else by "/" when there is a unit; then the unit.
Plot3DCaption Make3DCaption(const std::string& title, const std::string& exponent, const std::string& unit);

// Rows of the view: every trace in a spectral window; else the traces whose
// scan exists and, by option, holds neither "Instrument" nor "Aniso" in its
// type name (0), holds "Instrument" (1), or any (2).
std::vector<int> Select3DRows(const std::vector<std::optional<std::string>>& scanTypeNames, bool spectral,
                              int lifetimeOption);

// Every b-th row gets a z tick and label: b = Round(n / 16) (halves to even)
// with 16 or more rows, else 1.
int DescriptionLabelStride(int rows);

// The vertical box mapping of values: height = (v' - offset) x scale with
// v' = log10(max(v, 1)) in log mode, else v.
struct Plot3DYMapping {
    bool log = false;
    float offset = 0;  // v' at the floor
    float scale = 1;   // box units per unit of v'
    float yMin = 0, yMax = 1;  // the range after the log-mode guards
    float Height(float v) const;
};
// Linear: a span <= 0 counts as 1. Log: y min <= 0 counts as 1, and a log
// span <= 0 (all data <= 1) puts y max one decade above y min.
Plot3DYMapping Make3DYMapping(float yMin, float yMax, bool log);

class TPlot3D {
public:
    // The options are the window's (shared, not copied); the canvas is the
    // view's.
    TPlot3D(const Plot3DScene& scene, const TPlot3DOptions& options, TPlot3DCanvas& canvas);

    // Draws the whole scene at width x height (the canvas's size at most).
    // "Error drawing map Z scale" is reported when the map axis has a zero
    // span or step; the rows are then spaced 1 / (n - 1) and the rest drawn.
    void Render(int width, int height);

    // The last Render's matrices and viewport, for projecting box points.
    bool Project(double x, double y, double z, double& winX, double& winY) const;
    const Plot3DYMapping& YMapping() const { return ymap_; }
    // The captions the last Render wrote (empty when it drew no such axis).
    const Plot3DCaption& XCaption() const { return xCaption_; }
    const Plot3DCaption& YCaption() const { return yCaption_; }
    const Plot3DCaption& MapCaption() const { return mapCaption_; }
    float ZStep() const { return zStep_; }

private:
    void SetProjection(int width, int height);
    void SetCamera();
    void SetupContourTexture();
    void DrawAxes();
    void DrawXAxis();
    void DrawYAxis();
    void DrawZAxis();
    void DrawSurface();
    void DrawCaption(const Plot3DCaption& caption);

    const Plot3DScene& scene_;
    const TPlot3DOptions& options_;
    TPlot3DCanvas& canvas_;
    Plot3DYMapping ymap_;
    float xScale_ = 1, zStep_ = 1;
    Plot3DCaption xCaption_, yCaption_, mapCaption_;
    double model_[16]{}, proj_[16]{};
    int viewport_[4]{};
};
