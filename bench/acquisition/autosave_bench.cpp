// The autosave after each acquisition of an automated lifetime run: a
// multiple-measurement container of 100 and of 400 decays of 4096 channels
// written as its autosave copy (the data file and its record), into the
// autosave folder of a registry folder of the bench's own. Prints the
// milliseconds per autosave; the goal is below 50 ms at 100 decays.
#include "acquisition/RunAutosave.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kChannels = 4096;
constexpr int kRounds = 5;

std::unique_ptr<TMultiContainer> makeContainer(int decays)
{
    auto container = std::make_unique<TMultiContainer>("Sample1", 1520, "Multiple Time Scan", 1000.0f);
    for (int d = 0; d < decays; ++d) {
        auto scan = std::make_unique<TTimeScan>("Decay" + std::to_string(d + 1), 5000, "Time Scan");
        scan->SetTimeAxis(kChannels, 1, 50.0f / kChannels, 1, 20);
        scan->AllocateData();
        for (int i = 0; i < kChannels; ++i)
            scan->Data()[static_cast<size_t>(i)] = static_cast<float>((i * 7919 + d) % 1000);
        container->AddScan(std::move(scan));
    }
    return container;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The copies go into the autosave folder of this registry folder, gone
    // with it at the end: the user's own autosave folder stays as it was.
    QTemporaryDir registryFolder;
    if (!registryFolder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    setenv("VEXA_REGISTRY_DIR", registryFolder.path().toLocal8Bit().constData(), 1);
    for (int decays : {100, 400}) {
        auto container = makeContainer(decays);
        // The first autosave also makes the copy's record: not timed.
        if (!vexa::AutosaveRunContainer(*container, false)) {
            std::fprintf(stderr, "autosave failed\n");
            return 1;
        }
        double best = 1e30;
        for (int r = 0; r < kRounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!vexa::AutosaveRunContainer(*container, false)) {
                std::fprintf(stderr, "autosave failed\n");
                return 1;
            }
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("autosave-%d-decays %.2f ms\n", decays, best);
    }
    return 0;
}
