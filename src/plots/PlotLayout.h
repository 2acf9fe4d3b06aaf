#pragma once
// Layout of the 2-D plot on its target, and the mapping from data to
// pixels. Pure arithmetic, no painting: the same numbers place the plot on
// the screen, the printer page and an SVG picture.

#include "plots/PlotMath.h"

namespace vexa {

// Fractions of the available width W or height H (see calcLayout).
struct LayoutFractions {
    float header = 0.05f;      // of H: title-line band, 0.05 per title line
    float yTitle = 0.05f;      // of W
    float annotation = 0.14f;  // of W
    float plotWidth = 0.71f;   // of W
    float plotBottom = 0.82f;  // of H, from the top of the header band
    float xTitle = 0.05f;      // of H
    float xLabels = 0.05f;     // of H
    float yLabels = 0.07f;     // of W
    float readout = 0.05f;     // of H
    float tick = 0.004f;       // of W
};

// A rectangle in target pixels; right() and bottom() are exclusive.
struct PlotBand {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
};

struct PlotLayout {
    int W = 0;  // target width - origin left
    int H = 0;  // target height - origin top
    int gapX = 0, gapY = 0;
    int tick = 1, tick2 = 0, mark = 0;
    // The plot area: columns plotLeft .. plotRight, rows plotTop .. plotBottom.
    int plotLeft = 0, plotRight = 0, plotTop = 0, plotBottom = 0;
    int plotWidth = 0, plotHeight = 0;
    PlotBand yTitle, yLabels, header, xLabels, xTitle, readout, annotation;
};

// The layout of a target of the given size with its origin at (left, top).
PlotLayout calcLayout(const LayoutFractions& f, int left, int top, int targetWidth,
                      int targetHeight);

// Data to pixel: column = plotLeft + [(x - xMin) * xScale],
// row = plotBottom - [(p - yMin) * yScale], p in plotted units.
// Pixels are held to +-1e7 so that far-off points still make straight
// (clipped) lines without integer overflow.
struct PlotMapping {
    int plotLeft = 0;
    int plotBottom = 0;
    float xMin = 0;
    float xScale = 0;  // pixels per x unit
    float yMin = 0;
    float yScale = 0;  // pixels per plotted y unit

    int column(float x) const;
    int row(float p) const;
    // Inverse of row(): the plotted value at a pixel row.
    float valueAtRow(int row) const;
};

// Plotted value of v: log10 v on a log axis (0 for v <= 0), else v. Runs
// for every point drawn, so the logarithm is taken in double precision: its
// error is far below the float the value is rounded to.
float toPlotY(bool logAxis, float v);

} // namespace vexa
