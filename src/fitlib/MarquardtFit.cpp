#include "fitlib/MarquardtFit.h"

#include "fitlib/FpScope.h"
#include "fitlib/MathRule.h"
#include "fitlib/ProductSums.h"
#include "fitlib/Statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace vexa::fit {

namespace {
// Work memory, in curves: the nine work curves, four trial decays for the
// start values, the weighted derivatives (one per free parameter), the
// weighted residuals, a curve of ones (the background's derivative); last
// the model's background-corrected response, a little longer than a curve.
constexpr int kTrialCurves = kWorkCurves;
constexpr int kWeightedCurves = kTrialCurves + kMaxExp;
constexpr int kResidualCurve = kWeightedCurves + kMaxParams;
constexpr int kOnesCurve = kResidualCurve + 1;
constexpr int kCorrectedCurve = kOnesCurve + 1;
constexpr std::size_t kMemoryFloats = std::size_t(kCorrectedCurve) * kChannels + kResponseScratch;
} // namespace

MarquardtFit::MarquardtFit(const FitArguments& args)
    : args_(args), ctrl_(args_.ctrl), noexp_(args.ctrl.noexp)
{
    memory_.reset(new (std::nothrow) float[kMemoryFloats]);
    if (!memory_)
        return;
    for (int k = 0; k < kMaxExp; ++k)
        trial_[k] = curve(kTrialCurves + k);
    for (int p = 0; p < kMaxParams; ++p)
        weighted_[p] = curve(kWeightedCurves + p);
    residual_ = curve(kResidualCurve);
    ones_ = curve(kOnesCurve);
    std::fill(ones_, ones_ + kChannels, 1.0f);
    model_.emplace(args.P, args.pIdm, args.Y, args.yIdm, ctrl_, curve(kCorrectedCurve));
    // The work curves hold 0 below the channels the model writes, which
    // the sums over lo..hi may read; every evaluation rewrites the rest up to
    // hi, and nothing reads them above hi.
    const int written = std::min(model_->firstWritten(), ctrl_.hi + 1);
    for (int c = 0; c < kWorkCurves; ++c)
        std::fill(curve(c), curve(c) + written, 0.0f);
    curves_.F = args.F;
}

MarquardtFit::~MarquardtFit() = default;

// Start values: close lifetimes moved apart, then a weighted linear fit of
// the decay from its peak by trial exponentials (and a constant) gives the
// background and the amplitudes.
bool MarquardtFit::startValues(const EQUATION& eqn)
{
    for (int k = 0; k < noexp_; ++k)
        startTau_[k] = eqn.tau[k];
    // A held lifetime is never moved: only a free one makes room.
    for (int i = 0; i < noexp_; ++i)
        for (int j = i + 1; j < noexp_; ++j)
            if (std::fabs(startTau_[i] - startTau_[j]) < 0.1f) {
                if (ctrl_.fit_T[j] != 0)
                    startTau_[j] *= 1.1f;
                else if (ctrl_.fit_T[i] != 0)
                    startTau_[i] *= 1.1f;
            }

    const float* Y = args_.Y;
    const int hi = ctrl_.hi;
    const int peak = ctrl_.convolve != 0
                         ? peakChannel(Y, args_.yIdm[IDM_FIRST], args_.yIdm[IDM_LAST])
                         : ctrl_.lo;
    for (int k = 0; k < noexp_; ++k) {
        const float e = float(mathExp(-1.0f / startTau_[k]));
        float value = Y[peak];
        for (int n = peak; n <= hi; ++n) {
            trial_[k][n] = value;
            value *= e;
        }
    }

    const int offset = ctrl_.fit_A != 0 ? 1 : 0;
    const int m = noexp_ + offset;
    const float* basis[kMaxParams] = {};
    if (offset)
        basis[0] = ones_;
    for (int k = 0; k < noexp_; ++k)
        basis[offset + k] = trial_[k];
    NormalMatrix alpha = {};
    float beta[kMaxParams] = {};
    normalSums(basis, m, nullptr, peak, hi, alpha, beta);
    float x[kMaxParams];
    scaledSolve(alpha, beta, m, 0.0, x);
    startA_ = offset ? x[0] : eqn.A;
    for (int k = 0; k < noexp_; ++k) {
        const float b = x[offset + k];
        startB_[k] = b < 0.0f ? -b / 2.0f : b;
    }
    return !faultRaised();
}

// Parameter vector and limits: background, then per exponential the
// amplitude and a free rate, then a fitted shift; held values from the top.
void MarquardtFit::setupParameters(const EQUATION& eqn)
{
    int next = 0;
    int top = kMaxParams - 1;
    const int curveBase = ctrl_.fit_A != 0 ? 1 : 0;
    auto workCurve = [&](int parameter) { return curve(parameter - curveBase); };

    if (ctrl_.fit_A != 0) {
        slotA_ = next;
        a_[next] = startA_;
        up_[next] = 1.0e6f;
        low_[next] = -1.0e6f;
        derivative_[next] = nullptr;
        ++next;
    } else {
        slotA_ = top;
        a_[top--] = eqn.A;
    }
    for (int k = 0; k < noexp_; ++k) {
        slotB_[k] = next;
        a_[next] = startB_[k];
        up_[next] = 100.0f * startB_[k];
        low_[next] = -up_[next];
        curves_.component[k] = workCurve(next);
        derivative_[next] = curves_.component[k];
        ++next;
        const float rate = 1.0f / startTau_[k];
        rateFree_[k] = ctrl_.fit_T[k] != 0;
        if (rateFree_[k]) {
            slotRate_[k] = next;
            a_[next] = rate;
            up_[next] = 1000.0f;
            low_[next] = 0.1f * rate;
            curves_.rateDerivative[k] = workCurve(next);
            derivative_[next] = curves_.rateDerivative[k];
            ++next;
        } else {
            slotRate_[k] = top;
            a_[top--] = rate;
            curves_.rateDerivative[k] = nullptr;
        }
    }
    slotShift_ = -1;
    curves_.shiftDerivative = nullptr;
    if (ctrl_.shift_flag == 1) {
        slotShift_ = next;
        a_[next] = eqn.shift;
        up_[next] = ctrl_.max_shift;
        low_[next] = -ctrl_.max_shift;
        curves_.shiftDerivative = workCurve(next);
        derivative_[next] = curves_.shiftDerivative;
        ++next;
    }
    nFit_ = next;
    if (ctrl_.shift_flag != 0 && ctrl_.shift_flag != 1)
        a_[nFit_] = eqn.shift;
}

void MarquardtFit::evaluate()
{
    ModelParameters m;
    m.A = a_[slotA_];
    for (int k = 0; k < noexp_; ++k) {
        m.B[k] = a_[slotB_[k]];
        m.rate[k] = a_[slotRate_[k]];
    }
    m.shift = ctrl_.shift_flag == 1 ? a_[nFit_ - 1] : a_[nFit_];
    model_->evaluate(m, curves_);
}

float MarquardtFit::chiSquare() const
{
    float sum = 0.0f;
    for (int n = ctrl_.lo; n <= ctrl_.hi; ++n) {
        const float r = args_.Y[n] - args_.F[n];
        sum += args_.W[n] * r * r;
    }
    return sum / float(nFree_);
}

// Sums of the normal equations of a least-squares fit of Y by the curves
// d(0..count-1) with the weights W over lo..hi: alpha(p, q) = sum of
// W d(p) d(q), beta(p) = sum of W r d(p) with r = Y - target.
void MarquardtFit::normalSums(const float* const* d, int count, const float* target, int lo, int hi,
                              NormalMatrix& alpha, float* beta)
{
    const float* W = args_.W;
    const float* Y = args_.Y;
    for (int p = 0; p < count; ++p) {
        float* wd = weighted_[p];
        const float* dp = d[p];
        for (int n = lo; n <= hi; ++n)
            wd[n] = W[n] * dp[n];
    }
    // The start values fit Y itself (target null), the iterations the
    // residuals Y - F.
    for (int n = lo; n <= hi; ++n)
        residual_[n] = target ? W[n] * (Y[n] - target[n]) : W[n] * Y[n];
    ProductSum sums[kMaxParams * (kMaxParams + 1) / 2 + kMaxParams];
    int count2 = 0;
    for (int p = 0; p < count; ++p) {
        for (int q = p; q < count; ++q)
            sums[count2++] = {weighted_[p], d[q], &alpha[p][q]};
        sums[count2++] = {residual_, d[p], &beta[p]};
    }
    sumProducts(sums, count2, lo, hi);
    for (int p = 0; p < count; ++p)
        for (int q = 0; q < p; ++q)
            alpha[p][q] = alpha[q][p];
}

// Normal matrix and gradient of the weighted sum of squares; false when a
// parameter has no influence on the model.
bool MarquardtFit::normalEquations()
{
    const float* d[kMaxParams];
    for (int p = 0; p < nFit_; ++p)
        d[p] = derivative_[p] ? derivative_[p] : ones_;
    normalSums(d, nFit_, args_.F, ctrl_.lo, ctrl_.hi, alpha_, beta_);
    for (int p = 0; p < nFit_; ++p)
        if (alpha_[p][p] == 0.0f)
            return false;
    return true;
}

// A step larger than 1.5 times a parameter's own size is halved, once;
// a parameter at exactly 0 has no size to compare with. (Compared without
// dividing, so that a tiny parameter cannot overflow the ratio.) Held
// parameters keep their moves.
void MarquardtFit::limitStep(const bool* held)
{
    for (int i = 0; i < nFit_; ++i) {
        if (!held[i] && a_[i] != 0.0f && std::fabs(da_[i]) > 1.5f * std::fabs(a_[i])) {
            for (int j = 0; j < nFit_; ++j)
                if (!held[j])
                    da_[j] /= 2.0f;
            return;
        }
    }
}

// The step of the parameters that are not held, solved with the held ones
// where they are. A parameter on one of its limits whose step points
// outward joins the held ones, until none left in the solve points out of
// its box. They join one at a time, the one that points out furthest (in
// the scaled step) first, and the rest are solved again without it: a
// parameter that has all but lost its influence (a rate on 1000) takes a
// huge step, which through the coupling drags the step of another one on
// its limit outward although that one, solved with it held, points inward;
// held on that step it would stall the fit at a point that is no minimum.
void MarquardtFit::solveStep(bool* held)
{
    for (;;) {
        int index[kMaxParams];
        int m = 0;
        for (int i = 0; i < nFit_; ++i)
            if (!held[i])
                index[m++] = i;
        NormalMatrix alpha = {};
        float beta[kMaxParams] = {};
        float step[kMaxParams] = {};
        for (int p = 0; p < m; ++p) {
            beta[p] = beta_[index[p]];
            for (int q = 0; q < m; ++q)
                alpha[p][q] = alpha_[index[p]][index[q]];
        }
        scaledSolve(alpha, beta, m, lambda_, step);
        std::fill_n(da_, nFit_, 0.0f);
        for (int p = 0; p < m; ++p)
            da_[index[p]] = step[p];
        int outward = -1;
        double furthest = 0.0;
        for (int p = 0; p < m; ++p) {
            const int i = index[p];
            if ((a_[i] == up_[i] && da_[i] > 0.0f) || (a_[i] == low_[i] && da_[i] < 0.0f)) {
                const double scaled = std::fabs(double(da_[i])) * std::sqrt(double(alpha_[i][i]));
                if (outward < 0 || scaled > furthest) {
                    outward = i;
                    furthest = scaled;
                }
            }
        }
        if (outward < 0)
            return;
        held[outward] = true;
        da_[outward] = 0.0f;
    }
}

// Which limit the step would carry parameter i onto or across: +1 upper,
// -1 lower, 0 none.
int MarquardtFit::crossing(int i) const
{
    const float target = a_[i] + da_[i];
    if (da_[i] > 0.0f && target >= up_[i])
        return 1;
    if (da_[i] < 0.0f && target <= low_[i])
        return -1;
    return 0;
}

// One update of the free parameters; true when a parameter was set onto a
// limit.
//
// A step that would carry a parameter across a limit is shortened as a
// whole, its direction kept, so that the parameter covers at most half of
// its remaining distance: one wild step cannot throw a rate to where its
// exponential vanishes. Pushed across the same limit in the very next
// update, the parameter goes onto the limit, and the others are solved
// with it held where it was: a linear prediction across a move that has
// overshot twice is what threw the other parameters off (an amplitude
// turned negative and took its rate towards 1000).
//
// A parameter leaving a limit covers at most its own size in that update,
// the whole step shortened with it: its step was solved on the limit,
// where the others may still be far from their best.
bool MarquardtFit::takeStep()
{
    bool held[kMaxParams] = {};
    bool onto[kMaxParams] = {};
    bool onLimit[kMaxParams] = {};
    for (int i = 0; i < nFit_; ++i)
        onLimit[i] = a_[i] == up_[i] || a_[i] == low_[i];
    for (;;) {
        solveStep(held);
        limitStep(held);
        bool more = false;
        for (int i = 0; i < nFit_; ++i) {
            const int side = held[i] ? 0 : crossing(i);
            if (side != 0 && pushed_[i] == side)
                held[i] = onto[i] = more = true;
        }
        if (!more)
            break;
    }

    float scale = 1.0f;
    int pushed[kMaxParams] = {};
    for (int i = 0; i < nFit_; ++i) {
        if (held[i])
            continue;
        const float size = std::fabs(a_[i]);
        if (onLimit[i] && size > 0.0f && std::fabs(da_[i]) > size)
            scale = std::min(scale, size / std::fabs(da_[i]));
        const int side = crossing(i);
        if (side == 0)
            continue;
        pushed[i] = side;
        const float room = (side > 0 ? up_[i] : low_[i]) - a_[i];
        scale = std::min(scale, 0.5f * room / da_[i]);
    }
    bool clamped = false;
    for (int i = 0; i < nFit_; ++i) {
        if (onto[i]) {
            const float limit = pushed_[i] > 0 ? up_[i] : low_[i];
            da_[i] = limit - a_[i];
            a_[i] = limit;
            clamped = true;
            continue;
        }
        if (held[i])
            continue; // on its limit
        da_[i] *= scale;
        a_[i] += da_[i];
        // Rounding can still land a parameter on its limit.
        if (a_[i] >= up_[i]) {
            a_[i] = up_[i];
            clamped = true;
        } else if (a_[i] <= low_[i]) {
            a_[i] = low_[i];
            clamped = true;
        }
    }
    std::copy_n(pushed, nFit_, pushed_);
    return clamped;
}

// Start amplitudes (and background) of a reconvolution: a weighted linear
// fit of the decay over the fit range by the components convolved at the
// start lifetimes and shift. An amplitude multiplies the convolved response,
// so amplitudes scaled to the decay's peak start far too large.
bool MarquardtFit::linearStart()
{
    ModelParameters m;
    m.A = 0.0f;
    for (int k = 0; k < noexp_; ++k) {
        m.B[k] = 1.0f;
        m.rate[k] = a_[slotRate_[k]];
    }
    m.shift = ctrl_.shift_flag == 1 ? a_[slotShift_] : a_[nFit_];
    model_->evaluate(m, curves_);
    if (faultRaised())
        return false;
    const int offset = ctrl_.fit_A != 0 ? 1 : 0;
    const float* basis[kMaxParams] = {};
    if (offset)
        basis[0] = ones_;
    for (int k = 0; k < noexp_; ++k)
        basis[offset + k] = curves_.component[k];
    NormalMatrix alpha = {};
    float beta[kMaxParams] = {};
    // A held background is part of the data the components fit. (The
    // trial decays of the peak-scaled start are done with: one holds it.)
    float* level = trial_[0];
    std::fill(level + ctrl_.lo, level + ctrl_.hi + 1, offset ? 0.0f : a_[slotA_]);
    normalSums(basis, noexp_ + offset, level, ctrl_.lo, ctrl_.hi, alpha, beta);
    for (int p = 0; p < noexp_ + offset; ++p)
        if (alpha[p][p] == 0.0f)
            return true; // a component without signal: the fit reports it
    float x[kMaxParams];
    scaledSolve(alpha, beta, noexp_ + offset, 0.0, x);
    if (offset)
        a_[slotA_] = std::clamp(x[0], low_[slotA_], up_[slotA_]);
    float start[kMaxExp] = {};
    float largest = 0.0f;
    for (int k = 0; k < noexp_; ++k) {
        const float b = x[offset + k];
        start[k] = b < 0.0f ? -b / 2.0f : b;
        if (std::isfinite(start[k]))
            largest = std::max(largest, start[k]);
    }
    for (int k = 0; k < noexp_; ++k) {
        if (!(start[k] > 0.0f) || !std::isfinite(start[k]))
            continue; // keep the peak-scaled start
        const int slot = slotB_[k];
        a_[slot] = start[k];
        // A component whose start lifetime lies far from its own gets
        // almost nothing of the decay at the start; its limits still let
        // it grow to a few times the largest.
        up_[slot] = 100.0f * std::max(start[k], 0.05f * largest);
        low_[slot] = -up_[slot];
    }
    return !faultRaised();
}

// The step of a full Gauss-Newton update (no Marquardt factor) from the
// current parameters, those on a limit that point out of it held, against
// the free parameters' deviations (scaled by the reduced chi-square, so
// that weights known only up to a factor judge alike): the largest ratio.
// At a minimum the full step is rounding noise; a fit that merely crawls (a
// large Marquardt factor, a clamped step) still has a long way to go in it.
double MarquardtFit::fullStep(float chisq)
{
    float sigma[kMaxParams] = {};
    float full[kMaxParams] = {};
    scaledSolve(alpha_, beta_, nFit_, 0.0, full, sigma);
    const double lambda = lambda_;
    float saved[kMaxParams];
    std::copy_n(da_, nFit_, saved);
    lambda_ = 0.0;
    bool held[kMaxParams] = {};
    solveStep(held);
    lambda_ = lambda;
    const double scale = std::sqrt(std::max(double(chisq), 0.0));
    double largest = 0.0;
    for (int i = 0; i < nFit_; ++i) {
        if (held[i])
            continue;
        const double step = std::fabs(double(da_[i]));
        const double ratio = step == 0.0 ? 0.0 : step / (scale * sigma[i]);
        largest = std::isnan(ratio) ? HUGE_VAL : std::max(largest, ratio);
    }
    std::copy_n(saved, nFit_, da_);
    return largest;
}

// Every step lies within kSettledStep deviations.
bool MarquardtFit::settled(float chisq)
{
    return fullStep(chisq) <= kSettledStep;
}

// After kStallTrials flat trials in a row, the full step lies within
// kStallStep deviations: at rounding level, no step the fit can still take
// lowers the chi-square by more than a fraction of one. (The damped steps
// say nothing: they shrink as the Marquardt factor grows, wherever the fit
// stands.)
bool MarquardtFit::stalled(float chisq, int flatTrials)
{
    return flatTrials >= kStallTrials && fullStep(chisq) <= kStallStep;
}

// Lifetimes i and j, at least one of them free, whose rates lie within
// `share` of each other.
bool MarquardtFit::ratesClose(int i, int j, float share) const
{
    if (!rateFree_[i] && !rateFree_[j])
        return false;
    const float ri = a_[slotRate_[i]];
    const float rj = a_[slotRate_[j]];
    return std::fabs(ri - rj) <= share * std::max(ri, rj);
}

// Two free lifetimes within a few percent of each other whose amplitudes
// nearly cancel: the pair models one exponential with a difference that
// the data cannot carry, and its chi-square lies well above the minimum.
bool MarquardtFit::degenerate() const
{
    for (int i = 0; i < noexp_; ++i)
        for (int j = i + 1; j < noexp_; ++j) {
            const float bi = a_[slotB_[i]];
            const float bj = a_[slotB_[j]];
            if (ratesClose(i, j, 0.05f) && bi * bj < 0.0f &&
                std::min(std::fabs(bi), std::fabs(bj)) > 10.0f * std::fabs(bi + bj))
                return true;
        }
    return false;
}

// The first two lifetimes that coincide (rates within kCoincident).
bool MarquardtFit::coincident(int& first, int& second) const
{
    for (int i = 0; i < noexp_; ++i)
        for (int j = i + 1; j < noexp_; ++j)
            if (ratesClose(i, j, kCoincident)) {
                first = i;
                second = j;
                return true;
            }
    return false;
}

// Moves two coinciding lifetimes kSplitFactor apart about their mean (a
// held one stays, the free one moves by the whole factor), inside their
// limits, and fits the amplitudes and background to them again, as at the
// start.
bool MarquardtFit::split(int first, int second)
{
    const float mean = (a_[slotRate_[first]] + a_[slotRate_[second]]) / 2.0f;
    const float root = std::sqrt(kSplitFactor);
    auto place = [&](int k, float rate) {
        const int slot = slotRate_[k];
        a_[slot] = std::clamp(rate, low_[slot], up_[slot]);
    };
    if (rateFree_[first] && rateFree_[second]) {
        place(first, mean * root);
        place(second, mean / root);
    } else if (rateFree_[first]) {
        place(first, a_[slotRate_[second]] * kSplitFactor);
    } else {
        place(second, a_[slotRate_[first]] / kSplitFactor);
    }
    return linearStart();
}

// The fall of the weighted sum of squares the linear model predicts for the
// step just taken (from the normal equations it was solved on): 2 da beta -
// da alpha da.
double MarquardtFit::predictedFall() const
{
    double fall = 0.0;
    for (int i = 0; i < nFit_; ++i) {
        double row = 0.0;
        for (int j = 0; j < nFit_; ++j)
            row += double(alpha_[i][j]) * da_[j];
        fall += double(da_[i]) * (2.0 * beta_[i] - row);
    }
    return fall;
}

int MarquardtFit::run(EQUATION& eqn, EQN_STATS& stats, FitTrace* trace)
{
    FitTrace local;
    FitTrace& t = trace ? *trace : local;
    if (!allocated())
        return FIT_NO_MEMORY;
    if (!startValues(eqn))
        return FIT_ARITHMETIC_FAULT;
    setupParameters(eqn);
    model_->clearOutside(curves_);
    if (ctrl_.convolve != 0 && !linearStart())
        return FIT_ARITHMETIC_FAULT;
    nParms_ = 2 * noexp_ + (ctrl_.shift_flag != 0 ? 2 : 1);
    nFree_ = (ctrl_.hi - ctrl_.lo + 1) - nParms_;
    lambda_ = nFit_ <= 3 ? 0.01 : (nFit_ <= 7 ? 0.001 : 0.0001);
    t.freeCount = nFit_;
    t.modelParameters = nParms_;
    t.startLambda = lambda_;
    for (int k = 0; k < noexp_; ++k)
        t.startTau[k] = startTau_[k];
    std::copy_n(a_, nFit_, t.start);
    std::copy_n(up_, nFit_, t.upper);
    std::copy_n(low_, nFit_, t.lower);
    // Where the fit leaves its parameters, however it ends.
    struct LastParameters {
        FitTrace& t;
        const float* a;
        int n;
        ~LastParameters() { std::copy_n(a, n, t.last); }
    } lastParameters{t, a_, nFit_};

    // Rounding level of the model: a weighted sum of squares this small
    // against the data's own is an exact fit.
    double dataSquares = 0.0;
    for (int n = ctrl_.lo; n <= ctrl_.hi; ++n)
        dataSquares += double(args_.W[n]) * double(args_.Y[n]) * double(args_.Y[n]);
    const double exactChisq = kExactFit * dataSquares / double(nFree_);

    auto record = [&](float chisq, bool rejected, bool clamped) {
        if (t.evaluations < FitTrace::kMaxEvaluations) {
            t.chisq[t.evaluations] = chisq;
            t.rejected[t.evaluations] = rejected;
            t.afterClamp[t.evaluations] = clamped;
            ++t.evaluations;
        }
    };

    // The accepted parameters, their chi-square and normal equations; a
    // trial that does not lower the chi-square is rejected and the accepted
    // ones stand, with a tenfold Marquardt factor.
    evaluate();
    float chisq = chiSquare();
    if (faultRaised())
        return FIT_ARITHMETIC_FAULT;
    record(chisq, false, false);
    if (!normalEquations())
        return FIT_SINGULAR;
    float accepted[kMaxParams] = {};
    int pushedAccepted[kMaxParams] = {};
    std::copy_n(a_, nFit_, accepted);
    std::copy_n(pushed_, nFit_, pushedAccepted);
    bool curvesAtAccepted = true;
    // The relative fall of the chi-square in the last accepted update, or
    // 0 after a rejected one (no lower point was found).
    double fall = 1.0;
    double growth = 2.0;
    int flatTrials = 0; // updates in a row that left the chi-square flat
    int splits = 0;     // coinciding lifetimes split apart
    auto backToAccepted = [&]() {
        std::copy_n(accepted, nFit_, a_);
        std::copy_n(pushedAccepted, nFit_, pushed_);
        if (!curvesAtAccepted) {
            evaluate();
            curvesAtAccepted = true;
        }
    };

    for (;;) {
        const bool exact = double(chisq) <= exactChisq;
        if (exact || fall < kCalmFall) {
            if (exact || settled(chisq) || stalled(chisq, flatTrials)) {
                backToAccepted();
                if (faultRaised())
                    return FIT_ARITHMETIC_FAULT;
                int i = 0, j = 0;
                if (coincident(i, j)) {
                    // Two lifetimes that coincide model one exponential:
                    // the chi-square is flat along their split at first
                    // order, so a fit that merged them stops on a saddle.
                    // Split them and go on; merged again, it has no result.
                    if (t.updates == kMaxUpdates)
                        return FIT_NOT_CONVERGED;
                    if (splits == kMaxSplits)
                        return FIT_STUCK;
                    ++splits;
                    if (!split(i, j))
                        return FIT_ARITHMETIC_FAULT;
                    evaluate();
                    chisq = chiSquare();
                    if (faultRaised())
                        return FIT_ARITHMETIC_FAULT;
                    record(chisq, false, false);
                    if (!normalEquations()) {
                        // Split, a parameter loses its influence: no way
                        // on from there either. F goes back to where the
                        // lifetimes merged.
                        curvesAtAccepted = false;
                        backToAccepted();
                        return FIT_STUCK;
                    }
                    std::copy_n(a_, nFit_, accepted);
                    std::fill_n(pushed_, nFit_, 0);
                    std::copy_n(pushed_, nFit_, pushedAccepted);
                    curvesAtAccepted = true;
                    lambda_ = t.startLambda;
                    fall = 1.0;
                    growth = 2.0;
                    flatTrials = 0;
                    continue;
                }
                if (degenerate())
                    return t.updates == kMaxUpdates ? FIT_NOT_CONVERGED : FIT_STUCK;
                break;
            }
        }
        if (t.updates == kMaxUpdates) {
            // The curve reached stays in F.
            backToAccepted();
            return FIT_NOT_CONVERGED;
        }
        const bool clamped = takeStep();
        if (faultRaised())
            return FIT_ARITHMETIC_FAULT;
        const double predicted = predictedFall();
        t.lambda[t.updates] = lambda_;
        ++t.updates;
        evaluate();
        curvesAtAccepted = false;
        const float trial = chiSquare();
        if (faultRaised())
            return FIT_ARITHMETIC_FAULT;
        flatTrials = std::fabs(double(trial) - chisq) <= kFlatChange * chisq ? flatTrials + 1 : 0;
        // A parameter that lost its influence with the update (a rate whose
        // exponential underflows) makes the normal equations singular
        // there: the update fails like a worse one.
        const bool better = trial <= chisq;
        const bool failed = better && !normalEquations();
        record(trial, !better || failed, clamped);
        if (better && !failed) {
            fall = chisq > 0.0f ? (double(chisq) - trial) / chisq : 0.0;
            // How well the linear model predicted the fall sets how far the
            // Marquardt factor comes down: a step that did what was
            // expected of it lowers it threefold, a poor one hardly. (A
            // fixed tenfold fall after every success makes the factor
            // swing between a rejected and an accepted value, and a fit in
            // a long valley crawls along it by tiny steps.)
            const double ratio = predicted > 0.0 ? (double(chisq) - trial) * nFree_ / predicted : 1.0;
            const double r = 2.0 * std::min(ratio, 1.0) - 1.0;
            lambda_ *= std::max(1.0 / 3.0, 1.0 - r * r * r);
            growth = 2.0;
            chisq = trial;
            std::copy_n(a_, nFit_, accepted);
            std::copy_n(pushed_, nFit_, pushedAccepted);
            curvesAtAccepted = true;
            continue;
        }
        if (failed) {
            ++t.failedUpdates;
            t.failed[t.updates - 1] = true;
            backToAccepted();
            if (!normalEquations())
                return FIT_SINGULAR;
        }
        ++t.rejections;
        std::copy_n(accepted, nFit_, a_);
        std::copy_n(pushedAccepted, nFit_, pushed_);
        // Rejections in a row raise the factor ever faster.
        lambda_ *= growth;
        growth *= 2.0;
        fall = 0.0;
    }

    // Uncertainties from the normal matrix at the minimum, without the
    // Marquardt factor: the factor only damps the steps, and left in it
    // would shrink the deviations by how cautious the last steps were.
    scaledSolve(alpha_, beta_, nFit_, 0.0, da_, sigma_);
    for (int k = 0; k < noexp_; ++k)
        if (rateFree_[k]) {
            const float rate = a_[slotRate_[k]];
            sigma_[slotRate_[k]] /= rate * rate;
        }
    if (faultRaised() || !writeResults(chisq, eqn, stats))
        return FIT_ARITHMETIC_FAULT;
    return FIT_CONVERGED;
}

bool MarquardtFit::writeResults(float chisq, EQUATION& eqn, EQN_STATS& stats) const
{
    EQUATION out = eqn;
    EQN_STATS s = stats;
    if (ctrl_.fit_A != 0) {
        out.A = a_[slotA_];
        s.uA = sigma_[slotA_];
    }
    for (int k = 0; k < noexp_; ++k) {
        out.B[k] = a_[slotB_[k]];
        s.uB[k] = sigma_[slotB_[k]];
        if (rateFree_[k]) {
            out.tau[k] = 1.0f / a_[slotRate_[k]];
            s.utau[k] = sigma_[slotRate_[k]];
        } else {
            // Returned exactly as given: 1 / (1 / tau) need not be tau in floats.
            s.utau[k] = -1.0f;
        }
    }
    if (slotShift_ >= 0) {
        out.shift = a_[slotShift_];
        s.ushift = sigma_[slotShift_];
    }

    for (float& r : s.relB)
        r = 0.0f;
    bool negative = false;
    float total = 0.0f;
    for (int k = 0; k < noexp_; ++k) {
        negative = negative || out.B[k] < 0.0f;
        total += out.B[k] * out.tau[k];
    }
    if (!negative && total > 0.0f)
        for (int k = 0; k < noexp_; ++k)
            s.relB[k] = 100.0f * out.B[k] * out.tau[k] / total;

    // A tail fit's amplitudes are relative to its seed count: return them in
    // counts, scaled by the channel that actually seeded the fit.
    if (ctrl_.convolve == 0) {
        const float seed = args_.Y[model_->seedChannel()];
        for (int k = 0; k < kMaxExp; ++k)
            out.B[k] *= seed;
        for (int k = 0; k < noexp_; ++k)
            s.uB[k] *= seed;
    }
    s.chisq = chisq;
    s.N_free = nFree_;
    if (faultRaised())
        return false;
    eqn = out;
    stats = s;
    return true;
}

} // namespace vexa::fit
