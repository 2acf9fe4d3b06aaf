#pragma once
// Synthetic micellar decays for the level-2 engine's tests, its scipy
// reference and its bench, computed here from the decay law
// h(t) = exp(-t / tau1 - C (1 - exp(-t / tau2))) by numerical integration in
// double precision, as the card bins light: each channel the integral over
// the channel. A + B times the integral of h over the channel without a
// response, or A + B times the response (moved by the shift, linear
// interpolation between channels; each response channel light spread
// evenly over its channel) convolved with h; Poisson counts from a fixed
// seed.

#include "PhysicalDecays.h" // poissonCounts

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

struct MicellarTruth {
    double a = 5;       // background, counts
    double b = 1;       // amplitude
    double c = 1.2;     // mean quencher term
    double tau1Ch = 120; // lifetimes, channels
    double tau2Ch = 15;
    double shiftCh = 0; // response shift
};

struct GaussianResponse {
    double peak = 5000;
    double centreCh = 60;
    double sigmaCh = 3;
};

// A decay of `channels` channels from channel 0; the model holds from
// channel lo on (channels before it hold the background).
struct MicellarCase {
    std::vector<double> mean;
    std::vector<float> counts;
    std::vector<float> response; // empty without one
};

std::vector<float> gaussianResponse(int channels, const GaussianResponse& r);
// The response moved by shift channels: value at j - shift, joined
// linearly between channels (0 before channel 0).
std::vector<double> shiftedResponse(const std::vector<float>& response, double shiftCh);
// The share of light that reaches the decay's channel m channels after
// light entered, m = 0..length-1, for the law h of rates k1 and k2 per
// channel: without a response, light entering at the start of the first
// channel (the integral of h over m..m+1); with one, light spread evenly
// over its channel (the integral over both channels). By Simpson's rule.
std::vector<double> channelKernel(int length, double c, double k1, double k2, bool response);
// Model means over channels 0..channels-1 (background before lo).
std::vector<double> micellarMeans(int channels, int lo, const MicellarTruth& truth,
                                  const std::vector<float>* response);
// Counts with Poisson noise, or with Gaussian noise of one standard
// deviation everywhere when gaussianSigma is above 0.
MicellarCase micellarCase(int channels, int lo, const MicellarTruth& truth,
                          std::optional<GaussianResponse> response, unsigned seed, double gaussianSigma = 0);

// A micellar decay as the card measures it, scaled to a peak of peakCounts
// above a background of 2 counts, drawn with Poisson noise (seed 0: the
// means, noise-free), with its response as measured: a clean Gaussian (the
// light the decay saw) on a background of kResponseBackground counts.
// Channel width 0.1 ns, lifetimes 9.5 and 1.6 ns, C 1.2, the decay 0.4
// channels later than the response; the model holds from channel kLo on.
struct MeasuredMicellar {
    static constexpr int kChannels = 512;
    static constexpr int kLo = 10;
    static constexpr int kHi = 500;
    static constexpr float kWidthNs = 0.1f;
    static constexpr float kResponseBackground = 20;
    std::vector<float> counts;
    std::vector<float> response;
    // A, B, C, Tau1 and Tau2 (ns), Shift: the engine's parameters.
    double truth[6] = {};
};
MeasuredMicellar measuredMicellar(double peakCounts, unsigned seed);

} // namespace vexa::test

namespace vexa::test {

// One fit for the scipy reference: the data as the engine takes it and the
// engine's result, written as one JSON object.
struct ReferenceFit {
    std::string name;
    std::vector<float> counts; // from channel 0
    std::vector<float> response; // from channel 0, empty for none
    std::vector<float> variances; // weighting 2
    int weighting = 0;
    int lo = 0, hi = 0;
    double channelWidth = 1;
    double starts[6] = {};
    bool held[6] = {};
    int maxShift = 10;
    // The engine's outcome.
    int code = 0;
    double values[6] = {};
    double deviations[6] = {};
    double chiSquare = 0;
    double engineMs = 0;
};

void writeReferenceFit(std::ostream& out, const ReferenceFit& fit);

} // namespace vexa::test
