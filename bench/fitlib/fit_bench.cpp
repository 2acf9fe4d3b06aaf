// Time per marquardt_fit call on 4096-channel decays with seeded Poisson
// noise: tail fits and reconvolution fits with a Gaussian response, one to
// three exponentials, each also with flush-to-zero and denormals-are-zero
// forced ("-ftz-daz"; the two timed in turn, the same figure when nothing
// strays into the subnormal range); and the heap allocations a call makes,
// which must not grow with the number of iterations.
#include "../FlushToZero.h"
#include "fitlib/Fitvane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kChannels = FIT_CURVE_CHANNELS;
constexpr int kLast = 4095;

struct Bench {
    const char* name;
    bool convolve;
    int noexp;
};

struct Problem {
    std::vector<float> P = std::vector<float>(kChannels, 0.0f);
    std::vector<float> Y = std::vector<float>(kChannels, 0.0f);
    std::vector<float> W = std::vector<float>(kChannels, 0.0f);
    std::vector<float> F = std::vector<float>(kChannels, 0.0f);
    int32_t pIdm[8] = {};
    int32_t yIdm[8] = {};
    FIT_CONTROL ctrl{};
    EQUATION start{};
};

Problem makeProblem(const Bench& b)
{
    const double tau[3] = {15.0, 120.0, 600.0};
    const double amp[3] = {0.5, 0.1, 0.02};
    Problem p;
    std::mt19937 generator(42);
    const double sigma = 8.0, centre = 200.0, peak = 2.0e4;
    for (int n = 0; n <= kLast; ++n) {
        double mean = 30.0;
        for (int k = 0; k < b.noexp; ++k) {
            if (b.convolve) {
                const double x = n - centre;
                mean += amp[k] * peak * sigma * std::sqrt(M_PI / 2.0)
                        * std::exp(sigma * sigma / (2.0 * tau[k] * tau[k]) - x / tau[k])
                        * std::erfc((sigma * sigma / tau[k] - x) / (sigma * std::sqrt(2.0)));
            } else if (n >= 100) {
                mean += 1.0e4 * amp[k] * std::exp(-(n - 100) / tau[k]);
            }
        }
        p.Y[n] = float(std::poisson_distribution<long>(mean)(generator));
        if (b.convolve && n >= 100 && n <= 400) {
            const double z = (n - centre) / sigma;
            p.P[n] = float(peak * std::exp(-z * z / 2.0));
        }
    }
    p.yIdm[6] = 0;
    p.yIdm[7] = kLast;
    calc_weighting(p.Y.data(), p.yIdm, p.W.data());
    if (b.convolve) {
        p.pIdm[6] = 100;
        p.pIdm[7] = 400;
    }
    p.ctrl.convolve = b.convolve ? 1 : 0;
    p.ctrl.fit_A = 1;
    p.ctrl.noexp = b.noexp;
    p.ctrl.lo = b.convolve ? 150 : 102;
    p.ctrl.hi = kLast;
    for (int k = 0; k < b.noexp; ++k) {
        p.ctrl.fit_T[k] = 1;
        p.start.tau[k] = float(tau[k] * 0.7);
    }
    return p;
}

} // namespace

// With an argument N, each fit runs exactly N times and nothing is timed:
// a repeatable run for instruction counts (valgrind --tool=callgrind); a
// second argument runs only the fits whose name contains it.
int main(int argc, char** argv)
{
    const int fixedCalls = argc > 1 ? std::atoi(argv[1]) : 0;
    const char* only = argc > 2 ? argv[2] : nullptr;
    const Bench benches[] = {
        {"fit-tail-1exp-4096ch", false, 1},         {"fit-tail-2exp-4096ch", false, 2},
        {"fit-tail-3exp-4096ch", false, 3},         {"fit-reconvolution-1exp-4096ch", true, 1},
        {"fit-reconvolution-2exp-4096ch", true, 2}, {"fit-reconvolution-3exp-4096ch", true, 3},
    };
    for (const Bench& b : benches) {
        if (only && !std::strstr(b.name, only))
            continue;
        Problem p = makeProblem(b);
        auto once = [&p] {
            EQUATION eqn = p.start;
            EQN_STATS stats{};
            return marquardt_fit(nullptr, p.P.data(), p.Y.data(), p.W.data(), p.F.data(), p.pIdm,
                                 p.yIdm, &p.ctrl, &eqn, &stats);
        };
        const int result = once();
        if (fixedCalls > 0) {
            for (int i = 1; i < fixedCalls; ++i)
                once();
            std::printf("%s-result %d code\n", b.name, result);
            continue;
        }
        const long before = g_allocations.load();
        once();
        const long perCall = g_allocations.load() - before;

        // The fastest of many calls: the figure least disturbed by other
        // work on the machine; plain and forced calls in turn, so that both
        // see the same load.
        double us[2] = {1e30, 1e30};
        int forcedResult = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            const bool forced = i % 2 == 1;
            const vexa::bench::ForcedFlushToZero modes(forced);
            const auto t0 = std::chrono::steady_clock::now();
            const int r = once();
            const auto t1 = std::chrono::steady_clock::now();
            if (forced)
                forcedResult = r;
            us[forced] = std::min(us[forced], std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        std::printf("%s %.1f us\n", b.name, us[0]);
        std::printf("%s-ftz-daz %.1f us\n", b.name, us[1]);
        if (forcedResult != result)
            std::printf("%s-ftz-daz-result %d code\n", b.name, forcedResult);
        std::printf("%s-result %d code\n", b.name, result);
        std::printf("%s-allocations %ld count\n", b.name, perCall);
    }
    return 0;
}
