// The decay acquisition loop's overhead per block read, for 4096 channels:
// the card library's GetData on the emulated card (a run with a manual
// stop), the sum into the scan's work array and the live plot refresh
// (AddCardCounts), and the message pump. Prints the microseconds per block
// of each part and of the whole block.
#include "acquisition/DecayAcquisition.h"
#include "BenchMainWindow.h"
#include "plots/Plot2DWindowFactory.h"
#include "platform/Registry.h"
#include "hardware/TLifetimeDLL.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kChannels = 4096;
constexpr int kBlocks = 400;

double microsecondsPerBlock(const std::function<void()>& f)
{
    f(); // not timed
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlocks; ++i)
        f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count()
           / kBlocks;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray registry = (QDir::tempPath() + "/vexa-bench-registry").toLocal8Bit();
    setenv("VEXA_REGISTRY_DIR", registry.constData(), 1);
    QApplication app(argc, argv);

    // Parameter set 0: 4096 channels over 50 ns, stopped by hand.
    const std::string set = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";
    vexa::Registry& r = vexa::Registry::instance();
    r.writeDWord(vexa::Hive::LocalMachine, set, "TimeRangeIndex", 4);
    r.writeDWord(vexa::Hive::LocalMachine, set, "NumChansDivIndex", 0);
    r.writeDWord(vexa::Hive::LocalMachine, set, "StopConditionIndex", 2);

    TLifetimeDLL card(nullptr, TLifetimeDLL::QazPCIIndex, false);
    if (!card.Usable) {
        std::fprintf(stderr, "%s\n", card.UnusableMessage().c_str());
        return 1;
    }
    card.SetDefaultAcqMode(0);
    card.SetDefaultsForGeometry(0);
    card.SelectParamSet(0);
    TLifetimeSetupParams setup{};
    card.GetSetupParams(&setup);

    // The window opens on its own, at the size it opens with.
    vexa::bench::BenchMainWindow main(QSize(640, 480), true);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);
    auto* container = new TMeasContainer("Decay", 1500, "Multiple Scans");
    auto owned = std::make_unique<TTimeScan>("Decay1", 5000, "Time Scan");
    owned->SetTimeAxis(static_cast<int32_t>(setup.ChannelsPerPage), 1, setup.TimePerChannelNs, 1, 20);
    owned->AllocateData();
    TTimeScan& scan = *owned;
    container->AddScanAndShow(std::move(owned));
    auto* window = dynamic_cast<TPlot2dLifetimeDlg*>(container->GetPlotWindow());
    window->resize(800, 600);

    std::vector<uint32_t> page(kChannels);
    std::vector<float> work(kChannels);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
    card.StartAcquisition();
    if (card.GetData(pages) != 0 || card.CheckAcquiring() == 0) {
        std::fprintf(stderr, "the card does not acquire\n");
        return 1;
    }
    bool first = true;
    const double getData = microsecondsPerBlock([&] { card.GetData(pages); });
    const double addCounts = microsecondsPerBlock([&] {
        vexa::AddCardCounts(scan, work, page, first, window);
        first = false;
    });
    const double block = microsecondsPerBlock([&] {
        card.GetData(pages);
        vexa::AddCardCounts(scan, work, page, false, window);
        QCoreApplication::processEvents();
    });
    card.StopAcquisition();

    std::printf("decay-getdata-4096 %.1f us/block\n", getData);
    std::printf("decay-addcounts-plot-4096 %.1f us/block\n", addCounts);
    std::printf("decay-block-total-4096 %.1f us/block\n", block);
    delete window;
    vexa::installPlotWindowFactory(nullptr);
    return 0;
}
