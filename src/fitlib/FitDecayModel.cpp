#include "fitlib/FitDecayModel.h"

#include "fitlib/MathRule.h"

#include <algorithm>
#include <cmath>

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
      half_(scratch + kChannels + 2 * kResponsePad), halfSlope_(half_ + kChannels + 1)
{
    seedChannel_ = (lo_ == yIdm[IDM_FIRST] || lo_ == 0) ? lo_ : lo_ - 1;
    std::fill(scratch, scratch + kChannels + 2 * kResponsePad, 0.0f);
    for (int i = pFirst_; i <= pLast_; ++i) {
        const float v = P[i] - ctrl.pbkgnd;
        corrected_[i] = v < 0.0f ? 0.0f : v;
    }
}

int DecayModel::firstWritten() const
{
    const int first = convolve_ ? pFirst_ + 1 : lo_;
    return first - 1 >= 0 ? first - 1 : first;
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
    float* C[kMaxExp];
    float* D[kMaxExp];
    float* S;
};

// All exponentials advance together, channel by channel, so that their
// dependency chains overlap; each curve gets exactly the arithmetic of its
// own recursion. The running values live in locals: stores into the curves
// cannot then force them back to memory every channel.
template <int NExp, bool FitShift, bool AllRates>
void recurse(const Recursion& r)
{
    float e[NExp], B[NExp], c[NExp], d[NExp], g[NExp];
    float* C[NExp];
    float* D[NExp];
    for (int k = 0; k < NExp; ++k) {
        e[k] = r.e[k];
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
    for (int n = r.first; n <= r.hi; ++n) {
        const float u = half[n];     // half the shifted response at n - 1
        const float v = half[n + 1]; // and at n
        float shiftSum = 0.0f;
        for (int k = 0; k < NExp; ++k) {
            const float carried = u + c[k];
            if (AllRates || D[k]) {
                d[k] = (d[k] - carried * B[k]) * e[k];
                D[k][n] = d[k];
            }
            c[k] = carried * e[k] + v;
            C[k][n] = c[k];
            if constexpr (FitShift) {
                g[k] = halfSlope[n + 1] + (halfSlope[n] + g[k]) * e[k];
                shiftSum += B[k] * g[k];
            }
        }
        if constexpr (FitShift)
            S[n] = shiftSum;
    }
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
    // Outside the map the response is 0: below it from kResponsePad
    // channels before its first channel, above it from the channel after
    // its last.
    const int iLow = pFirst_ - kResponsePad;
    const int iHigh = pLast_ + 1;
    const float* p = corrected_;
    r.S = curves.shiftDerivative;

    // The halved shifted response (and its halved slopes) once per
    // evaluation, for every channel the recursion reads: channel n uses
    // those at n and n + 1.
    if (r.first <= r.hi) {
        fillShifted(half_, r.first, r.hi + 1, h, iLow, iHigh,
                    [p, f](int j) { return ((p[j + 1] - p[j]) * f + p[j]) / 2.0f; });
        if (r.S)
            fillShifted(halfSlope_, r.first, r.hi + 1, h, iLow, iHigh,
                        [p](int j) { return (p[j + 1] - p[j]) / 2.0f; });
    }
    r.half = half_;
    r.halfSlope = halfSlope_;

    // The seed is the shifted response at the channel before the first,
    // and the shift derivative starts at its derivative by the fraction.
    const int i0 = std::clamp(r.first + h - 1, iLow, iHigh);
    const float slope0 = p[i0 + 1] - p[i0];
    const float seed = convolve_ ? slope0 * f + p[i0] : Y_[seedChannel_];
    r.seed = seed;
    r.slope0 = slope0;
    for (int k = 0; k < noexp_; ++k) {
        r.e[k] = float(mathExp(-double(m.rate[k])));
        r.B[k] = m.B[k];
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
    if (r.S)
        recurseAll<true>(r, noexp_);
    else
        recurseAll<false>(r, noexp_);

    sumModel(m, curves, noexp_, lo_, hi_);
}

void DecayModel::clearOutside(const ModelCurves& curves) const
{
    clearCurveOutside(curves.F, lo_, hi_);
    if (curves.shiftDerivative)
        clearCurveOutside(curves.shiftDerivative, firstWritten(), hi_);
}

} // namespace vexa::fit
