#include "analysis/ExponentialFit.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/CountWeights.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numeric>

namespace vexa {

namespace {

constexpr int32_t kChannels = FIT_CURVE_CHANNELS;

// The curve's values (and, for weighting -1, its variances into w) at its
// channels, and its data map.
void layCurve(const FitCurveData& curve, FitWorkCurve& values, FitWorkCurve* w, int32_t idm[IDM_SIZE])
{
    checkFitChannels(curve.first, curve.last);
    copyToFitCurve(values, curve.first, curve.values.data(), static_cast<int64_t>(curve.values.size()));
    if (w && curve.weighting == -1)
        copyToFitCurve(*w, curve.first, curve.variances.data(), static_cast<int64_t>(curve.variances.size()));
    idm[IDM_WEIGHTING] = curve.weighting;
    idm[IDM_FIRST] = curve.first;
    idm[IDM_LAST] = curve.last;
}

FitResiduals residualsOf(const FitWorkCurve& y, const FitWorkCurve& w, const FitWorkCurve& f, int32_t lo,
                         int32_t hi)
{
    FitResiduals r;
    FitWorkCurve wrd(kChannels, 0.0f);
    calc_wresids(lo, hi, r.percent.data(), y.data(), f.data(), wrd.data(), w.data());
    calc_DW(lo, hi, &r.durbinWatson, wrd.data());
    r.weighted.assign(wrd.begin() + lo, wrd.begin() + hi + 1);
    return r;
}

int32_t shiftFlag(ShiftMode mode)
{
    switch (mode) {
    case ShiftMode::None: return 0;
    case ShiftMode::Fitted: return 1;
    case ShiftMode::Held: return 2;
    }
    return 0;
}

// A response channel stands clearly above its background when it exceeds it
// by this many deviations of the background's counts (at least one count).
constexpr float kSignalDeviations = 5.0f;
// The response's signal ends where the mean of three channels lies within
// this many of its deviations of the background.
constexpr double kEdgeDeviations = 3.0;
// The median of |x - y| for two normal values of deviation 1: sqrt(2) times
// the median of |x|, 0.6745.
constexpr double kMedianStepPerDeviation = 0.9539;

// The channels of a response laid in a work curve that carry its signal:
// around every pair of neighbouring channels that stand clearly above the
// background, outwards up to where it has returned to its background: the
// first channel whose mean with its two neighbours no longer stands clearly
// above it (kEdgeDeviations deviations of such a mean, by the noise the
// response's channels show). Each channel kept carries its noise into the
// decay, scaled by the decay's brightness over the response's; where the
// response's own light is below about its noise, keeping the channel adds
// more than leaving it out: a region carried on by single channels' noise
// (out to two channels in a row at or below the background) puts light
// where the decay has a few counts, and one ended by it starts on a jump
// where the response still rises. Not only the main peak: a reflection or
// an after-pulse a few nanoseconds later is part of what the instrument
// does to every photon. A single channel above the rest is a spike, not a
// response of the instrument's width. A response that nowhere stands
// clearly above the background keeps all its channels.
std::vector<ChannelRange> signalRegionsOf(const FitWorkCurve& p, int32_t first, int32_t last, float background)
{
    const float threshold = background + kSignalDeviations * std::sqrt(std::max(background, 1.0f));
    auto clear = [&](int32_t i) { return p[size_t(i)] > threshold; };
    // The noise of one channel, from the differences of neighbours (most
    // of them background, where a difference has twice the variance of a
    // channel): a response of counts has that of its counts, a smooth one
    // (noise-free, or smoothed) little or none, and keeps its light out to
    // where it has returned to the background.
    std::vector<double> steps;
    for (int32_t i = first; i < last; ++i)
        steps.push_back(std::fabs(double(p[size_t(i + 1)]) - double(p[size_t(i)])));
    // At most that of counts: a short range of signal alone says nothing
    // of its noise.
    double noise = std::sqrt(std::max(double(background), 1.0));
    if (steps.size() >= 2) {
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
        noise = std::min(noise, steps[steps.size() / 2] / kMedianStepPerDeviation);
    }
    auto quiet = [&](int32_t i) {
        const int32_t from = std::max(i - 1, first), to = std::min(i + 1, last);
        const int32_t n = to - from + 1;
        double sum = 0;
        for (int32_t k = from; k <= to; ++k)
            sum += p[size_t(k)];
        return sum / n <= double(background) + kEdgeDeviations * noise / std::sqrt(double(n));
    };
    std::vector<ChannelRange> regions;
    for (int32_t i = first; i < last; ++i) {
        if (!(clear(i) && clear(i + 1)))
            continue;
        if (!regions.empty() && i <= regions.back().last)
            continue;
        ChannelRange r{i, i + 1};
        while (r.first > first && !quiet(r.first - 1))
            --r.first;
        while (r.last < last && !quiet(r.last + 1))
            ++r.last;
        if (!regions.empty() && r.first <= regions.back().last + 1)
            regions.back().last = r.last;
        else
            regions.push_back(r);
    }
    if (regions.empty())
        regions.push_back({first, last});
    return regions;
}

// Lays the channels of a response that are background alone at the
// background's level, so that they carry no light once the library takes
// the background off: outside its signal they are noise, which the
// recursion would carry into every later channel. (Not at 0: a background
// below 0, as a response moved down by a constant has, would then leave
// each of them -background of light, a pedestal under the whole decay.)
void keepSignalOnly(FitWorkCurve& p, int32_t first, int32_t last, float background)
{
    int32_t from = first;
    for (const ChannelRange& r : signalRegionsOf(p, first, last, background)) {
        std::fill(p.begin() + from, p.begin() + r.first, background);
        from = r.last + 1;
    }
    std::fill(p.begin() + from, p.begin() + last + 1, background);
}

// One fit by the library, and the curves it worked on.
struct LibraryFit {
    ExponentialFitResult result;
    FitWorkCurve y, w, f;
};

// The fit of the input. modelVariances: the decay is weighted by their
// inverse (the library's variance weighting) in place of its own mode.
LibraryFit fitOnce(const ExponentialFitInput& in, const FitWorkCurve* modelVariances)
{
    LibraryFit fit;
    FitWorkCurve& y = fit.y;
    FitWorkCurve& w = fit.w;
    FitWorkCurve& f = fit.f;
    y.assign(kChannels, 0.0f);
    w.assign(kChannels, 0.0f);
    f.assign(kChannels, 0.0f);
    // A tail fit passes an all-zero response and map: the response terms of
    // the library's recursion then vanish.
    FitWorkCurve p(kChannels, 0.0f);
    int32_t yIdm[IDM_SIZE] = {};
    int32_t pIdm[IDM_SIZE] = {};
    layCurve(in.decay, y, &w, yIdm);
    if (modelVariances) {
        w = *modelVariances;
        yIdm[IDM_WEIGHTING] = -1;
    }
    calc_weighting(y.data(), yIdm, w.data());
    if (in.response) {
        layCurve(*in.response, p, nullptr, pIdm);
        keepSignalOnly(p, pIdm[IDM_FIRST], pIdm[IDM_LAST], in.responseBackground);
    }

    FIT_CONTROL ctrl{};
    EQUATION eqn{};
    EQN_STATS stats{};
    ctrl.convolve = in.response ? 1 : 0;
    ctrl.pbkgnd = in.responseBackground;
    ctrl.shift_flag = shiftFlag(in.shift);
    ctrl.max_shift = in.maxShiftCh;
    ctrl.fit_A = in.backgroundHeld ? 0 : 1;
    ctrl.noexp = static_cast<int32_t>(in.lifetimes.size());
    const size_t n = std::min<size_t>(in.lifetimes.size(), 4);
    for (int32_t& fitT : ctrl.fit_T)
        fitT = 1;
    for (size_t k = 0; k < n; ++k) {
        ctrl.fit_T[k] = in.lifetimes[k].held ? 0 : 1;
        eqn.tau[k] = in.lifetimes[k].tauCh;
    }
    ctrl.lo = in.lo;
    ctrl.hi = in.hi;
    eqn.A = in.background;
    eqn.shift = in.shiftCh;

    ExponentialFitResult& r = fit.result;
    try {
        FpGuard guard;
        r.code = marquardt_fit(nullptr, p.data(), y.data(), w.data(), f.data(), pIdm, yIdm, &ctrl, &eqn,
                               &stats);
        if (r.code == FIT_ARITHMETIC_FAULT) {
            guard.check();
            throw EInvalidOp(); // the library's fault without a flag left raised
        }
    } catch (const std::exception& e) {
        r.code = kFitFault;
        r.fault = e.what();
        return fit;
    }
    if (!r.converged())
        return fit;

    for (size_t k = 0; k < n; ++k) {
        FitComponent c;
        c.amplitude = eqn.B[k];
        c.amplitudeSd = stats.uB[k];
        c.tauCh = eqn.tau[k];
        c.held = ctrl.fit_T[k] == 0;
        c.tauSdCh = c.held ? 0.0f : stats.utau[k];
        c.relativePercent = stats.relB[k];
        r.components.push_back(c);
    }
    r.background = eqn.A;
    r.backgroundSd = in.backgroundHeld ? 0.0f : stats.uA;
    r.shiftCh = eqn.shift;
    r.shiftSdCh = in.shift == ShiftMode::Fitted ? stats.ushift : 0.0f;
    r.chiSquare = stats.chisq;
    r.freeDegrees = stats.N_free;
    r.fitted.assign(f.begin() + in.lo, f.begin() + in.hi + 1);
    return fit;
}

// The law of the decay's variances over lo..hi; counts follow it with a
// count worth 1.
std::optional<CountLaw> countLawOf(const FitCurveData& decay, int32_t lo, int32_t hi)
{
    if (decay.weighting == 0)
        return CountLaw{};
    if (decay.weighting != -1)
        return std::nullopt;
    const int64_t from = std::max(lo, decay.first) - int64_t(decay.first);
    const int64_t to = std::min(hi, decay.last) - int64_t(decay.first) + 1;
    const int64_t stored = int64_t(std::min(decay.values.size(), decay.variances.size()));
    const int64_t end = std::min(to, stored);
    if (from < 0 || end <= from)
        return std::nullopt;
    return vexa::countLawOf(decay.values.subspan(size_t(from), size_t(end - from)),
                            decay.variances.subspan(size_t(from), size_t(end - from)));
}

// Whether the decay's weights come from the fitted curve: counts, and
// values carrying the variances of the counts they were made from, whose
// variances taken at their own noisy values favour the channels that fell
// low just as 1 / counts does.
bool weighedByModel(const FitCurveData& decay, int32_t lo, int32_t hi)
{
    return countLawOf(decay, lo, hi).has_value();
}

// The fitted curve as the variances of the decay's channels lo..hi (1
// elsewhere, where nothing is fitted): the counts it expects, at least one,
// at what a count is worth in the values.
FitWorkCurve modelVariances(const FitWorkCurve& f, const FitCurveData& decay, int32_t lo, int32_t hi)
{
    const CountLaw law = countLawOf(decay, lo, hi).value_or(CountLaw{});
    FitWorkCurve v(kChannels, 1.0f);
    for (int32_t i = lo; i <= hi; ++i)
        v[size_t(i)] = modelVariance(f[size_t(i)], law);
    return v;
}

// The weights of the decay by the model: 1 / variance over lo..hi.
FitWorkCurve modelWeights(const FitWorkCurve& f, const FitCurveData& decay, int32_t lo, int32_t hi)
{
    const FitWorkCurve v = modelVariances(f, decay, lo, hi);
    FitWorkCurve w(kChannels, 0.0f);
    for (int32_t i = lo; i <= hi; ++i)
        w[size_t(i)] = 1.0f / v[size_t(i)];
    return w;
}

bool lifetimesSettled(const ExponentialFitResult& before, const ExponentialFitResult& after)
{
    for (size_t k = 0; k < after.components.size(); ++k) {
        const FitComponent& a = after.components[k];
        if (!a.held && std::fabs(double(a.tauCh) - before.components[k].tauCh) > kSettledShare * a.tauSdCh)
            return false;
    }
    return true;
}

// The chi-square of the curve in lo..hi against the decay by the weights
// in w, per degree of freedom.
float reducedChiSquare(const LibraryFit& fit, const FitWorkCurve& w, int32_t lo, int32_t hi, int32_t freeDegrees)
{
    double sum = 0;
    for (int32_t i = lo; i <= hi; ++i) {
        const double d = double(fit.y[size_t(i)]) - fit.f[size_t(i)];
        sum += w[size_t(i)] * d * d;
    }
    return freeDegrees > 0 ? float(sum / freeDegrees) : 0.0f;
}

// Channels of the fit less the model's parameters, held ones included (as
// the library counts them).
int32_t freeDegreesOf(const ExponentialFitInput& in)
{
    return (in.hi - in.lo + 1) - int32_t(2 * in.lifetimes.size()) - (in.shift != ShiftMode::None ? 2 : 1);
}

// One fit from one set of starts, refined by the model's variances for a
// decay of counts. stands: converged, refined and statistically acceptable.
// reached: the library ended with a curve (converged or not), whose
// chi-square is chisq.
struct Attempt {
    LibraryFit fit;
    bool stands = false;
    bool reached = false;
    float chisq = 0;
};

// A library result that ended with a curve but without a fit.
bool ranItsCourse(int32_t code)
{
    return code == FIT_NOT_CONVERGED || code == FIT_STUCK;
}

// Why a fit (the subject, "The fit" or a refit) did not converge, for the
// operator, by the library's result.
std::string notConvergedReason(const std::string& subject, int32_t code)
{
    switch (code) {
    case FIT_NOT_CONVERGED: return subject + " did not converge within 50 updates.";
    case FIT_STUCK:
        return subject + " stopped before 50 updates: two of its lifetimes merged into one exponential, which "
                         "the data do not tell apart.";
    default: return subject + " did not converge.";
    }
}

// The weights a decay of counts is judged by: the model's variances.
void judgeByModel(Attempt& a, const ExponentialFitInput& in)
{
    const FitWorkCurve w = modelWeights(a.fit.f, in.decay, in.lo, in.hi);
    const int32_t nFree = freeDegreesOf(in);
    a.chisq = reducedChiSquare(a.fit, w, in.lo, in.hi, nFree);
    ExponentialFitResult& r = a.fit.result;
    r.chiSquare = a.chisq;
    r.freeDegrees = nFree;
    r.fitted.assign(a.fit.f.begin() + in.lo, a.fit.f.begin() + in.hi + 1);
    r.residuals = residualsOf(a.fit.y, w, a.fit.f, in.lo, in.hi);
}

Attempt attemptFit(const ExponentialFitInput& in)
{
    Attempt a;
    a.fit = fitOnce(in, nullptr);
    ExponentialFitResult& first = a.fit.result;
    // Only a fit that ran its course has a curve to judge.
    if (first.code != FIT_CONVERGED && !ranItsCourse(first.code))
        return a;
    a.reached = true;
    if (!weighedByModel(in.decay, in.lo, in.hi)) {
        // Weights of the decay's own. Variances that follow no law of
        // counts still give the chi-square a scale, at their worst for
        // counts of their own; a constant noise estimated from the decay's
        // scatter gives none.
        if (first.converged()) {
            first.residuals = residualsOf(a.fit.y, a.fit.w, a.fit.f, in.lo, in.hi);
            a.chisq = first.chiSquare;
            if (in.decay.weighting == -1) {
                first.spread = ownVariancesChiSquareSpread(first.freeDegrees);
                first.reason = chiSquareRejection(a.chisq, *first.spread);
            }
            a.stands = first.reason.empty();
        } else {
            a.chisq = reducedChiSquare(a.fit, a.fit.w, in.lo, in.hi, freeDegreesOf(in));
            first.chiSquare = a.chisq;
            first.freeDegrees = freeDegreesOf(in);
            first.fitted.assign(a.fit.f.begin() + in.lo, a.fit.f.begin() + in.hi + 1);
            first.reason = notConvergedReason("The fit", first.code);
        }
        return a;
    }
    if (!first.converged()) {
        judgeByModel(a, in);
        first.reason = notConvergedReason("The fit", first.code);
        return a;
    }

    // Counts, and values with the variances of their counts: refit with
    // the model's variances, each refit starting from the lifetimes and
    // shift found before it. Judged at the fitted curve, their chi-square
    // spreads as that of counts.
    for (int refit = 1; refit <= kMaxWeightRefits; ++refit) {
        ExponentialFitInput again = in;
        for (size_t k = 0; k < again.lifetimes.size() && k < a.fit.result.components.size(); ++k)
            again.lifetimes[k].tauCh = a.fit.result.components[k].tauCh;
        if (in.shift == ShiftMode::Fitted)
            again.shiftCh = a.fit.result.shiftCh;
        const FitWorkCurve variances = modelVariances(a.fit.f, in.decay, in.lo, in.hi);
        LibraryFit refined = fitOnce(again, &variances);
        if (!refined.result.converged()) {
            // Weighted as its counts demand, the fit does not converge: what
            // the first fit found is no result (a component it left without
            // influence, a minimum of the wrong weights). The curve the
            // refit reached, when it ran its course, is the one the failure
            // reports.
            const int32_t refitCode = refined.result.code;
            if (ranItsCourse(refitCode))
                a.fit = std::move(refined);
            a.fit.result.code = kFitRejected;
            judgeByModel(a, in);
            a.fit.result.reason = notConvergedReason("The refit weighted by the fitted curve", refitCode);
            return a;
        }
        refined.result.weightRefits = refit;
        const bool settled = lifetimesSettled(a.fit.result, refined.result);
        a.fit = std::move(refined);
        if (settled)
            break;
    }
    judgeByModel(a, in);
    a.fit.result.spread = countsChiSquareSpread(a.fit.result.freeDegrees);
    a.fit.result.reason = chiSquareRejection(a.chisq, a.fit.result.freeDegrees);
    a.stands = a.fit.result.reason.empty();
    return a;
}

// Start lifetimes tried, as multiples of the user's, when a fit does not
// stand.
constexpr float kRetryScales[] = {0.5f, 2.0f, 0.25f, 4.0f};

// A chi-square of counts (weighted by their expected variances) per degree
// of freedom has the mean 1 and the deviation sqrt(2 / dof) when the model
// describes the data; this many deviations above 1 it does not.
constexpr double kAcceptableDeviations = 6.0;

std::string chiSquareText(double chisq)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", chisq);
    return text;
}

} // namespace

ChiSquareSpread countsChiSquareSpread(int32_t freeDegrees)
{
    return {1.0, std::sqrt(2.0 / std::max(freeDegrees, 1)), false};
}

ChiSquareSpread ownVariancesChiSquareSpread(int32_t freeDegrees)
{
    // The mean and variance of (n - m)^2 / max(n, 1) for a Poisson count n
    // of mean m, at their largest (the mean near m = 5, the variance near
    // m = 6.5).
    return {1.65, std::sqrt(14.6 / std::max(freeDegrees, 1)), true};
}

double acceptableChiSquare(const ChiSquareSpread& spread)
{
    return spread.mean + kAcceptableDeviations * spread.deviation;
}

double acceptableChiSquare(int32_t freeDegrees)
{
    return acceptableChiSquare(countsChiSquareSpread(freeDegrees));
}

std::string chiSquareRejection(double chisq, const ChiSquareSpread& spread)
{
    const double limit = acceptableChiSquare(spread);
    if (!(chisq > limit))
        return {};
    return "The reduced chi-square " + chiSquareText(chisq) + " lies far above " + chiSquareText(limit) + ", the most " +
           (spread.ownVariances ? "the values' variances allow" : "the counts allow") +
           " for a fit that describes them.";
}

std::string chiSquareRejection(double chisq, int32_t freeDegrees)
{
    return chiSquareRejection(chisq, countsChiSquareSpread(freeDegrees));
}

void checkFitChannels(int64_t lo, int64_t hi)
{
    if (lo < 0 || hi < lo || hi >= kChannels)
        throw EInvalidParameter("Channels " + std::to_string(lo) + " to " + std::to_string(hi) +
                                " lie outside the fitting range of channels 0 to " +
                                std::to_string(kChannels - 1) + ".");
}

void copyToFitCurve(FitWorkCurve& curve, int32_t firstChannel, const float* values, int64_t count)
{
    if (count <= 0)
        return;
    checkFitChannels(firstChannel, int64_t{firstChannel} + count - 1);
    std::copy_n(values, count, curve.begin() + firstChannel);
}

namespace {
// A decay has died away (to under 1 % of its start) within this many of
// its longest lifetime.
constexpr double kDiedAwayLifetimes = 5.0;
// The fit of runExponentialFit, without the warnings on the decay.
ExponentialFitResult fitExponentials(const ExponentialFitInput& in);
} // namespace

std::string noDecayReason(std::span<const float> values, int32_t first, int32_t last, int32_t lo, int32_t hi)
{
    const std::string range = "The fit range (channels " + std::to_string(lo) + " to " + std::to_string(hi) + ")";
    // The range's channels that hold values, and the decay's peak.
    std::vector<double> in;
    int64_t peak = -1;
    for (int64_t c = first; c <= last && c - first < int64_t(values.size()); ++c) {
        const float v = values[size_t(c - first)];
        if (peak < 0 || v > values[size_t(peak - first)])
            peak = c;
        if (c >= lo && c <= hi)
            in.push_back(double(v));
    }
    if (std::none_of(in.begin(), in.end(), [](double v) { return v > 0; }))
        return range + " holds no counts: there is no decay to fit.";
    // Counts (whole numbers) that scatter about their mean no more than
    // counts of one level do: background alone.
    if (in.size() < 2 || !std::all_of(in.begin(), in.end(), [](double v) { return v >= 0 && v == std::floor(v); }))
        return {};
    const double mean = std::accumulate(in.begin(), in.end(), 0.0) / double(in.size());
    double scatter = 0;
    for (double v : in)
        scatter += (v - mean) * (v - mean);
    const int32_t degrees = int32_t(in.size()) - 1;
    if (scatter / std::max(mean, 1.0) / degrees > acceptableChiSquare(degrees))
        return {};
    char level[32];
    std::snprintf(level, sizeof level, "%.1f", mean);
    return range + " holds no decay: its counts stay at one level, " + level +
           " a channel, the background alone. Set the fit range over the decay, whose peak lies in channel " +
           std::to_string(peak) + ".";
}

ExponentialFitResult runExponentialFit(const ExponentialFitInput& in)
{
    ExponentialFitResult r = fitExponentials(in);
    // A failure on a range without a decay is no fault of the arithmetic
    // or of the start values: say what is missing, and where the decay is.
    if (!r.converged() && !r.keepable())
        if (std::string why = noDecayReason(in.decay.values, in.decay.first, in.decay.last, in.lo, in.hi);
            !why.empty())
            (r.code == kFitFault ? r.fault : r.reason) = std::move(why);
    if (r.converged() || r.keepable()) {
        r.warning = pulsePeriodWarning(r.components, in.pulsePeriodCh);
        if (r.warning.empty())
            r.warning = leftoverDecayWarning(in.decay.values, in.decay.first, in.decay.last);
    }
    return r;
}

std::string pulsePeriodWarning(std::span<const FitComponent> components, float pulsePeriodCh)
{
    if (!(pulsePeriodCh > 0))
        return {};
    double longest = 0;
    for (const FitComponent& c : components)
        longest = std::max(longest, double(c.tauCh));
    if (!(kDiedAwayLifetimes * longest > pulsePeriodCh))
        return {};
    return "Five times the longest lifetime exceeds the pulse period of the lamp's frequency: the decay has "
           "not died away before the next pulse, and the lifetimes may be short.";
}

namespace {

// A fall of the channels before the rise by this many deviations of the
// fitted slope is the tail of earlier pulses, not noise.
constexpr double kLeftoverDeviations = 4.0;
// Fewer channels before the rise than this say nothing of a slope.
constexpr int32_t kLeftoverChannels = 10;

} // namespace

std::string leftoverDecayWarning(std::span<const float> values, int32_t first, int32_t last)
{
    checkFitChannels(first, last);
    const int64_t count = std::min<int64_t>(int64_t(values.size()), int64_t{last} - first + 1);
    if (count < 2 * kLeftoverChannels)
        return {};
    // The rise: the first two channels in a row that stand clearly above
    // the level of the decay's first channels, before its first largest
    // value.
    const auto at = [&](int64_t i) { return double(values[size_t(i)]); };
    int64_t peak = 0;
    for (int64_t i = 1; i < count; ++i)
        if (at(i) > at(peak))
            peak = i;
    if (peak < kLeftoverChannels)
        return {};
    double level = 0;
    for (int64_t i = 0; i < kLeftoverChannels; ++i)
        level += at(i);
    level /= kLeftoverChannels;
    const double threshold = level + kSignalDeviations * std::sqrt(std::max(level, 1.0));
    int64_t rise = peak;
    for (int64_t i = kLeftoverChannels; i < peak; ++i)
        if (at(i) > threshold && at(i + 1) > threshold) {
            rise = i;
            break;
        }
    // A few channels before the rise belong to the response's foot.
    const int64_t n = rise - 2;
    if (n < kLeftoverChannels)
        return {};
    // Least-squares line through channels 0..n-1; the counts' own mean as
    // each channel's variance (they lie close together there).
    double meanX = (n - 1) / 2.0, meanY = 0;
    for (int64_t i = 0; i < n; ++i)
        meanY += at(i);
    meanY /= double(n);
    double sxx = 0, sxy = 0;
    for (int64_t i = 0; i < n; ++i) {
        sxx += (i - meanX) * (i - meanX);
        sxy += (i - meanX) * (at(i) - meanY);
    }
    const double slope = sxy / sxx;
    const double deviation = std::sqrt(std::max(meanY, 1.0) / sxx);
    if (!(slope < -kLeftoverDeviations * deviation))
        return {};
    return "The channels before the rise still fall: the decay has not died away within the pulse period, "
           "and the lifetimes may be short.";
}

namespace {

ExponentialFitResult fitExponentials(const ExponentialFitInput& in)
{
    Attempt best = attemptFit(in);
    if (best.stands)
        return std::move(best.fit.result);
    // A fit can end far from the minimum from a start that happens to lead
    // it astray, where another start reaches it: try a few more and keep
    // the lowest chi-square. A held shift is first found fitted, and its
    // lifetimes start the fit with the shift held where the user put it.
    // The lowest converged fit that fails only the chi-square test: the
    // operator may still keep it (a decay scaled or otherwise processed is
    // no longer counts, and its chi-square says nothing of the fit).
    std::optional<Attempt> converged;
    auto noteConverged = [&](const Attempt& a) {
        if (!a.stands && a.fit.result.converged() && (!converged || a.chisq < converged->chisq))
            converged = a;
    };
    noteConverged(best);
    auto consider = [&](Attempt&& a) {
        noteConverged(a);
        if (a.stands || (!best.stands && a.reached && (!best.reached || a.chisq < best.chisq)))
            best = std::move(a);
    };
    for (const float scale : kRetryScales) {
        if (best.stands)
            break;
        ExponentialFitInput again = in;
        for (LifetimeStart& l : again.lifetimes)
            if (!l.held)
                l.tauCh *= scale;
        consider(attemptFit(again));
    }
    if (!best.stands && in.shift == ShiftMode::Held && in.response) {
        ExponentialFitInput fitted = in;
        fitted.shift = ShiftMode::Fitted;
        const Attempt guide = attemptFit(fitted);
        if (guide.fit.result.converged()) {
            ExponentialFitInput again = in;
            for (size_t k = 0; k < again.lifetimes.size() && k < guide.fit.result.components.size(); ++k)
                again.lifetimes[k].tauCh = guide.fit.result.components[k].tauCh;
            consider(attemptFit(again));
        }
    }
    if (!best.stands && converged)
        best = std::move(*converged);
    ExponentialFitResult r = std::move(best.fit.result);
    if (!best.stands) {
        if (r.converged())
            r.code = kFitRejected;
        else
            r.components.clear();
    }
    return r;
}

} // namespace

FitResiduals computeFitResiduals(const FitCurveData& decay, std::span<const float> fitted, int32_t lo,
                                 int32_t hi)
{
    checkFitChannels(lo, hi);
    FitWorkCurve y(kChannels, 0.0f), w(kChannels, 0.0f), f(kChannels, 0.0f);
    int32_t idm[IDM_SIZE] = {};
    layCurve(decay, y, &w, idm);
    copyToFitCurve(f, lo, fitted.data(), static_cast<int64_t>(fitted.size()));
    if (weighedByModel(decay, lo, hi))
        return residualsOf(y, modelWeights(f, decay, lo, hi), f, lo, hi);
    calc_weighting(y.data(), idm, w.data());
    return residualsOf(y, w, f, lo, hi);
}

std::vector<ChannelRange> responseSignalRegions(std::span<const float> values, int32_t first, int32_t last,
                                                float background)
{
    checkFitChannels(first, last);
    FitWorkCurve p(kChannels, 0.0f);
    copyToFitCurve(p, first, values.data(),
                   std::min<int64_t>(static_cast<int64_t>(values.size()), int64_t{kChannels} - first));
    return signalRegionsOf(p, first, last, background);
}

float estimateResponseBackground(std::span<const float> values, int32_t first, int32_t last)
{
    checkFitChannels(first, last);
    FitWorkCurve p(kChannels, 0.0f);
    // Values past the work curves do not enter the estimate.
    copyToFitCurve(p, first, values.data(),
                   std::min<int64_t>(static_cast<int64_t>(values.size()), int64_t{kChannels} - first));
    return get_bkgnd(p.data(), first + 1, last);
}

} // namespace vexa
