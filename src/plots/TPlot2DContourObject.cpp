/*
 * Draws a measurement as a contour map with two side panes for profiles along x and y, and answers
 * the mouse and keys over it. The window's traces go into a ContourMapModel; Render then lays out
 * the panes if the size changed, recalculates the model, paints the picture and puts the cursor
 * back. Commands change the options, the sections or the model and ask the window for a new
 * picture, while cursor moves draw straight onto its buffer. Marker, cursor and drag positions are
 * pixels of the current layout, so they are rescaled or dropped when size, zoom or data change.
 * The model needs the map's rectangle before pixels can be turned into cells.
 */
#include "plots/TPlot2DContourObject.h"

#include "core/NumberFormat.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "platform/UiService.h"
#include "plots/Plot2DEngine.h"
#include "plots/TFormContourOptions.h"
#include "plots/TPlot2DDlg.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

constexpr int kMarkerReach = 10;  // pixels within which a marker is hit

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundInt(double v)
{
    return int(std::nearbyint(v));
}

QString latin(const std::string& s)
{
    return QString::fromLatin1(s.c_str());
}

// "0.000 E+0": three decimals of the mantissa and the exponent with its sign.
std::string scientific(double v)
{
    // Zero and non-finite values have no usable logarithm and are written as zero; a caller that
    // must tell NaN apart has to test for it first, as ReadoutLines does.
    if (v == 0 || !std::isfinite(v))
        return "0.000 E+0";
    int e = int(std::floor(std::log10(std::fabs(v))));
    double m = v / std::pow(10.0, e);
    // Rounding to three decimals can carry the mantissa to 10. For 9999.6, e is 3 and m is 9.9996,
    // which would print as 10.000; dividing once more gives "1.000 E+4".
    if (std::fabs(std::nearbyint(m * 1000) / 1000) >= 10) {
        m /= 10;
        ++e;
    }
    return Format("%.3f E%+d", m, e);
}

// The largest pixel height, from `start` down, at which the sample is
// narrower than the width and lower than the start height; one less than
// that, at least 1.
int fitBand(QFont font, const QString& sample, int width, int start)
{
    int h = std::max(start, 1);
    for (; h > 1; --h) {
        font.setPixelSize(h);
        const QFontMetrics fm(font);
        if (fm.height() < start && fm.horizontalAdvance(sample) < width - 4)
            break;
    }
    // The loop ends at 1 if no size fits, so a zero or negative band or width still gives a valid
    // pixel size of 1.
    return std::max(1, h - 1);
}

// Markers taken at `from` moved to where they stand at `to`.
void RescaleCrossSections(std::vector<TCrossSection>& sections, const QSize& from, const QSize& to)
{
    // An empty size on either side leaves the markers alone and avoids a division by zero.
    // Otherwise X and Y scale separately: X = 200 in a width of 800 becomes 300 in a width of
    // 1200.
    if (from.width() < 1 || from.height() < 1 || to.width() < 1 || to.height() < 1)
        return;
    for (TCrossSection& s : sections) {
        s.X = roundInt(double(s.X) * to.width() / from.width());
        s.Y = roundInt(double(s.Y) * to.height() / from.height());
    }
}

} // namespace

// The size is still empty here, so the panes get their rectangles from the first Render. With the
// cursor off, the map starts in its enlarged layout.
TPlot2DContourObject::TPlot2DContourObject(TPlot2DDlg& window)
    : window_(window), options_(globalContourOptions()),
      map_(TPlotArea::MapPane, TPlotArea::NoLabels, TPlotArea::Horizontal, 2, 73, 6, 61),
      xPane_(TPlotArea::XPane, TPlotArea::BottomLabels, TPlotArea::Horizontal, 2, 73, 69, 20),
      yPane_(TPlotArea::YPane, TPlotArea::RightLabels, TPlotArea::Vertical, 77, 15, 6, 61)
{
    TakeWindowData();
    if (!options_.ShowCursor)
        ShowCrossSections(false);
}

// Builds a new model from the window's present traces, so the zoom of the old model is lost.
// Marker and cursor positions are not touched; a caller replacing old data must clear them, as
// FollowTraces does.
void TPlot2DContourObject::TakeWindowData()
{
    TMeasContainer& c = window_.container();
    c.UpdateYRange();
    const Plot2DEngine& e = window_.engine();
    // Remembered so that FollowTraces and MouseRelease can tell when the window has replaced its
    // traces.
    traceGeneration_ = e.traceGeneration();
    ContourMapInput in;
    for (int i = 0; i < window_.TraceCount(); ++i)
        in.traces.push_back(window_.GetTrace(i));
    in.xStart = window_.visibleXMin();
    in.xEnd = window_.visibleXMax();
    const int xScale = window_.XScaleOption();
    // Scale options 0, 1 and anything else become modes 1, 2 and 3. Mode 1 labels x from 0 at the
    // map's left edge, and mode 2 leaves the unit out of the x title.
    xAxisMode_ = xScale == 0 ? 1 : xScale == 1 ? 2 : 3;
    in.xAxisMode = xAxisMode_;
    mapContainer_ = false;
    if (const auto* map = dynamic_cast<const TMapContainer*>(&c)) {
        mapContainer_ = true;
        float start = 0, stop = 0, step = 0;
        map->GetMapAxis(start, stop, step);
        in.yStart = start;
        in.yEnd = stop;
        yTitle_ = map->GetMapAxisTitle();
        if (!map->GetMapAxisUnit().empty())
            yTitle_ += " / " + map->GetMapAxisUnit();
    } else {
        // Scans are numbered from 0: the last row stands at its number.
        in.yStart = 0;
        // Twenty scans give an axis from 0 to 19; the lower bound keeps an empty container at 0
        // instead of -1.
        in.yEnd = std::max(0, c.ScanCount() - 1);
        yTitle_ = "Scans";
    }
    // Logarithmic (2) needs both the window's y scale option at 1 and data without negative
    // values; otherwise the map is linear (1).
    options_.LinLog = e.kindDetails().YScale == 1 && e.dataYMin() >= 0 ? 2 : 1;
    xTitle_ = e.xTitle;
    if (!c.GetXUnit().empty() && xAxisMode_ != 2)
        xTitle_ += " / " + c.GetXUnit();
    zTitle_ = c.GetYTitle();
    header_ = window_.GetHeaderTitle();
    model_ = std::make_unique<ContourMapModel>(std::move(in), options_);
    // Render hands over the rectangle only when the size changes, so a model replaced in a window
    // already laid out must get it here.
    if (!size_.isEmpty())
        model_->SetMapRect(map_.Rect());
    // The titles are part of the text the readout font is fitted to, so the cached size is dropped
    // with them.
    readoutPx_ = 0;
}

// Render and DrawPicture call this before they use the model, so that neither draws from traces
// the window has already freed.
void TPlot2DContourObject::FollowTraces()
{
    if (traceGeneration_ == window_.engine().traceGeneration())
        return;
    // The window freed the traces the map was binned from: the map starts
    // again from the new ones, unzoomed, without the sections and crosshair
    // that belonged to the old data.
    ClearCrossSections();
    cursor_ = {-1, -1};
    // MousePress switched ShowCursor off for the drag. The saved value has to go back here,
    // because MouseRelease returns early once dragging_ is false.
    if (dragging_)
        options_.ShowCursor = cursorBeforeDrag_;
    dragging_ = false;
    TakeWindowData();
}

// MoveCursor sets a blank or hand cursor on the window, which outlives this object and would keep
// it.
TPlot2DContourObject::~TPlot2DContourObject()
{
    window_.unsetCursor();
}

// The model takes its rectangle after the map pane is laid out, since it converts between pixels
// and data with it. The readout size depends on the side panes and is fitted again on next use.
void TPlot2DContourObject::LayoutPanes(int width, int height)
{
    readoutPx_ = 0;
    map_.Layout(width, height);
    xPane_.Layout(width, height);
    yPane_.Layout(width, height);
    model_->SetMapRect(map_.Rect());
}

// Must run before painting: the contours and the z range come from the model's calculation. The
// three panes share that one range, so heights in the profiles compare with levels on the map. A
// section whose entry index is out of range keeps its former colour and width.
void TPlot2DContourObject::Recalculate()
{
    // Cross-section i takes the colour and width of contour entry i.
    for (size_t i = 0; i < sections_.size(); ++i) {
        const int k = ContourEntryIndex(int(i), options_);
        if (k >= 0 && k < int(options_.ContourLines.size())) {
            sections_[i].Colour = options_.ContourLines[size_t(k)].Colour;
            sections_[i].Width = options_.ContourLines[size_t(k)].Width;
        }
    }
    model_->Recalculate();
    for (TPlotArea* pane : {&map_, &xPane_, &yPane_})
        pane->SetZRange(model_->FixedZMax(), model_->FixedZMin());
}

void TPlot2DContourObject::repaint()
{
    window_.InvalidateView();
}

// The steps build on each other: new traces replace the model, a new size moves the markers and
// lays out the panes, and only then can the model be calculated and painted. The old size must
// still be known when the markers are rescaled.
void TPlot2DContourObject::Render(QPainter& painter, const QSize& size)
{
    FollowTraces();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (size != size_) {
        // The markers keep their place on the data: they scale with the
        // panes, which are fractions of the window.
        if (size_.width() >= 1 && size_.height() >= 1)
            RescaleCrossSections(sections_, size_, size);
        size_ = size;
        LayoutPanes(size.width(), size.height());
    }
    Recalculate();
    Paint(painter, size.width(), size.height(), true);
    // The readout's font is fitted with the layout, not on the first move.
    ReadoutFont();
    // The first inverting profile a painter draws sets up its raster path
    // (several milliseconds): a live profile through the map's centre,
    // drawn and taken away again, pays for it here rather than on the
    // operator's first move.
    if (options_.ShowCursor && cursor_.x() < 0) {
        const PaneRect& r = map_.Rect();
        RedrawPanes(painter, (r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
        RedrawPanes(painter, 0, 0, false);
    }
    // A new picture holds no crosshair: it goes back where it was.
    for (TPlotArea* pane : {&map_, &xPane_, &yPane_})
        pane->ForgetCrosshair();
    // A negative x means there is no cursor to put back. During a zoom drag it stays away, because
    // the drag works with the cursor switched off.
    if (cursor_.x() >= 0 && !dragging_)
        MoveCursor(painter, cursor_.x(), cursor_.y());
}

void TPlot2DContourObject::xTicks(std::vector<std::string>& labels, std::vector<int>& columns) const
{
    const ContourMapModel& m = *model_;
    const PaneRect& r = map_.Rect();
    const double span = m.CurXEnd() - m.CurXStart();
    ContourTicks t;
    double scale = 1, origin = m.CurXStart();
    if (xAxisMode_ == 1) {
        // Labelled from 0 at the left edge of the map, also when zoomed.
        t = ComputeContourTicks(0, span, 11);
        // A group of 1 gives a scale of 1000. ReadoutLines divides by the same factor, so the
        // readout agrees with the labels.
        scale = std::pow(10.0, 3 * ContourXExponentGroup(span));
        origin = 0;
    } else {
        t = ComputeContourTicks(m.CurXStart(), m.CurXEnd(), 11);
    }
    const std::vector<std::string> all = ContourTickLabels(t, scale);
    labels.clear();
    columns.clear();
    for (int i = 0; i < t.count && i < int(all.size()); ++i) {
        // With the left edge at 50, origin 0 and 3 pixels per unit, the tick at 20 lands in column
        // 110. Ticks outside the map are skipped together with their labels, so both lists stay
        // paired by index.
        const int x = r.left + roundInt((t.first + i * t.step - origin) * m.PixelsPerX());
        if (x < r.left || x > r.right)
            continue;
        labels.push_back(all[size_t(i)]);
        columns.push_back(x);
    }
}

void TPlot2DContourObject::yTicks(std::vector<std::string>& labels, std::vector<int>& rows) const
{
    const ContourMapModel& m = *model_;
    const PaneRect& r = map_.Rect();
    const ContourTicks t = ComputeContourTicks(m.CurYStart(), m.CurYEnd(), 12);
    const YAxisExponent ex = ContourYExponent(m.CurYStart(), m.CurYEnd(), t.step);
    const double scale = ex.shown ? std::pow(10.0, ex.exponent) : 1;
    std::vector<std::string> all = ContourTickLabels(t, scale);
    // With a common exponent the labels are written anew with the decimals chosen for it: a tick
    // of 1500 with exponent 3 and one decimal reads "1.5".
    if (ex.shown)
        for (int i = 0; i < t.count && i < int(all.size()); ++i)
            all[size_t(i)] = Format("%.*f", ex.decimals, (t.first + i * t.step) / scale);
    labels.clear();
    rows.clear();
    for (int i = 0; i < t.count && i < int(all.size()); ++i) {
        const double v = t.first + i * t.step;
        if (v < std::min(m.CurYStart(), m.CurYEnd()))
            continue;
        // Pixel rows grow downwards while values grow upwards, hence the subtraction: with the
        // bottom at 400, a start of 10 and 4 pixels per unit, the tick at 15 stands in row 380.
        const int y = r.bottom - roundInt((v - m.CurYStart()) * m.PixelsPerY());
        if (y < r.top || y > r.bottom)
            continue;
        labels.push_back(all[size_t(i)]);
        rows.push_back(y);
    }
}

// The lines are one pixel wide whatever the section's Width, and cross the whole map through the
// marker's point.
void TPlot2DContourObject::DrawMarkers(QPainter& p) const
{
    const PaneRect& r = map_.Rect();
    for (const TCrossSection& s : sections_) {
        if (!s.Visible)
            continue;
        p.setPen(QPen(toQColor(s.Colour), 1));
        p.drawLine(s.X, r.top, s.X, r.bottom);
        p.drawLine(r.left, s.Y, r.right, s.Y);
    }
}

// Draws a complete picture for the window or a page. It expects the panes laid out and the model
// recalculated for this width and height; screen only decides whether markers may appear when the
// side panes are off.
void TPlot2DContourObject::Paint(QPainter& p, int width, int height, bool screen)
{
    // ShowCursor also selects the layout, so it has to agree with the last ShowCrossSections call;
    // otherwise the labels would be placed beside panes laid out for the other arrangement.
    const bool sectionsShown = options_.ShowCursor;
    std::vector<std::string> xLabels, yLabels;
    std::vector<int> xCols, yRows;
    xTicks(xLabels, xCols);
    yTicks(yLabels, yRows);
    QFont font(QString::fromStdString(options_.FontName));
    // The style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strike-out. A value of 3 is
    // bold italic.
    font.setBold(options_.FontStyle & 1);
    font.setItalic(options_.FontStyle & 2);
    font.setUnderline(options_.FontStyle & 4);
    font.setStrikeOut(options_.FontStyle & 8);
    std::string longest;
    for (const std::string& l : xLabels)
        if (l.size() > longest.size())
            longest = l;
    const PaneRect& mr = map_.Rect();
    const PaneRect& labelPane = sectionsShown ? yPane_.Rect() : mr;
    const PaneRect& bottomPane = sectionsShown ? xPane_.Rect() : mr;
    const int yBand = fitBand(font, latin(longest + longest + "W"), width - labelPane.right, width - labelPane.right);
    const int xBand = fitBand(font, latin(longest), bottomPane.right - bottomPane.left, (height - bottomPane.bottom) / 2 - 4);
    const int hBand = fitBand(font, latin(header_), width, mr.top - 4);
    // One font serves the header and both axes, so the tightest of the three bands decides: 18, 14
    // and 20 give 14 pixels.
    font.setPixelSize(std::max(1, std::min({yBand, xBand, hBand})));
    p.setFont(font);

    p.fillRect(QRect(0, 0, width, height), toQColor(options_.Background.Colour));
    const QFontMetrics fm(font);
    p.setPen(toQColor(options_.FontColor));
    const QString header = latin(header_);
    p.drawText((width - fm.horizontalAdvance(header)) / 2, (mr.top - fm.height()) / 2 + fm.ascent(), header);
    map_.DrawFrame(p, options_);
    if (sectionsShown) {
        xPane_.DrawFrame(p, options_);
        yPane_.DrawFrame(p, options_);
        std::vector<int> xPaneCols = xCols;
        xPane_.DrawXLabels(p, options_, xTitle_, xLabels, xPaneCols);
        yPane_.DrawYLabels(p, options_, yTitle_, yLabels, yRows);
    } else {
        map_.DrawXLabels(p, options_, xTitle_, xLabels, xCols);
        map_.DrawYLabels(p, options_, yTitle_, yLabels, yRows);
    }
    if (options_.ShowGrid)
        map_.DrawGrid(p, options_, xCols, yRows);
    // Contour segments may not spill over the labels; the extra pixel on each side leaves the
    // frame inside the clip. Clipping is lifted again before the profiles, which lie outside the
    // map.
    p.setClipRect(QRect(QPoint(mr.left - 1, mr.top - 1), QPoint(mr.right + 1, mr.bottom + 1)));
    for (TContour segment : model_->Contours())
        segment.Draw(p);
    p.setClipping(false);
    // A page showing the map alone carries no markers. On screen the call is harmless with the
    // cursor off, since hidden sections are skipped.
    if (screen || sectionsShown)
        DrawMarkers(p);
    if (sectionsShown) {
        xPane_.DrawProfiles(p, options_, sections_, nullptr);
        yPane_.DrawProfiles(p, options_, sections_, nullptr);
    }
}

// ---- cursor and readout

std::vector<std::string> TPlot2DContourObject::ReadoutLines(int x, int y) const
{
    const ContourMapModel& m = *model_;
    const PaneRect& r = map_.Rect();
    double xv;
    // Mode 1 counts from the map's left edge as its labels do, the other modes from the axis
    // start. The value is rounded to a whole axis unit before scaling: 100 pixels at 0.01 pixel
    // per unit are 10000 units, shown as 10.00 with a group of 1.
    if (xAxisMode_ == 1)
        xv = std::nearbyint((x - r.left) / m.PixelsPerX()) /
             std::pow(10.0, 3 * ContourXExponentGroup(m.CurXEnd() - m.CurXStart()));
    else
        xv = std::nearbyint((x - r.left) / m.PixelsPerX() + m.CurXStart());
    double yv;
    if (mapContainer_) {
        // Counted down from the top, where the axis ends; the limits keep pixels at the edge from
        // reading beyond the axis.
        yv = std::nearbyint(m.CurYEnd() - (y - r.top - 1) / m.PixelsPerY());
        yv = std::min(yv, m.CurYEnd());
        if (yv < m.CurYStart())
            yv = m.CurYStart();
    } else {
        // Here y is a row number counted up from the first visible row, and a negative row from
        // outside the grid counts as 0.
        yv = std::nearbyint(m.CurYStart()) + std::max(0, m.RowFromBottomAt(y));
    }
    // The same tick arguments as in yTicks give the same exponent, so the readout and the axis
    // labels use one scale.
    const ContourTicks t = ComputeContourTicks(m.CurYStart(), m.CurYEnd(), 12);
    const YAxisExponent ex = ContourYExponent(m.CurYStart(), m.CurYEnd(), t.step);
    if (ex.shown)
        yv /= std::pow(10.0, ex.exponent);
    double zv = 0;
    const int col = m.ColumnAt(x), row = m.RowFromTopAt(y);
    if (col >= 0 && row >= 0) {
        // The grid is indexed by column, then by row from the top. In logarithmic mode a cell
        // holds the base-10 logarithm, so 3 is shown as 1000. NaN passes through the power
        // unchanged and reaches the test below.
        zv = m.Grid()[size_t(col)][size_t(row)];
        if (options_.LinLog == 2 && zv != 0)
            zv = std::pow(10.0, zv);
    }
    const std::string pad = "         ";
    // A cell never measured has no value to show.
    const std::string z = std::isnan(zv) ? "no data" : scientific(zv);
    return {"X = " + Format("%.2f", xv) + " (" + xTitle_ + ")" + pad,
            "Y = " + Format("%.2f", yv) + " (" + yTitle_ + ")" + pad,
            "Z = " + z + " (" + zTitle_ + ")" + pad};
}

// The readout fills the corner below the y pane and beside the x pane, up to the window's right
// edge. It depends on size_ and the pane rectangles, so a layout must have taken place.
void TPlot2DContourObject::ClearReadout(QPainter& p)
{
    const PaneRect& y = yPane_.Rect();
    const PaneRect& x = xPane_.Rect();
    p.fillRect(QRect(QPoint(y.left - 2, x.top - 2), QPoint(size_.width(), x.bottom + 2)),
               toQColor(options_.Background.Colour));
}

// Only the pixel size is cached. LayoutPanes and TakeWindowData set it to 0, and the next call
// fits it again; Render calls this early for that reason.
QFont TPlot2DContourObject::ReadoutFont()
{
    QFont font(QString::fromStdString(options_.FontName));
    if (readoutPx_ < 1) {
        std::string widest;
        for (const std::string& t : {xTitle_, yTitle_, zTitle_})
            if (t.size() > widest.size())
                widest = t;
        const PaneRect& yr = yPane_.Rect();
        const PaneRect& xr = xPane_.Rect();
        // Three lines share the height of the x pane: 120 pixels leave 36 for each. The sample
        // below has a two-digit exponent and the longest title, so that the other lines fit as
        // well.
        const int band = (xr.bottom - xr.top) / 3 - 4;
        const QString sample = latin("X = 0.000 E+00 (" + widest + ")");
        readoutPx_ = fitBand(font, sample, size_.width() - yr.left, band);
        font.setPixelSize(readoutPx_);
        // The glyphs a readout can show are rasterised now, on a scratch
        // image of the buffer's format, so that the first cursor move only
        // writes them.
        const QFontMetrics fm(font);
        const QString glyphs = sample + latin(" XYZ=.-+0123456789()/" + xTitle_ + yTitle_ + zTitle_);
        QImage scratch(fm.horizontalAdvance(glyphs) + 4, fm.height() + 4, window_.backBuffer().format());
        if (!scratch.isNull()) {
            QPainter warm(&scratch);
            warm.setRenderHint(QPainter::Antialiasing, false);
            warm.setFont(font);
            warm.drawText(2, 2 + fm.ascent(), glyphs);
        }
    }
    font.setPixelSize(readoutPx_);
    return font;
}

void TPlot2DContourObject::DrawReadout(QPainter& p, int x, int y)
{
    ClearReadout(p);
    const PaneRect& yr = yPane_.Rect();
    const PaneRect& xr = xPane_.Rect();
    const std::vector<std::string> lines = ReadoutLines(x, y);
    const QFont font = ReadoutFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    // Lines are a quarter of the font height apart: a height of 16 gives a pitch of 20, with
    // baselines 20, 40 and 60 pixels below the starting row.
    const int pitch = fm.height() + roundInt(fm.height() / 4.0);
    p.setPen(toQColor(options_.FontColor));
    for (size_t i = 0; i < lines.size(); ++i)
        p.drawText(yr.left - 1, xr.top - 1 + int(i + 1) * pitch, latin(lines[i]));
}

// Draws the side profiles again, with the row and column under the cursor when live, or the stored
// sections alone when not. It does nothing while ShowCursor is off, so a caller that switches the
// cursor off must erase first.
void TPlot2DContourObject::RedrawPanes(QPainter& p, int x, int y, bool live)
{
    if (!options_.ShowCursor)
        return;
    TDoubleArray row, column;
    const ContourMapModel& m = *model_;
    if (live) {
        const int c = m.ColumnAt(x), r = m.RowFromTopAt(y);
        if (c >= 0 && r >= 0) {
            // The column can be copied whole, while the row takes one value from each column.
            // Outside the grid both stay empty, and a row of fewer than two points is not passed
            // on.
            column = m.Grid()[size_t(c)];
            for (const TDoubleArray& col : m.Grid())
                row.push_back(col[size_t(r)]);
        }
    }
    xPane_.DrawProfiles(p, options_, sections_, live && row.size() > 1 ? &row : nullptr);
    yPane_.DrawProfiles(p, options_, sections_, live ? &column : nullptr);
    xPane_.ForgetCrosshair();
    yPane_.ForgetCrosshair();
}

// Works directly on the buffer between full renders. The old crosshair comes off the map before
// the markers are drawn again, and the new one goes on last.
void TPlot2DContourObject::MoveCursor(QPainter& p, int x, int y)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    window_.setCursor(options_.ShowCursor ? Qt::BlankCursor : Qt::ArrowCursor);
    if (!map_.Contains(x, y)) {
        EraseCursor(p);
        ClearReadout(p);
        window_.setCursor(Qt::ArrowCursor);
        return;
    }
    RedrawPanes(p, x, y, true);
    cursor_ = {x, y};
    TCrossSection* hit = nullptr;
    for (TCrossSection& s : sections_) {
        s.Selected = false;
        // The first visible marker less than 10 pixels away in both directions wins: an offset of
        // 9 hits, 10 does not. The loop runs on after a hit so that the other sections lose their
        // Selected flag.
        if (!hit && s.Visible && std::abs(s.X - x) < kMarkerReach && std::abs(s.Y - y) < kMarkerReach)
            hit = &s;
    }
    map_.EraseCrosshair(p);
    DrawMarkers(p);
    if (hit) {
        hit->Selected = true;
        // The cursor snaps to the marker, so a later repaint puts it back there and not at the
        // mouse position.
        cursor_ = {hit->X, hit->Y};
        for (TPlotArea* pane : {&map_, &xPane_, &yPane_})
            pane->DrawCrosshair(p, hit->X, hit->Y);
        window_.setCursor(Qt::PointingHandCursor);
        return;
    }
    if (!options_.ShowCursor)
        return;
    map_.DrawCrosshair(p, x, y);
    DrawReadout(p, x, y);
    // The map's frame can contain the point although no grid cell lies under it; the side panes
    // then get no crosshair.
    if (model_->ColumnAt(x) >= 0 && model_->RowFromTopAt(y) >= 0) {
        xPane_.DrawCrosshair(p, x, y);
        yPane_.DrawCrosshair(p, x, y);
    }
}

// The side panes are redrawn with the stored sections only. The position (-1, -1) is the sign for
// no cursor that Render tests.
void TPlot2DContourObject::EraseCursor(QPainter& p)
{
    map_.EraseCrosshair(p);
    RedrawPanes(p, 0, 0, false);
    cursor_ = {-1, -1};
}

void TPlot2DContourObject::KeyMove(int key, Qt::KeyboardModifiers modifiers)
{
    if (!map_.Contains(cursor_.x(), cursor_.y()))
        return;
    // The modifiers are tested in this order, so Shift with Control moves 2 pixels, not 10.
    const int step = modifiers & Qt::ShiftModifier     ? 2
                     : modifiers & Qt::AltModifier     ? 5
                     : modifiers & Qt::ControlModifier ? 10
                                                       : 1;
    QPoint next = cursor_;
    if (key == Qt::Key_Left)
        next.rx() -= step;
    else if (key == Qt::Key_Right)
        next.rx() += step;
    else if (key == Qt::Key_Up)
        next.ry() -= step;
    else if (key == Qt::Key_Down)
        next.ry() += step;
    // A step that would leave the map is refused, not shortened: 3 pixels from the edge, a step of
    // 5 leaves the cursor where it is.
    if (!map_.Contains(next.x(), next.y()))
        return;
    window_.paintOnBuffer([&](QPainter& p) { MoveCursor(p, next.x(), next.y()); });
}

// ---- cross-sections, levels, resolution

bool TPlot2DContourObject::AddCrossSection(int x, int y)
{
    if (!options_.ShowCursor || !map_.Contains(x, y))
        return false;
    const ContourMapModel& m = *model_;
    const int c = m.ColumnAt(x), r = m.RowFromTopAt(y);
    if (c < 0 || r < 0)
        return false;
    // The section copies its values from the grid and does not follow later changes of it. Code
    // that changes what the grid or the pixel positions mean has to clear the sections, as zooming
    // and SetLogarithmic do.
    TCrossSection s;
    s.X = x;
    s.Y = y;
    s.Column = m.Grid()[size_t(c)];
    for (const TDoubleArray& col : m.Grid())
        s.Row.push_back(col[size_t(r)]);
    s.ColumnIndex = c;
    s.RowIndex = m.RowFromBottomAt(y);
    // The index is taken before the section is appended, so it equals the position the section
    // will have, and Recalculate arrives at the same entry.
    const int k = ContourEntryIndex(int(sections_.size()), options_);
    if (k >= 0 && k < int(options_.ContourLines.size())) {
        s.Colour = options_.ContourLines[size_t(k)].Colour;
        s.Width = options_.ContourLines[size_t(k)].Width;
    }
    sections_.push_back(std::move(s));
    return true;
}

// Searches from the newest section back, so of two overlapping markers the one added last goes
// first. Erasing inside the loop is possible because it returns at once.
bool TPlot2DContourObject::RemoveCrossSection(int x, int y)
{
    for (size_t i = sections_.size(); i-- > 0;)
        if (std::abs(sections_[i].X - x) < kMarkerReach && std::abs(sections_[i].Y - y) < kMarkerReach) {
            sections_.erase(sections_.begin() + long(i));
            return true;
        }
    return false;
}

void TPlot2DContourObject::ClearCrossSections()
{
    sections_.clear();
}

void TPlot2DContourObject::AddContourLevel()
{
    if (options_.ContourCount >= kMaxContourCount) {
        messageBeep();
        return;
    }
    ++options_.ContourCount;
    TContourLineStyle style;
    style.Colour = kContourColourTable[DefaultColourIndex(options_.ContourCount)];
    // The list is first brought to one less than the new count, so the new style lands on the last
    // index: going from 5 levels to 6, it becomes entry 5.
    options_.ContourLines.resize(size_t(options_.ContourCount - 1));
    options_.ContourLines.push_back(style);
    repaint();
}

// At least one level remains; a request below that only beeps and causes no repaint.
void TPlot2DContourObject::RemoveContourLevel()
{
    if (options_.ContourCount <= 1) {
        messageBeep();
        return;
    }
    --options_.ContourCount;
    options_.ContourLines.resize(size_t(options_.ContourCount));
    repaint();
}

// The resolution moves in steps of one between 1 and kMaxContourResolution; at either end the
// picture stays as it is.
void TPlot2DContourObject::IncResolution()
{
    if (options_.Resolution >= kMaxContourResolution) {
        messageBeep(BeepType::Asterisk);
        return;
    }
    ++options_.Resolution;
    repaint();
}

void TPlot2DContourObject::DecResolution()
{
    if (options_.Resolution <= 1) {
        messageBeep(BeepType::Asterisk);
        return;
    }
    --options_.Resolution;
    repaint();
}

// Switches between the map with side panes and the enlarged map. The sections are hidden, not
// deleted, so they return with the panes. The new layout is applied at once if a size is known;
// before the first Render that is left to Render.
void TPlot2DContourObject::ShowCrossSections(bool on)
{
    xPane_.visible = on;
    yPane_.visible = on;
    if (on)
        map_.Restore();
    else
        map_.Enlarge();
    for (TCrossSection& s : sections_)
        s.Visible = on;
    if (!size_.isEmpty())
        LayoutPanes(size_.width(), size_.height());
}

// ---- window commands

void TPlot2DContourObject::SetLogarithmic(bool on)
{
    const uint8_t mode = on ? 2 : 1;
    // Setting the mode already in force must not cost the operator the placed sections.
    if (options_.LinLog == mode)
        return;
    options_.LinLog = mode;
    // The sections hold values in the old scale and the z range was fixed in it, so neither can be
    // carried over into the other mode.
    ClearCrossSections();
    model_->UnfixZRange();
    repaint();
}

// The map changes its size with the mode, so the old cursor pixel no longer stands on the same
// data and is dropped.
void TPlot2DContourObject::CursorToggled()
{
    options_.ShowCursor = !options_.ShowCursor;
    cursor_ = {-1, -1};
    ShowCrossSections(options_.ShowCursor);
    repaint();
}

void TPlot2DContourObject::GridToggled()
{
    options_.ShowGrid = !options_.ShowGrid;
    repaint();
}

void TPlot2DContourObject::NormaliseToggled()
{
    options_.Normalise = !options_.Normalise;
    repaint();
}

// The markers and the cursor are pixels of the zoomed view and would point to other data in the
// full one.
void TPlot2DContourObject::ZoomedOut()
{
    model_->UnZoom();
    ClearCrossSections();
    cursor_ = {-1, -1};
    repaint();
}

// The form's result is not looked at. Once it closes, the window's toggles are matched to the
// options, and the lin/log mode is taken again from the window's own y scale, whatever the form
// left there.
bool TPlot2DContourObject::ShowOptions()
{
    TFormContourOptions form(&window_, this, options_);
    form.exec();
    window_.ShowContourStates(options_.ShowCursor, options_.ShowGrid, options_.Normalise);
    options_.LinLog = window_.engine().kindDetails().YScale == 1 ? 2 : 1;
    repaint();
    return true;
}

// ---- mouse and keys

bool TPlot2DContourObject::MousePress(QMouseEvent& e)
{
    // The press is only claimed here; the right button acts on release, where it erases the
    // cursor.
    if (e.button() == Qt::RightButton)
        return true;
    const int x = int(e.position().x()), y = int(e.position().y());
    if (window_.zoomArmed()) {
        // Erasing must come before ShowCursor is set to 0, because RedrawPanes does nothing once
        // it is off and the live profiles would stay in the side panes.
        window_.paintOnBuffer([&](QPainter& p) { EraseCursor(p); });
        dragging_ = true;
        cursorBeforeDrag_ = options_.ShowCursor;
        options_.ShowCursor = 0;
        dragStart_ = dragEnd_ = {model_->SnapX(x), model_->SnapY(y)};
        return true;
    }
    if (e.button() == Qt::LeftButton && (e.modifiers() & Qt::ControlModifier)) {
        // Control with a click works as a toggle: a marker within reach is removed, and only if
        // there was none is a section added.
        if (RemoveCrossSection(x, y) || AddCrossSection(x, y))
            repaint();
    }
    return true;
}

bool TPlot2DContourObject::MouseMove(QMouseEvent& e)
{
    const int x = int(e.position().x()), y = int(e.position().y());
    if (dragging_) {
        window_.paintOnBuffer([&](QPainter& p) {
            // XOR with white inverts the pixels, so drawing the same rectangle twice restores
            // them. The first call takes away the old frame and the second draws the new one;
            // equal corners mean that no frame has been drawn.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 1));
            if (dragEnd_ != dragStart_)
                p.drawRect(QRect(dragStart_, dragEnd_).normalized());
            dragEnd_ = {model_->SnapX(x), model_->SnapY(y)};
            if (dragEnd_ != dragStart_)
                p.drawRect(QRect(dragStart_, dragEnd_).normalized());
        });
        return true;
    }
    QPoint at(x, y);
    // Shift alone locks the cursor to one axis: the first move sets the
    // anchor, the second chooses the axis it mostly moved along.
    if (e.modifiers() == Qt::ShiftModifier) {
        if (lock_ == AxisLock::Off) {
            anchor_ = at;
            lock_ = AxisLock::Anchored;
        } else if (lock_ == AxisLock::Anchored) {
            // From an anchor at (100, 100), a move to (108, 103) went 8 across and 3 down, so the
            // row is locked and y stays 100. Equal distances lock the column.
            lock_ = std::abs(y - anchor_.y()) < std::abs(x - anchor_.x()) ? AxisLock::Row : AxisLock::Column;
        }
        if (lock_ == AxisLock::Row)
            at.setY(anchor_.y());
        else if (lock_ == AxisLock::Column)
            at.setX(anchor_.x());
    } else {
        lock_ = AxisLock::Off;
    }
    window_.paintOnBuffer([&](QPainter& p) { MoveCursor(p, at.x(), at.y()); });
    return true;
}

bool TPlot2DContourObject::MouseRelease(QMouseEvent& e)
{
    if (e.button() == Qt::RightButton) {
        window_.paintOnBuffer([&](QPainter& p) { EraseCursor(p); });
        return true;
    }
    if (!dragging_)
        return true;
    dragging_ = false;
    // The value saved by MousePress goes back before either way out below, so an abandoned zoom
    // also leaves the cursor option as it was.
    options_.ShowCursor = cursorBeforeDrag_;
    // The traces can change without a Render in between, in which case FollowTraces has not yet
    // ended the drag.
    if (traceGeneration_ != window_.engine().traceGeneration()) {
        // The data changed under the drag: its corners mean nothing now.
        window_.EndViewZoom(false);
        repaint();
        return true;
    }
    const QPoint end{model_->SnapX(int(e.position().x())), model_->SnapY(int(e.position().y()))};
    const bool zoomed = model_->Zoom(dragStart_.x(), dragStart_.y(), end.x(), end.y());
    if (zoomed) {
        ClearCrossSections();
        cursor_ = {-1, -1};
    }
    // The window is told the outcome either way; sections and cursor are dropped only if the model
    // really zoomed, since otherwise their pixels still fit.
    window_.EndViewZoom(zoomed);
    repaint();
    return true;
}

// Arrows are recognised by key code and count as handled even when the cursor cannot move. The
// other commands go by the typed character, so they work from the keypad too; false leaves the key
// to the caller.
bool TPlot2DContourObject::KeyPress(QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        KeyMove(e.key(), e.modifiers());
        return true;
    default:
        break;
    }
    const QString t = e.text();
    if (t == QLatin1String("+"))
        AddContourLevel();
    else if (t == QLatin1String("-"))
        RemoveContourLevel();
    else if (t == QLatin1String("*"))
        IncResolution();
    else if (t == QLatin1String("/"))
        DecResolution();
    else
        return false;
    return true;
}

// ---- printing and pictures

bool TPlot2DContourObject::DrawPicture(QPainter& painter, const QSize& size)
{
    FollowTraces();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The page takes the panes as shown when cross-sections are placed;
    // otherwise the map alone, enlarged.
    const bool withSections = options_.ShowCursor && !sections_.empty();
    // The screen positions are kept as a copy, because scaling to the page and back would round
    // twice and shift the markers.
    const std::vector<TCrossSection> screenSections = sections_;
    // With the cursor off the map is already enlarged, so only a shown cursor without sections
    // needs the temporary change.
    const bool enlarge = !withSections && options_.ShowCursor;
    if (enlarge)
        ShowCrossSections(false);
    if (withSections && !size_.isEmpty())
        RescaleCrossSections(sections_, size_, size);
    LayoutPanes(size.width(), size.height());
    Recalculate();
    const uint8_t shown = options_.ShowCursor;
    // ShowCursor is cleared only around Paint, which then labels the map itself instead of the
    // hidden side panes.
    if (enlarge)
        options_.ShowCursor = 0;
    Paint(painter, size.width(), size.height(), false);
    options_.ShowCursor = shown;
    if (enlarge)
        ShowCrossSections(true);
    sections_ = screenSections;
    // Panes and model get the window's geometry back, but the contours are still those calculated
    // for the page until the next Render.
    if (!size_.isEmpty())
        LayoutPanes(size_.width(), size_.height());
    return true;
}

void TPlot2DContourObject::Print(QPrinter& printer)
{
    QPainter p;
    // If the printer cannot be started, nothing has been changed yet and no repaint is needed.
    if (!p.begin(&printer))
        return;
    int h = printer.height();
    // In portrait the picture is laid out a twenty-fifth higher than the printer reports: 5000
    // becomes 5200.
    if (printer.pageLayout().orientation() == QPageLayout::Portrait)
        h += roundInt(h / 25.0);
    DrawPicture(p, QSize(printer.width(), h));
    p.end();
    // The model was last calculated for the page, so the window needs a new picture at its own
    // size.
    repaint();
}

} // namespace vexa
