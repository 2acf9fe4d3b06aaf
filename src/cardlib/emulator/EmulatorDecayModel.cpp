/*
 * Draws the photon events of one stop input in two stages: the probability of each TAC channel is
 * worked out once, then events are drawn from it in constant time. configure takes the light and
 * seeds the random streams; setWindow integrates the decay over the channels through timedCdf and
 * wrappedCdf and builds the alias table; fillMs then draws one millisecond at a time. The order
 * matters, because a later configure does not recompute the probabilities. With pile-up the unit
 * drawn is the excitation cycle, otherwise the single photon.
 */
#include "cardlib/emulator/EmulatorDecayModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vexa::emu {

namespace {

constexpr double FwhmPerSigma = 2.3548200450309493; // 2 sqrt(2 ln 2)
// Beyond this many response widths per lifetime a component is as good as
// Gaussian; it is then taken as one with the same mean and variance.
constexpr double MaxWidthPerLifetime = 30;
constexpr double NsPerMs = 1e6;
constexpr double NsPerTick = 25;

double normalCdf(double z)
{
    // erfc keeps its relative precision far below the mean, where 1 + erf would cancel to 0.
    return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

double logNormalCdf(double v)
{
    if (v > -30)
        return std::log(normalCdf(v));
    // Asymptotic series of the lower tail, where erfc underflows.
    const double v2 = v * v;
    // At v = -40 this gives about -804.6; the probability itself is below the smallest double, so
    // its logarithm would be minus infinity.
    return -v2 / 2 - std::log(-v) - 0.5 * std::log(2 * std::numbers::pi)
           + std::log1p(-1 / v2 + 3 / (v2 * v2));
}

// Distribution function of response (Gaussian mu, sigma) + exponential tau.
double exGaussianCdf(double y, double mu, double sigma, double tau)
{
    const double z = (y - mu) / sigma;
    const double r = sigma / tau;
    // The exponents are added before exp because the factors alone can overflow: with z = -10 and
    // r = 30 the first part is 750, too large for exp, while logNormalCdf(-40) brings the sum to
    // about -54.6.
    const double tail = std::exp(r * r / 2 - z * r + logNormalCdf(z - r));
    return std::clamp(normalCdf(z) - tail, 0.0, 1.0);
}

// Sorts arrival ticks (below 65536): two counting passes of 8 bits, as a
// busy millisecond holds many thousands of them.
void sortTicks(std::vector<uint32_t>& ticks, std::vector<uint32_t>& scratch)
{
    if (ticks.size() < 256) {
        std::sort(ticks.begin(), ticks.end());
        return;
    }
    scratch.resize(ticks.size());
    // Low byte first: each pass keeps the order of equal bytes, so the second leaves ticks with
    // the same high byte sorted by the low one. 0x0102, 0x0201, 0x0101 become 0x0201, 0x0101,
    // 0x0102 and then 0x0101, 0x0102, 0x0201.
    for (int shift : {0, 8}) {
        // Counts go one slot up, so that the running sum turns start[b] into the first output
        // position of byte b.
        uint32_t start[257] = {};
        for (uint32_t t : ticks)
            ++start[((t >> shift) & 0xFF) + 1];
        for (int i = 1; i <= 256; ++i)
            start[i] += start[i - 1];
        for (uint32_t t : ticks)
            scratch[start[(t >> shift) & 0xFF]++] = t;
        ticks.swap(scratch);
    }
}

} // namespace

DecayModel::Light DecayModel::ownLight(const EmulatorSettings& settings)
{
    Light light;
    for (int i = 0; i < 4; ++i) {
        // Relies on the four lifetimes, and likewise the four amplitudes, being consecutive in the
        // Setting enum.
        const double tau = settings.get(Setting(int(Setting::Lifetime1) + i));
        const double amplitude = settings.get(Setting(int(Setting::Amplitude1) + i));
        if (tau > 0 && amplitude != 0)
            light.components.push_back({tau, amplitude});
    }
    // Every lifetime 0: the photons follow the response alone.
    light.scatterWeight = light.components.empty() ? 1.0 : 0.0;
    light.irfSigmaNs = settings.get(Setting::IrfWidth) / FwhmPerSigma;
    light.irfPositionNs = settings.get(Setting::IrfPosition);
    light.repetitionRateHz = settings.get(Setting::RepetitionRate);
    light.signalRate = settings.get(Setting::CountRate);
    light.backgroundRate = settings.get(Setting::BackgroundRate);
    light.pileUp = settings.flag(Setting::PileUp);
    light.deadTimeNs = settings.get(Setting::DeadTimeNs);
    return light;
}

DecayModel::DecayModel(const EmulatorSettings& settings, uint32_t stream)
    : seed_(settings.integer(Setting::Seed) + 1), // differs: the streams are seeded below
      stream_(stream)
{
    configure(settings);
}

// Means run 0: after a configure with another run number this restarts the streams.
void DecayModel::configure(const EmulatorSettings& settings)
{
    configure(settings.integer(Setting::Seed), ownLight(settings));
}

void DecayModel::configure(uint32_t seed, const Light& light, uint64_t run)
{
    light_ = light;
    periodNs_ = light.repetitionRateHz > 0 ? 1e9 / light.repetitionRateHz : 0.0;
    const double perSecond = light.signalRate + light.backgroundRate;
    photonsPerMs_ = perSecond / 1000.0;
    photonsPerCycle_ = light.repetitionRateHz > 0 ? perSecond / light.repetitionRateHz : 0.0;
    if (seed != seed_ || run != run_) {
        seed_ = seed;
        run_ = run;
        // For run 0 no two streams share a seed: 3 x seed plus 1, 2 or 3 times 2^32 cannot
        // coincide for different seeds, as 2^32 is not a multiple of 3, and the total stays below
        // 6 x 2^32, short of the 2^36 step between stop inputs.
        uint64_t base = uint64_t(seed) * 3 + uint64_t(stream_) * 0x1000000000ull;
        // Runs after the first move far away in the seed space through a
        // hash of their number, so that no two runs share a stream.
        if (run != 0) {
            uint64_t state = run;
            base ^= vexa::instrument::splitmix64(state);
        }
        // With separate streams, asking fillMs for ticks does not change the channels it draws.
        counts_.reseed(base + 0x100000000ull);
        channelStream_.reseed(base + 0x200000000ull);
        timeStream_.reseed(base + 0x300000000ull);
    }
}

double DecayModel::meanDecayDelayNs() const
{
    // Lifetimes 2 and 8 ns with amplitudes 0.7 and 0.3 give (2.8 + 19.2) / (1.4 + 2.4) = 5.79 ns.
    double weighted = 0, weights = 0;
    for (const DecayComponent& c : light_.components) {
        weighted += c.amplitude * c.lifetimeNs * c.lifetimeNs;
        weights += c.amplitude * c.lifetimeNs;
    }
    return weights > 0 ? weighted / weights : 0.0;
}

// Adds up the background, which grows linearly with x, and the signal parts, each folded into one
// period by summing its mass in [mT, mT + x] over the periods m it reaches.
double DecayModel::wrappedCdf(double x) const
{
    const double period = periodNs_;
    const double total = light_.signalRate + light_.backgroundRate;
    if (!(total > 0) || !(period > 0))
        return 0;
    double h = light_.backgroundRate / total * (x / period);
    const double signal = light_.signalRate / total;
    if (!(signal > 0))
        return h;

    // A component's share of the photons is amplitude x lifetime.
    double sum = light_.scatterWeight;
    for (const DecayComponent& c : light_.components)
        sum += c.amplitude * c.lifetimeNs;
    const double sigma = light_.irfSigmaNs;
    // In reverse mode timedCdf applies the shift itself, so it must not be counted here too.
    const double shift = light_.reverse ? 0.0 : light_.timeShiftNs;
    const double mu = std::fmod(light_.irfPositionNs + shift, period);
    auto gaussianShare = [&](double mean, double width) {
        // Ten widths either side hold practically all the mass. A mean of 5 ns and a width of 0.2
        // ns in a 100 ns period give m = -1 to 2.
        const long mLo = long(std::floor((mean - 10 * width) / period)) - 1;
        const long mHi = long(std::ceil((mean + 10 * width) / period)) + 1;
        double s = 0;
        for (long m = mLo; m <= mHi; ++m)
            s += normalCdf((x + m * period - mean) / width) - normalCdf((m * period - mean) / width);
        return s;
    };
    if (!(sum > 0))
        return h + signal * gaussianShare(mu, sigma);

    if (light_.scatterWeight > 0)
        h += signal * light_.scatterWeight / sum * gaussianShare(mu, sigma);
    for (const DecayComponent& c : light_.components) {
        const double tau = c.lifetimeNs;
        const double r = sigma / tau;
        double share;
        if (r > MaxWidthPerLifetime) {
            share = gaussianShare(mu + tau, std::sqrt(sigma * sigma + tau * tau));
        } else {
            const long mLo = long(std::floor((mu - 10 * sigma) / period)) - 1;
            // From (10 + r) sigma past mu the response has died out and only a pure exponential is
            // left, which is what lets the remaining periods be summed in closed form.
            const long m1 = long(std::ceil((mu + (10 + r) * sigma) / period)) + 1;
            share = 0;
            for (long m = mLo; m <= m1; ++m)
                share += exGaussianCdf(x + m * period, mu, sigma, tau)
                         - exGaussianCdf(m * period, mu, sigma, tau);
            // Later periods: the decay's tail, a geometric series.
            const double logC = r * r / 2 + mu / tau - (m1 + 1) * period / tau;
            // expm1 keeps the small differences accurate when the lifetime is much longer than the
            // period.
            share += std::exp(logC) * -std::expm1(-x / tau) / -std::expm1(-period / tau);
        }
        h += signal * c.amplitude * tau / sum * share;
    }
    return h;
}

double DecayModel::timedCdf(double x) const
{
    if (!light_.reverse)
        return wrappedCdf(x);
    // Reverse: the TAC time is (shift - t) mod T, so times below x are the
    // photons of the arc (shift - x, shift] of the period.
    const double period = periodNs_;
    // fmod keeps the sign of the shift, so a negative one is moved up into the period.
    double b = std::fmod(light_.timeShiftNs, period);
    if (b < 0)
        b += period;
    const double a = b - x;
    // An arc that crosses the period's start is taken in two pieces: with T = 100, shift 30 and x
    // = 50 it is H(30) + 1 - H(80).
    return a >= 0 ? wrappedCdf(b) - wrappedCdf(a) : wrappedCdf(b) + 1.0 - wrappedCdf(a + period);
}

void DecayModel::setWindow(double rangeNs, uint32_t channels)
{
    channels_ = channels;
    widthNs_ = channels > 0 ? rangeNs / channels : 0.0;
    cycleMode_ = light_.pileUp && !light_.reverse && periodNs_ > 0;
    probabilities_.assign(size_t(channels) + 1, 0.0);
    double recorded = 0;
    if (rangeNs > 0 && channels > 0 && periodNs_ > 0) {
        const double mu = photonsPerCycle_;
        double previous = 0;
        for (uint32_t k = 0; k < channels; ++k) {
            // Channels beyond the period stay empty: with a 200 ns range, 4 channels and a 100 ns
            // period, channels 2 and 3 get probability 0.
            const double hi = std::min((k + 1) * widthNs_, periodNs_);
            const double h = hi > k * widthNs_ ? std::max(timedCdf(hi), previous) : previous;
            // First photon after the start in this channel: none earlier.
            const double p = cycleMode_ ? std::exp(-mu * previous) - std::exp(-mu * h) : h - previous;
            probabilities_[k] = std::max(0.0, p);
            recorded += probabilities_[k];
            previous = h;
        }
    }
    // In cycle mode this is the chance that a cycle records nothing; when the window covers the
    // whole period it is exp(-mu).
    probabilities_[channels] = std::max(0.0, 1.0 - recorded);
    if (!cycleMode_) {
        double sum = 0;
        for (double p : probabilities_)
            sum += p;
        for (double& p : probabilities_)
            p = sum > 0 ? p / sum : 0.0;
        if (!(sum > 0))
            probabilities_[channels] = 1;
        // The table includes the "not recorded" entry, so drawChannel can return channels_ and
        // callers must drop that photon.
        buildAliasTable(probabilities_);
    } else {
        eventPerCycle_ = std::min(recorded, 1.0);
        // Here a draw is made only for a cycle known to record an event, so the last entry is left
        // out and each draw is a real channel.
        std::vector<double> conditional(probabilities_.begin(), probabilities_.end() - 1);
        for (double& p : conditional)
            p = recorded > 0 ? p / recorded : 0.0;
        buildAliasTable(conditional);
    }
    if (periodNs_ <= 0 || rangeNs <= 0)
        eventPerCycle_ = 0;
    photonsSeen_ = 0;
    nextEventCycle_ = cycleMode_ ? cyclesUntilEvent() : 0;
}

uint64_t DecayModel::cyclesUntilEvent()
{
    if (eventPerCycle_ >= 1)
        return 0;
    // A quarter of the range is out of reach of a run yet leaves room to add further cycles
    // without overflow.
    if (!(eventPerCycle_ > 0))
        return std::numeric_limits<uint64_t>::max() / 4;
    // Failures before the first success: geometric.
    const double u = 1.0 - timeStream_.uniform();
    // With probability 0.002 and u = 0.5 this is 0.6931 / 0.002002, so 346 empty cycles. A uniform
    // draw of 0 gives u = 1 and no empty cycle.
    return uint64_t(std::floor(std::log(u) / std::log1p(-eventPerCycle_)));
}

void DecayModel::fillMs(uint64_t ms, std::vector<uint32_t>& channels, std::vector<uint32_t>* ticks)
{
    channels.clear();
    if (ticks)
        ticks->clear();
    if (channels_ == 0 || periodNs_ <= 0)
        return;
    if (!cycleMode_) {
        const uint64_t photons = photonsInMs();
        photonsSeen_ += photons;
        if (ticks) {
            arrivals_.resize(photons);
            for (uint32_t& t : arrivals_)
                t = drawTickInMs();
            // Sorted before the channels are drawn, so that the two lists stay paired and in time
            // order.
            sortTicks(arrivals_, scratch_);
            for (uint32_t t : arrivals_) {
                const uint32_t c = drawChannel();
                if (c < channels_) {
                    channels.push_back(c);
                    ticks->push_back(t);
                }
            }
        } else {
            for (uint64_t j = 0; j < photons; ++j) {
                const uint32_t c = drawChannel();
                if (c < channels_)
                    channels.push_back(c);
            }
        }
        return;
    }
    const double startNs = double(ms) * NsPerMs;
    // A cycle belongs to the millisecond in which it starts; rounding both ends up means
    // successive calls neither repeat nor skip one. At 10 MHz, millisecond 1 has cycles 10000 to
    // 19999.
    const double endCycle = std::ceil((startNs + NsPerMs) / periodNs_);
    const double firstCycle = std::ceil(startNs / periodNs_);
    // The expected number, not a drawn one, since photons after the first in a cycle are never
    // generated.
    photonsSeen_ += uint64_t(std::llround(photonsPerCycle_ * (endCycle - firstCycle)));
    // nextEventCycle_ carries over between calls, and with it a dead time that runs into the next
    // millisecond.
    while (double(nextEventCycle_) < endCycle) {
        const uint32_t c = drawChannel();
        channels.push_back(c);
        if (ticks) {
            // The tick is that of the cycle's start: cycle 10500 of 100 ns in millisecond 1 gives
            // 50000 / 25 = 2000.
            const double t = (double(nextEventCycle_) * periodNs_ - startNs) / NsPerTick;
            ticks->push_back(uint32_t(std::clamp(t, 0.0, double(TicksPerMs - 1))));
        }
        // The starts that come while the card converts this event are lost.
        const double busyNs = (c + 0.5) * widthNs_ + light_.deadTimeNs;
        // An event at 20 ns with 125 ns dead time is busy for 145 ns; with a 100 ns period the
        // next start is lost and the one after is the first that can count.
        nextEventCycle_ += 1 + uint64_t(std::floor(busyNs / periodNs_)) + cyclesUntilEvent();
    }
}

void DecayModel::buildAliasTable(const std::vector<double>& probabilities)
{
    // Vose's alias method: every entry accepts itself with its threshold and
    // otherwise answers its alias.
    const uint32_t n = uint32_t(probabilities.size());
    aliasSize_ = std::max<uint32_t>(n, 1);
    // A threshold of 2^32 accepts any 32-bit draw, hence the 64-bit type. Entries that the loop
    // leaves unpaired keep it and answer themselves.
    aliasThreshold_.assign(aliasSize_, 4294967296ull);
    alias_.assign(aliasSize_, 0);
    std::vector<double> scaled(n);
    std::vector<uint32_t> small, large;
    for (uint32_t i = 0; i < n; ++i) {
        scaled[i] = probabilities[i] * n;
        alias_[i] = i;
        (scaled[i] < 1.0 ? small : large).push_back(i);
    }
    while (!small.empty() && !large.empty()) {
        const uint32_t s = small.back();
        small.pop_back();
        const uint32_t l = large.back();
        // Probabilities 0.25 and 0.75 scale to 0.5 and 1.5: entry 0 accepts itself half the time
        // and otherwise answers 1, which has then given away 0.5 and stays at exactly 1.
        aliasThreshold_[s] = uint64_t(std::llround(scaled[s] * 4294967296.0));
        alias_[s] = l;
        scaled[l] -= 1.0 - scaled[s];
        if (scaled[l] < 1.0) {
            large.pop_back();
            small.push_back(l);
        }
    }
}

uint32_t DecayModel::pulsesInWindow(uint32_t seed, uint32_t stream, uint64_t window, double rate)
{
    // A fresh generator for each call makes the count repeatable, whatever order the windows are
    // asked in.
    vexa::instrument::RandomStream random(uint64_t(seed) * 0x9E3779B97F4A7C15ull
                                          ^ (window + 0x400000000ull + uint64_t(stream) * 0x1000000000ull));
    return uint32_t(std::min<uint64_t>(random.poisson(rate * 0.1), 0xFFFFFFFFu));
}

} // namespace vexa::emu
