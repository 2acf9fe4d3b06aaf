/*
 * Turns percentage placements into pixel rectangles and paints one pane of a contour view on the
 * caller's painter. Layout has to run before drawing or hit tests, because they work from the
 * rectangle it computes. DrawProfiles sends each measured value through ValueOffset, which scales
 * it by the range from SetZRange or by the profile's own extremes. The crosshair and the live
 * profile invert pixels, so drawing the same lines twice removes them. The stored crosshair
 * position and its flag must therefore match what is on the screen.
 */
#include "plots/TPlotArea.h"

#include "plots/Plot2DEngine.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

using vexa::toQColor;

namespace {

// Starting values for the search for extremes: the maximum starts far below and the minimum far
// above ordinary data, so the first measured value replaces both.
constexpr double kSearchMax = -2147483646.0;
constexpr double kSearchMin = 2147483647.0;

int roundInt(double v)
{
    return int(std::nearbyint(v));
}

void setLinePen(QPainter& p, uint32_t colour, int width)
{
    p.setPen(QPen(toQColor(colour), std::max(width, 1)));
}

} // namespace

TPlotArea::TPlotArea(int kind, int labelSides, int orientation, double leftPct, double widthPct, double topPct,
                     double heightPct)
    : kind_(kind), labelSides_(labelSides), orientation_(orientation), left_(leftPct), width_(widthPct),
      top_(topPct), height_(heightPct)
{
}

// Right and bottom are built on the already rounded left and top. With a width of 800, left_ 10
// and width_ 50, left is 80 and right is 400 + 80 = 480.
void TPlotArea::Layout(int width, int height)
{
    if (width == 0 || height == 0)
        return;
    rect_.left = roundInt(width / 100.0 * left_);
    rect_.right = roundInt(width / 100.0 * width_ + rect_.left);
    rect_.top = roundInt(height / 100.0 * top_);
    rect_.bottom = roundInt(height / 100.0 * height_ + rect_.top);
}

bool TPlotArea::Contains(int x, int y) const
{
    return rect_.left < x && x < rect_.right && rect_.top < y && y < rect_.bottom;
}

// Changes only the percentages and label sides; rect_ keeps its old pixels until the next Layout.
// Pair each call with Restore, because the size saved is whatever is current.
void TPlotArea::Enlarge()
{
    savedWidth_ = width_;
    savedHeight_ = height_;
    width_ = 90;
    height_ = 85;
    labelSides_ = RightLabels | BottomLabels;
}

void TPlotArea::Restore()
{
    // -1 means Enlarge has not saved a size yet, so the constructor's percentages stay.
    if (savedWidth_ != -1 && savedHeight_ != -1) {
        width_ = savedWidth_;
        height_ = savedHeight_;
    }
    labelSides_ = NoLabels;
}

void TPlotArea::DrawFrame(QPainter& p, const TPlotContourOptions& o) const
{
    if (!visible)
        return;
    setLinePen(p, o.Axis.Colour, o.Axis.Width);
    p.setBrush(toQColor(o.Background.Colour));
    p.drawRect(QRect(QPoint(rect_.left - 2, rect_.top - 2), QPoint(rect_.right + 2, rect_.bottom + 2)));
    // A brush left set would fill shapes drawn later with the same painter.
    p.setBrush(Qt::NoBrush);
}

void TPlotArea::DrawXLabels(QPainter& p, const TPlotContourOptions& o, const std::string& title,
                            const std::vector<std::string>& labels, const std::vector<int>& columns) const
{
    if (!(labelSides_ & BottomLabels) || !visible)
        return;
    const QFontMetrics fm(p.font());
    for (size_t i = 0; i < labels.size() && i < columns.size(); ++i) {
        const int x = columns[i];
        setLinePen(p, o.Axis.Colour, o.Axis.Width);
        p.drawLine(x, rect_.bottom + 1, x, rect_.bottom + 6);
        const QString text = QString::fromLatin1(labels[i].c_str());
        p.setPen(toQColor(o.FontColor));
        // drawText takes the baseline, so the ascent is added to put the top of the text just
        // below the tick.
        p.drawText(x - fm.horizontalAdvance(text) / 2, rect_.bottom + 7 + fm.ascent(), text);
    }
    const QString t = QString::fromLatin1(title.c_str());
    p.setPen(toQColor(o.FontColor));
    p.drawText((rect_.left + rect_.right - fm.horizontalAdvance(t)) / 2, rect_.bottom + 5 + fm.height() + fm.ascent(),
               t);
}

void TPlotArea::DrawYLabels(QPainter& p, const TPlotContourOptions& o, const std::string& title,
                            const std::vector<std::string>& labels, const std::vector<int>& rows) const
{
    if (!(labelSides_ & RightLabels) || !visible || rows.empty())
        return;
    const QFontMetrics fm(p.font());
    // A first label narrower than 5 pixels selects ticks of length 2, otherwise 5. The text then
    // starts two tick lengths from the edge.
    const int tick = !labels.empty() && fm.horizontalAdvance(QString::fromLatin1(labels[0].c_str())) < 5 ? 2 : 5;
    int longest = 0;
    for (size_t i = 0; i < labels.size() && i < rows.size(); ++i) {
        const int y = rows[i];
        setLinePen(p, o.Axis.Colour, o.Axis.Width);
        p.drawLine(rect_.right + 1, y, rect_.right + tick + 1, y);
        const QString text = QString::fromLatin1(labels[i].c_str());
        longest = std::max(longest, fm.horizontalAdvance(text + QLatin1Char(' ')));
        p.setPen(toQColor(o.FontColor));
        p.drawText(rect_.right + 2 * tick, y - fm.height() / 2 + fm.ascent(), text);
    }
    const QString t = QString::fromLatin1(title.c_str());
    p.save();
    // The origin moves past the widest label, at half the pane's height. After the turn local x
    // runs up the screen and local y to the right, so minus half the text width centres the title
    // and the ascent keeps its glyphs off the labels.
    p.translate(rect_.right + tick + 1 + longest, (rect_.top + rect_.bottom) / 2.0);
    p.rotate(-90);
    p.setPen(toQColor(o.FontColor));
    p.drawText(-fm.horizontalAdvance(t) / 2, fm.ascent(), t);
    p.restore();
}

void TPlotArea::DrawGrid(QPainter& p, const TPlotContourOptions& o, const std::vector<int>& columns,
                         const std::vector<int>& rows) const
{
    if (columns.empty() || rows.empty())
        return;
    setLinePen(p, o.Grid.Colour, o.Grid.Width);
    for (int x : columns)
        p.drawLine(x, rect_.top, x, rect_.bottom);
    for (int y : rows)
        p.drawLine(rect_.left, y, rect_.right, y);
}

// Scales linearly over the pane's width when vertical, its height when horizontal. With an extent
// of 100 pixels, min 2 and max 12, a value of 7 gives (7 - 2) * 10 = 50; with ScaleFromZero the
// span is 12 and 7 * 100 / 12 rounds to 58.
int TPlotArea::ValueOffset(const TPlotContourOptions& o, const TDoubleArray& profile, float v) const
{
    double max = zMax_, min = zMin_;
    if (o.Normalise) {
        max = kSearchMax;
        min = kSearchMin;
        for (float x : profile) {
            if (std::isnan(x))
                continue;
            max = std::max(max, double(x));
            min = std::min(min, double(x));
        }
    }
    const double span = o.ScaleFromZero ? max : max - min;
    const int extent = orientation_ == Vertical ? rect_.right - rect_.left : rect_.bottom - rect_.top;
    // The factor 1 avoids dividing by a zero span. A flat profile under Normalise then lands at
    // offset 0.
    const double perUnit = span != 0 ? extent / span : 1.0;
    if (o.ScaleFromZero)
        return v < 0 ? 0 : roundInt(v * perUnit);
    return roundInt((v - min) * perUnit);
}

void TPlotArea::DrawProfiles(QPainter& p, const TPlotContourOptions& o, const std::vector<TCrossSection>& sections,
                             const TDoubleArray* live) const
{
    if (!visible)
        return;
    // The fill also paints over a crosshair, but crosshair_ stays set. ForgetCrosshair has to be
    // called before the next DrawCrosshair, or inverting the old lines would draw them again.
    p.fillRect(QRect(QPoint(rect_.left - 1, rect_.top - 1), QPoint(rect_.right - 1, rect_.bottom - 1)),
               toQColor(o.Background.Colour));
    const auto draw = [&](const TDoubleArray& profile) {
        const int n = int(profile.size());
        // The profile runs through the cells that hold data; a cell never
        // measured breaks it, and a lone measured cell is a dot.
        QPolygon line;
        const auto flush = [&] {
            if (line.size() == 1)
                p.drawPoint(line.front());
            else if (line.size() > 1)
                p.drawPolyline(line);
            line.clear();
        };
        for (int i = 0; i < n; ++i) {
            if (std::isnan(profile[size_t(i)])) {
                flush();
                continue;
            }
            const int offset = ValueOffset(o, profile, profile[size_t(i)]);
            // A one-point profile is a dot at the middle of the pane.
            if (orientation_ == Vertical) {
                // The first cell sits on the top edge and the last on bottom - 1. With top 10,
                // bottom 111 and 5 cells the step is 100 / 4 = 25, giving 10, 35, 60, 85 and 110.
                // Values grow leftwards from the right edge.
                const int y = n > 1 ? rect_.top + roundInt(double(i) * (rect_.bottom - rect_.top - 1) / (n - 1))
                                    : (rect_.top + rect_.bottom) / 2;
                line << QPoint(rect_.right - offset - 1, y);
            } else {
                const int x = n > 1 ? rect_.left + roundInt(double(i) * (rect_.right - rect_.left) / (n - 1))
                                    : (rect_.left + rect_.right) / 2;
                line << QPoint(x, rect_.bottom - offset - 1);
            }
        }
        // A run that reaches the last cell has no NaN after it to end it, so it is drawn here.
        flush();
    };
    for (const TCrossSection& s : sections) {
        if (!s.Visible)
            continue;
        setLinePen(p, s.Colour, s.Width);
        draw(orientation_ == Vertical ? s.Column : s.Row);
    }
    if (live && !live->empty()) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1));
        draw(*live);
        // Without this, later drawing on the same painter would be combined by XOR too.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// XOR with white inverts, so a second call with the same position and rect_ undoes the first. A
// line whose coordinate is on or beyond the edge is skipped, and the same test skips it when
// erasing. A Layout between the two calls would break that match.
void TPlotArea::crosshairLines(QPainter& p, int x, int y) const
{
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    if (kind_ != YPane && rect_.left < x && x < rect_.right)
        p.drawLine(x, rect_.top + 1, x, rect_.bottom - 1);
    if (kind_ != XPane && rect_.top < y && y < rect_.bottom)
        p.drawLine(rect_.left + 1, y, rect_.right - 1, y);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPlotArea::DrawCrosshair(QPainter& p, int x, int y)
{
    if (!visible)
        return;
    if (crosshair_)
        crosshairLines(p, cx_, cy_);
    cx_ = x;
    cy_ = y;
    crosshairLines(p, x, y);
    crosshair_ = true;
}

void TPlotArea::EraseCrosshair(QPainter& p)
{
    if (!visible || !crosshair_)
        return;
    // Only reached with a crosshair on the pane; otherwise inverting would draw lines instead of
    // removing them.
    crosshairLines(p, cx_, cy_);
    crosshair_ = false;
}
