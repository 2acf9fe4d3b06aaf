// Figures of the processing workflows, the operation itself (no window):
//   smooth9_1000x4096       SmoothScans "9" over 1000 spectra of 4096 points
//   subtract_1000x4096      CombineContainer Subtract, same container
//   slices_1000rows_100     MakeSlices of 1000 rows into 100 slices
//   peaks_1000x4096         peak search of 1000 spectra
// Goals: 100 ms, 100 ms, 50 ms, 200 ms. Each figure is the best of 5 runs.
#include "BenchSpectra.h"
#include "analysis/DataSlicing.h"
#include "analysis/PeakSearch.h"
#include "analysis/ScanCombine.h"
#include "analysis/ScanTransforms.h"
#include "core/TMapContainer.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Times smoothing, subtraction, slicing and peak search on generated spectra. One container of
// 1000 spectra serves smoothing, subtraction and the peak search, while slicing gets a map
// container of its own with a row axis. All inputs are built before the timed calls, and each
// operation's lambda is run five times over the same input.
constexpr int kScans = 1000;

// The lambdas drop their result before returning, so freeing it is part of the time.
double bestMs(const std::function<void()>& run)
{
    double best = 1e300;
    for (int k = 0; k < 5; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    QTemporaryDir registry;
    qputenv("VEXA_REGISTRY_DIR", registry.path().toUtf8());

    TMeasContainer spectra("Spectra", 1000, "Multiple Scans");
    for (int i = 0; i < kScans; ++i)
        spectra.AddScan(vexa::bench::benchSpectrum(i));
    spectra.UpdateXRange();
    // Index 7 puts the tall peak of this spectrum at point 2055, against 2048 for index 0.
    auto operand = vexa::bench::benchSpectrum(7);

    std::printf("smooth9_1000x4096 %.1f ms\n",
                bestMs([&] { auto r = vexa::SmoothScans(spectra, 3); }));
    std::printf("subtract_1000x4096 %.1f ms\n", bestMs([&] {
                    auto r = vexa::CombineContainer(
                        {&spectra, operand.get(), vexa::CombineOp::Subtract, false});
                }));

    TMapContainer map("Map", 1300, "Emission Map");
    // The end is inclusive: 1000 rows need 999 steps of 0.5, from 300 to 799.5.
    map.SetMapAxis(300, 300 + 999 * 0.5f, 0.5f);
    map.SetAxisTitles("Channels", "", "");
    for (int i = 0; i < 1000; ++i)
        map.AddScan(vexa::bench::benchSpectrum(i));
    map.SetAxisTitles("Channels", "", "");
    // The mode and the slice setup are worked out once, outside the timing, and must come from the
    // same map that is sliced.
    const auto info = vexa::DetermineMode(map);
    vexa::TSliceSetup setup;
    vexa::EvenSlices(info, 100, setup);
    std::printf("slices_1000rows_100 %.1f ms\n",
                bestMs([&] { auto r = vexa::MakeSlices(map, info, setup); }));

    const vexa::TPeakContaints search(vexa::PeakSearchSettings::Defaults());
    // One run covers all the spectra, so 200 ms here is 0.2 ms per spectrum.
    std::printf("peaks_1000x4096 %.1f ms\n", bestMs([&] {
                    for (int i = 0; i < spectra.ScanCount(); ++i)
                        search.FindScanMarks(static_cast<TScan&>(spectra.GetScan(i)));
                }));
    return 0;
}
