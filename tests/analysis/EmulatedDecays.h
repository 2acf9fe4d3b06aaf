#pragma once
// Decays and responses measured on the emulated card's decay model, fitted
// by reconvolution with the input the reconvolution dialog fills, and the
// lifetimes' errors in units of their reported deviations over many seeds.
// Shared by the analysis tests (a few seeds) and the bias bench (the full
// table).

#include "analysis/ExponentialFit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa::test {

// The card's default sample: 2 ns and 8 ns at 0.7 : 0.3, a 0.5 ns response
// 5 ns into a 50 ns window of 1024 channels, 100 ns between pulses, a
// background of 50 photons/s against 20000/s of signal, no pile-up.
struct EmulatedSample {
    double windowNs = 50;
    uint32_t channels = 1024;
    double lifetimesNs[2] = {2, 8};
    double amplitudes[2] = {0.7, 0.3};
    double channelNs() const { return windowNs / channels; }
};

struct EmulatedMeasurement {
    std::vector<float> decay;    // counts of channels 0..channels-1
    std::vector<float> response; // the same for the response
};

// counts recorded photons of the decay and of the response (independent
// photons of the card's two stop inputs), seeded. noiseFree: the expected
// counts of the same totals instead.
EmulatedMeasurement measureOnEmulatedCard(const EmulatedSample& sample, uint32_t seed, double counts,
                                          bool noiseFree);

// The fit input as the reconvolution dialog fills it for a decay and a
// response at channel 0 (Poisson statistics, time axis in ns): the fit
// range 1..last channel, the response's background as the dialog proposes
// it (shown with three decimals and read back), a fitted background
// starting at 0, the shift fitted from an empty edit (0.001 ns) within
// 10 channels, lifetimes entered in ns.
ExponentialFitInput reconvolutionInputAsTheDialogFillsIt(const EmulatedMeasurement& m, double channelNs,
                                                         const std::vector<double>& startsNs);

// (fitted - true lifetime) / reported deviation of each lifetime over a
// table of seeds, the lifetimes taken in order of length.
struct BiasRow {
    int fits = 0;
    int failed = 0; // fits that did not converge (not in the figures)
    std::vector<double> meanRatio;
    std::vector<double> spreadRatio; // standard deviation over the converged fits
    std::vector<double> meanTauNs;
    std::string failures; // result codes of the failed fits, for the report
    std::vector<int> byRefits; // converged fits by their number of weight refits
    int beyondFive = 0;        // converged fits with a lifetime over 5 deviations off
};

// A processing of the measured decay (counts of channels from 0 on): the
// values it makes and the variances they carry.
struct ProcessedDecay {
    std::vector<float> values;
    std::vector<float> variances;
};
using DecayProcessing = std::function<ProcessedDecay(const std::vector<float>& counts, uint32_t seed)>;
// process: when set, the decay is fitted as it makes it (weighted by its
// variances as the dialog hands them on).
BiasRow measureBias(const EmulatedSample& sample, double counts, bool noiseFree,
                    const std::vector<uint32_t>& seeds, const std::vector<double>& startsNs,
                    const DecayProcessing& process = {});

} // namespace vexa::test
