// Painting a shown plot window of 1000 traces of 4096 points into its back
// buffer, as a new window, a resize or a rescale does:
//   window_paint_smooth_1000x4096     smooth decays on a linear axis
//   window_paint_noisy_log_1000x4096  noisy decays of few counts on a log axis
// Goal: 100 ms. Each figure is the best of 5 paints; every paint redoes the
// ticks, the full work of a redraw.
#include "BenchMainWindow.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "plots/Plot2DWindowFactory.h"
#include "plots/TPlot2DDlg.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kTraces = 1000;
constexpr int kPoints = 4096;
constexpr float kStep = 0.01f;

// A decay of `peak` counts with lifetime tau on a flat background; with
// noise, each point is a Poisson draw of that mean.
std::unique_ptr<TScan> decay(int index, bool noisy, std::mt19937& rng)
{
    auto s = std::make_unique<TScan>("Decay " + std::to_string(index), 1500, "Time Scan", 2);
    s->SetRange(0, (kPoints - 1) * kStep, kStep);
    auto& d = s->Data();
    d.resize(kPoints);
    const double tau = 2.0 + 0.01 * index;
    const double peak = noisy ? 2000.0 : 10000.0 + 10.0 * index;
    for (int i = 0; i < kPoints; ++i) {
        const double mean = 2.0 + peak * std::exp(-i * double(kStep) / tau);
        d[size_t(i)] = noisy ? float(std::poisson_distribution<int>(mean)(rng)) : float(mean);
    }
    s->SetAxisTitles("Time", "ns", "Counts");
    s->UpdateYRange();
    return s;
}

TPlot2DDlg* openWindow(bool noisy)
{
    std::mt19937 rng(12345);
    auto c = std::make_unique<TMeasContainer>("Bench", 1500, "Time Scan");
    for (int t = 0; t < kTraces; ++t)
        c->AddScan(decay(t, noisy, rng));
    c->UpdateXRange();
    TMeasContainer* raw = c.release();
    raw->CreatePlotWindow();
    auto* window = dynamic_cast<TPlot2DDlg*>(raw->GetPlotWindow());
    window->SetLogarithmic(noisy);
    QCoreApplication::processEvents();
    return window;
}

double bestPaintMs(TPlot2DDlg& window)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        window.engine().InvalidateTicks();
        const auto t0 = Clock::now();
        window.Redraw();
        window.repaint();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);

    vexa::bench::BenchMainWindow main(QSize(1024, 768), true);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);

    for (const bool noisy : {false, true}) {
        TPlot2DDlg* window = openWindow(noisy);
        std::printf("%s %.1f ms\n", noisy ? "window_paint_noisy_log_1000x4096" : "window_paint_smooth_1000x4096",
                    bestPaintMs(*window));
        window->SuppressSavePrompt();
        delete window;
    }
    vexa::installPlotWindowFactory(nullptr);
    return 0;
}
