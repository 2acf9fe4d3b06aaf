#pragma once
// A trace's samples as pixels, and the thinning of its polyline to what a
// one-pixel aliased pen paints. A window of a thousand traces of 4096 points
// has some five points in every pixel column; Qt strokes each segment on
// its own, so most of the painting time goes to segments that only repaint
// pixels of the column they lie in.

#include "plots/PlotLayout.h"
#include "plots/TPlotData.h"

#include <QPoint>
#include <QRect>

#include <utility>
#include <vector>

namespace vexa {

// The x of sample i: XStart + i * Step, rounded once to float. Every user of
// a trace's x grid (drawing, ranges, cursor) takes it from here so that a
// sample never lands in two different columns.
inline float traceX(const TPlotData& t, int i)
{
    using Ext = long double;
    return float(Ext(t.XStart) + Ext(i) * t.Step);
}

// The samples [first, last) of t whose x lies in [minX, maxX], the ones a
// scan that stops at the first x past maxX and skips those below minX
// visits. An increasing grid is searched by halving; any other is walked.
std::pair<int, int> samplesInXRange(const TPlotData& t, float minX, float maxX);

// Every sample of t as a pixel of m (logAxis: the plotted value is log10).
void tracePolyline(const TPlotData& t, const PlotMapping& m, bool logAxis, std::vector<QPoint>& out);

// The samples of t as pixels of m, thinned so that a one-pixel, solid,
// aliased pen (SourceOver, no transform) on the raster engine paints
// exactly the pixels the full polyline paints on a device of the given
// rectangle, whatever the clip. In each pixel column it keeps the samples
// that enter and leave the column with their neighbours on the path and
// the turns of the path with the highest and lowest rows; runs that only
// rise or only fall are joined. Columns outside the device, or reaching out of it, keep all
// their samples. The result goes to `out` (its capacity is reused).
void decimateTrace(const TPlotData& t, const PlotMapping& m, bool logAxis, const QRect& device,
                   std::vector<QPoint>& out);

// The same thinning of a polyline given as pixels.
void decimateToColumns(const std::vector<QPoint>& points, const QRect& device, std::vector<QPoint>& out);

} // namespace vexa
