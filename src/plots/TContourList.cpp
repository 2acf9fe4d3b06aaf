/*
 * Traces contour levels over a grid as separate straight segments and paints them one at a time.
 * TraceContours splits each cell into four triangles around its centre, looks up how a level cuts
 * each triangle and appends the pieces to the caller's list, in the coordinates of x and y. It
 * doesn't clear the list first, and it returns the list's whole size, earlier entries included.
 * Each segment carries its own colour, width and visibility, which TContour::Draw uses.
 */
#include "plots/TContourList.h"

#include "plots/TPlotContourOptions.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

void TContour::Draw(QPainter& painter)
{
    if (!Visible)
        return;
    // A width above 10 becomes 1 and is stored back in the segment; 10 itself stays.
    if (Width > 10)
        Width = 1;
    // The colour holds red in its lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    painter.setPen(QPen(QColor(int(Colour & 0xFF), int((Colour >> 8) & 0xFF), int((Colour >> 16) & 0xFF)),
                        Width));
    painter.drawLine(int(std::nearbyint(x1)), int(std::nearbyint(y1)), int(std::nearbyint(x2)),
                     int(std::nearbyint(y2)));
}

namespace {

// The published CONREC case table, castab[sh[m1]+1][sh[m2]+1][sh[m3]+1].
constexpr int kCaseTable[3][3][3] = {
    {{0, 0, 8}, {0, 2, 5}, {7, 6, 9}},
    {{0, 3, 4}, {1, 3, 1}, {4, 3, 0}},
    {{9, 6, 7}, {5, 2, 0}, {8, 0, 0}},
};

int signOf(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

int TraceContours(const TPointArray& d, const TZOrderArray& z, const TDoubleArray& x,
                  const TPlotContourOptions& options, int nc, int jub, int iub,
                  TContourList& list, const TDoubleArray& y)
{
    // nc is a count, but iub and jub are last indices, so they are held to size - 1. With 6
    // columns in d and 5 values in x, iub is at most 4. The shortest column limits jub, which
    // keeps the i + 1 and j + 1 reads below in range.
    nc = std::min(nc, int(z.size()));
    iub = std::min(iub, std::min(int(d.size()), int(x.size())) - 1);
    if (nc < 1 || iub < 1 || options.ContourLines.empty())
        return int(list.size());
    for (int i = 0; i <= iub; ++i)
        jub = std::min(jub, int(d[size_t(i)].size()) - 1);
    jub = std::min(jub, int(y.size()) - 1);
    if (jub < 1)
        return int(list.size());

    // The range test and the binary search both rely on z being ascending over its first nc
    // entries.
    const double zLow = z[0];
    const double zHigh = z[size_t(nc - 1)];
    const auto zEnd = z.begin() + nc;
    const size_t lineCount = options.ContourLines.size();

    double h[5], xh[5], yh[5];
    int sh[5];
    for (int j = jub - 1; j >= 0; --j) {
        for (int i = 0; i < iub; ++i) {
            const float c1 = d[size_t(i)][size_t(j)];
            const float c2 = d[size_t(i + 1)][size_t(j)];
            const float c3 = d[size_t(i + 1)][size_t(j + 1)];
            const float c4 = d[size_t(i)][size_t(j + 1)];
            // A cell with a corner never measured has nothing to trace:
            // no line follows the edge of the data.
            if (std::isnan(c1) || std::isnan(c2) || std::isnan(c3) || std::isnan(c4))
                continue;
            const double dmin = std::min(std::min(c1, c4), std::min(c2, c3));
            const double dmax = std::max(std::max(c1, c4), std::max(c2, c3));
            if (dmax < zLow || dmin > zHigh)
                continue;
            // The levels are ascending: start at the first one not below dmin.
            for (auto level = std::lower_bound(z.begin(), zEnd, dmin); level != zEnd && *level <= dmax;
                 ++level) {
                const double zk = *level;
                h[1] = double(c1) - zk;
                h[2] = double(c2) - zk;
                h[3] = double(c3) - zk;
                h[4] = double(c4) - zk;
                xh[1] = xh[4] = x[size_t(i)];
                xh[2] = xh[3] = x[size_t(i + 1)];
                yh[1] = yh[2] = y[size_t(j)];
                yh[3] = yh[4] = y[size_t(j + 1)];
                // The centre takes the mean of the corners: 1, 3, 5 and 7 at level 3 give -2, 0, 2
                // and 4, so 1.
                h[0] = (h[1] + h[2] + h[3] + h[4]) * 0.25;
                xh[0] = (double(x[size_t(i)]) + double(x[size_t(i + 1)])) * 0.5;
                yh[0] = (double(y[size_t(j)]) + double(y[size_t(j + 1)])) * 0.5;
                for (int m = 0; m <= 4; ++m)
                    sh[m] = signOf(h[m]);
                // Styles repeat when there are more levels than styles: with 4 styles, level index
                // 5 uses style 1.
                const auto& style = options.ContourLines[size_t(level - z.begin()) % lineCount];

                // Linear interpolation to the point where the height is zero. Heights -1 at x 10
                // and 3 at x 20 give (30 + 20) / 4 = 12.5. The table asks for this only on sides
                // whose ends have opposite signs, so the divisor is never zero.
                const auto xs = [&](int p, int q) { return (h[q] * xh[p] - h[p] * xh[q]) / (h[q] - h[p]); };
                const auto ys = [&](int p, int q) { return (h[q] * yh[p] - h[p] * yh[q]) / (h[q] - h[p]); };
                for (int m = 1; m <= 4; ++m) {
                    // Each triangle is a corner, the centre and the next corner; after corner 4
                    // comes corner 1 again.
                    const int m1 = m, m2 = 0, m3 = m == 4 ? 1 : m + 1;
                    double x1, y1, x2, y2;
                    // Signs are shifted by one to index the table. Signs -, +, + read [0][2][2],
                    // case 9: the segment runs from side m3-m1 to side m1-m2 and cuts off m1.
                    switch (kCaseTable[sh[m1] + 1][sh[m2] + 1][sh[m3] + 1]) {
                    case 0:
                        // Goes on to the next triangle, since no end points have been set.
                        continue;
                    case 1:
                        x1 = xh[m1], y1 = yh[m1], x2 = xh[m2], y2 = yh[m2];
                        break;
                    case 2:
                        x1 = xh[m2], y1 = yh[m2], x2 = xh[m3], y2 = yh[m3];
                        break;
                    case 3:
                        x1 = xh[m3], y1 = yh[m3], x2 = xh[m1], y2 = yh[m1];
                        break;
                    case 4:
                        x1 = xh[m1], y1 = yh[m1], x2 = xs(m2, m3), y2 = ys(m2, m3);
                        break;
                    case 5:
                        x1 = xh[m2], y1 = yh[m2], x2 = xs(m3, m1), y2 = ys(m3, m1);
                        break;
                    case 6:
                        x1 = xh[m3], y1 = yh[m3], x2 = xs(m1, m2), y2 = ys(m1, m2);
                        break;
                    case 7:
                        x1 = xs(m1, m2), y1 = ys(m1, m2), x2 = xs(m2, m3), y2 = ys(m2, m3);
                        break;
                    case 8:
                        x1 = xs(m2, m3), y1 = ys(m2, m3), x2 = xs(m3, m1), y2 = ys(m3, m1);
                        break;
                    default:  // 9
                        x1 = xs(m3, m1), y1 = ys(m3, m1), x2 = xs(m1, m2), y2 = ys(m1, m2);
                        break;
                    }
                    // A segment with an end at zero or below on either axis is dropped.
                    if (x1 > 0 && y1 > 0 && x2 > 0 && y2 > 0)
                        list.push_back({x1, y1, x2, y2, style.Colour, style.Width, style.Visible});
                }
            }
        }
    }
    return int(list.size());
}
