#include "PhysicalDecays.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vexa::test {

namespace {

double gaussianIntegral(double t, const ResponsePeak& p)
{
    return 0.5 * std::erfc(-(t - p.centre) / (p.sigma * std::sqrt(2.0)));
}

// Integral up to t of the Gaussian convolved with exp(-t / tau) / tau (one
// photon): Phi(z) - exp(-(t - centre) / tau + s^2 / 2) Phi(z - s), with
// z = (t - centre) / sigma and s = sigma / tau. The second term is formed
// from erfc in logarithms, so that neither factor overflows.
double emgIntegral(double t, double tau, const ResponsePeak& p)
{
    const double z = (t - p.centre) / p.sigma;
    const double s = p.sigma / tau;
    const double phi = 0.5 * std::erfc(-z / std::sqrt(2.0));
    const double tail = 0.5 * std::erfc(-(z - s) / std::sqrt(2.0));
    if (tail <= 0.0)
        return phi;
    return phi - std::exp(-(t - p.centre) / tau + s * s / 2 + std::log(tail));
}

} // namespace

std::vector<double> binnedResponse(int n, double total, double background, const std::vector<ResponsePeak>& peaks)
{
    std::vector<double> r(size_t(n), background);
    for (const ResponsePeak& p : peaks)
        for (int i = 0; i < n; ++i)
            r[size_t(i)] += total * p.weight * (gaussianIntegral(i + 1.0, p) - gaussianIntegral(i, p));
    return r;
}

std::vector<double> binnedDecay(int n, double total, double background, const std::vector<DecayShare>& shares,
                                const std::vector<ResponsePeak>& peaks)
{
    std::vector<double> d(size_t(n), background);
    for (const DecayShare& c : shares)
        for (const ResponsePeak& p : peaks) {
            double below = emgIntegral(0.0, c.tauCh, p);
            for (int i = 0; i < n; ++i) {
                const double above = emgIntegral(i + 1.0, c.tauCh, p);
                d[size_t(i)] += total * c.share * p.weight * (above - below);
                below = above;
            }
        }
    return d;
}

std::vector<float> poissonCounts(const std::vector<double>& mean, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<float> counts(mean.size());
    for (size_t i = 0; i < mean.size(); ++i) {
        std::poisson_distribution<int> poisson(std::max(mean[i], 1e-9));
        counts[i] = float(poisson(generator));
    }
    return counts;
}

} // namespace vexa::test
