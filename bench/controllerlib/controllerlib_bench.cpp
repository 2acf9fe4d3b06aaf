// The controller library against the emulated controller on its
// pseudo-terminal, on the real clock, with the shipped configuration:
// command round trips per second through the library's exports, with the
// line unpaced and paced at its 9600 baud (goal: at least 90 % of what the
// line carries), and the CPU the process uses while a 10-second move runs
// (goal: under 1 % of a core: waits sleep on the descriptor, they do not
// spin).

#include "controllerlib/Vorb.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int32_t ExcitationMono = 1;
constexpr double Baud = 9600;
constexpr double BitsPerByte = 10; // start, 8 data, stop
const char* const ControllerKey = "\\Software\\Qorv\\Vexa\\6.10\\Emulator\\Controller";

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Round trips of "R,1" per second over `span` seconds.
double readsPerSecond(double span)
{
    int32_t value = 0;
    long n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds(t0) < span) {
        if (VorbReadDevice(nullptr, &value, ExcitationMono) != 0) {
            std::fprintf(stderr, "VorbReadDevice failed\n");
            std::exit(1);
        }
        ++n;
    }
    return double(n) / seconds(t0);
}

// The program's side of one controller power-on: the shipped configuration
// in a registry of its own, the controller pacing its line or not.
bool bringOnline(const QTemporaryDir& registry, bool pacedLine)
{
    setenv("VEXA_REGISTRY_DIR", registry.path().toLocal8Bit().constData(), 1);
    vexa::Registry& r = vexa::Registry::instance();
    r.importRegFile(VEXA_SHIPPED_CONFIGURATION);
    r.writeDWord(vexa::Hive::LocalMachine, ControllerKey, "PaceLine", pacedLine ? 1 : 0);
    if (VorbInitialiseController(nullptr) != 0 || VorbInitialiseAll(nullptr, 0, 0) != 0) {
        std::fprintf(stderr, "the emulated controller did not come online\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The controller reads its line pacing when it powers on, once in a
    // process: the unpaced figure comes from a child of its own, forked
    // before either side opens the registry or starts a thread.
    QTemporaryDir unpacedRegistry, pacedRegistry;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QCoreApplication app(argc, argv);
        if (!bringOnline(unpacedRegistry, false))
            _exit(1);
        std::printf("controller-round-trips-unpaced %.4g commands/s\n", readsPerSecond(2));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return 1;

    QCoreApplication app(argc, argv);
    if (!bringOnline(pacedRegistry, true))
        return 1;
    // The command "R,1" and its answer "R,1,<steps>", each NUL-ended.
    int32_t steps = 0;
    VorbReadDevice(nullptr, &steps, ExcitationMono);
    const double lineBytes = double(std::string("R,1").size() + 1)
                             + double(("R,1," + std::to_string(steps)).size() + 1);
    const double lineLimit = Baud / BitsPerByte / lineBytes;
    const double paced = readsPerSecond(3);
    std::printf("controller-round-trips-9600-baud %.4g commands/s\n", paced);
    std::printf("controller-round-trips-9600-baud-of-line-limit %.1f %%\n", 100 * paced / lineLimit);

    // 6200 steps of 0.05 nm at 620 steps/s: 350 -> 660 nm in 10 s.
    const int32_t target = steps + 6200;
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t moved = VorbSetDevice(nullptr, ExcitationMono, target);
    const double wall = seconds(t0);
    const double cpu = cpuSeconds() - cpu0;
    if (moved != 0) {
        std::fprintf(stderr, "VorbSetDevice failed\n");
        return 1;
    }
    std::printf("controller-move-seconds %.3f s\n", wall);
    std::printf("controller-move-cpu %.3f %% of a core\n", 100 * cpu / wall);
    return 0;
}
