/*
 * Holds the traces of a 2-D plot and keeps its ranges, layout and pixel scales in step. A range
 * setter writes the new ends, marks the ticks dirty and recomputes the scales; a new target or
 * title line gets there through CalcLayout. The y range is kept twice, in data units and in
 * plotted units, and logY_ tells which scale the plotted one is in. A zoom band goes the other
 * way, from pixels through mapping() back to values that become the new range.
 */
#include "plots/Plot2DEngine.h"

#include "plots/ColumnDecimation.h"

#include "platform/UiService.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vexa {

using plotmath::Ext;
using plotmath::roundEven;

namespace {

constexpr int kMaxTitleLines = 5;

int plotColourIndex(int traceIndex)
{
    // The second modulo brings a negative index into range: -1 leaves -1 after the first one and
    // ends as kPlotColours - 1.
    return ((traceIndex % kPlotColours) + kPlotColours) % kPlotColours;
}

} // namespace

QColor toQColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t toColourRef(const QColor& c)
{
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

Plot2DEngine::Plot2DEngine()
{
    plotError = [](const std::string& text) {
        messageBox(QString::fromLatin1(text), QStringLiteral("Plot Error"), MsgIcon::Error);
    };
}

Plot2DEngine::~Plot2DEngine() = default;

const TColourEntry& Plot2DEngine::entry(int n) const
{
    n = std::clamp(n, 0, kColourEntries - 1);
    if (onPrinter() && !printOptions.UseScreenOptions)
        return printOptions.Colours[n];
    return options.Colours[n];
}

// ---- target and layout

void Plot2DEngine::SetTargetCanvas(PlotTarget target, int left, int top, int width, int height)
{
    target_ = target;
    originLeft_ = left;
    originTop_ = top;
    targetWidth_ = width;
    targetHeight_ = height;
    CalcLayout();
}

void Plot2DEngine::SetDefaultLayout()
{
    fractions = LayoutFractions{};
    // Each title line takes 5% of the height, so three lines give 0.15; without titles the default
    // header fraction stays.
    if (!titleLines_.empty())
        fractions.header = float(0.05L * Ext(titleLines_.size()));
}

void Plot2DEngine::CalcLayout()
{
    layout_ = calcLayout(fractions, originLeft_, originTop_, targetWidth_, targetHeight_);
    // The scales divide the plot's pixel size by the ranges, so they follow every new layout.
    updateScales();
}

void Plot2DEngine::updateScales()
{
    const Ext dx = Ext(visXMax_) - visXMin_;
    // An empty range gives scale 0 instead of a division by zero; columnToX and ZoomYPixels test
    // for that 0.
    xScale_ = dx != 0 ? float(Ext(layout_.plotWidth) / dx) : 0.0f;
    const Ext dy = Ext(plotYMax_) - plotYMin_;
    yScale_ = dy != 0 ? float(Ext(layout_.plotHeight) / dy) : 0.0f;
}

PlotMapping Plot2DEngine::mapping() const
{
    PlotMapping m;
    m.plotLeft = layout_.plotLeft;
    m.plotBottom = layout_.plotBottom;
    m.xMin = visXMin_;
    m.yMin = plotYMin_;
    const Ext dx = Ext(visXMax_) - visXMin_;
    m.xScale = dx != 0 ? float(Ext(layout_.plotWidth) / dx) : 0.0f;
    const Ext dy = Ext(plotYMax_) - plotYMin_;
    m.yScale = dy != 0 ? float(Ext(layout_.plotHeight) / dy) : 0.0f;
    return m;
}

// ---- traces

TPlotData* Plot2DEngine::NewTrace()
{
    auto t = std::make_unique<TPlotData>();
    // Taken before the push, so the index equals the position the trace is about to get. Unlike
    // AddTrace, this leaves hasTraces_ and the running extent alone.
    t->Index = TraceCount();
    t->Colour = entry(kEntryPlot1 + plotColourIndex(t->Index)).Colour;
    t->Step = xStep_;
    t->XEnd = visXMax_;
    t->XStart = visXMin_;
    traces_.push_back(std::move(t));
    ++traceGeneration_;
    return traces_.back().get();
}

void Plot2DEngine::InitTrace(int index, const std::string& label, int count, float step,
                             float start)
{
    TPlotData* t = GetTrace(index);
    // A missing trace is appended at the end whatever the index, so position and index agree only
    // when index equals TraceCount().
    if (!t) {
        t = NewTrace();
        t->Index = index;
    }
    t->Data.assign(count > 0 ? size_t(count) : 0, 0.0f);
    t->XStart = start;
    t->Step = step;
    // The x of the last sample, not one past it: start 0, step 0.5 and 5 points end at 2.
    t->XEnd = float(Ext(start) + Ext(step) * (count - 1));
    t->Label = label;
}

void Plot2DEngine::SetTraceLabel(int index, const std::string& label)
{
    TPlotData* t = GetTrace(index);
    if (!t) {
        t = NewTrace();
        t->Index = index;
    }
    t->Label = label;
}

void Plot2DEngine::AddTrace(int index, const float* values, const std::string& label, int count,
                            float step, float start)
{
    if (count <= 0 || !values)
        return;
    // The first trace seeds the running extent with its own first value; later traces can only
    // widen it.
    if (!hasTraces_) {
        hasTraces_ = true;
        runYMax_ = runYMin_ = values[0];
    }
    auto t = std::make_unique<TPlotData>();
    t->Index = index;
    const TColourEntry& e = entry(kEntryPlot1 + plotColourIndex(index));
    t->Colour = e.Colour;
    t->LineStyle = e.LineStyle;
    t->Data.assign(values, values + count);
    for (float v : t->Data) {
        if (v < runYMin_)
            runYMin_ = v;
        if (v > runYMax_)
            runYMax_ = v;
    }
    t->Count = count;
    t->Step = step;
    t->XStart = start;
    t->XEnd = float(Ext(start) + Ext(step) * (count - 1));
    t->Label = label;
    t->Visible = 1;
    traces_.push_back(std::move(t));
    ++traceGeneration_;
}

void Plot2DEngine::InsertTrace(int position, const float* values, const std::string& label,
                               int count, float step, float start)
{
    if (count <= 0 || !values)
        return;
    if (position < 0)
        position = 0;
    if (position >= TraceCount()) {
        AddTrace(position, values, label, count, step, start);
        return;
    }
    // AddTrace does the extent and colour work at the end of the list, then the trace is moved
    // into place. Only the unique_ptr moves, so pointers to the other traces stay valid while
    // their positions shift.
    AddTrace(position, values, label, count, step, start);
    auto t = std::move(traces_.back());
    traces_.pop_back();
    traces_.insert(traces_.begin() + position, std::move(t));
    ++traceGeneration_;
    for (int p = position + 1; p < TraceCount(); ++p) {
        // Traces behind the new one take the colour of the position they now hold, so the colour
        // sequence stays unbroken.
        TPlotData& moved = *traces_[p];
        moved.Index += 1;
        moved.Colour = entry(kEntryPlot1 + plotColourIndex(p)).Colour;
    }
}

TPlotData* Plot2DEngine::GetTrace(int position) const
{
    if (position < 0 || position >= TraceCount())
        return nullptr;
    return traces_[position].get();
}

void Plot2DEngine::ClearTraces()
{
    // The running extent and hasTraces_ survive this, so the next AddTrace widens the old extent
    // unless the caller calls setHasTraces(false) first.
    traces_.clear();
    ++traceGeneration_;
}

void Plot2DEngine::DeleteLastTrace()
{
    if (!traces_.empty())
        traces_.pop_back();
    ++traceGeneration_;
}

bool Plot2DEngine::AppendLivePoint(TPlotData& t, float value)
{
    if (t.Count >= kMaxLivePoints) {
        if (plotError)
            plotError("Cannot add point. Array limit reached");
        return false;
    }
    if (t.Count < 0)
        t.Count = 0;
    // Count is the number of filled points and Data.size() the room for them. The room doubles up
    // to the limit: 100 becomes 200, 10000 becomes 16384, and an empty array starts with 1.
    if (size_t(t.Count) >= t.Data.size())
        t.Data.resize(std::min<size_t>(kMaxLivePoints,
                                       std::max<size_t>(t.Data.size() * 2, size_t(t.Count) + 1)));
    t.Data[size_t(t.Count)] = value;
    t.Count += 1;
    t.FilledLive = 1;
    t.XEnd = float(Ext(t.Count - 1) * t.Step + t.XStart);
    // With the old bound as first argument, std::min and std::max keep it when value is NaN.
    t.YMin = std::min(t.YMin, value);
    t.YMax = std::max(t.YMax, value);
    runYMin_ = std::min(runYMin_, value);
    runYMax_ = std::max(runYMax_, value);
    return true;
}

// ---- title lines

void Plot2DEngine::AddTitleLine(const std::string& text)
{
    // Empty text and a line beyond the fifth are dropped silently.
    if (text.empty() || int(titleLines_.size()) >= kMaxTitleLines)
        return;
    titleLines_.push_back(text);
    fractions.header = float(0.05L * Ext(titleLines_.size()));
    // Longest by number of bytes, not by drawn width; on a tie the earlier line stays.
    if (text.size() > longestTitle_.size())
        longestTitle_ = text;
    CalcLayout();
}

void Plot2DEngine::ClearTitleLines()
{
    titleLines_.clear();
    // Room for one line is kept even though no title is left.
    fractions.header = 0.05f;
    longestTitle_.clear();
    CalcLayout();
}

// ---- ranges

void Plot2DEngine::SetXRange(float max, float min)
{
    const auto [hi, lo] = plotmath::spreadXRange(max, min);
    // Sets the full and the visible range together, so a zoom in x is lost here; zoomed_ is left
    // to the caller.
    visXMax_ = fullXMax_ = hi;
    visXMin_ = fullXMin_ = lo;
    ticksDirty_ = true;
    updateScales();
}

void Plot2DEngine::SetXAxis(const std::string& title, const std::string& unit, float max,
                            float min)
{
    // The step goes back to 1, so a caller with another step must call SetXStep after this.
    xStep_ = 1;
    SetXRange(max, min);
    xTitle = title;
    xUnit = unit;
    xReadoutFixed_ = visXMax_ < 9999.99f;
}

void Plot2DEngine::SetYAxis(const std::string& title, bool logAxis, float max, float min)
{
    if (!title.empty())
        yTitle = title;
    // Written before SetYRange, which reads YScale to decide how the range is guarded.
    kindDetails().YScale = logAxis ? 1 : 0;
    logY_ = logAxis;
    SetYRange(max, min);
}

void Plot2DEngine::takeYRange(const plotmath::YRange& r)
{
    dataYMax_ = r.max;
    dataYMin_ = r.min;
    plotYMax_ = r.plotMax;
    plotYMin_ = r.plotMin;
    ticksDirty_ = true;
    updateScales();
}

void Plot2DEngine::SetYRange(float max, float min)
{
    const TMeasurmentDetails& k = kindDetails();
    const plotmath::YRange r = plotmath::guardYRange(max, min, k.YScale == 1, k.ScaleFromZero);
    takeYRange(r);
}

void Plot2DEngine::ApplyYScaleMode()
{
    TMeasurmentDetails& k = kindDetails();
    const bool wantLog = k.YScale == 1;
    // YScale is the wanted scale and logY_ the one the plotted range is in; when they agree there
    // is nothing to convert.
    if (wantLog != logY_) {
        if (wantLog) {
            // A log axis needs a maximum of at least 1 and no negative minimum. A range of 0 to
            // 5000 enters decadeYRange as 1 to 5000, while -2 to 50 is refused and YScale goes
            // back to 0.
            if (float(dataYMax_) >= 1 && float(dataYMin_) >= 0) {
                if (float(dataYMin_) == 0)
                    dataYMin_ = 1;
                const auto [hi, lo] = plotmath::decadeYRange(float(dataYMax_), float(dataYMin_));
                dataYMax_ = hi;
                dataYMin_ = lo;
                plotYMax_ = float(plotmath::log10x(hi));
                plotYMin_ = float(plotmath::log10x(lo));
            } else {
                if (plotError)
                    plotError("Y Range too small or negative\nCannot create log plot");
                k.YScale = 0;
            }
        } else {
            // The data range stays as decadeYRange left it; the range from before the log scale is
            // not restored.
            plotYMax_ = float(dataYMax_);
            plotYMin_ = float(dataYMin_);
        }
        // Read again from YScale because a refused log scale has just reset it.
        logY_ = k.YScale == 1;
        ticksDirty_ = true;
        updateScales();
    }
    // Called even when nothing changed or the log scale was refused, so that listeners show the
    // mode really in force.
    if (scaleModeChanged)
        scaleModeChanged();
}

void Plot2DEngine::FitYRangeToX(float maxX, float minX)
{
    float hi = -3.4e38f;
    float lo = 3.4e38f;
    bool any = false;
    for (const auto& tp : traces_) {
        const TPlotData& t = *tp;
        if (!t.Visible || (viewMode == View2F && t.IsResidual))
            continue;
        const auto [first, last] = samplesInXRange(t, minX, maxX);
        for (int i = first; i < last; ++i) {
            const float v = t.Data[size_t(i)];
            if (v > hi)
                hi = v;
            if (v < lo)
                lo = v;
            // False only for NaN, so a range that holds nothing but NaN counts as empty.
            any = any || (v == v);
        }
    }
    // No point in the range: the plot keeps the y range it has rather than
    // taking the empty extent's reversed ends.
    if (!any)
        return;
    // Stored before the spreading below, so the running extent holds measured values only.
    runYMax_ = hi;
    runYMin_ = lo;
    // A constant trace is spread before ScaleFromZero, which would set the
    // range's end on its value and the trace on the frame.
    std::tie(hi, lo) = plotmath::spreadFlatYRange(hi, lo);
    const TMeasurmentDetails& k = kindDetails();
    if (!zoomed_ && k.ScaleFromZero) {
        if (dataYMax_ < 0 && dataYMin_ < 0)
            hi = 0;
        else if (dataYMax_ > 0 && dataYMin_ > 0)
            lo = 0;
    }
    SetYRange(hi, lo);
}

void Plot2DEngine::ResetXRange()
{
    FitYRangeToX(fullXMax_, fullXMin_);
}

bool Plot2DEngine::UnZoom()
{
    if (!zoomed_)
        return false;
    // Cleared before the fit, because FitYRangeToX applies ScaleFromZero only to a plot that is
    // not zoomed.
    zoomed_ = false;
    FitYRangeToX(fullXMax_, fullXMin_);
    SetXRange(fullXMax_, fullXMin_);
    return true;
}

void Plot2DEngine::SetXRangeFromPixels(int leftColumn, int rightColumn)
{
    updateScales();
    auto snap = [&](int column) {
        float v = columnToX(column);
        // columnToX snaps from the visible minimum; this snaps again to the grid that starts at
        // fullXMin_. From 0 with step 0.5, a value of 3.3 is 6.6 steps, rounded to 7, and gives
        // 3.5.
        if (xStep_ > 0)
            v = float(Ext(fullXMin_) + Ext(xStep_) * roundEven((Ext(v) - fullXMin_) / xStep_));
        return v;
    };
    // Both ends are computed before visXMin_ changes, since columnToX reads it.
    const float lo = snap(leftColumn);
    float hi = snap(rightColumn);
    // The range is at least one step wide: two columns that both snap to 4 with step 0.5 give 4 to
    // 4.5. Reversed columns end the same way.
    if (Ext(hi) - lo < xStep_)
        hi = float(Ext(lo) + xStep_);
    visXMin_ = lo;
    visXMax_ = hi;
    ticksDirty_ = true;
    updateScales();
}

void Plot2DEngine::ZoomYPixels(int topRow, int bottomRow)
{
    updateScales();
    // Without a y range or plot height, rows have no values, so the range stays.
    if (yScale_ == 0)
        return;
    const PlotMapping m = mapping();
    const plotmath::YRange r =
        plotmath::zoomYRange(m.valueAtRow(topRow), m.valueAtRow(bottomRow), logY_);
    takeYRange(r);
}

void Plot2DEngine::SetXRangeFromChannels(int first, int last)
{
    // Channels count from x = 0, not from fullXMin_: with step 0.5, channels 10 to 20 show 5 to
    // 10, and channel 10 alone shows 5 to 5.5.
    visXMin_ = float(Ext(first) * xStep_);
    visXMax_ = float(Ext(last) * xStep_);
    if (Ext(visXMax_) - visXMin_ < xStep_)
        visXMax_ = float(Ext(visXMin_) + xStep_);
    ticksDirty_ = true;
    updateScales();
}

void Plot2DEngine::ZoomToBand(int leftColumn, int rightColumn, int topRow, int bottomRow)
{
    zoomed_ = true;
    SetXRangeFromPixels(leftColumn, rightColumn);
    ZoomYPixels(topRow, bottomRow);
}

void Plot2DEngine::ResetZoomState()
{
    zoomed_ = false;
    // Only the flag changes; the plotted range is not converted, so the caller sets the y range
    // afterwards. The plot kind must already be chosen.
    logY_ = kindDetails().YScale == 1;
    ticksDirty_ = true;
    xReadoutFixed_ = false;
}

void Plot2DEngine::ExtendRunningExtent(float value)
{
    runYMin_ = std::min(runYMin_, value);
    runYMax_ = std::max(runYMax_, value);
}

void Plot2DEngine::RaiseRunningMax(float value)
{
    if (value > runYMax_)
        runYMax_ = value;
}

float Plot2DEngine::columnToX(int column) const
{
    const PlotMapping m = mapping();
    if (m.xScale == 0)
        return visXMin_;
    // Pixels from the left edge become x units, then whole steps: 52 pixels at 20 per unit are
    // 2.6, which with step 1 lands 3 above the visible minimum.
    const Ext units = Ext(column - layout_.plotLeft) / m.xScale;
    if (!(xStep_ > 0))
        return float(units + visXMin_);
    return float(roundEven(units / xStep_) * xStep_ + visXMin_);
}

void Plot2DEngine::ClampToPlotArea(int& x, int& y, int /*limit*/) const
{
    // std::clamp needs its lower bound not above the upper one; std::max ensures that when a tiny
    // window turns the plot area inside out.
    x = std::clamp(x, layout_.plotLeft, std::max(layout_.plotLeft, layout_.plotRight));
    y = std::clamp(y, layout_.plotTop, std::max(layout_.plotTop, layout_.plotBottom));
}

} // namespace vexa
