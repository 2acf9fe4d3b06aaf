// The autosave after each acquisition of an automated lifetime run: a
// multiple-measurement container of 100 and of 400 decays of 4096 channels
// saved into its rotating pair of temporary files (old deleted, current
// renamed, container written). Prints the milliseconds per autosave; the
// goal is below 50 ms at 100 decays.
#include "acquisition/TLTSetupScanDlg.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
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
    const std::string folder = vexa::tempFolder();
    const std::string oldName = vexa::createTempFile(folder, "~QA");
    const std::string currentName = vexa::createTempFile(folder, "QAZ");
    if (oldName.empty() || currentName.empty()) {
        std::fprintf(stderr, "no temporary files\n");
        return 1;
    }
    for (int decays : {100, 400}) {
        auto container = makeContainer(decays);
        vexa::SaveToRotatingPair(*container, oldName, currentName); // not timed
        double best = 1e30;
        for (int r = 0; r < kRounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!vexa::SaveToRotatingPair(*container, oldName, currentName)) {
                std::fprintf(stderr, "autosave failed\n");
                return 1;
            }
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("autosave-%d-decays %.2f ms\n", decays, best);
    }
    QFile::remove(QString::fromStdString(oldName));
    QFile::remove(QString::fromStdString(currentName));
    return 0;
}
