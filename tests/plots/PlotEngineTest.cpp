// The drawing engine rendered into an image: pixel facts that follow from
// the layout rules and the data, not whole images.
#include "plots/Plot2DEngine.h"
#include "ScriptedUi.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace vexa;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// An analytic decay: 10000 counts at the peak near channel 100, 2.5 ns
// lifetime at 0.05 ns per channel, a flat background of 10.
std::vector<float> decay(int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i < 100 ? 10.0f + 9990.0f * float(i) / 100.0f
                       : 10.0f + 9990.0f * std::exp(-(i - 100) * 0.05f / 2.5f);
    return v;
}

// A Gaussian emission band at 450 nm, 20 nm wide, peak 5200 counts.
std::vector<float> spectrum(int n, float start, float step)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        const float x = start + step * i;
        v[i] = 5200.0f * std::exp(-(x - 450) * (x - 450) / (2 * 20.0f * 20.0f));
    }
    return v;
}

struct Rendered {
    Plot2DEngine engine;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    void render()
    {
        image.fill(Qt::magenta);
        QPainter p(&image);
        engine.DrawPlot(p);
    }
    // The picture kept under that name when VEXA_PLOT_PNG_DIR is set.
    void save(const QString& name) const
    {
        if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
            image.save(QString::fromLocal8Bit(dir) + "/" + name);
    }
};

void setupSpectrum(Plot2DEngine& e, bool grid = false)
{
    e.plotKind = 1;
    e.options.DrawGrid = grid;
    e.SetTargetCanvas(PlotTarget::Window, 0, 0, kWidth, kHeight);
    const auto data = spectrum(401, 300, 1);
    e.SetXAxis("Wavelength", "nm", 700, 300);
    e.AddTrace(0, data.data(), "Emission", int(data.size()), 1, 300);
    e.SetYAxis("Counts", false, 5200, 0);
}

void setupDecay(Plot2DEngine& e)
{
    e.plotKind = 2;  // lifetime: logarithmic by default
    e.options.Kind(2).XScale = 1;
    e.SetTargetCanvas(PlotTarget::Window, 0, 0, kWidth, kHeight);
    const auto data = decay(4096);
    e.SetXAxis("Time", "ns", 4095 * 0.05f, 0);
    e.AddTrace(0, data.data(), "Decay", 4096, 0.05f, 0);
    e.SetYAxis("Counts", true, 10000, 0);
}

TEST(PlotEngine, SpectrumPixelFacts)
{
    Rendered r;
    setupSpectrum(r.engine);
    r.render();
    r.save("spectrum.png");
    const PlotLayout& l = r.engine.layout();
    // Layout of an 800 x 600 target: gap 8/6, y title 40, y labels 56.
    EXPECT_EQ(l.plotLeft, 40 + 56 + 8);
    EXPECT_EQ(l.plotWidth, 568);
    EXPECT_EQ(l.plotTop, 30 + 6);
    EXPECT_EQ(l.plotHeight, 492 - 30);
    // The whole target is painted: background white, no stale pixels.
    EXPECT_EQ(r.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(r.image.pixel(kWidth - 1, kHeight - 1), qRgb(255, 255, 255));
    // Axis box: black frame one gap outside the plot area.
    const int boxLeft = l.plotLeft - l.gapX, boxTop = l.plotTop - l.gapY;
    EXPECT_EQ(r.image.pixel(boxLeft, (l.plotTop + l.plotBottom) / 2), qRgb(0, 0, 0));
    EXPECT_EQ(r.image.pixel((l.plotLeft + l.plotRight) / 2, boxTop), qRgb(0, 0, 0));
    // The peak at 450 nm: 5200 lies at the top tick (5000 is the last tick,
    // plotted max stays 5200); plot colour 1 is grey.
    const float xScale = 568.0f / 400.0f;
    const int peakColumn = l.plotLeft + int(std::lrint((450 - 300) * xScale));
    const int peakRow = l.plotBottom - int(std::lrint(5200.0f * (l.plotHeight / 5200.0f)));
    EXPECT_EQ(r.image.pixel(peakColumn, peakRow), qRgb(128, 128, 128));
    // Ticks 300 .. 700 by 50 without an exponent.
    EXPECT_EQ(r.engine.xTicks().labels.front(), "300");
    EXPECT_EQ(r.engine.xTicks().labels.back(), "700");
    EXPECT_EQ(r.engine.yTicks().exponent, "3");
}

TEST(PlotEngine, DecayOnALogAxis)
{
    Rendered r;
    setupDecay(r.engine);
    r.render();
    r.save("decay.png");
    const PlotLayout& l = r.engine.layout();
    EXPECT_TRUE(r.engine.logY());
    // Peak 10000 at channel 100: log10 10000 = 4 = plotted max (data max
    // is raised by 1e-5 only when the range is thin).
    const PlotMapping m = r.engine.mapping();
    EXPECT_NEAR(r.engine.plotYMax(), 4.0f, 1e-6);
    EXPECT_EQ(m.row(4.0f), l.plotBottom - l.plotHeight);
    EXPECT_EQ(r.image.pixel(m.column(5.0f), m.row(4.0f)), qRgb(128, 128, 128));
    // The grid rows are the log ticks: 1..9 of decades 0..3 and 10^4, whose
    // float power of ten (10000.001) comes out just below log10 = 4 here.
    EXPECT_EQ(r.engine.yTickRows().size(), 37u);
}

TEST(PlotEngine, PeakMarkHangsBelowAPeakAtTheTop)
{
    Rendered r;
    setupSpectrum(r.engine);
    TPlotData* t = r.engine.GetTrace(0);
    t->PeakMarks.assign(size_t(t->Count) + 1, 0);
    t->PeakMarks[150 + 1] = 1;  // entry i marks point i - 1: 450 nm
    r.render();
    const int c = r.engine.mapping().column(450);
    const int top = r.engine.mapping().row(5200);
    const int tick = r.engine.layout().tick;
    EXPECT_NE(r.image.pixel(c, top + 3 * tick), qRgb(128, 128, 128));  // marks off
    t->ShowPeakMarks = 1;
    r.render();
    // Above the point the mark would leave the plot area: it hangs from one
    // to five ticks below the point instead.
    EXPECT_EQ(r.image.pixel(c, top + 3 * tick), qRgb(128, 128, 128));
    EXPECT_EQ(r.image.pixel(c, top + 5 * tick), qRgb(128, 128, 128));
}

TEST(PlotEngine, RefusedLogPlotFallsBackToLinear)
{
    test::ScriptedUi ui;
    ui.answerMessage(MrOk);
    Plot2DEngine e;
    e.plotKind = 1;
    e.SetTargetCanvas(PlotTarget::Window, 0, 0, kWidth, kHeight);
    const float data[] = {-5, 3, 8};
    e.SetXAxis("Wavelength", "nm", 302, 300);
    e.AddTrace(0, data, "s", 3, 1, 300);
    e.SetYAxis("Counts", false, 8, -5);
    e.options.Kind(1).YScale = 1;
    e.ApplyYScaleMode();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Y Range too small or negative\nCannot create log plot");
    EXPECT_EQ(ui.messages()[0].caption, "Plot Error");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(e.options.Kind(1).YScale, 0);
    EXPECT_FALSE(e.logY());
}

// Constant traces autoscaled: each lies well inside the frame (a twentieth
// of the plot height from either edge) and the axis carries readable ticks:
// at least three labels on a linear axis, all of them written, and at
// least two labelled decades on a log axis.
TEST(PlotEngine, FlatTracesLieInsideTheFrameWithReadableTicks)
{
    struct Case {
        const char* name;
        std::vector<float> levels;  // one constant trace per level
        bool log;
        bool fromZero;
        bool switchToLog;  // autoscaled linear, then the log button
    } cases[] = {
        {"anisotropyFromZero", {0.4f}, false, true, false},
        {"anisotropy", {0.4f}, false, false, false},
        {"negative", {-0.4f}, false, true, false},
        {"zero", {0}, false, true, false},
        {"counts", {7}, false, false, false},
        {"polarisedOnLog", {1, 3}, true, true, false},
        {"fiveOnLog", {5}, true, false, false},
        {"oneOnLog", {1}, true, true, false},
        {"polarisedSwitchedToLog", {1, 3}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r;
        Plot2DEngine& e = r.engine;
        e.plotKind = 2;
        e.options.Kind(2).ScaleFromZero = c.fromZero;
        e.SetTargetCanvas(PlotTarget::Window, 0, 0, kWidth, kHeight);
        e.SetXAxis("Time", "ns", 99, 0);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const std::vector<float> data(100, c.levels[i]);
            e.AddTrace(int(i), data.data(), "flat", 100, 1, 0);
        }
        e.SetYAxis("Counts", c.log, 1, 0);
        e.ResetXRange();
        if (c.switchToLog) {
            r.render();
            e.options.Kind(2).YScale = 1;
            e.ApplyYScaleMode();
        }
        r.render();
        r.save(QStringLiteral("flat-") + c.name + ".png");
        const bool log = c.log || c.switchToLog;
        ASSERT_EQ(e.logY(), log);
        const PlotLayout& l = r.engine.layout();
        const PlotMapping m = e.mapping();
        const int margin = l.plotHeight / 20;
        for (float v : c.levels) {
            SCOPED_TRACE(v);
            const int row = m.row(log ? float(std::log10(v)) : v);
            EXPECT_GT(row, l.plotTop + margin);
            EXPECT_LT(row, l.plotBottom - margin);
        }
        if (log) {
            int decades = 0;
            for (const auto& t : plotmath::logTicks(e.plotYMin(), e.plotYMax()))
                decades += t.multiple == 1;
            EXPECT_GE(decades, 2);
        } else {
            const auto& labels = e.yTicks().labels;
            EXPECT_GE(labels.size(), 3u);
            for (const std::string& text : labels)
                EXPECT_FALSE(text.empty());
        }
    }
}

TEST(PlotEngine, CursorLineIsInvertedAndRemovedByASecondDraw)
{
    Rendered r;
    setupSpectrum(r.engine);
    r.render();
    const QImage before = r.image.copy();
    QPainter p(&r.image);
    r.engine.cursorShown = true;
    r.engine.MoveCursor(p, 400);
    const PlotMapping m = r.engine.mapping();
    const int c = m.column(400);
    const int row = r.engine.layout().plotTop + 5;
    EXPECT_EQ(r.image.pixel(c, row), qRgb(0, 0, 0));  // white inverted
    EXPECT_EQ(r.engine.cursorX, 400.0f);
    // Moving it elsewhere restores the old column exactly.
    r.engine.MoveCursor(p, 350);
    for (int y = r.engine.layout().plotTop; y <= r.engine.layout().plotBottom; ++y)
        ASSERT_EQ(r.image.pixel(c, y), before.pixel(c, y)) << y;
    // The band outline drawn twice leaves no trace.
    const QImage withCursor = r.image.copy();
    r.engine.DrawBandOutline(p, 150, 100, 300, 250);
    EXPECT_NE(r.image, withCursor);
    r.engine.DrawBandOutline(p, 150, 100, 300, 250);
    EXPECT_EQ(r.image, withCursor);
}

TEST(PlotEngine, ReadoutFormats)
{
    struct Case { const char* unit; float max; float second, first; const char* text; } cases[] = {
        {"ch", 4095, 0, 0, "0 ch"},
        {"nm", 700, 0, 450.5f, "450.50 nm"},
        {"nm", 700, 460, 450, "450.00 nm to 460.00 nm"},
        {"ns", 20000, 0, 1234.5f, "1.2345e+03 ns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The readout text is drawn; its content is checked through the
        // same formatting the engine applies, by rendering two images with
        // the expected text and the engine's.
        Plot2DEngine e;
        e.SetTargetCanvas(PlotTarget::Window, 0, 0, kWidth, kHeight);
        e.SetXAxis("x", c.unit, c.max, 0);
        QImage a(kWidth, kHeight, QImage::Format_RGB32), b(kWidth, kHeight, QImage::Format_RGB32);
        a.fill(Qt::white);
        b.fill(Qt::white);
        {
            QPainter p(&a);
            e.DrawCursorReadout(p, c.second, c.first);
        }
        {
            QPainter p(&b);
            const PlotBand& band = e.layout().readout;
            e.FitFontToBox(p, c.text, band.width, band.height);
            p.setPen(Qt::black);
            p.drawText(band.left, band.top + QFontMetrics(p.font(), &b).ascent(), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(a, b);
    }
}

} // namespace
