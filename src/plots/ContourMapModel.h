#pragma once
// The widget-free state of the contour view: the index window (zoom), the
// grid binned from the traces, the z range, the contour levels, the pixel
// positions of the grid's columns and rows in the map pane and the traced
// segments. The view paints from it; tests drive it without a window.

#include "plots/TContourList.h"
#include "plots/TPlotContourOptions.h"
#include "plots/TPlotData.h"

#include <limits>
#include <string>
#include <vector>

namespace vexa {

// A pixel rectangle; the map pane's interior lies strictly inside it.
struct PaneRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct ContourTicks {
    double first = 0;
    double last = 0;
    double step = 0;
    int count = 0;
};

// Ticks over start .. end with at most `limit` ticks (11 for x, 12 for y).
// A span of 0 is taken as 1, a negative span by its size; a mantissa that
// rounds to 0 takes the step of mantissa 1; steps are at least 0.01.
ContourTicks ComputeContourTicks(double start, double end, int limit);

// Label texts of the ticks, each value divided by `scale`, "%.*f" with
// max(0, -Trunc(log10(step / scale) - 0.999)) decimals; inner labels that
// need more than 3 decimals are left empty.
std::vector<std::string> ContourTickLabels(const ContourTicks& t, double scale);

// The x-axis mode 1 label scale: 10^(3g), g = Round((Trunc(log10 span) - 1.5) / 3).
int ContourXExponentGroup(double span);

// The y-axis label exponent: set when max(|start|, |end|) < 0.1 or > 9999.
struct YAxisExponent {
    bool shown = false;
    int exponent = 0;    // labels are divided by 10^exponent
    int decimals = 0;    // |Trunc(log10(step / scale))| + 1 when shown
};
YAxisExponent ContourYExponent(double start, double end, double step);

// The value of a grid cell that no trace measured (a quiet NaN).
inline constexpr float kNoData = std::numeric_limits<float>::quiet_NaN();

// The start data of the view that the model uses.
struct ContourMapInput {
    std::vector<const TPlotData*> traces;  // one per map row; not owned
    float xStart = 0, xEnd = 0;            // the first and the last point's x
    double yStart = 0, yEnd = 0;           // the first and the last trace's y
    int xAxisMode = 1;  // 1 units, 2 channel numbers, 3 other
};

class ContourMapModel {
public:
    // The options are the view's working options (shared, not copied).
    ContourMapModel(ContourMapInput input, const TPlotContourOptions& options);

    // Re-bins the grid from the traces over the index window (in the
    // options' resolution and LinLog), updating GridZMin/GridZMax. The
    // grid's points are the first trace's; every trace stands at its own x
    // on them, and a cell that no point of its trace falls in is kNoData.
    void Bin();
    // Scans the grid for its extremes into the fixed z range handed to the
    // panes; done once, and again after UnfixZRange (linear/log switch).
    void FixZRange();
    void UnfixZRange() { zFixed_ = false; }
    // Sets the pixels per x and y unit over the map pane (its left edge the
    // current x start, its bottom the current y start) and puts every grid
    // column and row at the pixel of its axis value: a column at the middle
    // of the points it bins, a row at its trace.
    void SetMapRect(const PaneRect& map);
    // Levels base + k x span / count (base z min, or 0 with ScaleFromZero).
    void ComputeLevels();
    // Re-traces all levels into Contours().
    int Trace();
    // Bin, FixZRange (once), pixel positions, levels, Trace.
    void Recalculate();

    // The grid column and row nearest pixel x and y (rows counted from the
    // bottom or the top), clamped to the grid (-1 when the grid is empty).
    int ColumnAt(int x) const;
    int RowFromBottomAt(int y) const;
    int RowFromTopAt(int y) const;
    // Pixel x (y) snapped to the nearest column (row).
    int SnapX(int x) const;
    int SnapY(int y) const;
    // Zooms to the rectangle dragged from (x0, y0) to (x1, y1); false (and
    // nothing changed) for a degenerate rectangle.
    bool Zoom(int x0, int y0, int x1, int y1);
    void UnZoom();

    const TPointArray& Grid() const { return grid_; }
    int Nx() const { return nx_; }
    int Ny() const { return ny_; }
    const TZOrderArray& Levels() const { return levels_; }
    const TDoubleArray& ColumnX() const { return colX_; }
    const TDoubleArray& RowY() const { return rowY_; }
    const TContourList& Contours() const { return contours_; }
    double GridZMin() const { return gridZMin_; }
    double GridZMax() const { return gridZMax_; }
    double FixedZMin() const { return fixedZMin_; }
    double FixedZMax() const { return fixedZMax_; }
    double XStep() const { return xStep_; }
    double YStep() const { return yStep_; }
    double CurXStart() const { return curXStart_; }
    double CurXEnd() const { return curXEnd_; }
    double CurYStart() const { return curYStart_; }
    double CurYEnd() const { return curYEnd_; }
    double PixelsPerX() const { return pixelsPerX_; }
    double PixelsPerY() const { return pixelsPerY_; }
    int FirstPoint() const { return firstPoint_; }
    int LastPoint() const { return lastPoint_; }
    int FirstTrace() const { return firstTrace_; }
    int LastTrace() const { return lastTrace_; }
    // The resolution the last Bin used: the options' one, at most the
    // visible point count, so that the grid has a column.
    int EffectiveResolution() const { return resolution_; }

private:
    void UpdatePixelsPerUnit();
    double ColumnPixel(int column) const;
    double RowPixel(int rowFromTop) const;

    ContourMapInput in_;
    const TPlotContourOptions& options_;
    int fullPoints_ = 0, fullTraces_ = 0;
    int firstPoint_ = 0, lastPoint_ = 0, firstTrace_ = 0, lastTrace_ = 0;
    double xStep_ = 1, yStep_ = 1;
    double curXStart_ = 0, curXEnd_ = 0, curYStart_ = 0, curYEnd_ = 0;
    TPointArray grid_;
    int nx_ = 0, ny_ = 0, resolution_ = 1;
    double gridZMin_ = 0, gridZMax_ = 0;
    bool zFixed_ = false;
    double fixedZMin_ = 0, fixedZMax_ = 0;
    TZOrderArray levels_;
    PaneRect map_;
    TDoubleArray colX_, rowY_;
    double pixelsPerX_ = 1, pixelsPerY_ = 1;
    TContourList contours_;
};

} // namespace vexa
