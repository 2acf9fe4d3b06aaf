/*
 * Adds a residual panel below the main plot by extending the base engine's layout, range, cursor
 * and drawing steps. Most overrides let the base engine work first and then add the panel's part.
 * CalcLayout sets the panel rows that scaling, clamping, cursor and drawing read, so it has to run
 * before them. CalcResidualRange and the panel zoom set the y range behind panelRow. DrawGrid uses
 * the tick rows stored by the latest DrawAxes call.
 */
#include "plots/Plot2FEngine.h"

#include "plots/ColumnDecimation.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexa {

using plotmath::Ext;
using plotmath::roundEven;

namespace {

// A share of the layout height H: at H = 1000 it leaves 20 rows above the panel and, taken one and
// a half times, 30 below it.
constexpr float kGapFraction = 0.02f;

int rnd(Ext v)
{
    return int(roundEven(v));
}

} // namespace

void Plot2FEngine::SetDefaultLayout()
{
    LifetimePlotEngine::SetDefaultLayout();
    if (!panelShown())
        return;
    // Written after the base call, so that these shares win over the base defaults and leave room
    // for the panel.
    fractions.plotBottom = 0.62f;
    fractions.header = 0.05f;
    fractions.xTitle = 0.05f;
    fractions.readout = 0.05f;
    fractions.xLabels = 0.05f;
}

void Plot2FEngine::CalcLayout()
{
    LifetimePlotEngine::CalcLayout();
    if (!panelShown())
        return;
    PlotLayout& l = layout_;
    // The panel takes the place the base layout gave the readout, so readout.top has to be read
    // here before it is moved down. With H = 1000, readout.top = 650 and plotHeight = 500 the
    // panel covers rows 670 to 670 + 125 = 795, and the readout moves to 825.
    panelTop = rnd(Ext(l.H) * kGapFraction) + l.readout.top;
    panelHeight = rnd(Ext(l.plotHeight) / 4);
    panelBottom = panelTop + panelHeight;
    l.readout.top = panelBottom + rnd(Ext(kGapFraction) * 1.5L * l.H);
    // Moves the height half way towards panelBottom: 600 with a panelBottom of 795 becomes 600 +
    // 97 = 697.
    l.annotation.height += (panelBottom - l.annotation.height) / 2;
}

float Plot2FEngine::panelPixelsPerUnit() const
{
    const Ext range = Ext(panelYMax) - panelYMin;
    // An empty range yields 0 instead of a division by zero; panelRow then puts every value on
    // panelBottom, and ZoomYPixels gives up.
    return range > 0 ? float(Ext(panelHeight) / range) : 0.0f;
}

int Plot2FEngine::panelRow(float value) const
{
    // Rows count downwards, so the scaled distance is taken from the bottom: for a range of -4 to
    // 4 over rows 670 to 795, 4 lands on 670 and -4 on 795.
    return panelBottom - rnd(Ext(panelPixelsPerUnit()) * (Ext(value) - panelYMin));
}

void Plot2FEngine::CalcResidualRange(float xMax, float xMin)
{
    // When no point counts, these start values survive and the larger magnitude gives the range
    // -10000 to 10000.
    float lo = 10000, hi = -10000;
    bool any = false;
    for (int k = 0; k < TraceCount(); ++k) {
        const TPlotData& t = *GetTrace(k);
        if (!t.Visible || !t.IsResidual)
            continue;
        const int n = t.points();
        for (int i = 0; i < n; ++i) {
            // The x of the following point decides. For x = 8, 9, 10, 11, 12 and a range of 10 to
            // 11, the points at 9 and 10 count. The break relies on x rising with the index, since
            // it drops the rest of the trace.
            const float next = traceX(t, i + 1);
            if (next > xMax)
                break;
            if (next < xMin)
                continue;
            lo = std::min(lo, t.Data[size_t(i)]);
            hi = std::max(hi, t.Data[size_t(i)]);
            any = true;
        }
    }
    // The larger magnitude serves both sides, which keeps zero in the middle: data from -3 to 5
    // give -5 to 5.
    float half = std::max(std::fabs(lo), std::fabs(hi));
    // Residuals that are all zero would give a panel of no height (and a
    // division by zero in its scale): the range is widened as a flat y
    // axis is.
    if (any && !(half > 0))
        half = 1e-5f;
    panelYMax = half;
    panelYMin = -half;
}

std::string Plot2FEngine::panelTitle() const
{
    for (int k = 0; k < TraceCount() && k < int(residualTitles.size()); ++k) {
        const TPlotData& t = *GetTrace(k);
        if (t.IsResidual && t.Visible)
            return residualTitles[size_t(k)];
    }
    return {};
}

void Plot2FEngine::ResetXRange()
{
    LifetimePlotEngine::ResetXRange();
    if (panelShown())
        CalcResidualRange(fullXMax_, fullXMin_);
}

bool Plot2FEngine::UnZoom()
{
    if (!LifetimePlotEngine::UnZoom())
        return false;
    // Going back to the full x range also replaces a y range zoomed on the panel.
    CalcResidualRange(fullXMax_, fullXMin_);
    return true;
}

void Plot2FEngine::ZoomYPixels(int a, int b)
{
    const PlotLayout& l = layout_;
    if (!panelShown()) {
        LifetimePlotEngine::ZoomYPixels(a, b);
        return;
    }
    // The first row decides which plot is zoomed. A zoom in the main plot also refits the panel to
    // the visible x range, dropping an earlier panel zoom.
    if (a >= l.plotTop && a <= l.plotBottom) {
        LifetimePlotEngine::ZoomYPixels(a, b);
        CalcResidualRange(visXMax_, visXMin_);
        return;
    }
    // Both rows of a panel band are read on the panel's own scale.
    const Ext ppu = panelPixelsPerUnit();
    if (ppu == 0)
        return;
    Ext e = Ext(panelBottom - a) / ppu + panelYMin;
    const Ext d = Ext(panelBottom - b) / ppu + panelYMin;
    // Two rows with nearly the same value are pushed slightly apart. If both read 0, e becomes
    // 1e-5 and the range is -1e-5 to 1e-5 instead of empty.
    if (e != 0 && std::fabs(double(e - d)) < std::fabs(double(e)) * 1e-5)
        e = e * (1 + 1e-5L);
    else if (e == 0 && std::fabs(double(e - d)) < 1e-5)
        e = 1e-5L;
    const float half = float(std::max(std::fabs(d), std::fabs(e)));
    panelYMax = half;
    panelYMin = -half;
}

void Plot2FEngine::ClampToPlotArea(int& x, int& y, int anchor) const
{
    const PlotLayout& l = layout_;
    if (!panelShown() || (anchor >= l.plotTop && anchor <= l.plotBottom)) {
        LifetimePlotEngine::ClampToPlotArea(x, y, anchor);
        return;
    }
    // std::clamp requires a lower bound not above the upper one; the max keeps that true if the
    // plot width collapses.
    x = std::clamp(x, l.plotLeft, std::max(l.plotLeft, l.plotRight));
    if (anchor >= panelTop && anchor <= panelBottom) {
        y = std::clamp(y, panelTop, std::max(panelTop, panelBottom));
        return;
    }
    // The anchor lies in neither plot, so y may settle in either. Rows inside a plot stay; in the
    // space between them, rows above the x title go to the main plot's bottom and the others to
    // the panel's top.
    if (y < l.plotTop)
        y = l.plotTop;
    else if (y <= l.plotBottom)
        return;
    else if (y < l.xTitle.top)
        y = l.plotBottom;
    else if (y < panelTop)
        y = panelTop;
    else if (y > panelBottom)
        y = panelBottom;
}

void Plot2FEngine::MoveCursor(QPainter& p, float x)
{
    LifetimePlotEngine::MoveCursor(p, x);
    if (panelShown())
        drawCursorColumn(p, cursorX, panelTop, panelBottom);
}

void Plot2FEngine::EraseCursor(QPainter& p)
{
    // Kept before the base call, so that the panel's column is erased where it was drawn even if
    // that call resets cursorX; -1 skips it.
    const float old = cursorX;
    LifetimePlotEngine::EraseCursor(p);
    if (panelShown() && old != -1)
        drawCursorColumn(p, old, panelTop, panelBottom);
}

// ---- drawing

void Plot2FEngine::DrawAxes(QPainter& p)
{
    LifetimePlotEngine::DrawAxes(p);
    if (!panelShown())
        return;
    const PlotLayout& l = layout_;
    const int boxLeft = l.plotLeft - l.gapX, boxRight = l.plotRight + l.gapX;
    const int boxTop = panelTop - l.gapY, boxBottom = panelBottom + l.gapY;
    for (int c : xTickColumns()) {
        p.drawLine(c, boxTop, c, boxTop + l.tick);
        p.drawLine(c, boxBottom, c, boxBottom - l.tick);
    }
    // Emptied on each pass, or the rows would pile up; the order maximum, zero, minimum is the one
    // the label loop indexes by.
    panelTickRows_.clear();
    const float values[3] = {panelYMax, 0.0f, panelYMin};
    for (float v : values) {
        const int r = panelRow(v);
        p.drawLine(boxLeft, r, boxLeft + l.tick, r);
        p.drawLine(boxRight, r, boxRight - l.tick, r);
        panelTickRows_.push_back(r);
    }
    p.save();
    p.setFont(plotFont(tickFontHeight() > 0 ? tickFontHeight() : 12));
    // Metrics for the painter's own device keep the labels right-aligned at a printer's resolution
    // too.
    const QFontMetrics fm(p.font(), p.device());
    const int half = fm.height() / 2;
    char buf[64];
    for (int i = 0; i < 3; ++i) {
        if (i == 1)
            std::snprintf(buf, sizeof buf, "0.0");
        else
            std::snprintf(buf, sizeof buf, "%.1f", double(values[i]));
        const QString s = QString::fromLatin1(buf);
        const int right = l.plotLeft - l.gapX - l.tick;
        p.drawText(right - fm.horizontalAdvance(s), panelTickRows_[size_t(i)] - half + fm.ascent(), s);
    }
    p.restore();
    p.drawLine(boxLeft, boxTop, boxRight - 1, boxTop);
    p.drawLine(boxRight - 1, boxTop, boxRight - 1, boxBottom - 1);
    p.drawLine(boxRight - 1, boxBottom - 1, boxLeft, boxBottom - 1);
    p.drawLine(boxLeft, boxBottom - 1, boxLeft, boxTop);
    DrawZeroLine(p);
}

void Plot2FEngine::DrawZeroLine(QPainter& p)
{
    LifetimePlotEngine::DrawZeroLine(p);
    if (!panelShown())
        return;
    // Zero is the middle of the symmetric panel range.
    const PlotLayout& l = layout_;
    const int mid = (panelTop + panelBottom) / 2;
    p.drawLine(l.plotLeft - l.gapX, mid, l.plotRight + l.gapX, mid);
}

void Plot2FEngine::DrawGrid(QPainter& p)
{
    LifetimePlotEngine::DrawGrid(p);
    if (!panelShown())
        return;
    const PlotLayout& l = layout_;
    // The panel grid keeps the screen colours, also on the printer.
    const TColourEntry& g = options.Colours[kEntryGrid];
    QPen pen(toQColor(g.Colour));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    for (int c : xTickColumns())
        p.drawLine(c, panelTop, c, panelBottom);
    for (int r : panelTickRows_)
        p.drawLine(l.plotLeft, r, l.plotRight, r);
    // The painter is not saved in this method, so the axis pen is put back for whatever is drawn
    // next.
    p.setPen(QPen(toQColor(options.Colours[kEntryAxes].Colour)));
}

void Plot2FEngine::DrawTraces(QPainter& p)
{
    LifetimePlotEngine::DrawTraces(p);
    if (!panelShown())
        return;
    PlotLayout& l = layout_;
    // The panel's rows and range stand in for the main plot's while the base helpers draw. All of
    // it must be restored below, or the main plot would keep the panel's geometry.
    const PlotLayout saved = l;
    const float savedMax = plotYMax_, savedMin = plotYMin_;
    l.plotTop = panelTop;
    l.plotBottom = panelBottom;
    l.plotHeight = panelHeight;
    plotYMax_ = panelYMax;
    plotYMin_ = panelYMin;
    p.save();
    p.setClipRect(QRect(l.plotLeft - l.tick2, panelTop - l.tick2, l.plotWidth + 2 * l.tick2 + 1,
                        panelHeight + 2 * l.tick2 + 1));
    for (int k = 0; k < TraceCount(); ++k) {
        const TPlotData& t = *GetTrace(k);
        if (!t.Visible || !t.IsResidual)
            continue;
        TColourEntry e;
        e.Colour = t.Colour;
        e.LineStyle = t.LineStyle;
        DrawTrace(p, t, false, e);
        if (!live) {
            setPen(p, entry(kEntryAxes), false);
            MarkXOnAxis(p, t.XStart);
            MarkXOnAxis(p, t.XEnd);
        }
    }
    p.restore();
    l = saved;
    plotYMax_ = savedMax;
    plotYMin_ = savedMin;
}

void Plot2FEngine::DrawYAxisTitle(QPainter& p)
{
    LifetimePlotEngine::DrawYAxisTitle(p);
    if (!panelShown())
        return;
    const std::string title = panelTitle();
    if (title.empty())
        return;
    const PlotBand& b = layout_.yTitle;
    p.save();
    p.setFont(plotFont(yTitleFontHeight_ > 0 ? yTitleFontHeight_ : 12));
    const QFontMetrics fm(p.font(), p.device());
    const QString s = QString::fromLatin1(title);
    const int column = b.left + b.width - fm.height();
    // Rotated by -90 degrees the text runs upwards, so it starts half its length below the middle:
    // panelTop 670, height 125 and a width of 100 give 670 + 62 + 50 = 782.
    const int start = panelTop + panelHeight / 2 + fm.horizontalAdvance(s) / 2;
    p.translate(column, start);
    p.rotate(-90);
    p.drawText(0, fm.ascent(), s);
    p.restore();
}

} // namespace vexa
