#pragma once
// Contour tracing by CONREC: one pass over the grid cells, each cell split
// into four triangles around its centre, at most one straight segment per
// triangle and level. Segments are not joined into lines.

#include <cstdint>
#include <vector>

class QPainter;
struct TPlotContourOptions;

// A grid column, a profile, or pixel positions (32-bit floats).
using TDoubleArray = std::vector<float>;
// The grid, indexed [column][row].
using TPointArray = std::vector<TDoubleArray>;
// Contour levels, ascending.
using TZOrderArray = std::vector<double>;

// One segment in pixel coordinates of the drawing canvas.
struct TContour {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t Colour = 0;  // 0x00BBGGRR
    int32_t Width = 1;    // pen width, pixels
    uint8_t Visible = 1;

    // Nothing when not visible; a width above 10 draws (and is stored) as 1.
    void Draw(QPainter& painter);
};

using TContourList = std::vector<TContour>;

// Appends the segments of all levels z[0 .. nc-1] traced through grid
// d[0 .. iub][0 .. jub] (columns at pixel x[i], rows at pixel y[j]) and
// answers the list's count. Level k takes colour, width and visibility of
// the options' contour line entry k. A segment with any coordinate <= 0 is
// dropped; a cell with a NaN corner (no data) gives none; nc < 1 or a grid
// smaller than 2 x 2 traces nothing.
int TraceContours(const TPointArray& d, const TZOrderArray& z, const TDoubleArray& x,
                  const TPlotContourOptions& options, int nc, int jub, int iub,
                  TContourList& list, const TDoubleArray& y);
