/*
 * Turns fractions of a target's size into whole-pixel bands and converts values to pixels and
 * back. calcLayout rounds each fraction on its own, then places the plot area and sets the other
 * bands around it. PlotMapping expects y in plotted units, so on a log axis a value goes through
 * toPlotY before row.
 */
#include "plots/PlotLayout.h"

#include <cmath>

namespace vexa {

using plotmath::Ext;

namespace {

int part(int whole, float fraction)
{
    return static_cast<int>(plotmath::roundEven(Ext(whole) * fraction));
}

// Pixel offsets are worked in double, which agrees with extended precision
// far below a pixel (exactly, for points within the plotted range) and is
// several times faster for the thousands of points of every trace.
int clampPixel(double v)
{
    // Negated so that NaN, for which v < 1e7 is false, lands here too and becomes 10000000 instead
    // of reaching lrint.
    if (!(v < 1e7))
        return v > 0 || std::isnan(v) ? 10000000 : -10000000;
    if (v < -1e7)
        return -10000000;
    return static_cast<int>(std::lrint(v));
}

} // namespace

PlotLayout calcLayout(const LayoutFractions& f, int left, int top, int targetWidth,
                      int targetHeight)
{
    PlotLayout l;
    l.W = targetWidth - left;
    l.H = targetHeight - top;
    l.gapX = part(l.W, 0.01f);
    l.gapY = part(l.H, 0.01f);
    const int yTitleWidth = part(l.W, f.yTitle);
    const int yLabelWidth = part(l.W, f.yLabels);
    l.plotWidth = part(l.W, f.plotWidth);
    const int annotationWidth = part(l.W, f.annotation);
    const int headerHeight = part(l.H, f.header);
    // The fraction counts from the top of the header, so the header comes off: with H 1000 and the
    // default fractions, 820 - 50 = 770.
    l.plotHeight = part(l.H, f.plotBottom) - headerHeight;
    const int xLabelHeight = part(l.H, f.xLabels);
    const int xTitleHeight = part(l.H, f.xTitle);
    const int readoutHeight = part(l.H, f.readout);
    l.tick = part(l.W, f.tick);
    if (l.tick < 1)
        l.tick = 1;
    // A tick of 4 gives tick2 3 and mark 1; the minimum tick of 1 gives 1 and 0.
    l.tick2 = static_cast<int>(plotmath::roundEven(Ext(l.tick) * 2 / 3));
    l.mark = static_cast<int>(plotmath::roundEven(Ext(l.tick2) / 3));

    l.plotLeft = left + yTitleWidth + yLabelWidth + l.gapX;
    l.plotRight = l.plotLeft + l.plotWidth;
    l.plotTop = top + headerHeight + l.gapY;
    l.plotBottom = l.plotTop + l.plotHeight;

    l.yTitle = {left, l.plotTop, yTitleWidth, l.plotHeight};
    l.yLabels = {left + yTitleWidth, l.plotTop, yLabelWidth, l.plotHeight};
    l.header = {l.plotLeft, top, l.plotWidth, headerHeight};
    l.xLabels = {l.plotLeft, l.plotBottom + l.gapY, l.plotWidth, xLabelHeight};
    l.xTitle = {l.plotLeft, l.xLabels.bottom() + 5, l.plotWidth, xTitleHeight};
    l.readout = {l.yLabels.left, l.xTitle.bottom(), l.plotWidth / 2 + yLabelWidth, readoutHeight};
    l.annotation = {l.plotRight + l.gapX + 2 * l.tick, l.plotTop, annotationWidth, l.plotHeight};
    return l;
}

int PlotMapping::column(float x) const
{
    return plotLeft + clampPixel((double(x) - xMin) * xScale);
}

int PlotMapping::row(float p) const
{
    return plotBottom - clampPixel((double(p) - yMin) * yScale);
}

float toPlotY(bool logAxis, float v)
{
    if (!logAxis)
        return v;
    // The same float ln 10 that log10x divides by, so points line up with the ticks from logTicks.
    static const double ln10 = plotmath::ln10();
    return v > 0 ? float(std::log(double(v)) / ln10) : 0.0f;
}

float PlotMapping::valueAtRow(int r) const
{
    // A zero scale has no inverse; the division below would give infinity or NaN.
    if (yScale == 0)
        return yMin;
    return float(Ext(plotBottom - r) / yScale + yMin);
}

} // namespace vexa
