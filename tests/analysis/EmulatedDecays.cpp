/*
 * Simulates fluorescence decays with known lifetimes and measures how far reconvolution fits land
 * from them. For each seed, a decay and a response histogram are made from the emulator's decay
 * model, turned into a fit input in channel units, optionally replaced by a processed decay, and
 * fitted. The errors of the converged fits, in units of their reported deviations, are then
 * reduced to a mean and spread per lifetime. No state outlives a call, so a row depends only on
 * its arguments.
 */
#include "EmulatedDecays.h"

#include "cardlib/emulator/EmulatorDecayModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa::test {

namespace {

using emu::DecayModel;

DecayModel::Light lightOf(const EmulatedSample& sample, bool response)
{
    DecayModel::Light light;
    if (response)
        light.scatterWeight = 1; // the photons follow the response alone
    else
        for (int k = 0; k < 2; ++k)
            light.components.push_back({sample.lifetimesNs[k], sample.amplitudes[k]});
    // A full width at half maximum of 0.5 ns divided by 2 sqrt(2 ln 2) gives a sigma of about
    // 0.212 ns.
    light.irfSigmaNs = 0.5 / 2.3548200450309493;
    light.irfPositionNs = 5;
    light.repetitionRateHz = 1e7;
    light.signalRate = 20000;
    light.backgroundRate = 50;
    return light;
}

// The stream number also selects the curve: stream 1 gives the response, any other the decay.
std::vector<float> histogram(const EmulatedSample& sample, uint32_t seed, uint32_t stream, double counts,
                             bool noiseFree)
{
    DecayModel model(emu::EmulatorSettings{}, stream);
    model.configure(seed, lightOf(sample, stream == 1));
    model.setWindow(sample.windowNs, sample.channels);
    std::vector<float> h(sample.channels, 0.0f);
    if (noiseFree) {
        const std::vector<double>& p = model.channelProbabilities();
        // The entry after the last channel is the share of photons that is not recorded. Dividing
        // by the rest makes the window hold the full total: with 0.2 lost, p = 0.01 and 1e5 counts
        // give 1250.
        const double recorded = 1.0 - p[sample.channels];
        for (uint32_t k = 0; k < sample.channels; ++k)
            h[k] = float(counts * p[k] / recorded);
        return h;
    }
    // Photons as the card records them, until the total is reached.
    std::vector<uint32_t> hits(sample.channels, 0);
    // Draws outside the window are discarded without counting, so the histogram's sum reaches the
    // requested total exactly when that is a whole number.
    for (double seen = 0; seen < counts;) {
        const uint32_t c = model.drawChannel();
        if (c < sample.channels) {
            ++hits[c];
            ++seen;
        }
    }
    std::transform(hits.begin(), hits.end(), h.begin(), [](uint32_t n) { return float(n); });
    return h;
}

} // namespace

EmulatedMeasurement measureOnEmulatedCard(const EmulatedSample& sample, uint32_t seed, double counts,
                                          bool noiseFree)
{
    // Streams 0 and 1: the card's two stop inputs, independent photons.
    return {histogram(sample, seed, 0, counts, noiseFree), histogram(sample, seed, 1, counts, noiseFree)};
}

ExponentialFitInput reconvolutionInputAsTheDialogFillsIt(const EmulatedMeasurement& m, double channelNs,
                                                         const std::vector<double>& startsNs)
{
    const float step = float(channelNs);
    ExponentialFitInput in;
    const int32_t last = int32_t(m.decay.size()) - 1;
    in.decay.values = m.decay;
    in.decay.first = 0;
    in.decay.last = last;
    in.decay.weighting = 0;
    FitCurveData response;
    response.values = m.response;
    response.first = 0;
    response.last = int32_t(m.response.size()) - 1;
    response.weighting = 0;
    in.response = response;
    // Proposed, shown with three decimals and read back at Apply.
    const float proposed = estimateResponseBackground(m.response, 0, response.last);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.3f", double(proposed));
    in.responseBackground = float(std::strtod(shown, nullptr));
    in.lo = 1;
    in.hi = last;
    for (double t : startsNs)
        in.lifetimes.push_back({float(double(float(t)) / channelNs), false});
    in.background = 0;
    in.backgroundHeld = false;
    in.shift = ShiftMode::Fitted;
    // The fit works in channels: with 50 ns over 1024 channels, 0.001 ns becomes about 0.0205
    // channels.
    in.shiftCh = float(double(0.001f) / double(step));
    in.maxShiftCh = 10;
    return in;
}

BiasRow measureBias(const EmulatedSample& sample, double counts, bool noiseFree,
                    const std::vector<uint32_t>& seeds, const std::vector<double>& startsNs,
                    const DecayProcessing& process)
{
    const size_t n = 2;
    std::vector<std::vector<double>> ratios(n), taus(n);
    BiasRow row;
    for (uint32_t seed : seeds) {
        ++row.fits;
        const EmulatedMeasurement m = measureOnEmulatedCard(sample, seed, counts, noiseFree);
        ExponentialFitInput in = reconvolutionInputAsTheDialogFillsIt(m, sample.channelNs(), startsNs);
        ProcessedDecay processed;
        // The fit range was already set from the measured decay, so a processing must return one
        // value and one variance per channel. The response stays as measured.
        if (process) {
            processed = process(m.decay, seed);
            in.decay.values = processed.values;
            in.decay.variances = processed.variances;
            in.decay.weighting = -1;
        }
        const ExponentialFitResult r = runExponentialFit(in);
        if (!r.converged() || r.components.size() != n) {
            ++row.failed;
            row.failures += " " + std::to_string(seed) + ":" + std::to_string(r.code);
            continue;
        }
        // The table grows on demand: a first fit with 3 refits makes it four entries long and
        // counts in the last.
        if (size_t(r.weightRefits) >= row.byRefits.size())
            row.byRefits.resize(size_t(r.weightRefits) + 1, 0);
        ++row.byRefits[size_t(r.weightRefits)];
        std::vector<FitComponent> c = r.components;
        // Sorting pairs each fitted lifetime with its true one whatever order the fit returns; it
        // relies on the sample listing the shorter lifetime first.
        std::sort(c.begin(), c.end(), [](const FitComponent& a, const FitComponent& b) { return a.tauCh < b.tauCh; });
        bool beyond = false;
        for (size_t k = 0; k < n; ++k) {
            const double truthCh = sample.lifetimesNs[k] / sample.channelNs();
            // 2 ns is 40.96 channels, so a fitted 41.36 with a deviation of 0.2 gives a ratio of
            // 2.
            ratios[k].push_back((c[k].tauCh - truthCh) / c[k].tauSdCh);
            taus[k].push_back(c[k].tauCh * sample.channelNs());
            beyond = beyond || std::fabs(ratios[k].back()) > 5;
        }
        // A fit counts once here even when both lifetimes are off.
        row.beyondFive += beyond ? 1 : 0;
    }
    for (size_t k = 0; k < n; ++k) {
        const double count = double(ratios[k].size());
        double sum = 0, sum2 = 0, tauSum = 0;
        for (size_t i = 0; i < ratios[k].size(); ++i) {
            sum += ratios[k][i];
            tauSum += taus[k][i];
        }
        const double mean = count > 0 ? sum / count : NAN;
        for (double v : ratios[k])
            sum2 += (v - mean) * (v - mean);
        row.meanRatio.push_back(mean);
        // The n - 1 form needs two converged fits; with a single seed the spread is NAN while the
        // mean is still valid.
        row.spreadRatio.push_back(count > 1 ? std::sqrt(sum2 / (count - 1)) : NAN);
        row.meanTauNs.push_back(count > 0 ? tauSum / count : NAN);
    }
    return row;
}

} // namespace vexa::test
