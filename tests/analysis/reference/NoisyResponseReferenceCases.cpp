// Fits micellar decays measured through a noisy response with the engine,
// as the level-2 dialog sets them up (the response's background estimated
// from its channels, the dialog's start values), and writes each decay,
// the response the engine kept (less its background, over the channels
// that carry its signal), the truth and the engine's result as a JSON list
// on standard output, for a Poisson maximum-likelihood fit in scipy
// (noisy_response_reference.py) to fit them again.
#include "MicellarTestSupport.h"

#include "analysis/ExponentialFit.h"
#include "analysis/Level2Utilities.h"
#include "analysis/MicellarFit.h"

#include <algorithm>
#include <iostream>

using namespace vexa;
using namespace vexa::test;

namespace {

// A decay peak of 1e6 counts on a background of 2, its response of 1e4 at
// its top on a background of 5 counts a channel, both with Poisson noise.
constexpr double kDecayPeak = 1e6;
constexpr MeasuredResponse kNoisyResponse{1e4, 2.5, 5, 0};

void writeCase(std::ostream& out, unsigned seed)
{
    using M = MeasuredMicellar;
    MeasuredResponse measured = kNoisyResponse;
    measured.responseSeed = 1000 + seed;
    const MeasuredMicellar m = measuredMicellar(kDecayPeak, seed, measured);

    MicellarFitInput in;
    in.decay = m.counts;
    in.response = m.response;
    in.responseBackground = float(EstimateBackground(m.response, 0, int32_t(m.response.size()) - 1));
    in.lo = M::kLo;
    in.hi = M::kHi;
    in.channelWidth = M::kWidthNs;
    const MicellarFitResult r = runMicellarFit(in);

    // The response as the engine takes it.
    std::vector<float> kept(m.response.size(), 0.0f);
    for (const ChannelRange& c :
         responseSignalRegions(m.response, 0, int32_t(m.response.size()) - 1, in.responseBackground))
        for (int32_t i = c.first; i <= c.last; ++i)
            kept[size_t(i)] = std::max(m.response[size_t(i)] - in.responseBackground, 0.0f);

    ReferenceFit f;
    f.name = "noisy-response-seed-" + std::to_string(seed);
    f.counts = m.counts;
    f.response = kept;
    f.lo = in.lo;
    f.hi = in.hi;
    f.channelWidth = in.channelWidth;
    f.maxShift = in.maxShiftCh;
    for (int k = 0; k < 6; ++k) {
        f.starts[k] = in.starts[size_t(k)];
        f.held[k] = r.held[size_t(k)];
        f.values[k] = r.values[size_t(k)];
        f.deviations[k] = r.deviations[size_t(k)];
    }
    f.code = r.code;
    f.chiSquare = r.chiSquare;
    f.truth.assign(std::begin(m.truth), std::end(m.truth));
    f.fittedMin = r.fitted.empty() ? 0.0 : double(*std::min_element(r.fitted.begin(), r.fitted.end()));
    writeReferenceFit(out, f);
}

} // namespace

int main()
{
    std::cout << "[";
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::cout << (seed > 1 ? ",\n" : "");
        writeCase(std::cout, seed);
    }
    std::cout << "]\n";
    return 0;
}
