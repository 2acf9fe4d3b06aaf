// The map row loop's own cost per row: RunScanMap over 50 and 200 rows of
// 701-point emission scans (one pass each), the counter library read at
// each point with its dwell passing on the manual clock, every row drawn
// live into the map's one window. Prints the time per row at both sizes
// beside that of the same scan measured alone in its own window, and the
// map's overhead per row: the time spent outside the rows' own point loops
// (the new row, its trace and annotation, the axis). The overhead must
// stay flat in the number of rows (no per-row work that grows with the
// rows already held) and at most 20 ms.
#include "BenchSpectralInstrument.h"
#include "acquisition/ScanMapRun.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kPoints = 701;

std::unique_ptr<TExEmSpectralScan> newScan()
{
    auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Emission Scan");
    scan->SetScanParameters(300, 300 + 0.25f * float(kPoints - 1), 0.25f, 0.1f, 1);
    return scan;
}

double seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One scan in a window of its own, as the emission scan measures it.
double singleScanSeconds()
{
    auto* container = new TMeasContainer("", 1000, "Emission Scan");
    auto owned = newScan();
    TExEmSpectralScan& scan = *owned;
    container->AddScanAndShow(std::move(owned));
    auto* window = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
    window->resize(800, 600);
    vexa::bench::NoLamp lamp;
    const auto t0 = std::chrono::steady_clock::now();
    vexa::RunSpectralScan(scan, window, 0, 0, 1, 0, 0, lamp);
    const double s = seconds(t0);
    delete window;
    return s;
}

struct RowTimes {
    double total = 0;    // s per row
    double overhead = 0; // s per row outside the rows' own measurement
};

RowTimes timePerRow(int rows)
{
    vexa::ScanMapPlan plan;
    plan.name = "Bench";
    plan.typeName = "Excitation Emission Map";
    plan.axisStart = 250;
    plan.axisStep = 1;
    plan.axisStop = 250 + float(rows - 1);
    plan.rows = rows;
    plan.makeRow = [](int row, float& axis, TBaseLamp*& lamp) {
        axis = 250 + float(row);
        lamp = nullptr;
        return newScan();
    };
    TPlot2dSpectralDlg* window = nullptr;
    double measuring = 0;
    plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, vexa::SwitchableLamp& lamp) {
        if (!window) {
            window = plot;
            window->resize(800, 600);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const int r = vexa::RunSpectralScan(static_cast<TExEmSpectralScan&>(scan), plot, row, 0, 1, 0, 0, lamp);
        measuring += seconds(t0);
        return r;
    };
    const auto t0 = std::chrono::steady_clock::now();
    const int result = vexa::RunScanMap(plan);
    const double s = seconds(t0);
    if (result != 0)
        std::fprintf(stderr, "the map ended with %d\n", result);
    delete window;
    return {s / rows, (s - measuring) / rows};
}

} // namespace

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);
    vexa::bench::SpectralBenchStage stage;

    // The first scan binds the counter library and warms the caches.
    singleScanSeconds();
    double single = 0;
    for (int i = 0; i < 3; ++i)
        single += singleScanSeconds() / 3;
    const RowTimes small = timePerRow(50);
    const RowTimes large = timePerRow(200);
    std::printf("map-single-scan-701 %.2f ms\n", single * 1e3);
    std::printf("map-row-50x701 %.2f ms\n", small.total * 1e3);
    std::printf("map-row-200x701 %.2f ms\n", large.total * 1e3);
    std::printf("map-overhead-per-row-50 %.3f ms\n", small.overhead * 1e3);
    std::printf("map-overhead-per-row-200 %.3f ms\n", large.overhead * 1e3);
    return 0;
}
