// The contour and 3-D engines on large maps: tracing a 1024 x 1024 grid at
// 20 levels, binning 1000 traces of 4096 points (linear and log), and one
// 3-D render of 200 x 4096 at 1280 x 1024 (canvas creation apart).
// Goals: tracing <= 30 ms, binning <= 30 ms linear and <= 60 ms log,
// render <= 400 ms. With python3-contourpy installed, its serial
// algorithm is timed on the same grid and levels for the ratio.
#include "platform/Registry.h"
#include "plots/ContourMapModel.h"
#include "plots/TContourList.h"
#include "plots/TPlotContourOptions.h"
#include "plots/TPlot3D.h"
#include "plots/TPlot3DCanvas.h"
#include "plots/TPlot3DOptions.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Generates a smooth map with two Gaussian peaks, 1000 high at 340/450 and 600 high at 480/620,
// and times contour tracing, binning and 3-D rendering on it. Each stage has its own block in
// main, so its grids and traces are freed before the next one starts. Tracing fills a square grid
// directly from the function and also hands it to Python through a temporary file; the other two
// stages take rows of traces. Whatever stands inside the timed lambda counts towards a figure, and
// the data is prepared outside it.
double eem(double ex, double em)
{
    const auto g = [](double u) { return std::exp(-0.5 * u * u); };
    return 1000 * g((ex - 340) / 25) * g((em - 450) / 40) + 600 * g((ex - 480) / 30) * g((em - 620) / 50);
}

// Best of `runs` timings, in milliseconds.
double bestMs(int runs, const std::function<void()>& f)
{
    // Larger than any real timing, so the first run replaces it; with runs below 1 this value
    // itself would be returned.
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// Makes one trace per excitation row, with emission along the points. Both rows and points must be
// at least 2, because each is divided by its count less one.
std::vector<TPlotData> eemTraces(int rows, int points)
{
    std::vector<TPlotData> traces{size_t(rows)};
    for (int r = 0; r < rows; ++r) {
        auto& t = traces[size_t(r)];
        t.Count = points;
        t.XStart = 300;
        // The last point falls on XEnd: 4096 points give 4095 steps of about 0.122 over the 500 nm
        // span.
        t.Step = 500.0f / float(points - 1);
        t.XEnd = 800;
        t.Visible = 1;
        t.Data.resize(size_t(points));
        // Rows cover 250 to 550 with both ends included: of 1000 rows, row 0 is at 250 and row 999
        // at 550. The 1 added to each value below keeps the data above zero, where a logarithm is
        // defined.
        const double ex = 250 + 300.0 * r / (rows - 1);
        for (int i = 0; i < points; ++i)
            t.Data[size_t(i)] = float(eem(ex, 300 + 500.0 * i / (points - 1)) + 1);
    }
    return traces;
}

// Returns the best of five runs in milliseconds, or -1 when no figure could be obtained. The
// script times only the line tracing, so interpreter start, imports and file reading stay out of
// the result.
double contourpyMs(const char* gridFile)
{
    // Debian's python3-contourpy lives with the system interpreter, which
    // another python3 earlier on the PATH would not see.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The dash makes Python read the script from standard input, and the quoted EOF keeps the
    // shell from expanding anything inside it. Error output is discarded, so a failed import shows
    // only as a missing number.
    const std::string cmd = std::string(python) + " - " + gridFile + R"( <<'EOF' 2>/dev/null
import sys, time, numpy as np, contourpy
z = np.fromfile(sys.argv[1], dtype=np.float32).reshape(1024, 1024).astype(np.float64)
levels = [z.min() + k * (z.max() - z.min()) / 20 for k in range(20)]
gen = contourpy.contour_generator(z=z, name="serial")
best = 1e30
for _ in range(5):
    t0 = time.perf_counter()
    for lv in levels:
        gen.lines(lv)
    best = min(best, (time.perf_counter() - t0) * 1000)
print(best)
EOF)";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    // popen starts a shell, so it can succeed even when Python or contourpy is absent; the failure
    // then appears here as output without a number.
    double ms = -1;
    if (std::fscanf(p, "%lf", &ms) != 1)
        ms = -1;
    pclose(p);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string registry = "/tmp/vexa-bench-views-registry";
    // The registry folder is always replaced, while a platform already named in the environment is
    // kept. The platform has to be set before the application object is created, which is when Qt
    // reads it.
    setenv("VEXA_REGISTRY_DIR", registry.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    // Tracing: 1024 x 1024 grid, 20 levels.
    {
        const int n = 1024;
        const size_t sn = size_t(n);
        // The first index runs along emission and the second along excitation, the reverse of the
        // row order that eemTraces uses.
        TPointArray grid(sn, TDoubleArray(sn));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                grid[size_t(i)][size_t(j)] = float(eem(250 + 300.0 * j / (n - 1), 300 + 500.0 * i / (n - 1)));
        TDoubleArray x(sn), y(sn);
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = y[size_t(i)] = float(i + 1);
        TPlotContourOptions o;
        o.ContourCount = 20;
        o.ContourLines.resize(20);
        float zMin = 1e30f, zMax = -1e30f;
        for (const auto& c : grid)
            for (float v : c)
                zMin = std::min(zMin, v), zMax = std::max(zMax, v);
        // Level k lies at k twentieths of the range above the minimum, so level 0 is the minimum
        // itself and level 19 is at 95 %. The Python script uses the same formula; change both
        // together or the ratio compares different work.
        TZOrderArray levels(20);
        for (int k = 0; k < 20; ++k)
            levels[size_t(k)] = zMin + k * double(zMax - zMin) / 20;
        TContourList list;
        // Room for about a million segments is taken before timing starts. Each run then clears
        // the list, so the printed segment count belongs to one run and not to five.
        list.reserve(1 << 20);
        const double ms = bestMs(5, [&] {
            list.clear();
            TraceContours(grid, levels, x, o, 20, n - 1, n - 1, list, y);
        });
        std::printf("trace-1024x1024-20-levels %.1f ms (%zu segments)\n", ms, list.size());

        const char* file = "/tmp/vexa-bench-contour-grid.f32";
        if (FILE* f = std::fopen(file, "wb")) {
            // Row-major [j][i] for numpy: z[j, i] = grid[i][j].
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    std::fwrite(&grid[size_t(i)][size_t(j)], sizeof(float), 1, f);
            // Closing flushes the buffered data, which must be on file before the Python process
            // reads it.
            std::fclose(f);
            const double ref = contourpyMs(file);
            // The ratio is the reference time over this tracer's time: 60 ms against 20 ms prints
            // 3.0x, and a value above 1 means this tracer is faster.
            if (ref > 0)
                std::printf("contourpy-serial-same-grid %.1f ms (ratio %.1fx)\n", ref, ref / ms);
            else
                std::printf("contourpy-serial-same-grid not installed\n");
            std::remove(file);
        }
    }

    // Binning 1000 x 4096 at resolution 1.
    {
        // The input below holds pointers to these traces, so the vector must neither be resized
        // nor destroyed while the model is in use.
        const auto traces = eemTraces(1000, 4096);
        vexa::ContourMapInput in;
        for (const auto& t : traces)
            in.traces.push_back(&t);
        in.xStart = 300, in.xEnd = 800, in.yStart = 250, in.yEnd = 550;
        TPlotContourOptions o;
        vexa::ContourMapModel m(in, o);
        std::printf("bin-1000x4096-linear %.1f ms\n", bestMs(5, [&] { m.Bin(); }));
        o.LinLog = 2;
        std::printf("bin-1000x4096-log %.1f ms\n", bestMs(5, [&] { m.Bin(); }));
    }

    // One 3-D render of 200 x 4096 at 1280 x 1024, canvas creation apart.
    {
        const auto traces = eemTraces(200, 4096);
        Plot3DScene scene;
        for (const auto& t : traces)
            scene.rows.push_back(&t);
        // The upper limit is the 1000 of the taller peak plus the 1 that eemTraces adds to every
        // value.
        scene.xStart = 300, scene.xEnd = 800, scene.yMin = 0, scene.yMax = 1001;
        scene.xTitle = "Emission";
        scene.xUnit = "nm";
        scene.yTitle = "Intensity";
        TPlot3DRecord defaults{};
        TPlot3DOptions::FillDefaults(defaults);
        // The registry folder has a fixed path and may hold values from an earlier run. Storing
        // the defaults before the options object is constructed gives each run the same stored
        // settings.
        vexa::Registry::instance().writeBinary(vexa::Hive::CurrentUser, vexa::k3DOptionsKey, vexa::k3DOptionsValue,
                                               std::string(reinterpret_cast<const char*>(&defaults), sizeof defaults));
        TPlot3DOptions options;
        std::unique_ptr<TPlot3DCanvas> canvas;
        // Run once, since the canvas made here is kept for the renders below. It is declared
        // before the plot that uses it and is therefore destroyed after it.
        const double createMs = bestMs(1, [&] { canvas = std::make_unique<TPlot3DCanvas>(1280, 1024, "Arial", 1); });
        TPlot3D plot(scene, options, *canvas);
        std::printf("canvas-create-1280x1024 %.1f ms\n", createMs);
        std::printf("render-3d-200x4096-1280x1024 %.1f ms\n", bestMs(3, [&] { plot.Render(1280, 1024); }));
        options.Rec.DrawContours = 1;
        std::printf("render-3d-200x4096-contours %.1f ms\n", bestMs(3, [&] { plot.Render(1280, 1024); }));
    }
    return 0;
}
