#include "analysis/ExponentialFit.h"

#include "analysis/AnalysisExceptions.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <exception>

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

// The peak region of a response laid in a work curve: from its first
// largest channel outwards, up to where it has returned to its background,
// two channels in a row at or below it. A response whose peak does not
// rise above the background keeps all its channels.
ChannelRange peakRegionOf(const FitWorkCurve& p, int32_t first, int32_t last, float background)
{
    const auto top = std::max_element(p.begin() + first, p.begin() + last + 1);
    const auto peak = static_cast<int32_t>(top - p.begin());
    if (!(*top > background))
        return {first, last};
    auto quiet = [&](int32_t i) { return p[size_t(i)] <= background; };
    ChannelRange r{peak, peak};
    while (r.first > first && !(quiet(r.first - 1) && (r.first - 1 == first || quiet(r.first - 2))))
        --r.first;
    while (r.last < last && !(quiet(r.last + 1) && (r.last + 1 == last || quiet(r.last + 2))))
        ++r.last;
    return r;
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
        // Outside its peak region the corrected response is background
        // noise, which the recursion would carry into every later channel.
        const ChannelRange peak = peakRegionOf(p, pIdm[IDM_FIRST], pIdm[IDM_LAST], in.responseBackground);
        std::fill(p.begin() + pIdm[IDM_FIRST], p.begin() + peak.first, 0.0f);
        std::fill(p.begin() + peak.last + 1, p.begin() + pIdm[IDM_LAST] + 1, 0.0f);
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

// Counts the model expects, as variances: below one count a channel is
// weighted as one count, as the Poisson weights of counts never exceed 1.
float modelVariance(float expected)
{
    return std::max(expected, 1.0f);
}

// The fitted curve as the variances of the decay's channels lo..hi (1
// elsewhere, where nothing is fitted).
FitWorkCurve modelVariances(const FitWorkCurve& f, int32_t lo, int32_t hi)
{
    FitWorkCurve v(kChannels, 1.0f);
    for (int32_t i = lo; i <= hi; ++i)
        v[size_t(i)] = modelVariance(f[size_t(i)]);
    return v;
}

// The weights of counts by the model: 1 / variance over lo..hi.
FitWorkCurve modelWeights(const FitWorkCurve& f, int32_t lo, int32_t hi)
{
    FitWorkCurve w(kChannels, 0.0f);
    for (int32_t i = lo; i <= hi; ++i)
        w[size_t(i)] = 1.0f / modelVariance(f[size_t(i)]);
    return w;
}

// Refits after the first: each weights the counts by the curve of the fit
// before it. Weights taken from the noisy counts themselves pull the curve
// under the data wherever counts are low; weights from the model do not,
// and their fixed point is the Poisson maximum-likelihood fit.
constexpr int kMaxWeightRefits = 3;
// The lifetimes have settled when no free one moved by more than this share
// of its deviation in the last refit.
constexpr double kSettledShare = 0.05;

bool lifetimesSettled(const ExponentialFitResult& before, const ExponentialFitResult& after)
{
    for (size_t k = 0; k < after.components.size(); ++k) {
        const FitComponent& a = after.components[k];
        if (!a.held && std::fabs(double(a.tauCh) - before.components[k].tauCh) > kSettledShare * a.tauSdCh)
            return false;
    }
    return true;
}

} // namespace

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

ExponentialFitResult runExponentialFit(const ExponentialFitInput& in)
{
    LibraryFit fit = fitOnce(in, nullptr);
    if (!fit.result.converged())
        return fit.result;
    if (in.decay.weighting != 0) {
        // Weights of the decay's own: its variances or its noise.
        fit.result.residuals = residualsOf(fit.y, fit.w, fit.f, in.lo, in.hi);
        return fit.result;
    }

    // Counts: refit with the model's variances, each refit starting from
    // the lifetimes and shift found before it.
    for (int refit = 1; refit <= kMaxWeightRefits; ++refit) {
        ExponentialFitInput again = in;
        for (size_t k = 0; k < again.lifetimes.size() && k < fit.result.components.size(); ++k)
            again.lifetimes[k].tauCh = fit.result.components[k].tauCh;
        if (in.shift == ShiftMode::Fitted)
            again.shiftCh = fit.result.shiftCh;
        const FitWorkCurve variances = modelVariances(fit.f, in.lo, in.hi);
        LibraryFit refined = fitOnce(again, &variances);
        // A refit only sharpens a fit that has converged: when it fails (a
        // component the fit left without influence makes the model's
        // variances singular), the last converged fit stands.
        if (!refined.result.converged())
            break;
        refined.result.weightRefits = refit;
        const bool settled = lifetimesSettled(fit.result, refined.result);
        fit = std::move(refined);
        if (settled)
            break;
    }

    // chi-square and residuals by the variances of the final curve.
    const FitWorkCurve w = modelWeights(fit.f, in.lo, in.hi);
    double sum = 0;
    for (int32_t i = in.lo; i <= in.hi; ++i) {
        const double d = double(fit.y[size_t(i)]) - fit.f[size_t(i)];
        sum += w[size_t(i)] * d * d;
    }
    fit.result.chiSquare = fit.result.freeDegrees > 0 ? float(sum / fit.result.freeDegrees) : 0.0f;
    fit.result.residuals = residualsOf(fit.y, w, fit.f, in.lo, in.hi);
    return fit.result;
}

FitResiduals computeFitResiduals(const FitCurveData& decay, std::span<const float> fitted, int32_t lo,
                                 int32_t hi)
{
    checkFitChannels(lo, hi);
    FitWorkCurve y(kChannels, 0.0f), w(kChannels, 0.0f), f(kChannels, 0.0f);
    int32_t idm[IDM_SIZE] = {};
    layCurve(decay, y, &w, idm);
    copyToFitCurve(f, lo, fitted.data(), static_cast<int64_t>(fitted.size()));
    if (decay.weighting == 0)
        return residualsOf(y, modelWeights(f, lo, hi), f, lo, hi);
    calc_weighting(y.data(), idm, w.data());
    return residualsOf(y, w, f, lo, hi);
}

ChannelRange responsePeakRegion(std::span<const float> values, int32_t first, int32_t last, float background)
{
    checkFitChannels(first, last);
    FitWorkCurve p(kChannels, 0.0f);
    copyToFitCurve(p, first, values.data(),
                   std::min<int64_t>(static_cast<int64_t>(values.size()), int64_t{kChannels} - first));
    return peakRegionOf(p, first, last, background);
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
