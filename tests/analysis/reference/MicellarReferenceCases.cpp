// Fits synthetic micellar decays with the engine and writes each decay, its
// set-up and the engine's result as a JSON list on standard output, for the
// scipy reference fit (micellar_reference.py) to fit them again.
#include "MicellarTestSupport.h"

#include "analysis/MicellarFit.h"

#include <iostream>

using namespace vexa;
using namespace vexa::test;

namespace {

struct Case {
    const char* name;
    bool response;
    bool shiftHeld;
    double shiftCh;
    L2Weighting weighting;
    unsigned seed;
};

ReferenceFit fitCase(const Case& c)
{
    constexpr int channels = 1024, lo = 20, hi = 1000;
    MicellarTruth truth;
    truth.a = 20;
    truth.b = c.response ? 0.5 : 20000;
    truth.shiftCh = c.response ? c.shiftCh : 0;
    const double sigma = c.weighting == L2Weighting::Gaussian ? 30 : 0;
    const MicellarCase data =
        micellarCase(channels, lo, truth, c.response ? std::optional(GaussianResponse{}) : std::nullopt, c.seed, sigma);

    ReferenceFit f;
    f.name = c.name;
    f.counts = data.counts;
    f.response = data.response;
    f.variances.assign(data.counts.begin(), data.counts.end());
    f.weighting = int(c.weighting);
    f.lo = lo;
    f.hi = hi;
    f.channelWidth = 0.1;
    MicellarFitInput in;
    for (int k = 0; k < 6; ++k)
        f.starts[k] = in.starts[size_t(k)];
    f.held[tMicellarModel::Shift] = c.shiftHeld || !c.response;
    if (c.shiftHeld)
        f.starts[tMicellarModel::Shift] = c.shiftCh;

    in.decay = f.counts;
    in.response = f.response;
    in.variances = f.variances;
    in.weighting = c.weighting;
    in.lo = lo;
    in.hi = hi;
    in.channelWidth = float(f.channelWidth);
    for (int k = 0; k < 6; ++k) {
        in.starts[size_t(k)] = f.starts[k];
        in.held[size_t(k)] = f.held[k];
    }
    const MicellarFitResult r = runMicellarFit(in);
    f.code = r.code;
    for (int k = 0; k < 6; ++k) {
        f.values[k] = r.values[size_t(k)];
        f.deviations[k] = r.deviations[size_t(k)];
    }
    f.chiSquare = r.chiSquare;
    return f;
}

} // namespace

int main()
{
    const Case cases[] = {
        {"tail-poisson", false, false, 0, L2Weighting::Poisson, 101},
        {"tail-gaussian", false, false, 0, L2Weighting::Gaussian, 102},
        {"tail-variances", false, false, 0, L2Weighting::Variances, 103},
        {"response-free-shift", true, false, 2.3, L2Weighting::Poisson, 104},
        {"response-free-negative-shift", true, false, -1.6, L2Weighting::Poisson, 105},
        {"response-held-shift", true, true, 2.3, L2Weighting::Poisson, 106},
        {"response-gaussian", true, false, 0.7, L2Weighting::Gaussian, 107},
        {"response-variances", true, false, 3.4, L2Weighting::Variances, 108},
    };
    std::cout << "[";
    bool first = true;
    for (const Case& c : cases) {
        std::cout << (first ? "" : ",\n");
        first = false;
        writeReferenceFit(std::cout, fitCase(c));
    }
    std::cout << "]\n";
    return 0;
}
