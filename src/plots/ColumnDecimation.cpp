#include "plots/ColumnDecimation.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// a, b, c in order, rising or falling (plateaus included). A NaN key is in
// order with nothing, so its sample is always kept.
template <class Key>
bool inOrder(Key a, Key b, Key c)
{
    return (a <= b && b <= c) || (a >= b && b >= c);
}

// Drops the points of a column's path that lie inside a run that only rises
// or only falls. The aliased stroker paints such a run of vertical segments
// as one segment from its start to its end; a repeated point is an empty
// segment, which paints nothing and leaves the stroker as it was.
void joinRuns(std::vector<QPoint>& col)
{
    if (col.size() < 3)
        return;
    size_t kept = 1;
    for (size_t k = 1; k + 1 < col.size(); ++k) {
        if (inOrder(col[kept - 1].y(), col[k].y(), col[k + 1].y()))
            continue;
        col[kept++] = col[k];
    }
    col[kept++] = col.back();
    col.resize(kept);
}

// Keeps, of a column's path of turns, the two first and two last points
// and every highest or lowest point. The turns in between repaint rows
// inside the column's extent; the extremes decide its edges, and the
// points at either end how the stroker enters and leaves the column.
void keepEndsAndExtremes(std::vector<QPoint>& col)
{
    const size_t n = col.size();
    if (n <= 4)
        return;
    const auto [lo, hi] = std::minmax_element(col.begin(), col.end(),
                                              [](const QPoint& a, const QPoint& b) { return a.y() < b.y(); });
    const int top = lo->y(), bottom = hi->y();
    size_t kept = 2;
    for (size_t k = 2; k + 2 < n; ++k)
        if (col[k].y() == top || col[k].y() == bottom)
            col[kept++] = col[k];
    col[kept++] = col[n - 2];
    col[kept++] = col[n - 1];
    col.resize(kept);
}

// The thinning over any source of samples: column(i), key(i) (a value the
// row follows monotonically, NaN when it may not) and row(i). Rows are
// asked only of the samples the keys cannot drop.
template <class Source>
void thin(int n, const Source& s, const QRect& device, std::vector<QPoint>& out)
{
    out.clear();
    const auto point = [&](int i) { return QPoint(s.column(i), s.row(i)); };
    if (n <= 3) {
        for (int i = 0; i < n; ++i)
            out.push_back(point(i));
        return;
    }
    // The pen's caps go on the path's first and last segments, even when
    // one is empty: those two segments stay as they are.
    out.push_back(point(0));
    thread_local std::vector<int> candidates;
    thread_local std::vector<QPoint> col;
    const int end = n - 1;
    int i = 1;
    int c = s.column(1);
    while (i < end) {
        int j = i + 1;
        int next = c;
        while (j < end && (next = s.column(j)) == c)
            ++j;
        // Samples i .. j - 1 lie in column c.
        candidates.clear();
        candidates.push_back(i);
        if (j - i > 2) {
            auto last = s.key(i);
            auto here = s.key(i + 1);
            for (int k = i + 1; k < j - 1; ++k) {
                const auto after = s.key(k + 1);
                if (!inOrder(last, here, after)) {
                    candidates.push_back(k);
                    last = here;
                }
                here = after;
            }
        }
        if (j - i > 1)
            candidates.push_back(j - 1);
        col.clear();
        for (int k : candidates)
            col.emplace_back(c, s.row(k));
        // The candidates hold the column's highest and lowest rows. A
        // segment that reaches past the device's edge is clipped, which
        // resets the stroker's memory of its last pixel: there the path
        // goes as it is.
        const bool inside = c >= device.left() && c <= device.right()
            && std::all_of(col.begin(), col.end(), [&](const QPoint& q) {
                   return q.y() >= device.top() && q.y() <= device.bottom();
               });
        if (!inside) {
            for (int k = i; k < j; ++k)
                out.push_back(point(k));
            i = j;
            c = next;
            continue;
        }
        joinRuns(col);
        if (col.size() > 4) {
            keepEndsAndExtremes(col);
            joinRuns(col);
        }
        out.insert(out.end(), col.begin(), col.end());
        i = j;
        c = next;
    }
    out.push_back(point(end));
}

struct TraceSamples {
    const TPlotData& t;
    const PlotMapping& m;
    bool logAxis;

    int column(int i) const { return m.column(traceX(t, i)); }
    // The row falls as the value rises; on a log axis a value <= 0 is
    // plotted as 1. A value that is not finite may meet a zero scale as NaN.
    float key(int i) const
    {
        const float v = t.Data[size_t(i)];
        if (!std::isfinite(v))
            return NAN;
        return logAxis && !(v > 0) ? 1.0f : v;
    }
    int row(int i) const { return m.row(toPlotY(logAxis, t.Data[size_t(i)])); }
};

struct PixelSamples {
    const std::vector<QPoint>& points;
    int column(int i) const { return points[size_t(i)].x(); }
    int key(int i) const { return points[size_t(i)].y(); }
    int row(int i) const { return points[size_t(i)].y(); }
};

} // namespace

std::pair<int, int> samplesInXRange(const TPlotData& t, float minX, float maxX)
{
    const int n = t.points();
    if (t.Step > 0 && std::isfinite(t.Step) && std::isfinite(t.XStart)) {
        // x rises with i, so each condition turns once along the trace: the
        // first sample where it no longer holds is found by halving.
        const auto firstFailing = [&](auto holds) {
            int lo = 0;
            for (int count = n; count > 0;) {
                const int half = count / 2;
                if (holds(traceX(t, lo + half))) {
                    lo += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            return lo;
        };
        const int first = firstFailing([&](float x) { return x < minX; });
        const int last = firstFailing([&](float x) { return !(x > maxX); });
        return {first, std::max(first, last)};
    }
    int first = -1, last = 0;
    for (int i = 0; i < n; ++i) {
        const float x = traceX(t, i);
        if (x > maxX)
            break;
        if (x < minX)
            continue;
        if (first < 0)
            first = i;
        last = i + 1;
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last};
}

void tracePolyline(const TPlotData& t, const PlotMapping& m, bool logAxis, std::vector<QPoint>& out)
{
    const int n = t.points();
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = QPoint(m.column(traceX(t, i)), m.row(toPlotY(logAxis, t.Data[size_t(i)])));
}

void decimateTrace(const TPlotData& t, const PlotMapping& m, bool logAxis, const QRect& device,
                   std::vector<QPoint>& out)
{
    thin(t.points(), TraceSamples{t, m, logAxis}, device, out);
}

void decimateToColumns(const std::vector<QPoint>& points, const QRect& device, std::vector<QPoint>& out)
{
    thin(int(points.size()), PixelSamples{points}, device, out);
}

} // namespace vexa
