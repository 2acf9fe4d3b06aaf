/*
 * Builds synthetic decays whose true parameters are known and writes fits out as JSON. Both case
 * builders take the noise-free means from micellarMeans, which sums the exponentials of the decay
 * law, and then draw noise from the seed. One GaussianResponse describes both the light the decay
 * is convolved with and the response array handed out, so the two agree. writeReferenceFit stands
 * apart and only formats a finished fit.
 */
#include "MicellarTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vexa::test {

namespace {

// Channel i spans i to i + 1 on the time axis, so the added 0.5 puts the top in the middle of
// centreCh: 60 becomes 60.5.
ResponsePeak peakOf(const GaussianResponse& r, double shiftCh)
{
    return {1.0, r.centreCh + 0.5 + shiftCh, r.sigmaCh};
}

// Area under the Gaussian, peak * sigma * sqrt(2 pi), with acos(-1) as pi: 5000 and 3 give about
// 37600.
double photonsOf(const GaussianResponse& r)
{
    return r.peak * r.sigmaCh * std::sqrt(2 * std::acos(-1.0));
}

// The exponentials of h: weight exp(-C) C^n / n! and rate 1 / tau1 + n / tau2
// per channel, until the weights past their mean are negligible.
std::vector<std::pair<double, double>> lawExponentials(const MicellarTruth& m)
{
    std::vector<std::pair<double, double>> terms;
    double w = std::exp(-m.c);
    // Both tests are needed: with C = 50 the first weight, about 2e-22, is already below the limit
    // although the largest weights come near n = 50. With C = 0 one term remains.
    for (int n = 0; n < 400 && !(n > m.c && w < 1e-18); ++n) {
        terms.emplace_back(w, 1 / m.tau1Ch + n / m.tau2Ch);
        w *= m.c / (n + 1);
    }
    return terms;
}

} // namespace

std::vector<float> gaussianResponse(int channels, const GaussianResponse& r)
{
    const std::vector<double> v = binnedResponse(channels, photonsOf(r), 0, {peakOf(r, 0)});
    return std::vector<float>(v.begin(), v.end());
}

std::vector<double> micellarMeans(int channels, int lo, const MicellarTruth& m, const GaussianResponse* response)
{
    const std::vector<std::pair<double, double>> terms = lawExponentials(m);
    if (response) {
        // Each exponential exp(-k t) passes 1 / k of every photon.
        std::vector<DecayShare> shares;
        for (const auto& [w, k] : terms)
            shares.push_back({w / k, 1 / k});
        return binnedDecay(channels, m.b * photonsOf(*response), m.a, shares, {peakOf(*response, m.shiftCh)});
    }
    std::vector<double> mean(static_cast<size_t>(channels), m.a);
    // The integral of exp(-k t) over one channel is exp(-k (i - lo)) (1 - exp(-k)) / k. expm1
    // keeps its digits when k is small, as with the slow lifetime.
    for (int i = lo; i < channels; ++i)
        for (const auto& [w, k] : terms)
            mean[size_t(i)] += m.b * w * std::exp(-k * (i - lo)) * -std::expm1(-k) / k;
    return mean;
}

MicellarCase micellarCase(int channels, int lo, const MicellarTruth& truth, std::optional<GaussianResponse> response,
                          unsigned seed, double gaussianSigma)
{
    MicellarCase c;
    if (response)
        c.response = gaussianResponse(channels, *response);
    c.mean = micellarMeans(channels, lo, truth, response ? &*response : nullptr);
    if (gaussianSigma <= 0) {
        c.counts = poissonCounts(c.mean, seed);
        return c;
    }
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, gaussianSigma);
    c.counts.resize(c.mean.size());
    // Gaussian noise is not clipped, so counts may fall below zero.
    for (size_t i = 0; i < c.mean.size(); ++i)
        c.counts[i] = float(c.mean[i] + normal(generator));
    return c;
}

MeasuredMicellar measuredMicellar(double peakCounts, unsigned seed, const MeasuredResponse& measured)
{
    using M = MeasuredMicellar;
    MicellarTruth unit;
    unit.a = 0;
    unit.b = 1;
    unit.c = 1.2;
    unit.tau1Ch = 95;
    unit.tau2Ch = 16;
    unit.shiftCh = 0.4;
    const GaussianResponse gaussian{measured.peak, 40, measured.sigmaCh};
    const std::vector<float> light = gaussianResponse(M::kChannels, gaussian);
    std::vector<double> mean = micellarMeans(M::kChannels, M::kLo, unit, &gaussian);
    double peak = 0;
    for (double v : mean)
        peak = std::max(peak, v);
    // The unit decay has no background and amplitude 1, and the means are linear in b, so dividing
    // by its peak puts the top exactly peakCounts above a.
    const double a = 2, b = peakCounts / peak;
    for (double& v : mean)
        v = a + b * v;
    M m;
    m.counts = seed ? poissonCounts(mean, seed) : std::vector<float>(mean.begin(), mean.end());
    // The background is added only to the response handed out; the decay was already convolved
    // with the clean Gaussian.
    std::vector<double> response;
    for (float v : light)
        response.push_back(double(v) + measured.background);
    m.response = measured.responseSeed ? poissonCounts(response, measured.responseSeed)
                                       : std::vector<float>(response.begin(), response.end());
    // Lifetimes change from channels to ns here (95 * 0.1 = 9.5), while the shift stays in
    // channels.
    const double truth[6] = {a, b, unit.c, unit.tau1Ch * M::kWidthNs, unit.tau2Ch * M::kWidthNs, unit.shiftCh};
    std::copy(std::begin(truth), std::end(truth), m.truth);
    return m;
}

} // namespace vexa::test

namespace vexa::test {

namespace {

template <typename T>
void writeArray(std::ostream& out, const T* values, size_t n)
{
    out << '[';
    for (size_t i = 0; i < n; ++i)
        out << (i ? "," : "") << values[i];
    out << ']';
}

} // namespace

void writeReferenceFit(std::ostream& out, const ReferenceFit& f)
{
    // 17 significant digits let a double be read back exactly.
    out.precision(17);
    out << "{\"name\":\"" << f.name << "\",\"weighting\":" << f.weighting << ",\"lo\":" << f.lo << ",\"hi\":" << f.hi
        << ",\"width\":" << f.channelWidth << ",\"maxShift\":" << f.maxShift << ",\"code\":" << f.code
        << ",\"chiSquare\":" << f.chiSquare << ",\"engineMs\":" << f.engineMs << ",\"counts\":";
    writeArray(out, f.counts.data(), f.counts.size());
    out << ",\"response\":";
    writeArray(out, f.response.data(), f.response.size());
    out << ",\"variances\":";
    writeArray(out, f.variances.data(), f.variances.size());
    out << ",\"processing\":\"" << f.processing << "\",\"source\":";
    writeArray(out, f.source.data(), f.source.size());
    out << ",\"starts\":";
    writeArray(out, f.starts, 6);
    const int held[6] = {f.held[0], f.held[1], f.held[2], f.held[3], f.held[4], f.held[5]};
    out << ",\"held\":";
    writeArray(out, held, 6);
    out << ",\"values\":";
    writeArray(out, f.values, 6);
    out << ",\"deviations\":";
    writeArray(out, f.deviations, 6);
    if (!f.truth.empty()) {
        out << ",\"truth\":";
        writeArray(out, f.truth.data(), f.truth.size());
        out << ",\"fittedMin\":" << f.fittedMin;
    }
    out << "}";
}

} // namespace vexa::test
