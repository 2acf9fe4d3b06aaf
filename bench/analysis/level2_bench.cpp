// Time per micellar fit of a 4096-channel decay with a response and a free
// shift, from the micellar dialog's default starts, and scipy's
// least_squares on the same decay, by the reference's direct convolution
// and by FFT convolution with an analytic Jacobian, when python3 with scipy
// is installed; our fit also with flush-to-zero and denormals-are-zero
// forced ("-ftz-daz", timed in turn with the plain fit: the same figure
// when nothing strays into the subnormal range). Prints "figure value unit"
// lines.
#include "../FlushToZero.h"
#include "MicellarTestSupport.h"

#include "analysis/MicellarFit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace vexa;
using namespace vexa::test;

int main()
{
    constexpr int channels = 4096, lo = 20, hi = channels - 10 - 1;
    constexpr double widthNs = 0.025;
    MicellarTruth truth;
    truth.a = 20;
    truth.b = 0.05;
    truth.c = 1.2;
    truth.tau1Ch = 12 / widthNs;
    truth.tau2Ch = 1.5 / widthNs;
    truth.shiftCh = 2.3;
    const MicellarCase data = micellarCase(channels, lo, truth, GaussianResponse{5000, 200, 12}, 4096);

    MicellarFitInput in; // the dialog's default starts
    in.decay = data.counts;
    in.response = data.response;
    in.lo = lo;
    in.hi = hi;
    in.channelWidth = float(widthNs);

    constexpr int runs = 21;
    std::vector<double> ms, forcedMs;
    MicellarFitResult r, forcedResult;
    for (int i = 0; i < 2 * runs; ++i) {
        const bool forced = i % 2 == 1;
        const vexa::bench::ForcedFlushToZero modes(forced);
        const auto start = std::chrono::steady_clock::now();
        (forced ? forcedResult : r) = runMicellarFit(in);
        (forced ? forcedMs : ms)
            .push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(forcedMs.begin(), forcedMs.end());
    const double ours = ms[runs / 2];
    std::printf("level2-micellar-fit-4096-ms %.3f ms\n", ours);
    std::printf("level2-micellar-fit-4096-ftz-daz-ms %.3f ms\n", forcedMs[runs / 2]);
    std::printf("level2-micellar-fit-iterations %d count\n", r.iterations);
    std::printf("level2-micellar-fit-chi2 %.5f chi2\n", r.chiSquare);
    std::printf("level2-micellar-fit-ftz-daz-iterations %d count\n", forcedResult.iterations);
    std::printf("level2-micellar-fit-ftz-daz-chi2 %.5f chi2\n", forcedResult.chiSquare);
    if (r.code != kL2Converged) {
        std::fprintf(stderr, "the fit did not converge: %s\n", level2ResultMessage(r.code));
        return 1;
    }

    const std::string python = VEXA_SCIPY_PYTHON;
    if (python.empty()) {
        std::printf("level2-micellar-fit-scipy-ms skipped (no python3 with scipy)\n");
        return 0;
    }
    ReferenceFit f;
    f.name = "bench";
    f.counts = data.counts;
    f.response = data.response;
    f.lo = lo;
    f.hi = hi;
    f.channelWidth = widthNs;
    for (int k = 0; k < 6; ++k)
        f.starts[k] = in.starts[size_t(k)];
    char path[] = "/tmp/vexa-level2-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 1;
    close(fd);
    {
        std::ofstream out(path);
        writeReferenceFit(out, f);
    }
    const std::string command = python + " " + VEXA_SCIPY_SCRIPT + " --bench " + path + " 5";
    FILE* pipe = popen(command.c_str(), "r");
    double scipyMs = 0, fftMs = 0;
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        double v;
        if (std::sscanf(line, "scipy-ms %lf", &v) == 1)
            scipyMs = v;
        else if (std::sscanf(line, "scipy-fft-ms %lf", &v) == 1)
            fftMs = v;
        else if (std::sscanf(line, "scipy-chi2 %lf", &v) == 1)
            std::printf("level2-micellar-fit-scipy-chi2 %.5f chi2\n", v);
        else if (std::sscanf(line, "scipy-fft-chi2 %lf", &v) == 1)
            std::printf("level2-micellar-fit-scipy-fft-chi2 %.5f chi2\n", v);
    }
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(path);
    if (status != 0 || scipyMs <= 0 || fftMs <= 0) {
        std::fprintf(stderr, "the scipy fit failed\n");
        return 1;
    }
    std::printf("level2-micellar-fit-scipy-ms %.3f ms\n", scipyMs);
    std::printf("level2-micellar-fit-scipy-over-ours %.2f ratio\n", scipyMs / ours);
    // The fast scipy fit (FFT convolution, analytic Jacobian) is the goal's
    // yardstick: scipy time / ours >= 2.
    std::printf("level2-micellar-fit-scipy-fft-ms %.3f ms\n", fftMs);
    std::printf("level2-micellar-fit-scipy-fft-over-ours %.2f ratio\n", fftMs / ours);
    return 0;
}
