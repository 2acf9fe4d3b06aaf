#include "plots/ContourMapModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vexa {

namespace {

double stepForMantissa(int v, double u)
{
    if (v <= 1)
        return 0.1 * u;  // also v = 0: a span such as 0.3 under u = 1
    if (v == 2)
        return 0.2 * u;
    if (v <= 5)
        return 0.5 * u;
    return u;
}

// The binning's starting extremes: any stored value replaces them.
constexpr double kZMaxStart = -2147483646.0;
constexpr double kZMinStart = 2147483647.0;
// log10 of a positive float, exact to about 1e-12 relative: the exponent
// from the bits and the mantissa by the atanh series. Called inline for
// every value of a log-mode map, where a call into libm per value costs
// several times the whole linear binning.
double log10Positive(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t biased = bits >> 23;
    if (biased == 0 || biased >= 255)  // subnormal, infinite or NaN
        return std::log10(double(v));
    int e = int(biased) - 127;
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mf;
    std::memcpy(&mf, &mantissaBits, sizeof mf);
    double m = mf;  // 1 <= m < 2
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double t = (m - 1) / (m + 1), t2 = t * t;  // |t| < 0.172
    const double lnM = 2 * t * (1 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 / 11)))));
    return (e * 0.69314718055994530942 + lnM) * 0.43429448190325182765;
}

} // namespace

ContourTicks ComputeContourTicks(double start, double end, int limit)
{
    double e = std::fabs(end - start);
    if (e == 0)
        e = 1;
    double u = std::pow(10.0, std::trunc(std::log10(e)));
    int v = int(std::nearbyint(e / u));
    ContourTicks t;
    for (int guard = 0; guard < 64; ++guard) {
        t.step = std::max(stepForMantissa(v, u), 0.01);
        t.first = std::nearbyint(start / t.step) * t.step;
        t.last = std::trunc(end / t.step) * t.step;
        t.count = int(std::nearbyint((t.last - t.first) / t.step + 1));
        if (t.count <= limit)
            break;
        if (++v > 10) {
            u *= 10;
            v = int(std::nearbyint(e / u));
        }
    }
    return t;
}

std::vector<std::string> ContourTickLabels(const ContourTicks& t, double scale)
{
    std::vector<std::string> labels;
    if (t.count < 1 || t.step <= 0 || scale == 0)
        return labels;
    const int decimals = std::max(0, -int(std::trunc(std::log10(t.step / scale) - 0.999)));
    char buf[64];
    for (int i = 0; i < t.count; ++i) {
        if (decimals > 3 && i != 0 && i != t.count - 1) {
            labels.emplace_back();
            continue;
        }
        std::snprintf(buf, sizeof buf, "%.*f", decimals, (t.first + i * t.step) / scale);
        labels.emplace_back(buf);
    }
    return labels;
}

int ContourXExponentGroup(double span)
{
    span = std::fabs(span);
    if (span == 0)
        span = 1;
    return int(std::nearbyint((std::trunc(std::log10(span)) - 1.5) / 3));
}

YAxisExponent ContourYExponent(double start, double end, double step)
{
    YAxisExponent r;
    const double m = std::max(std::fabs(start), std::fabs(end));
    if (m == 0 || (m >= 0.1 && m <= 9999))
        return r;
    double l = std::log10(m);
    if (l < 1)
        l -= 0.9999999;
    r.shown = true;
    r.exponent = int(std::trunc(l));
    const double scale = std::pow(10.0, r.exponent);
    r.decimals = step > 0 ? std::abs(int(std::trunc(std::log10(step / scale)))) + 1 : 1;
    return r;
}

ContourMapModel::ContourMapModel(ContourMapInput input, const TPlotContourOptions& options)
    : in_(std::move(input)), options_(options)
{
    fullPoints_ = in_.traces.empty() ? 0 : in_.traces.front()->points();
    fullTraces_ = int(in_.traces.size());
    // The first point (trace) stands at the start of its axis and the last
    // one at the end.
    xStep_ = fullPoints_ > 1 ? (double(in_.xEnd) - in_.xStart) / (fullPoints_ - 1) : 1.0;
    yStep_ = fullTraces_ > 1 ? (in_.yEnd - in_.yStart) / (fullTraces_ - 1) : 1.0;
    UnZoom();
}

void ContourMapModel::UnZoom()
{
    firstPoint_ = 0;
    lastPoint_ = fullPoints_;
    firstTrace_ = 0;
    lastTrace_ = fullTraces_;
    curXStart_ = in_.xStart;
    curXEnd_ = in_.xEnd;
    curYStart_ = in_.yStart;
    curYEnd_ = in_.yEnd;
    grid_.clear();
}

namespace {

// Where a trace's points lie on the grid, whose points are those of the
// first trace: grid point p holds the trace's point At(p), or nothing when
// that lies outside the trace. Each trace stands at its own x: a row that
// starts later (a raised start) or ends early (a stopped run) is not moved.
class TracePlacement {
public:
    TracePlacement(const TPlotData& grid, const TPlotData& t)
    {
        const double gridStep = grid.Step;
        if (!(gridStep > 0) || !std::isfinite(gridStep) || !(t.Step > 0) || !std::isfinite(double(t.Step)))
            return;  // no x to go by: point p is the trace's point p
        const double offset = (double(t.XStart) - grid.XStart) / gridStep;
        if (std::fabs(double(t.Step) - gridStep) <= 1e-4 * gridStep && std::isfinite(offset)) {
            // Same spacing: a whole number of points apart.
            offset_ = int(std::clamp(std::nearbyint(offset), -1e9, 1e9));
            return;
        }
        uniform_ = false;
        scale_ = gridStep / t.Step;
        origin_ = (double(grid.XStart) - t.XStart) / t.Step;
    }
    int At(int p) const
    {
        if (uniform_)
            return p - offset_;
        const double q = std::nearbyint(origin_ + p * scale_);
        return q >= 0 && q < 2147483647.0 ? int(q) : -1;
    }

private:
    bool uniform_ = true;
    int offset_ = 0;
    double scale_ = 1, origin_ = 0;
};

} // namespace

void ContourMapModel::Bin()
{
    const int visible = lastPoint_ - firstPoint_;
    // Never more points per bin than are visible: the map keeps a column.
    resolution_ = std::max(1, std::min(options_.Resolution, visible));
    const int R = resolution_;
    nx_ = std::max(0, visible / R);
    ny_ = std::max(0, lastTrace_ - firstTrace_);
    // A cell no trace measured holds no value: it is left out of the z
    // range, and no contour line runs through it.
    grid_.assign(size_t(nx_), TDoubleArray(size_t(ny_), kNoData));
    float zMax = float(kZMaxStart), zMin = float(kZMinStart);
    const bool logMode = options_.LinLog == 2;
    const TPlotData* gridTrace = in_.traces.empty() ? nullptr : in_.traces.front();

    // Column blocks keep the writes into the [column][row] grid in cache
    // while each trace is read along its points.
    constexpr int kBlock = 64;
    for (int j0 = 0; j0 < nx_; j0 += kBlock) {
        const int j1 = std::min(nx_, j0 + kBlock);
        for (int row = 0; row < ny_; ++row) {
            const TPlotData& t = *in_.traces[size_t(lastTrace_ - 1 - row)];
            const int count = t.points();
            const float* data = t.Data.data();
            const TracePlacement place(*gridTrace, t);
            for (int j = j0; j < j1; ++j) {
                const int p0 = firstPoint_ + j * R;
                float sum = 0;
                int measured = 0;
                for (int p = p0; p < p0 + R; ++p) {
                    const int q = place.At(p);
                    if (q < 0 || q >= count)
                        continue;
                    ++measured;
                    const float v = data[q];
                    if (!logMode)
                        sum += v;
                    else if (v > 0)
                        sum += float(log10Positive(v));
                }
                if (measured == 0)
                    continue;
                if (!std::isfinite(sum))
                    sum = 0;
                // The mean of the points the trace has in the bin (all R of
                // them inside its range).
                const float cell = sum / float(measured);
                grid_[size_t(j)][size_t(row)] = cell;
                zMax = std::max(zMax, cell);
                zMin = std::min(zMin, cell);
            }
        }
    }
    gridZMax_ = zMax;
    gridZMin_ = zMin;
    UpdatePixelsPerUnit();
}

void ContourMapModel::FixZRange()
{
    if (zFixed_)
        return;
    float zMax = float(kZMaxStart), zMin = float(kZMinStart);
    for (const auto& column : grid_)
        for (float v : column) {
            if (std::isnan(v))
                continue;
            zMax = std::max(zMax, v);
            zMin = std::min(zMin, v);
        }
    fixedZMax_ = zMax;
    fixedZMin_ = zMin;
    zFixed_ = true;
}

void ContourMapModel::UpdatePixelsPerUnit()
{
    // A zero span takes span 1, so positions stay finite.
    const double xSpan = curXEnd_ - curXStart_;
    const double ySpan = curYEnd_ - curYStart_;
    pixelsPerX_ = (map_.right - map_.left) / (xSpan == 0 ? 1.0 : xSpan);
    pixelsPerY_ = (map_.bottom - map_.top) / (ySpan == 0 ? 1.0 : ySpan);
}

double ContourMapModel::ColumnPixel(int column) const
{
    // A column's value is the middle of the points it bins.
    const double point = firstPoint_ + column * double(resolution_) + (resolution_ - 1) / 2.0;
    return map_.left + (in_.xStart + xStep_ * point - curXStart_) * pixelsPerX_;
}

double ContourMapModel::RowPixel(int rowFromTop) const
{
    const int trace = lastTrace_ - 1 - rowFromTop;
    return map_.bottom - (in_.yStart + yStep_ * trace - curYStart_) * pixelsPerY_;
}

void ContourMapModel::SetMapRect(const PaneRect& map)
{
    map_ = map;
    UpdatePixelsPerUnit();
    colX_.resize(size_t(nx_));
    for (int i = 0; i < nx_; ++i)
        colX_[size_t(i)] = float(ColumnPixel(i));
    rowY_.resize(size_t(ny_));
    for (int j = 0; j < ny_; ++j)
        rowY_[size_t(j)] = float(RowPixel(j));
}

void ContourMapModel::ComputeLevels()
{
    const int count = std::max(0, options_.ContourCount);
    const double base = options_.ScaleFromZero ? 0.0 : gridZMin_;
    const double span = options_.ScaleFromZero ? gridZMax_ : gridZMax_ - gridZMin_;
    levels_.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        levels_[size_t(k)] = base + k * span / count;
}

int ContourMapModel::Trace()
{
    contours_.clear();
    return TraceContours(grid_, levels_, colX_, options_, int(levels_.size()), ny_ - 1, nx_ - 1, contours_,
                         rowY_);
}

void ContourMapModel::Recalculate()
{
    Bin();
    FixZRange();
    SetMapRect(map_);
    ComputeLevels();
    Trace();
}

namespace {

// The index of the nearest of n evenly spaced positions p(0), p(1), ...
template <class Position>
int nearestIndex(double at, int n, Position p)
{
    if (n < 1)
        return -1;
    const double pitch = n > 1 ? p(1) - p(0) : 0;
    if (pitch == 0 || !std::isfinite(pitch))
        return 0;
    return std::clamp(int(std::floor((at - p(0)) / pitch + 0.5)), 0, n - 1);
}

} // namespace

int ContourMapModel::ColumnAt(int x) const
{
    return nearestIndex(x, nx_, [this](int i) { return ColumnPixel(i); });
}

int ContourMapModel::RowFromTopAt(int y) const
{
    return nearestIndex(y, ny_, [this](int j) { return RowPixel(j); });
}

int ContourMapModel::RowFromBottomAt(int y) const
{
    const int r = RowFromTopAt(y);
    return r < 0 ? -1 : ny_ - 1 - r;
}

int ContourMapModel::SnapX(int x) const
{
    return nx_ < 1 ? x : int(std::nearbyint(ColumnPixel(ColumnAt(x))));
}

int ContourMapModel::SnapY(int y) const
{
    return ny_ < 1 ? y : int(std::nearbyint(RowPixel(RowFromTopAt(y))));
}

bool ContourMapModel::Zoom(int x0, int y0, int x1, int y1)
{
    if (x0 == x1 || y0 == y1 || nx_ < 1 || ny_ < 1)
        return false;
    const int R = resolution_;
    const int cmin = std::min(ColumnAt(x0), ColumnAt(x1)) * R;
    const int cmax = std::max(ColumnAt(x0), ColumnAt(x1)) * R;
    const int rmin = std::min(RowFromBottomAt(y0), RowFromBottomAt(y1));
    const int rmax = std::max(RowFromBottomAt(y0), RowFromBottomAt(y1));
    if (cmax - cmin <= 1 || rmax - rmin <= 1)
        return false;
    grid_.clear();
    // The corners stand on columns and rows: both edges are kept.
    lastPoint_ = firstPoint_ + std::min(nx_ * R, cmax + R);
    firstPoint_ += std::max(cmin, 0);
    lastTrace_ = firstTrace_ + std::min(ny_, rmax + 1);
    firstTrace_ += std::max(rmin, 0);
    // The axes run from the first to the last point (trace) kept.
    curXStart_ = in_.xStart + xStep_ * firstPoint_;
    curXEnd_ = in_.xStart + xStep_ * (lastPoint_ - 1);
    curYStart_ = in_.yStart + yStep_ * firstTrace_;
    curYEnd_ = in_.yStart + yStep_ * (lastTrace_ - 1);
    if (curXStart_ == curXEnd_)
        curXEnd_ = std::nearbyint(in_.xEnd);
    if (curYStart_ == curYEnd_)
        curYEnd_ = std::nearbyint(in_.yEnd);
    Recalculate();
    return true;
}

} // namespace vexa
