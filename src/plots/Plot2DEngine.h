#pragma once
// The 2-D plot of a plot window: its traces, ranges, layout and tick
// caches, and the one drawing routine DrawPlot(QPainter&) that paints the
// whole plot on the window's back buffer, a printer page or an SVG picture.
// The window (TPlot2DDlg) owns one engine and adds the events; everything
// here runs on the GUI thread.

#include "plots/PlotLayout.h"
#include "plots/TPlot2dOptions.h"
#include "plots/TPlotData.h"
#include "plots/TPrintOptions.h"

#include <QFont>
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QPen;
class QRect;

namespace vexa {

enum class PlotTarget { Window, Printer, Metafile };

// View modes of a plot window.
enum PlotView : uint8_t { ViewPlot2D = 0, ViewContour = 1, View2F = 2, View3D = 3, ViewText = 4 };

// The information block under the trace labels ("Conditions" or
// "Fit Results"): name/value rows.
struct InfoBlock {
    std::string heading;
    std::vector<std::pair<std::string, std::string>> rows;
    bool greekNames = false;  // names are parameter symbols (Greek letters)
};

// Which peak marks are drawn and what their text shows: the display
// settings of the peak search that made the marks (the search sets them).
struct PeakMarkDisplay {
    bool showPeaks = true;
    bool showTroughs = false;
    bool showYLabel = false;  // the value at the mark, else its x position
};

// A peak mark as the drawing shows it.
struct ShownPeakMark {
    int point = 0;  // the trace's point the mark belongs to
    int kind = 0;   // 1 peak, 2 trough
    float x = 0, value = 0;
    std::string text;
};

class Plot2DEngine {
public:
    Plot2DEngine();
    virtual ~Plot2DEngine();
    Plot2DEngine(const Plot2DEngine&) = delete;
    Plot2DEngine& operator=(const Plot2DEngine&) = delete;

    // ---- settings the window keeps
    TPlot2dOptions options;                          // the window's own copy
    TPrintOptions printOptions = TPrintOptions::zeroed();
    int plotKind = -1;                               // the container's plot kind
    uint8_t viewMode = ViewPlot2D;
    bool live = false;                               // filled by a running acquisition
    bool includeAnnotation = false;                  // annotation in SVG pictures
    InfoBlock info;
    PeakMarkDisplay peakDisplay;
    QImage logo;                                     // printed header picture (may be null)
    // Called with the text of a plot error (caption "Plot Error"); the
    // default shows it through the UI service.
    std::function<void(const std::string&)> plotError;
    // Called when the y scale mode was applied (the main window's scale
    // buttons follow it).
    std::function<void()> scaleModeChanged;
    // A lifetime window draws every trace as dots on the screen while it is
    // live (the decays are being measured).
    bool dotsWhileLive = false;

    TMeasurmentDetails& kindDetails() { return options.Kind(plotKind); }
    const TMeasurmentDetails& kindDetails() const { return options.Kind(plotKind); }
    // Colour entry n (0 background, 1 grid, 2 axes, 3 + k plot k + 1) of
    // the current target: the print entries on the printer unless the print
    // settings say UseScreenOptions, else the screen entries.
    const TColourEntry& entry(int n) const;

    // ---- target and layout
    void SetTargetCanvas(PlotTarget target, int left, int top, int width, int height);
    PlotTarget target() const { return target_; }
    virtual void SetDefaultLayout();
    virtual void CalcLayout();
    const PlotLayout& layout() const { return layout_; }
    LayoutFractions fractions;
    // Mapping of the current ranges and layout (scales recomputed).
    PlotMapping mapping() const;

    // ---- traces
    virtual TPlotData* NewTrace();
    void InitTrace(int index, const std::string& label, int count, float step, float start);
    void SetTraceLabel(int index, const std::string& label);
    void AddTrace(int index, const float* values, const std::string& label, int count,
                  float step, float start);
    void InsertTrace(int position, const float* values, const std::string& label, int count,
                     float step, float start);
    // The trace at the position, or nullptr past the end.
    TPlotData* GetTrace(int position) const;
    int TraceCount() const { return static_cast<int>(traces_.size()); }
    void ClearTraces();
    void DeleteLastTrace();
    // Changes whenever a trace is made, inserted or freed: a view that keeps
    // trace pointers takes them again when it differs from the one it took
    // them at.
    uint64_t traceGeneration() const { return traceGeneration_; }
    bool hasTraces() const { return hasTraces_; }
    void setHasTraces(bool on) { hasTraces_ = on; }

    // ---- title lines (at most 5 above the plot)
    void AddTitleLine(const std::string& text);
    void ClearTitleLines();
    const std::vector<std::string>& titleLines() const { return titleLines_; }

    // ---- ranges
    // The ranges and the zoom state change only through these methods, so
    // that the plotted range, the scales and the tick caches stay in step.
    void SetXRange(float max, float min);
    void SetXStep(float step) { xStep_ = step; }
    void SetXAxis(const std::string& title, const std::string& unit, float max, float min);
    void SetYAxis(const std::string& title, bool logAxis, float max, float min);
    void SetYRange(float max, float min);
    void ApplyYScaleMode();
    void FitYRangeToX(float maxX, float minX);
    virtual void ResetXRange();
    // Back to the full range; false when the plot was not zoomed.
    virtual bool UnZoom();
    void SetXRangeFromPixels(int leftColumn, int rightColumn);
    virtual void ZoomYPixels(int topRow, int bottomRow);
    void SetXRangeFromChannels(int first, int last);
    // A zoom band released over these columns and rows: the visible x range
    // and the y range become the band's; the plot counts as zoomed.
    void ZoomToBand(int leftColumn, int rightColumn, int topRow, int bottomRow);
    // The state of a new view: not zoomed, the y scale of the plot kind,
    // the x readout with the kind's decimals, the ticks to be computed.
    void ResetZoomState();
    void SetZoomed(bool on) { zoomed_ = on; }
    // The tick caches are computed again at the next paint (after the
    // target, the font or the layout changed).
    void InvalidateTicks() { ticksDirty_ = true; }
    // The x value under a column, snapped to whole steps from the visible min.
    float columnToX(int column) const;
    // x clamped into the plot area's columns and y into its rows.
    virtual void ClampToPlotArea(int& x, int& y, int limit) const;

    float fullXMax() const { return fullXMax_; }  // the container's x range
    float fullXMin() const { return fullXMin_; }
    float visibleXMax() const { return visXMax_; }
    float visibleXMin() const { return visXMin_; }
    float xStep() const { return xStep_; }  // step of new traces and zoom snapping
    double dataYMax() const { return dataYMax_; }  // y range in data units
    double dataYMin() const { return dataYMin_; }
    float plotYMax() const { return plotYMax_; }  // y range in plotted units
    float plotYMin() const { return plotYMin_; }
    bool logY() const { return logY_; }  // the scale the plotted range is in
    bool zoomed() const { return zoomed_; }

    // ---- the running y extent of live data
    float runYMax() const { return runYMax_; }
    float runYMin() const { return runYMin_; }
    // The extent is the value alone (the first value of a run).
    void StartRunningExtent(float value) { runYMax_ = runYMin_ = value; }
    void SetRunningExtent(float max, float min)
    {
        runYMax_ = max;
        runYMin_ = min;
    }
    // The extent grows to take the value in.
    void ExtendRunningExtent(float value);
    // The maximum rises to value when it is larger.
    void RaiseRunningMax(float value);
    // Empty maximum or minimum: the next value sets it.
    void ClearRunningMax() { runYMax_ = -3.4e38f; }
    void ClearRunningMin() { runYMin_ = 3.4e38f; }

    std::string xTitle, xUnit, yTitle;

    // ---- drawing (the one routine for every target)
    void DrawPlot(QPainter& p);
    // Data cursor (an inverting line on the window target, plain elsewhere).
    bool cursorShown = false;
    float cursorX = -1;                    // -1: no cursor line drawn
    virtual void MoveCursor(QPainter& p, float x);
    virtual void EraseCursor(QPainter& p);
    void RedrawCursor(QPainter& p);
    virtual void DrawCursorReadout(QPainter& p, float second, float first);
    // The text the readout band shows last.
    const std::string& readoutText() const { return readoutText_; }
    void DrawAnnotation(QPainter& p);
    void EraseAnnotation(QPainter& p);
    void EraseReadout(QPainter& p);
    // Zoom band outline drawn with an inverting pen (twice removes it).
    void DrawBandOutline(QPainter& p, int x0, int y0, int x1, int y1) const;

    // ---- live data
    // Most points a trace takes live.
    static constexpr int kMaxLivePoints = 16384;
    // Appends a live value to the trace, growing its array when the caller
    // set it up for fewer points; updates the trace's and the running y
    // extent. False (with "Cannot add point. Array limit reached") when the
    // trace holds kMaxLivePoints already.
    bool AppendLivePoint(TPlotData& t, float value);

    // ---- live drawing (directly on the window's back buffer)
    // The plot rectangle that live points and segments are clipped to.
    QRect plotClipRect() const;
    // A live point: a filled square of half-size `mark` (one pixel when 0)
    // at (x, value) in the colour.
    void PlotLivePoint(QPainter& p, float value, float x, const QColor& colour) const;
    // A live line segment from (x0, v0) to (x1, v1) with the pen.
    void DrawLiveSegment(QPainter& p, float x0, float v0, float x1, float v1,
                         const QPen& pen) const;
    // The pen of a live spectral segment for a line style: 0 solid, 1
    // dotted, 2 dashed, 3 dash-dot, 4 dash-dot-dot, 5..7 dotted.
    static Qt::PenStyle livePenStyle(uint8_t lineStyle);

    // Fits the options font to a box: the height starts at height and goes
    // down until the text is narrower than width (not below 1). Sets the
    // painter's font and returns the height in target pixels.
    int FitFontToBox(QPainter& p, const std::string& text, int width, int height) const;
    QFont plotFont(int pixelHeight) const;

    // Tick caches (valid after a paint).
    struct AxisTicks {
        plotmath::TickSet ticks;
        std::vector<std::string> labels;
        std::string longest;
        std::string exponent;
        float divisor = 1;
    };
    const AxisTicks& xTicks() const { return xTicks_; }
    const AxisTicks& yTicks() const { return yTicks_; }
    const std::vector<int>& xTickColumns() const { return xTickColumns_; }
    const std::vector<int>& yTickRows() const { return yTickRows_; }
    int tickFontHeight() const { return tickFontHeight_; }
    // The peak marks of the trace that the drawing shows: none while the
    // trace's marks are off; of the marks, the kinds peakDisplay shows
    // whose point lies in the visible x range and the plotted y range.
    std::vector<ShownPeakMark> PeakMarksShown(const TPlotData& t) const;

protected:
    virtual void DrawAxes(QPainter& p);
    virtual void DrawGrid(QPainter& p);
    virtual void DrawZeroLine(QPainter& p);
    virtual void DrawTraces(QPainter& p);
    virtual void DrawYAxisTitle(QPainter& p);
    void DrawXAxisTitle(QPainter& p);
    void DrawTitleLines(QPainter& p);
    void DrawPrintHeader(QPainter& p);
    void DrawTrace(QPainter& p, const TPlotData& t, bool logAxis, const TColourEntry& e);
    void DrawPeakMarks(QPainter& p, const TPlotData& t, const TColourEntry& e);
    void MarkXOnAxis(QPainter& p, float x);
    void CalcXTickLabels(QPainter& p);
    void CalcYTickLabels(QPainter& p);
    virtual plotmath::TickLabels FormatTickLabels(int count, bool force, float step, float first,
                                                  float last);
    void DrawPowerOfTen(QPainter& p, int right, int top, int exponent);
    void updateScales();
    void takeYRange(const plotmath::YRange& r);
    void setPen(QPainter& p, const TColourEntry& e, bool withStyle) const;
    bool onPrinter() const { return target_ == PlotTarget::Printer; }
    void drawCursorLine(QPainter& p, float x) const;
    // The cursor's column between two rows (inverting on the window).
    void drawCursorColumn(QPainter& p, float x, int top, int bottom) const;

    float fullXMax_ = 0, fullXMin_ = 0;
    float visXMax_ = 0, visXMin_ = 0;
    float xStep_ = 1;
    double dataYMax_ = 1, dataYMin_ = 0;
    float plotYMax_ = 1, plotYMin_ = 0;
    float runYMax_ = -3.4e38f, runYMin_ = 3.4e38f;
    bool logY_ = false;
    bool ticksDirty_ = true;
    bool zoomed_ = false;
    bool xReadoutFixed_ = false;  // readout with 2 decimals

    std::vector<std::unique_ptr<TPlotData>> traces_;
    // The pixels of the trace being drawn, kept to reuse their room.
    std::vector<QPoint> polyline_;
    uint64_t traceGeneration_ = 0;
    bool hasTraces_ = false;
    std::vector<std::string> titleLines_;
    std::string longestTitle_;
    PlotTarget target_ = PlotTarget::Window;
    int originLeft_ = 0, originTop_ = 0, targetWidth_ = 0, targetHeight_ = 0;
    PlotLayout layout_;
    float xScale_ = 0, yScale_ = 0;
    AxisTicks xTicks_, yTicks_;
    std::vector<int> xTickColumns_, yTickRows_;
    int tickFontHeight_ = 0;
    int yTitleFontHeight_ = 0;
    std::string readoutText_;
};

// A Windows colour reference (0x00BBGGRR) as a QColor.
QColor toQColor(uint32_t colourRef);
uint32_t toColourRef(const QColor& c);

} // namespace vexa
