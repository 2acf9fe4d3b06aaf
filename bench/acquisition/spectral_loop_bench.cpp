// The spectral point loop's own cost per point: RunSpectralScan over 2001
// and 201 points x 3 passes with the counter library read for each point
// (its dwell passing on the manual clock), the live plot drawn point by
// point and the message pump between points; the monochromator moves of
// the instrument answer at once. Prints points per second for both sizes:
// the loop must stay flat in the point count (no whole-trace repaint per
// point).
#include "BenchSpectralInstrument.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double pointsPerSecond(int points)
{
    constexpr int passes = 3;
    auto* container = new TMeasContainer("", 1000, "Emission Scan");
    auto owned = std::make_unique<TExEmSpectralScan>("Bench", 200, "Emission Scan");
    owned->SetScanParameters(300, 300 + 0.25f * float(points - 1), 0.25f, 0.1f, passes);
    TExEmSpectralScan& scan = *owned;
    container->AddScanAndShow(std::move(owned));
    auto* window = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
    window->resize(800, 600);
    vexa::bench::NoLamp lamp;
    const auto t0 = std::chrono::steady_clock::now();
    const int result = vexa::RunSpectralScan(scan, window, 0, 0, 1, 0, 0, lamp);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (result != 0)
        std::fprintf(stderr, "the run ended with %d\n", result);
    delete window;
    return points * passes / s;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray registry = (QDir::tempPath() + "/vexa-bench-registry").toLocal8Bit();
    setenv("VEXA_REGISTRY_DIR", registry.constData(), 1);
    QApplication app(argc, argv);
    vexa::bench::SpectralBenchStage stage;

    const double small = pointsPerSecond(201);
    const double large = pointsPerSecond(2001);
    std::printf("spectral-loop-201x3 %.0f points/s\n", small);
    std::printf("spectral-loop-2001x3 %.0f points/s\n", large);
    return 0;
}
