#pragma once
// Synthetic micellar decays for the level-2 engine's tests, its scipy
// reference and its bench, drawn from the physics of a measurement and
// nothing of the engine's model: the decay law
// h(t) = exp(-t / tau1 - C (1 - exp(-t / tau2))) is the sum of exponentials
// exp(-C) sum C^n / n! exp(-(1 / tau1 + n / tau2) t), each convolved in
// closed form with a continuous Gaussian response and integrated over every
// channel (PhysicalDecays); without a response the light enters at the
// start of channel lo and each channel holds the integral of h over it. The
// response as the card measures it holds the Gaussian's integral over each
// channel. Poisson counts from a fixed seed.

#include "PhysicalDecays.h" // poissonCounts

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

struct MicellarTruth {
    double a = 5;       // background, counts
    double b = 1;       // amplitude: the decay's photons per photon of the response
    double c = 1.2;     // mean quencher term
    double tau1Ch = 120; // lifetimes, channels
    double tau2Ch = 15;
    double shiftCh = 0; // the decay's light this many channels after the response's
};

// A continuous Gaussian response: its light per channel at its top, in the
// middle of channel centreCh.
struct GaussianResponse {
    double peak = 5000;
    double centreCh = 60;
    double sigmaCh = 3;
};

// A decay of `channels` channels from channel 0; without a response the
// light enters at channel lo (channels before it hold the background).
struct MicellarCase {
    std::vector<double> mean;
    std::vector<float> counts;
    std::vector<float> response; // empty without one
};

// The response's integral over each channel, without noise.
std::vector<float> gaussianResponse(int channels, const GaussianResponse& r);
// Model means over channels 0..channels-1.
std::vector<double> micellarMeans(int channels, int lo, const MicellarTruth& truth, const GaussianResponse* response);
// Counts with Poisson noise, or with Gaussian noise of one standard
// deviation everywhere when gaussianSigma is above 0.
MicellarCase micellarCase(int channels, int lo, const MicellarTruth& truth,
                          std::optional<GaussianResponse> response, unsigned seed, double gaussianSigma = 0);

// A micellar decay as the card measures it, scaled to a peak of peakCounts
// above a background of 2 counts, drawn with Poisson noise (seed 0: the
// means, noise-free), with its response as measured: the clean Gaussian
// the decay saw, on a background of kResponseBackground counts, or as
// MeasuredResponse sets it.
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
// The response of measuredMicellar: the Gaussian's light per channel at its
// top and its width, its background, and Poisson counts of the two from
// responseSeed (0: noise-free).
struct MeasuredResponse {
    double peak = 5000;
    double sigmaCh = 2.5;
    double background = MeasuredMicellar::kResponseBackground;
    unsigned responseSeed = 0;
};
MeasuredMicellar measuredMicellar(double peakCounts, unsigned seed, const MeasuredResponse& response = {});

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
    // A processed decay: how its values (counts above) were made from the
    // counts in source ("scale 0.37", "normalise to 1"); empty for counts.
    std::string processing;
    std::vector<float> source;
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
    // The parameters the decay was made with (written when given), and the
    // lowest channel of the engine's fitted curve.
    std::vector<double> truth;
    double fittedMin = 0;
};

void writeReferenceFit(std::ostream& out, const ReferenceFit& fit);

} // namespace vexa::test
