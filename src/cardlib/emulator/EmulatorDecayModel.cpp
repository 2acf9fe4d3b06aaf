#include "cardlib/emulator/EmulatorDecayModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexa::emu {

namespace {

constexpr double FwhmPerSigma = 2.3548200450309493; // 2 sqrt(2 ln 2)
// Beyond this many response widths per lifetime a component is as good as
// Gaussian; it is then taken as one with the same mean and variance.
constexpr double MaxWidthPerLifetime = 30;

double normalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

double logNormalCdf(double v)
{
    if (v > -30)
        return std::log(normalCdf(v));
    // Asymptotic series of the lower tail, where erfc underflows.
    const double v2 = v * v;
    return -v2 / 2 - std::log(-v) - 0.5 * std::log(2 * std::numbers::pi)
           + std::log1p(-1 / v2 + 3 / (v2 * v2));
}

// Distribution function of response (Gaussian mu, sigma) + exponential tau.
double exGaussianCdf(double y, double mu, double sigma, double tau)
{
    const double z = (y - mu) / sigma;
    const double r = sigma / tau;
    const double tail = std::exp(r * r / 2 - z * r + logNormalCdf(z - r));
    return std::clamp(normalCdf(z) - tail, 0.0, 1.0);
}

} // namespace

DecayModel::DecayModel(const EmulatorSettings& settings)
    : seed_(settings.integer(Setting::Seed) + 1) // differs: the streams are seeded below
{
    configure(settings);
}

void DecayModel::configure(const EmulatorSettings& settings)
{
    for (int i = 0; i < 4; ++i) {
        lifetimesNs_[i] = settings.get(Setting(int(Setting::Lifetime1) + i));
        amplitudes_[i] = settings.get(Setting(int(Setting::Amplitude1) + i));
    }
    irfSigmaNs_ = settings.get(Setting::IrfWidth) / FwhmPerSigma;
    irfPositionNs_ = settings.get(Setting::IrfPosition);
    periodNs_ = 1e9 / settings.get(Setting::RepetitionRate);
    countRate_ = settings.get(Setting::CountRate);
    backgroundRate_ = settings.get(Setting::BackgroundRate);
    photonsPerMs_ = (countRate_ + backgroundRate_) / 1000.0;
    const uint32_t seed = settings.integer(Setting::Seed);
    if (seed != seed_) {
        seed_ = seed;
        counts_.reseed(uint64_t(seed) * 3 + 0x100000000ull);
        channelStream_.reseed(uint64_t(seed) * 3 + 0x200000000ull);
        timeStream_.reseed(uint64_t(seed) * 3 + 0x300000000ull);
    }
}

double DecayModel::meanDecayDelayNs() const
{
    double weighted = 0, weights = 0;
    for (int i = 0; i < 4; ++i) {
        weighted += amplitudes_[i] * lifetimesNs_[i] * lifetimesNs_[i];
        weights += amplitudes_[i] * lifetimesNs_[i];
    }
    return weights > 0 ? weighted / weights : 0.0;
}

double DecayModel::wrappedCdf(double x) const
{
    const double period = periodNs_;
    const double total = countRate_ + backgroundRate_;
    if (!(total > 0))
        return 0;
    double h = backgroundRate_ / total * (x / period);
    const double signal = countRate_ / total;
    if (!(signal > 0))
        return h;

    // A component's share of the photons is amplitude x lifetime.
    double weights[5] = {};
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        if (lifetimesNs_[i] > 0) {
            weights[i] = amplitudes_[i] * lifetimesNs_[i];
            sum += weights[i];
        }
    const double sigma = irfSigmaNs_;
    const double mu = std::fmod(irfPositionNs_, period);
    auto gaussianShare = [&](double mean, double width) {
        const long mLo = long(std::floor((mean - 10 * width) / period)) - 1;
        const long mHi = long(std::ceil((mean + 10 * width) / period)) + 1;
        double s = 0;
        for (long m = mLo; m <= mHi; ++m)
            s += normalCdf((x + m * period - mean) / width) - normalCdf((m * period - mean) / width);
        return s;
    };
    if (!(sum > 0))
        return h + signal * gaussianShare(mu, sigma);

    for (int i = 0; i < 4; ++i) {
        if (weights[i] <= 0)
            continue;
        const double tau = lifetimesNs_[i];
        const double r = sigma / tau;
        double share;
        if (r > MaxWidthPerLifetime) {
            share = gaussianShare(mu + tau, std::sqrt(sigma * sigma + tau * tau));
        } else {
            const long mLo = long(std::floor((mu - 10 * sigma) / period)) - 1;
            const long m1 = long(std::ceil((mu + (10 + r) * sigma) / period)) + 1;
            share = 0;
            for (long m = mLo; m <= m1; ++m)
                share += exGaussianCdf(x + m * period, mu, sigma, tau)
                         - exGaussianCdf(m * period, mu, sigma, tau);
            // Later periods: the decay's tail, a geometric series.
            const double logC = r * r / 2 + mu / tau - (m1 + 1) * period / tau;
            share += std::exp(logC) * -std::expm1(-x / tau) / -std::expm1(-period / tau);
        }
        h += signal * weights[i] / sum * share;
    }
    return h;
}

void DecayModel::setWindow(double rangeNs, uint32_t channels)
{
    channels_ = channels;
    probabilities_.assign(size_t(channels) + 1, 0.0);
    if (rangeNs > 0 && channels > 0) {
        const double width = rangeNs / channels;
        double previous = 0;
        double recorded = 0;
        for (uint32_t k = 0; k < channels; ++k) {
            const double hi = std::min((k + 1) * width, periodNs_);
            const double h = hi > k * width ? wrappedCdf(hi) : previous;
            const double p = std::max(0.0, h - previous);
            probabilities_[k] = p;
            recorded += p;
            previous = std::max(previous, h);
        }
        probabilities_[channels] = std::max(0.0, 1.0 - recorded);
    } else {
        probabilities_[channels] = 1.0;
    }
    double sum = 0;
    for (double p : probabilities_)
        sum += p;
    for (double& p : probabilities_)
        p /= sum;
    buildAliasTable();
}

void DecayModel::buildAliasTable()
{
    // Vose's alias method: every entry accepts itself with its threshold and
    // otherwise answers its alias.
    const uint32_t n = uint32_t(probabilities_.size());
    aliasSize_ = n;
    aliasThreshold_.assign(n, 0);
    alias_.assign(n, 0);
    std::vector<double> scaled(n);
    std::vector<uint32_t> small, large;
    for (uint32_t i = 0; i < n; ++i) {
        scaled[i] = probabilities_[i] * n;
        (scaled[i] < 1.0 ? small : large).push_back(i);
    }
    while (!small.empty() && !large.empty()) {
        const uint32_t s = small.back();
        small.pop_back();
        const uint32_t l = large.back();
        aliasThreshold_[s] = uint64_t(std::llround(scaled[s] * 4294967296.0));
        alias_[s] = l;
        scaled[l] -= 1.0 - scaled[s];
        if (scaled[l] < 1.0) {
            large.pop_back();
            small.push_back(l);
        }
    }
    for (uint32_t i : large) {
        aliasThreshold_[i] = 4294967296ull;
        alias_[i] = i;
    }
    for (uint32_t i : small) {
        aliasThreshold_[i] = 4294967296ull;
        alias_[i] = i;
    }
}

uint32_t DecayModel::detectorPulsesInWindow(uint64_t window) const
{
    RandomStream stream(uint64_t(seed_) * 0x9E3779B97F4A7C15ull ^ (window + 0x400000000ull));
    return uint32_t(std::min<uint64_t>(stream.poisson((countRate_ + backgroundRate_) * 0.1),
                                       0xFFFFFFFFu));
}

uint32_t DecayModel::syncPulsesInWindow() const
{
    return uint32_t(std::nearbyint(1e9 / periodNs_ * 0.1));
}

} // namespace vexa::emu
