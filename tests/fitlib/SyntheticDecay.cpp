/*
 * Computes test curves in double from closed forms and rounds to float only on storing. Each
 * function returns a new curve of kChannels values that is zero outside first..last; the bounds
 * are not checked, so callers must keep them within the curve. A mean curve can go through
 * poissonNoise to get counts, and these through poissonWeights.
 */
#include "SyntheticDecay.h"

#include <cmath>
#include <random>

namespace fittest {

Curve binnedDecay(double background, const std::vector<Component>& components, double t0,
                  int first, int last)
{
    Curve y(kChannels, 0.0f);
    for (int n = first; n <= last; ++n) {
        double v = background;
        // A channel counts wholly or not at all: with t0 = 10.5 the first to receive decay is 11.
        for (const Component& c : components)
            if (n >= t0)
                v += c.amplitude * c.tauCh
                     * (std::exp(-(n - t0) / c.tauCh) - std::exp(-(n + 1 - t0) / c.tauCh));
        y[n] = float(v);
    }
    return y;
}

Curve gaussianResponse(double peak, double centre, double sigmaCh, int first, int last)
{
    Curve p(kChannels, 0.0f);
    for (int n = first; n <= last; ++n) {
        const double z = (n - centre) / sigmaCh;
        p[n] = float(peak * std::exp(-z * z / 2.0));
    }
    return p;
}

Curve convolvedDecay(double background, const std::vector<Component>& components, double peak,
                     double centre, double sigmaCh, int first, int last)
{
    // integral over t' <= t of peak exp(-(t' - c)^2 / 2s^2) exp(-(t - t') / tau)
    //   = peak s sqrt(pi/2) exp(s^2 / 2tau^2 - (t - c) / tau) erfc((s^2 / tau - (t - c)) / (s sqrt 2))
    Curve y(kChannels, 0.0f);
    const double s = sigmaCh;
    // The value is taken at the point n, not integrated over the channel as in binnedDecay.
    for (int n = first; n <= last; ++n) {
        const double x = n - centre;
        double v = background;
        for (const Component& c : components) {
            const double tau = c.tauCh;
            v += c.amplitude * peak * s * std::sqrt(M_PI / 2.0)
                 * std::exp(s * s / (2.0 * tau * tau) - x / tau)
                 * std::erfc((s * s / tau - x) / (s * std::sqrt(2.0)));
        }
        y[n] = float(v);
    }
    return y;
}

Curve poissonNoise(const Curve& mean, uint32_t seed, int first, int last)
{
    std::mt19937 generator(seed);
    Curve y(kChannels, 0.0f);
    for (int n = first; n <= last; ++n) {
        // The distribution requires a mean above zero, so other means become 1e-12, which in
        // practice draws 0. One generator serves the whole range, so changing first shifts the
        // draws of later channels.
        std::poisson_distribution<long> counts(mean[n] > 0.0f ? double(mean[n]) : 1e-12);
        y[n] = float(counts(generator));
    }
    return y;
}

Curve poissonWeights(const Curve& y, int first, int last)
{
    Curve w(kChannels, 0.0f);
    for (int n = first; n <= last; ++n)
        w[n] = y[n] != 0.0f ? float(1.0 / std::fabs(double(y[n]))) : 1.0f;
    return w;
}

} // namespace fittest
