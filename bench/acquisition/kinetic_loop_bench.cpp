// The kinetic loop's own cost per point: RunKineticScan over 10^3, 10^4
// and 10^5 points at the finest resolution (0.01 s), with the live trace
// drawn point by point in a lifetime plot window and the message pump
// between points. No detector is configured, so a reading costs nothing
// and the resolution's wait passes on the manual clock (1 ms per read).
// Prints the microseconds per point and the message boxes the run asked
// for: the cost must stay flat in the point count, with no box.
#include "BenchMainWindow.h"
#include "BenchRunWindow.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "platform/Clock.h"
#include "platform/UiService.h"
#include "plots/Plot2DWindowFactory.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Counts message boxes and answers OK, so that a box per point shows in the
// figures rather than stopping the run.
class CountingUi : public vexa::UiService {
public:
    int boxes = 0;
    int messageBox(const vexa::MessageBoxCall&) override { return ++boxes, vexa::MrOk; }
    void beep(vexa::BeepType) override {}
    std::optional<QString> openFileName(const vexa::FileDialogCall&) override { return {}; }
    std::optional<QStringList> openFileNames(const vexa::FileDialogCall&) override { return {}; }
    std::optional<QString> saveFileName(const vexa::FileDialogCall&) override { return {}; }
    std::optional<QString> folderName(const vexa::FileDialogCall&) override { return {}; }
    std::optional<uint32_t> chooseColour(uint32_t) override { return {}; }
    std::optional<vexa::FontChoice> chooseFont(const vexa::FontChoice&) override { return {}; }
    bool choosePrinter(QPrinter&) override { return false; }
};

constexpr float kResolutionS = 0.01f;

double microsecondsPerPoint(int points, int& boxes, CountingUi& ui)
{
    TKineticScanParameters p;
    p.SetTimeRes(kResolutionS);
    p.SetScanTime(kResolutionS * float(points - 1));
    auto* container = new TMultiContainer("Sample1", 1520, "Multiple Time Scan", 1000.0f);
    auto owned = std::make_unique<TKineticScan>("Kinetic1");
    owned->SetTimeAxis(p.Points(), 1, kResolutionS * 1e9f, 1, 0);
    TKineticScan& scan = *owned;
    container->AddScanAndShow(std::move(owned));
    vexa::KineticArm arm;
    arm.scan = &scan;
    arm.window = container->GetPlotWindow();
    const int before = ui.boxes;
    const auto t0 = std::chrono::steady_clock::now();
    const int result = vexa::RunKineticScan({arm}, nullptr, p);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    boxes = ui.boxes - before;
    if (result != 0)
        std::fprintf(stderr, "the run ended with %d\n", result);
    delete arm.window;
    return s * 1e6 / points;
}

} // namespace

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);
    vexa::ManualClock clock(0, 1);
    vexa::ScopedClock scopedClock(clock);
    CountingUi ui;
    vexa::installUi(&ui);
    vexa::bench::BenchRunWindow runWindow;
    vexa::installRunWindow(&runWindow);
    vexa::bench::BenchMainWindow main(QSize(640, 480), true);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);

    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    for (int points = 1000; points <= largest; points *= 10) {
        int boxes = 0;
        const double us = microsecondsPerPoint(points, boxes, ui);
        std::printf("kinetic-loop-%d %.1f us/point, %d message boxes\n", points, us, boxes);
        std::fflush(stdout);
    }

    vexa::installPlotWindowFactory(nullptr);
    vexa::installRunWindow(nullptr);
    vexa::installUi(nullptr);
    return 0;
}
