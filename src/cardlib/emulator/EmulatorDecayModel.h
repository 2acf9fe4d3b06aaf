#pragma once
// The photons of one stop input of the emulated card: a fluorescence decay
// excited by a periodic pulse and seen through the instrument response,
// timed by the card's TAC.
//
// Each decay photon arrives at response position + Gaussian response noise
// + an exponential delay; the components are weighted by amplitude x
// lifetime, so that the decay follows sum(A_i exp(-t/tau_i)) with the
// amplitudes as its pre-exponential factors (what a fit returns). The
// amplitudes may be negative (a polarised decay) as long as the decay is
// not. A scatter weight puts photons at the response itself; with no
// decay component the photons follow the response alone (how a response is
// measured). Background photons are uniform over the excitation period.
// Times are taken modulo the period; a time at or beyond the TAC range is
// not recorded.
//
// Forward mode (start from the lamp, stop from the detector) with pile-up
// on: the TAC times only the first photon after its start, so a channel's
// probability per excitation cycle is exp(-mu H(lo)) - exp(-mu H(hi)), with
// mu the mean photons per cycle and H the share of a cycle's photons
// earlier than the time; after each recorded event the card is dead for
// the dead time and ignores the starts that fall in it. Without pile-up
// (and in reverse mode, where every detector photon starts the TAC and the
// next lamp pulse stops it: the time runs backwards) each photon is timed
// on its own. Photon counts are Poisson at the configured rates.
//
// The channel of an event is drawn from the exact distribution of its
// binned time (computed once per run for the programmed TAC range and
// channel count), in constant time per event. The model has its own random
// streams, seeded from the Seed setting, its stream number and the run.

#include "cardlib/emulator/EmulatorSettings.h"
#include "instrument/Random.h"
#include "instrument/World.h"

#include <cstdint>
#include <vector>

namespace vexa::emu {

using vexa::instrument::DecayComponent;

class DecayModel {
public:
    // Ticks of the card's macro-time clock (25 ns) in one millisecond.
    static constexpr uint32_t TicksPerMs = 40000;

    // The light at one stop input and how the card times it.
    struct Light {
        std::vector<DecayComponent> components;
        double scatterWeight = 0;   // amplitude x ns, against sum(A_i tau_i)
        double irfSigmaNs = 0.5 / 2.3548200450309493;
        double irfPositionNs = 5;   // ns after the lamp pulse (cables)
        // Delay line and TAC offset: forward, the times move later by it;
        // reverse, the TAC time is (shift - photon time) modulo the period.
        double timeShiftNs = 0;
        double repetitionRateHz = 0; // 0: no excitation pulses, nothing is timed
        double signalRate = 0;      // detected decay and scatter photons per second
        double backgroundRate = 0;  // per second, uniform in time
        bool reverse = false;
        bool pileUp = false;
        double deadTimeNs = 0;
    };

    // The card's own light from its settings (pile-up and dead time as set).
    static Light ownLight(const EmulatorSettings& settings);

    // stream: 0 for stop input A, 1 for B (independent photons).
    explicit DecayModel(const EmulatorSettings& settings, uint32_t stream = 0);

    // Takes the light. The random streams are those of the seed and the
    // run number (the instrument's count of card runs); they restart only
    // when either changed, so a run continues its own streams.
    void configure(const EmulatorSettings& settings);
    void configure(uint32_t seed, const Light& light, uint64_t run = 0);
    // The TAC window: channels of width rangeNs / channels from time 0.
    // rangeNs <= 0 records nothing. Starts a run's cycle count.
    void setWindow(double rangeNs, uint32_t channels);

    uint32_t channels() const { return channels_; }
    // Probability of each channel, then of "not recorded" (channels + 1):
    // per photon, or per excitation cycle when cyclesTimed().
    const std::vector<double>& channelProbabilities() const { return probabilities_; }
    bool cyclesTimed() const { return cycleMode_; }
    // Intensity-weighted mean delay of a decay photon after the response.
    double meanDecayDelayNs() const;

    // The events recorded in run millisecond `ms` (consecutive from 0 after
    // setWindow): their channels (each below channels()) and, when `ticks`
    // is given, their arrival ticks within the millisecond, in time order.
    void fillMs(uint64_t ms, std::vector<uint32_t>& channels, std::vector<uint32_t>* ticks);
    // Detected photons in the millisecond's events (for speed figures).
    uint64_t photonsSeen() const { return photonsSeen_; }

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

    // Pulses of a counter at `rate` per second in 100 ms window number
    // `window`: Poisson, a function of the seed, the stream and the window.
    static uint32_t pulsesInWindow(uint32_t seed, uint32_t stream, uint64_t window, double rate);

private:
    void buildAliasTable(const std::vector<double>& p);
    // Probability that a photon's time modulo the period is below x (ns),
    // for 0 <= x <= period.
    double wrappedCdf(double x) const;
    // Share of a cycle's photons whose TAC time is below x.
    double timedCdf(double x) const;
    uint64_t cyclesUntilEvent();

    Light light_;
    double periodNs_ = 0;
    double photonsPerMs_ = 0;
    double photonsPerCycle_ = 0;
    uint32_t seed_;
    uint64_t run_ = 0;
    uint32_t stream_;

    uint32_t channels_ = 0;
    double widthNs_ = 0;
    bool cycleMode_ = false;
    double eventPerCycle_ = 0; // probability that a cycle records an event
    std::vector<double> probabilities_;
    uint32_t aliasSize_ = 1;
    std::vector<uint64_t> aliasThreshold_;
    std::vector<uint32_t> alias_;
    uint64_t nextEventCycle_ = 0;
    uint64_t photonsSeen_ = 0;

    vexa::instrument::RandomStream counts_;
    vexa::instrument::RandomStream channelStream_;
    vexa::instrument::RandomStream timeStream_;
    std::vector<uint32_t> arrivals_;
    std::vector<uint32_t> scratch_;
};

} // namespace vexa::emu
