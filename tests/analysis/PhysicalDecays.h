#pragma once
// Decays and responses drawn from the physical model of a measurement,
// nothing of the fit's own: a response of Gaussian peaks, exponentials
// convolved with it in closed form, every channel the exact integral over
// [i, i + 1), and Poisson counts. Shared by the fit tests and the fit
// survey bench.

#include <vector>

namespace vexa::test {

// A peak of the instrument's response (a main peak, a reflection, an
// after-pulse), in channels.
struct ResponsePeak {
    double weight; // share of the response's photons
    double centre;
    double sigma;
};

// An exponential of a decay: its share of the photons and its lifetime.
struct DecayShare {
    double share;
    double tauCh;
};

// Expected counts of channels 0..n-1 of a response of `total` photons on a
// background.
std::vector<double> binnedResponse(int n, double total, double background, const std::vector<ResponsePeak>& peaks);
// Expected counts of a decay of `total` photons on a background: the
// response's peaks convolved with the exponentials.
std::vector<double> binnedDecay(int n, double total, double background, const std::vector<DecayShare>& shares,
                                const std::vector<ResponsePeak>& peaks);
// Poisson counts with these means (seeded).
std::vector<float> poissonCounts(const std::vector<double>& mean, unsigned seed);

} // namespace vexa::test
