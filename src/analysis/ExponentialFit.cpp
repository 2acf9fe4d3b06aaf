#include "analysis/ExponentialFit.h"

#include "analysis/AnalysisExceptions.h"
#include "platform/Exceptions.h"

#include <algorithm>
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
    FitWorkCurve y(kChannels, 0.0f), w(kChannels, 0.0f), f(kChannels, 0.0f);
    // A tail fit passes an all-zero response and map: the response terms of
    // the library's recursion then vanish.
    FitWorkCurve p(kChannels, 0.0f);
    int32_t yIdm[IDM_SIZE] = {};
    int32_t pIdm[IDM_SIZE] = {};
    layCurve(in.decay, y, &w, yIdm);
    calc_weighting(y.data(), yIdm, w.data());
    if (in.response)
        layCurve(*in.response, p, nullptr, pIdm);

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
    for (int32_t& fit : ctrl.fit_T)
        fit = 1;
    for (size_t k = 0; k < n; ++k) {
        ctrl.fit_T[k] = in.lifetimes[k].held ? 0 : 1;
        eqn.tau[k] = in.lifetimes[k].tauCh;
    }
    ctrl.lo = in.lo;
    ctrl.hi = in.hi;
    eqn.A = in.background;
    eqn.shift = in.shiftCh;

    ExponentialFitResult r;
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
        return r;
    }
    if (!r.converged())
        return r;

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
    r.residuals = residualsOf(y, w, f, in.lo, in.hi);
    return r;
}

FitResiduals computeFitResiduals(const FitCurveData& decay, std::span<const float> fitted, int32_t lo,
                                 int32_t hi)
{
    checkFitChannels(lo, hi);
    FitWorkCurve y(kChannels, 0.0f), w(kChannels, 0.0f), f(kChannels, 0.0f);
    int32_t idm[IDM_SIZE] = {};
    layCurve(decay, y, &w, idm);
    copyToFitCurve(f, lo, fitted.data(), static_cast<int64_t>(fitted.size()));
    calc_weighting(y.data(), idm, w.data());
    return residualsOf(y, w, f, lo, hi);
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
