#pragma once
// Decays and responses computed in closed form for the fit tests, with
// seeded Poisson noise: expected values that do not come from the library.

#include <cstdint>
#include <vector>

namespace fittest {

constexpr int kChannels = 10000;
using Curve = std::vector<float>; // kChannels values, by channel

struct Component {
    double amplitude; // counts per channel at the decay's start (binned) or response scale
    double tauCh;     // lifetime, channels
};

// Background plus exponentials starting at t0, each integrated over the
// channel [n, n + 1): amplitude tau (exp(-(n - t0) / tau) - exp(-(n + 1 - t0) / tau)).
// Channels first..last are filled, the rest are 0.
Curve binnedDecay(double background, const std::vector<Component>& components, double t0,
                  int first, int last);

// Gaussian instrument response peak exp(-(n - centre)^2 / (2 sigma^2)).
Curve gaussianResponse(double peak, double centre, double sigmaCh, int first, int last);

// Background plus, per component, amplitude times the convolution of the
// Gaussian response (peak, centre, sigma) with exp(-t / tau), in closed form
// (exponentially modified Gaussian), at each channel.
Curve convolvedDecay(double background, const std::vector<Component>& components, double peak,
                     double centre, double sigmaCh, int first, int last);

// Poisson counts with the given means over first..last, from a generator
// seeded with seed.
Curve poissonNoise(const Curve& mean, uint32_t seed, int first, int last);

// Poisson weights |1 / Y| (1 where Y is 0), worked out here independently.
Curve poissonWeights(const Curve& y, int first, int last);

} // namespace fittest
