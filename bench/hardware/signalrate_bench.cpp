// The signal-rate window on the emulated instrument with the shipped
// configuration, on the real clock: the processor time the process uses
// while the window refreshes its rates every 500 ms (each refresh reads the
// lamp and two emission detectors through the controller and the card
// library with a 0.1 s dwell). Goal: under 1 % of a core; the dwells sleep,
// they do not spin. The figure is the difference between the process
// refreshing and the same process with the window open and its timer off.

#include "controllerlib/Vorb.h"
#include "hardware/Devices.h"
#include "hardware/TSignalRate.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <time.h>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir registry;
    setenv("VEXA_REGISTRY_DIR", registry.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    vexa::Registry::instance().importRegFile(VEXA_SHIPPED_CONFIGURATION);
    if (vexa::CreateDevices(VorbInitialiseController(nullptr), VorbInitialiseAll(nullptr, 0, 0)) != 0) {
        std::fprintf(stderr, "the emulated instrument did not come online\n");
        return 1;
    }
    // The flash lamp fires once switched on, as the operator does in its dialog.
    if (vexa::devices().nsLamp->SwitchOn() != 0) {
        std::fprintf(stderr, "the flash lamp did not switch on\n");
        return 1;
    }
    constexpr int SpanMs = 15000;
    int refreshes = 0;
    {
        TSignalRate window(nullptr);
        window.show();
        QLabel* em1 = window.findChild<QLabel*>("Em1Rate");
        // Counts the refreshes (the window's own timer firing).
        QObject::connect(window.findChild<QTimer*>("RefreshTimer"), &QTimer::timeout, [&] { ++refreshes; });
        QTimer* refresh = window.findChild<QTimer*>("RefreshTimer");
        // The process's own idle cost first (the window open, its refresh
        // timer off; the emulated controller's thread runs on), then the
        // same span refreshing: the difference is the refresh's cost.
        auto cpuPercentOver = [&](int ms) {
            const double cpu0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            QTimer::singleShot(ms, &app, &QCoreApplication::quit);
            app.exec();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return 100.0 * (cpuSeconds() - cpu0) / wall;
        };
        // A few refreshes first: the first paints and activation are not
        // the steady state.
        cpuPercentOver(3000);
        refresh->stop();
        const double idle = cpuPercentOver(SpanMs);
        refreshes = 0;
        refresh->start();
        const double running = cpuPercentOver(SpanMs);
        std::printf("signalrate-refreshes %d count\n", refreshes);
        std::printf("signalrate-idle-cpu %.3f %%core\n", idle);
        std::printf("signalrate-running-cpu %.3f %%core\n", running);
        std::printf("signalrate-refresh-cpu %.3f %%core\n", running - idle);
        std::printf("signalrate-last-em1-rate %s cps\n", em1->text().toLatin1().constData());
        window.done(1);
    }
    vexa::FreeDevices();
    return 0;
}
