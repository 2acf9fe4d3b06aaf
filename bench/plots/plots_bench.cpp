// Redraws of a plot window holding 10 decays of 4096 points each (the whole
// plot into the back buffer, as a resize or a live rescale does), and the
// blocks of 4096 changed points a live decay window takes per second.
#include "BenchMainWindow.h"
#include "plots/Plot2DWindowFactory.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TScan.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);

    vexa::bench::BenchMainWindow main(QSize(1024, 768), false);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);

    auto c = std::make_unique<TMeasContainer>("Bench", 1500, "Time Scan");
    for (int t = 0; t < 10; ++t) {
        auto s = std::make_unique<TScan>("Decay " + std::to_string(t), 1500, "Time Scan", 2);
        s->SetRange(0, 4095 * 0.05f, 0.05f);
        auto& d = s->Data();
        d.resize(4096);
        const float tau = 1.0f + 0.5f * float(t);
        for (int i = 0; i < 4096; ++i)
            d[size_t(i)] = 10.0f + 10000.0f * std::exp(-i * 0.05f / tau) + float((i * 7919 + t) % 13);
        s->SetAxisTitles("Time", "ns", "Counts");
        s->UpdateYRange();
        c->AddScan(std::move(s));
    }
    c->CreatePlotWindow();
    auto* window = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    window->Redraw();

    using Clock = std::chrono::steady_clock;
    int redraws = 0;
    const auto start = Clock::now();
    double seconds = 0;
    while (seconds < 2.0) {
        // A rescale marks the ticks dirty: the full work of a redraw.
        window->engine().InvalidateTicks();
        window->Redraw();
        ++redraws;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("redraws-per-second %.1f 1/s\n", redraws / seconds);
    window->SuppressSavePrompt();
    delete window;

    // A live decay: the first block, then blocks in which every count grew.
    auto lc = std::make_unique<TMeasContainer>("Live", 1500, "Time Scan");
    auto ls = std::make_unique<TScan>("Decay", 1500, "Time Scan", 2);
    ls->SetRange(0, 4095 * 0.05f, 0.05f);
    ls->Data().assign(4096, 0.0f);
    lc->AddScan(std::move(ls));
    TMeasContainer& live = *lc.release();
    auto* lw = dynamic_cast<TPlot2dLifetimeDlg*>(
        factory.CreatePlotWindow(vexa::PlotWindowKind::Lifetime, live, "Live", true));
    lw->SetupAxes();
    lw->InitTrace(0, "Decay", 4096, 0.05f, 0);
    std::vector<float> block(4096);
    for (int i = 0; i < 4096; ++i)
        block[size_t(i)] = 1.0f + 10000.0f * std::exp(-i * 0.05f / 2.5f);
    AddLifetimeLine(lw, 0, block.data(), 4096);
    int blocks = 0;
    const auto liveStart = Clock::now();
    seconds = 0;
    while (seconds < 2.0) {
        for (float& v : block)
            v += 1.0f;
        ReplaceLifetimeLine(lw, 0, block.data(), 4096);
        ++blocks;
        seconds = std::chrono::duration<double>(Clock::now() - liveStart).count();
    }
    std::printf("replaced-blocks-per-second %.1f 1/s\n", blocks / seconds);
    lw->ClearLiveMode();
    lw->SuppressSavePrompt();
    delete lw;
    return 0;
}
