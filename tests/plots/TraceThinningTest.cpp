// The thinned polyline of a trace against the full one: both are painted
// with the plot's one-pixel pen into images, which must not differ in a
// single pixel. The traces are drawn at random from the kinds a window
// shows: smooth decays, noisy counts on linear and log axes, spikes, gaps
// and zoomed views whose lines leave the clip.
#include "plots/ColumnDecimation.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vexa;

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;
// The plot area and the clip the engine sets around it.
const QRect kClip(30, 20, 300, 200);
const QRect kDevice(0, 0, kWidth, kHeight);

QImage paint(const std::vector<QPoint>& polyline)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(kClip);
    QPen pen(QColor(200, 0, 40));
    pen.setWidth(1);
    p.setPen(pen);
    p.drawPolyline(polyline.data(), int(polyline.size()));
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += rowA[x] != rowB[x];
    }
    return count;
}

enum class Shape { Smooth, Noisy, FewCounts, Spiky, Sparse };

struct Case {
    const char* name;
    Shape shape;
    bool logAxis;
    int points;
    // The visible part of the x grid and of the plotted y range: below 1,
    // a zoomed view whose lines cross the clip.
    float xShown;
    float yShown;
};

// Counts of a decay of lifetime tau channels on a background, as the
// shape asks.
TPlotData trace(const Case& c, std::mt19937& rng)
{
    TPlotData t;
    t.Count = c.points;
    t.XStart = 0;
    t.Step = 1;
    t.XEnd = float(c.points - 1);
    t.Visible = 1;
    t.Data.resize(size_t(c.points));
    std::uniform_real_distribution<double> u(0, 1);
    const double tau = c.points * (0.05 + 0.3 * u(rng));
    const double peak = 100 + 1e4 * u(rng);
    for (int i = 0; i < c.points; ++i) {
        const double mean = 2 + peak * std::exp(-i / tau);
        double v = mean;
        switch (c.shape) {
        case Shape::Smooth: break;
        case Shape::Noisy: v = std::poisson_distribution<int>(mean)(rng); break;
        case Shape::FewCounts: v = std::poisson_distribution<int>(mean * 0.001)(rng); break;
        case Shape::Spiky: v = u(rng) < 0.02 ? peak * 2 * u(rng) : (u(rng) < 0.02 ? -peak * u(rng) : mean); break;
        case Shape::Sparse: v = std::poisson_distribution<int>(mean)(rng); break;
        }
        t.Data[size_t(i)] = float(v);
    }
    return t;
}

PlotMapping mapping(const Case& c, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0, 1);
    PlotMapping m;
    m.plotLeft = kClip.left();
    m.plotBottom = kClip.bottom();
    const float xSpan = c.points * c.xShown;
    m.xMin = (c.points - xSpan) * u(rng);
    m.xScale = float(kClip.width() - 1) / xSpan;
    const float yTop = c.logAxis ? 4.5f : 2.1e4f;
    const float ySpan = yTop * c.yShown;
    m.yMin = c.logAxis ? (yTop - ySpan) * u(rng) : -0.1f * yTop + (yTop - ySpan) * u(rng);
    m.yScale = float(kClip.height() - 1) / ySpan;
    return m;
}

const Case kCases[] = {
    {"smooth", Shape::Smooth, false, 4096, 1, 1},
    {"smooth, log", Shape::Smooth, true, 4096, 1, 1},
    {"noisy", Shape::Noisy, false, 4096, 1, 1},
    {"noisy, log", Shape::Noisy, true, 4096, 1, 1},
    {"few counts, log (zeros)", Shape::FewCounts, true, 4096, 1, 1},
    {"spikes below zero, log", Shape::Spiky, true, 4096, 1, 1},
    {"spikes", Shape::Spiky, false, 4096, 1, 1},
    {"noisy, zoomed", Shape::Noisy, false, 4096, 0.3f, 0.2f},
    {"noisy, log, zoomed", Shape::Noisy, true, 4096, 0.5f, 0.3f},
    {"fewer points than columns", Shape::Sparse, false, 150, 1, 1},
    {"fewer points than columns, zoomed", Shape::Sparse, true, 150, 0.4f, 0.5f},
};

} // namespace

TEST(TraceThinning, PaintsTheSamePixelsAsTheFullPolyline)
{
    std::mt19937 rng(20261213);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        size_t full = 0, thinned = 0;
        for (int k = 0; k < 120; ++k) {
            const TPlotData t = trace(c, rng);
            const PlotMapping m = mapping(c, rng);
            std::vector<QPoint> all, few;
            tracePolyline(t, m, c.logAxis, all);
            decimateTrace(t, m, c.logAxis, kDevice, few);
            const int differing = differingPixels(paint(all), paint(few));
            ASSERT_EQ(differing, 0) << "trace " << k;
            full += all.size();
            thinned += few.size();
        }
        // A smooth trace keeps about two points a column.
        if (c.shape == Shape::Smooth && c.xShown == 1) {
            EXPECT_LT(thinned, full / 2);
        }
    }
}

// Random walks of pixels: several points in a column that turn up and down,
// repeat and jump, the paths that stress the joins between segments.
TEST(TraceThinning, PixelPathsKeepEveryPaintedPixel)
{
    std::mt19937 rng(7);
    for (const int perColumn : {2, 5, 12, 40}) {
        SCOPED_TRACE(perColumn);
        for (int k = 0; k < 150; ++k) {
            std::uniform_int_distribution<int> step(-6, 6), jump(-120, 120), kind(0, 19);
            std::vector<QPoint> path;
            int x = kClip.left() - 10, y = kClip.center().y();
            while (x < kClip.right() + 10) {
                const int n = 1 + std::uniform_int_distribution<int>(0, 2 * perColumn)(rng);
                for (int i = 0; i < n; ++i) {
                    const int r = kind(rng);
                    y += r == 0 ? jump(rng) : (r == 1 ? 0 : step(rng));
                    path.emplace_back(x, y);
                }
                x += kind(rng) == 0 ? 3 : 1;
            }
            std::vector<QPoint> few;
            decimateToColumns(path, kDevice, few);
            ASSERT_EQ(differingPixels(paint(path), paint(few)), 0) << "path " << k;
        }
    }
}

// The samples in an x range, found by halving on a rising grid and by a
// walk otherwise, against indices worked out by hand.
TEST(TraceThinning, SamplesInXRange)
{
    struct Row {
        const char* name;
        float start, step;
        int count;
        float minX, maxX;
        int first, last;
    } rows[] = {
        {"inside", 0, 0.5f, 100, 10.2f, 20, 21, 41},
        {"ends on samples", 0, 0.5f, 100, 10, 20, 20, 41},
        {"whole trace", 0, 0.5f, 100, -5, 500, 0, 100},
        {"left of the trace", 10, 1, 50, 0, 9.5f, 0, 0},
        {"right of the trace", 10, 1, 50, 60, 70, 0, 0},
        {"between two samples", 0, 1, 50, 3.2f, 3.8f, 4, 4},
        {"falling grid", 70, -1, 50, 60, 80.5f, 0, 11},
        {"falling grid from above the range", 100, -1, 50, 60, 80.5f, 0, 0},
        {"one x", 5, 0, 10, 5, 5, 0, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TPlotData t;
        t.XStart = r.start;
        t.Step = r.step;
        t.Count = r.count;
        t.Data.assign(size_t(r.count), 1.0f);
        const auto [first, last] = samplesInXRange(t, r.minX, r.maxX);
        EXPECT_EQ(last - first, r.last - r.first);
        if (r.last > r.first) {
            EXPECT_EQ(first, r.first);
        }
    }
}
