// The contour view in a plot window on a 1000 x 4096 excitation-emission
// map at 1280 x 1024: one recalculation and paint with 25 levels (goal
// <= 250 ms) and one cursor move with its profiles and readout (goal
// <= 10 ms).
#include "BenchMainWindow.h"
#include "ContourFixture.h"

#include "plots/Plot2DWindowFactory.h"
#include "plots/PlotViewFactory.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlotContourOptions.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);

    vexa::bench::BenchMainWindow main(QSize(1280, 1024), false);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);
    vexa::PlotViewFactory views;
    vexa::installWindowViewFactory(&views);
    globalContourOptions() = TPlotContourOptions();

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    auto t0 = Clock::now();
    auto c = vexa::test::makeEemContainer(1000, 4096);
    std::printf("fixture-1000x4096 %.1f ms\n", ms(t0));
    c->CreatePlotWindow();
    auto* window = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    window->resize(1280, 1024);
    window->AsContourPlot1Click();

    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        t0 = Clock::now();
        window->Redraw();
        best = std::min(best, ms(t0));
    }
    std::printf("contour-recalculate-paint-1280x1024-25-levels %.1f ms\n", best);

    std::vector<double> times;
    const int moves = 200;
    for (int i = 0; i < moves; ++i) {
        const QPoint at(100 + (i * 37) % 700, 120 + (i * 53) % 450);
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        t0 = Clock::now();
        QApplication::sendEvent(window, &move);
        times.push_back(ms(t0));
    }
    // The first move builds the live profiles' pens and fonts; the load
    // of a shared machine shows in the worst of the others.
    const double first = times.front();
    std::sort(times.begin() + 1, times.end());
    std::printf("contour-cursor-move %.2f ms median (first %.2f ms, 95th %.2f ms)\n", times[moves / 2], first,
                times[size_t(moves * 95 / 100)]);
    window->SuppressSavePrompt();
    delete window;
    vexa::installWindowViewFactory(nullptr);
    vexa::installPlotWindowFactory(nullptr);
    return 0;
}
