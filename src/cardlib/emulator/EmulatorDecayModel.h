#pragma once
// The photons of the emulated card: a fluorescence decay excited by a
// periodic pulse and seen through the instrument response.
//
// Each decay photon arrives at response position + Gaussian response noise
// + an exponential delay; the component is chosen in proportion to
// amplitude x lifetime, so that the decay follows sum(A_i exp(-t/tau_i))
// with the amplitudes as its pre-exponential factors (what a fit returns).
// A component with lifetime 0 contributes nothing; with every lifetime 0
// the photons follow the response alone (how a response is measured).
// Background photons are uniform over the excitation period. Times are
// taken modulo the period; a photon later than the TAC range is not
// recorded. Photon counts are Poisson at the configured rates.
//
// The channel of a photon is drawn from the exact distribution of its
// binned time (computed once per run for the programmed TAC range and
// channel count), in constant time per photon. The model has its own random
// streams, seeded from its Seed setting.

#include "cardlib/emulator/EmulatorSettings.h"
#include "cardlib/emulator/Random.h"

#include <cstdint>
#include <vector>

namespace vexa::emu {

class DecayModel {
public:
    // Ticks of the card's macro-time clock (25 ns) in one millisecond.
    static constexpr uint32_t TicksPerMs = 40000;

    explicit DecayModel(const EmulatorSettings& settings);

    // Takes the model settings; the random streams restart only when the
    // seed changed, so consecutive runs of one card differ.
    void configure(const EmulatorSettings& settings);
    // The TAC window: channels of width rangeNs / channels from time 0.
    // rangeNs <= 0 records nothing.
    void setWindow(double rangeNs, uint32_t channels);

    uint32_t channels() const { return channels_; }
    // Probability of each channel, then of "not recorded" (channels + 1).
    const std::vector<double>& channelProbabilities() const { return probabilities_; }
    // Intensity-weighted mean delay of a decay photon after the response.
    double meanDecayDelayNs() const;

    // Photons (decay and background) detected in one millisecond.
    uint64_t photonsInMs() { return counts_.poisson(photonsPerMs_); }
    // Channel of the next photon: 0..channels-1, or channels when the
    // photon falls outside the TAC range.
    uint32_t drawChannel()
    {
        const uint64_t r = channelStream_.next();
        const uint32_t i = uint32_t(((r >> 32) * aliasSize_) >> 32);
        return (r & 0xFFFFFFFFu) < aliasThreshold_[i] ? i : alias_[i];
    }
    // Arrival tick of a photon within its millisecond, 0..TicksPerMs-1.
    uint32_t drawTickInMs() { return timeStream_.below(TicksPerMs); }

    // Detector and sync pulses in 100 ms window number `window` (a function
    // of the seed and the window, whether or not a run is going on).
    uint32_t detectorPulsesInWindow(uint64_t window) const;
    uint32_t syncPulsesInWindow() const;

private:
    void buildAliasTable();
    // Probability that a photon's time modulo the period is below x (ns).
    double wrappedCdf(double x) const;

    double lifetimesNs_[4];
    double amplitudes_[4];
    double irfSigmaNs_;
    double irfPositionNs_;
    double periodNs_;
    double countRate_;
    double backgroundRate_;
    double photonsPerMs_ = 0;
    uint32_t seed_;

    uint32_t channels_ = 0;
    std::vector<double> probabilities_;
    uint32_t aliasSize_ = 1;
    std::vector<uint64_t> aliasThreshold_;
    std::vector<uint32_t> alias_;

    RandomStream counts_;
    RandomStream channelStream_;
    RandomStream timeStream_;
};

} // namespace vexa::emu
