#include "fitlib/FitDecayModel.h"

#include "fitlib/MathRule.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vexa::fit {

ShiftSplit splitShift(float x)
{
    int whole = int(std::trunc(x));
    if (x < 0.0f)
        whole -= 1;
    return {whole, x - float(whole)};
}

DecayModel::DecayModel(const float* P, const int32_t* pIdm, const float* Y, const int32_t* yIdm,
                       const FIT_CONTROL& ctrl, float* scratch)
    : Y_(Y), pFirst_(pIdm[IDM_FIRST]), pLast_(pIdm[IDM_LAST]), convolve_(ctrl.convolve != 0),
      noexp_(ctrl.noexp), lo_(ctrl.lo), hi_(ctrl.hi), corrected_(scratch + kResponsePad),
      half_(scratch + kChannels + 2 * kResponsePad), halfSlope_(half_ + kChannels + 1),
      near_(halfSlope_ + kChannels + 1), nearSlope_(near_ + kChannels + 4)
{
    seedChannel_ = (lo_ == yIdm[IDM_FIRST] || lo_ == 0) ? lo_ : lo_ - 1;
    std::fill(scratch, scratch + kChannels + 2 * kResponsePad, 0.0f);
    for (int i = pFirst_; i <= pLast_; ++i) {
        const float v = P[i] - ctrl.pbkgnd;
        corrected_[i] = v < 0.0f ? 0.0f : v;
        responsePeak_ = std::max(responsePeak_, corrected_[i]);
    }
}

int DecayModel::firstWritten() const
{
    const int first = convolve_ ? pFirst_ + 1 : lo_;
    return first - 1 >= 0 ? first - 1 : first;
}

namespace {

// Bernoulli numbers B_2, B_4, ..., B_30.
constexpr double kBernoulli[15] = {
    1.0 / 6.0,           -1.0 / 30.0,         1.0 / 42.0,        -1.0 / 30.0,
    5.0 / 66.0,          -691.0 / 2730.0,     7.0 / 6.0,         -3617.0 / 510.0,
    43867.0 / 798.0,     -174611.0 / 330.0,   854513.0 / 138.0,  -236364091.0 / 2730.0,
    8553103.0 / 6.0,     -23749461029.0 / 870.0, 8615841276005.0 / 14322.0,
};

// phi(r) = 1 / r - coth(r / 2) / 2 and its derivatives 1..4 by r.
void correctionFunction(double r, double phi[5])
{
    for (int j = 0; j < 5; ++j)
        phi[j] = 0.0;
    if (r < 2.0) {
        // phi(r) = -sum over k of B_2k / (2k)! r^(2k - 1): a power series
        // whose radius is 2 pi, so fifteen terms suffice below r = 2.
        double power[30]; // r^i
        power[0] = 1.0;
        for (int i = 1; i < 30; ++i)
            power[i] = power[i - 1] * r;
        double factorial = 1.0; // (2k)!
        for (int k = 1; k <= 15; ++k) {
            factorial *= double(2 * k - 1) * double(2 * k);
            const double c = -kBernoulli[k - 1] / factorial;
            const int order = 2 * k - 1;
            for (int j = 0; j < 5 && j <= order; ++j) {
                double falling = 1.0;
                for (int i = 0; i < j; ++i)
                    falling *= double(order - i);
                phi[j] += c * falling * power[order - j];
            }
        }
        return;
    }
    // coth(r / 2) = 1 + 2 sum over m >= 1 of exp(-m r): phi(r) = 1 / r -
    // 1 / 2 - sum exp(-m r), each term differentiated exactly.
    double factorial = 1.0, inversePower = 1.0 / r;
    for (int j = 0; j < 5; ++j, inversePower /= r) {
        if (j > 0)
            factorial *= double(j);
        phi[j] = (j % 2 == 0 ? factorial : -factorial) * inversePower;
    }
    phi[0] -= 0.5;
    const double e1 = mathExp(-r);
    double em = e1;
    for (int m = 1; m <= 40 && em > 1e-30; ++m, em *= e1) {
        double power = 1.0; // (-m)^j
        for (int j = 0; j < 5; ++j, power *= -double(m))
            phi[j] -= power * em;
    }
}

} // namespace

EndCorrection endCorrection(double rate)
{
    // The correction's operator phi(rate + d/dn) as a Taylor series in the
    // derivative, to the third.
    double phi[5];
    correctionFunction(rate, phi);
    const double inverseFactorial[4] = {1.0, 1.0, 0.5, 1.0 / 6.0};
    EndCorrection c;
    for (int j = 0; j < 4; ++j) {
        c.term[j] = phi[j] * inverseFactorial[j];
        c.rateDerivative[j] = phi[j + 1] * inverseFactorial[j];
    }
    return c;
}

namespace {

// Per-round state of one evaluation, shared by the recursions.
struct Recursion {
    int first;
    int hi;
    const float* half;      // half[n]: half the shifted response at n - 1
    const float* halfSlope; // halfSlope[n]: half its slope there
    float e[kMaxExp];
    float B[kMaxExp];
    float seed;
    float slope0;
    // Running values below these are 0 (negligible()): the curves' own and,
    // per exponential, its rate derivative's, which carries B_k.
    float valueFloor;
    float rateFloor[kMaxExp];
    float* C[kMaxExp];
    float* D[kMaxExp];
    float* S;
    CorrectionSetUp correction;
};

// Derivatives of orders 0..3 of a curve at s[0], by differences over five
// channels.
inline void fivePointDerivatives(const float* s, float q[4])
{
    const float odd1 = s[1] - s[-1], odd2 = s[2] - s[-2];
    const float even1 = s[1] + s[-1], even2 = s[2] + s[-2];
    q[0] = s[0];
    q[1] = (8.0f * odd1 - odd2) / 12.0f;
    q[2] = (16.0f * even1 - 30.0f * s[0] - even2) / 12.0f;
    q[3] = (odd2 - 2.0f * odd1) / 2.0f;
}

// A running value that has fallen below its floor is 0 from there on: it
// can no longer change a channel, and carried on it would decay through
// the subnormal range, which some processors compute by microcode, many
// times slower, and which a caller's flush-to-zero mode would compute
// differently. A comparison, not a branch; made every kNegligibleCheck
// channels, where it does not lengthen the recursion's chain.
inline constexpr int kNegligibleCheck = 16;
inline float negligible(float x, float floorValue)
{
    return std::fabs(x) < floorValue ? 0.0f : x;
}

inline float weighted(const float* t, const float* q)
{
    return ((t[0] * q[0] + t[1] * q[1]) + t[2] * q[2]) + t[3] * q[3];
}

// All exponentials advance together, channel by channel, so that their
// dependency chains overlap; each curve gets exactly the arithmetic of its
// own recursion. The running values live in locals: stores into the curves
// cannot then force them back to memory every channel.
template <int NExp, bool FitShift, bool AllRates>
void recurse(const Recursion& r)
{
    float e[NExp], B[NExp], c[NExp], d[NExp], g[NExp], dFloor[NExp];
    float* C[NExp];
    float* D[NExp];
    const float valueFloor = r.valueFloor;
    for (int k = 0; k < NExp; ++k) {
        e[k] = r.e[k];
        dFloor[k] = r.rateFloor[k];
        B[k] = r.B[k];
        c[k] = r.seed; // C_k(n - 1)
        d[k] = 0.0f;   // derivative of B_k C_k by the rate at n - 1
        g[k] = r.slope0; // running shift derivative; the amplitude enters once, as B_k g
        C[k] = r.C[k];
        D[k] = r.D[k];
    }
    const float* half = r.half;
    const float* halfSlope = r.halfSlope;
    float* S = r.S;
    const CorrectionSetUp& corr = r.correction;
    // Where the response is, each curve gets the trapezoid rule's error on
    // top of the recursion's value; the running values stay the plain
    // recursion, which already carries an exponential's tail exactly.
    auto channels = [&](int from, int to, auto correctTag) {
        constexpr bool Correct = decltype(correctTag)::value;
        for (int n = from; n <= to; ++n) {
            const float u = half[n];     // half the shifted response at n - 1
            const float v = half[n + 1]; // and at n
            float q[4], qs[4];
            if constexpr (Correct) {
                const int i = n - corr.from + 2;
                fivePointDerivatives(corr.near + i, q);
                if constexpr (FitShift)
                    fivePointDerivatives(corr.nearSlope + i, qs);
            }
            float shiftSum = 0.0f;
            for (int k = 0; k < NExp; ++k) {
                const float carried = u + c[k];
                if (AllRates || D[k]) {
                    d[k] = (d[k] - carried * B[k]) * e[k];
                    if constexpr (Correct)
                        D[k][n] = d[k] + weighted(corr.rateTerm[k], q);
                    else
                        D[k][n] = d[k];
                }
                c[k] = carried * e[k] + v;
                if constexpr (Correct)
                    C[k][n] = c[k] + weighted(corr.term[k], q);
                else
                    C[k][n] = c[k];
                if constexpr (FitShift) {
                    g[k] = halfSlope[n + 1] + (halfSlope[n] + g[k]) * e[k];
                    shiftSum += B[k] * g[k];
                }
            }
            if constexpr (FitShift) {
                if constexpr (Correct)
                    S[n] = shiftSum + weighted(corr.shiftTerm, qs);
                else
                    S[n] = shiftSum;
            }
        }
    };
    // The running values that have become negligible are 0 from there on:
    // checked every few channels, off the recursion's own chain of
    // dependencies.
    auto span = [&](int from, int to, auto correctTag) {
        for (int n = from; n <= to; n += kNegligibleCheck) {
            for (int k = 0; k < NExp; ++k) {
                c[k] = negligible(c[k], valueFloor);
                d[k] = negligible(d[k], dFloor[k]);
                g[k] = negligible(g[k], valueFloor);
            }
            channels(n, std::min(to, n + kNegligibleCheck - 1), correctTag);
        }
    };
    if (corr.from > corr.to) {
        span(r.first, r.hi, std::false_type{});
        return;
    }
    span(r.first, corr.from - 1, std::false_type{});
    span(corr.from, corr.to, std::true_type{});
    span(corr.to + 1, r.hi, std::false_type{});
}

template <int NExp, bool FitShift>
void recurseRates(const Recursion& r)
{
    bool allRates = true;
    for (int k = 0; k < NExp; ++k)
        allRates = allRates && r.D[k] != nullptr;
    if (allRates)
        recurse<NExp, FitShift, true>(r);
    else
        recurse<NExp, FitShift, false>(r);
}

template <bool FitShift>
void recurseAll(const Recursion& r, int noexp)
{
    switch (noexp) {
    case 1: recurseRates<1, FitShift>(r); break;
    case 2: recurseRates<2, FitShift>(r); break;
    case 3: recurseRates<3, FitShift>(r); break;
    default: recurseRates<4, FitShift>(r); break;
    }
}

// F = A + sum of B_k C_k over lo..hi, the terms added in the order of k.
template <int NExp>
void sumModel(const ModelParameters& m, const ModelCurves& curves, int lo, int hi)
{
    float B[NExp];
    const float* C[NExp];
    for (int k = 0; k < NExp; ++k) {
        B[k] = m.B[k];
        C[k] = curves.component[k];
    }
    const float A = m.A;
    float* F = curves.F;
    for (int n = lo; n <= hi; ++n) {
        float sum = 0.0f;
        for (int k = 0; k < NExp; ++k)
            sum += B[k] * C[k][n];
        F[n] = sum + A;
    }
}

void sumModel(const ModelParameters& m, const ModelCurves& curves, int noexp, int lo, int hi)
{
    switch (noexp) {
    case 1: sumModel<1>(m, curves, lo, hi); break;
    case 2: sumModel<2>(m, curves, lo, hi); break;
    case 3: sumModel<3>(m, curves, lo, hi); break;
    default: sumModel<4>(m, curves, lo, hi); break;
    }
}

// Fills out[n] for n = from..to with value(j), j = n + h - 1 clamped to
// iLow..iHigh. Channels whose j is clamped see only the zeros around the
// map; the rest take their value channel by channel, with no test.
template <typename Value>
void fillShifted(float* out, int from, int to, int h, int iLow, int iHigh, Value value)
{
    const int lowEnd = std::clamp(iLow - h + 1, from, to + 1);  // first n with j >= iLow
    const int highEnd = std::clamp(iHigh - h + 2, lowEnd, to + 1); // first n with j > iHigh
    const float below = value(iLow);
    const float above = value(iHigh);
    for (int n = from; n < lowEnd; ++n)
        out[n] = below;
    for (int n = lowEnd; n < highEnd; ++n)
        out[n] = value(n + h - 1);
    for (int n = highEnd; n <= to; ++n)
        out[n] = above;
}

// The response at a fraction f past channel j, a cubic through channels
// j - 1..j + 2, and its derivative by f.
struct CubicWeights {
    float w[4];

    CubicWeights(double f, bool slope, double scale)
    {
        const double v[4] = {-f * (f - 1.0) * (f - 2.0) / 6.0, (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0,
                             -(f + 1.0) * f * (f - 2.0) / 2.0, (f + 1.0) * f * (f - 1.0) / 6.0};
        const double d[4] = {-(3.0 * f * f - 6.0 * f + 2.0) / 6.0, (3.0 * f * f - 4.0 * f - 1.0) / 2.0,
                             -(3.0 * f * f - 2.0 * f - 2.0) / 2.0, (3.0 * f * f - 1.0) / 6.0};
        for (int i = 0; i < 4; ++i)
            w[i] = float((slope ? d[i] : v[i]) * scale);
    }

    float at(const float* p, int j) const
    {
        return ((w[0] * p[j - 1] + w[1] * p[j]) + w[2] * p[j + 1]) + w[3] * p[j + 2];
    }
};

// Clears the curve outside from..to.
void clearCurveOutside(float* curve, int from, int to)
{
    if (from > to) {
        std::fill(curve, curve + kChannels, 0.0f);
        return;
    }
    std::fill(curve, curve + from, 0.0f);
    std::fill(curve + to + 1, curve + kChannels, 0.0f);
}

} // namespace

void DecayModel::evaluate(const ModelParameters& m, const ModelCurves& curves) const
{
    Recursion r;
    r.first = convolve_ ? pFirst_ + 1 : lo_;
    r.hi = hi_;
    const ShiftSplit split = splitShift(m.shift);
    const int h = split.whole;
    const float f = split.fraction;
    // Outside the map the response is 0: the cubic at iLow and at iHigh
    // reads only the zeros around it.
    const int iLow = pFirst_ - kResponsePad + 1;
    const int iHigh = pLast_ + 2;
    const float* p = corrected_;
    r.S = curves.shiftDerivative;

    // The halved shifted response (and its halved slopes) once per
    // evaluation, for every channel the recursion reads: channel n uses
    // those at n and n + 1. Between channels the response is the cubic
    // through its four nearest, which follows a smooth response to the
    // fourth order of its channel width.
    const CubicWeights value(f, false, 1.0), slope(f, true, 1.0);
    const CubicWeights halfValue(f, false, 0.5), halfSlope(f, true, 0.5);
    if (r.first <= r.hi) {
        fillShifted(half_, r.first, r.hi + 1, h, iLow, iHigh,
                    [p, &halfValue](int j) { return halfValue.at(p, j); });
        if (r.S)
            fillShifted(halfSlope_, r.first, r.hi + 1, h, iLow, iHigh,
                        [p, &halfSlope](int j) { return halfSlope.at(p, j); });
    }
    r.half = half_;
    r.halfSlope = halfSlope_;

    // The seed is the shifted response at the channel before the first,
    // and the shift derivative starts at its derivative by the fraction.
    const int i0 = std::clamp(r.first + h - 1, iLow, iHigh);
    const float slope0 = slope.at(p, i0);
    const float seed = convolve_ ? value.at(p, i0) : Y_[seedChannel_];
    r.seed = seed;
    r.slope0 = slope0;
    // What can no longer change a channel: a value that far below the
    // largest the curves start from (the response's peak, the seed).
    r.valueFloor = std::max(responsePeak_, std::fabs(seed)) * kNegligibleFraction;
    for (int k = 0; k < noexp_; ++k) {
        // A decay by more than that within one channel carries nothing
        // into the next.
        const float e = float(mathExp(-double(m.rate[k])));
        r.e[k] = e < kNegligibleFraction ? 0.0f : e;
        r.B[k] = m.B[k];
        r.rateFloor[k] = r.valueFloor * std::fabs(m.B[k]);
        r.C[k] = curves.component[k];
        r.D[k] = curves.rateDerivative[k];
        if (r.first - 1 >= 0) {
            r.C[k][r.first - 1] = seed;
            if (r.D[k])
                r.D[k][r.first - 1] = 0.0f;
        }
    }
    // The seed's channel moves with the shift too.
    if (r.S && r.first - 1 >= 0) {
        float seedSum = 0.0f;
        for (int k = 0; k < noexp_; ++k)
            seedSum += m.B[k] * slope0;
        r.S[r.first - 1] = seedSum;
    }
    r.correction.from = hi_ + 1;
    r.correction.to = hi_;
    if (convolve_)
        prepareCorrection(m, h, f, r.S != nullptr, r.correction);
    if (r.S)
        recurseAll<true>(r, noexp_);
    else
        recurseAll<false>(r, noexp_);

    sumModel(m, curves, noexp_, lo_, hi_);
}

// The trapezoid rule's error, added where the shifted response is not 0:
// the derivatives of the response by five-channel differences, weighted by
// the correction's terms. Here the shifted response (and its slope) over
// that region and the terms; the recursion adds them up.
void DecayModel::prepareCorrection(const ModelParameters& m, int h, float f, bool slopes,
                                   CorrectionSetUp& out) const
{
    // The shifted response at channel n is the cubic at j = n + h, not 0
    // for j within pFirst - 2..pLast + 1; the differences reach two
    // channels either side.
    out.from = std::max(pFirst_ + 1, pFirst_ - 4 - h);
    out.to = std::min(hi_, pLast_ + 3 - h);
    if (out.from > out.to)
        return;
    const int iLow = pFirst_ - kResponsePad + 1;
    const int iHigh = pLast_ + 2;
    const float* p = corrected_;
    const CubicWeights value(f, false, 1.0), slope(f, true, 1.0);
    const int count = out.to - out.from + 5;
    for (int i = 0; i < count; ++i) {
        const int j = std::clamp(out.from - 2 + i + h, iLow, iHigh);
        near_[i] = value.at(p, j);
        if (slopes)
            nearSlope_[i] = slope.at(p, j);
    }
    out.near = near_;
    out.nearSlope = nearSlope_;

    for (int j = 0; j < 4; ++j)
        out.shiftTerm[j] = 0.0f;
    for (int k = 0; k < noexp_; ++k) {
        const EndCorrection c = endCorrection(double(m.rate[k]));
        for (int j = 0; j < 4; ++j) {
            out.term[k][j] = float(c.term[j]);
            out.rateTerm[k][j] = float(c.rateDerivative[j] * double(m.B[k]));
            out.shiftTerm[j] += float(c.term[j] * double(m.B[k]));
        }
    }
}

void DecayModel::clearOutside(const ModelCurves& curves) const
{
    clearCurveOutside(curves.F, lo_, hi_);
    if (curves.shiftDerivative)
        clearCurveOutside(curves.shiftDerivative, firstWritten(), hi_);
}

} // namespace vexa::fit
