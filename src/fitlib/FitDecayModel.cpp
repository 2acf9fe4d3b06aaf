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
      noexp_(ctrl.noexp), lo_(ctrl.lo), hi_(ctrl.hi), corrected_(scratch + kResponsePad)
{
    seedChannel_ = (lo_ == yIdm[IDM_FIRST] || lo_ == 0) ? lo_ : lo_ - 1;
    std::fill(scratch, scratch + kResponseScratch, 0.0f);
    for (int i = pFirst_; i <= pLast_; ++i) {
        const float v = P[i] - ctrl.pbkgnd;
        corrected_[i] = v < 0.0f ? 0.0f : v;
    }
}

namespace {

// Per-round state of one evaluation, shared by the recursions.
struct Recursion {
    int first;
    int hi;
    int h;
    float f;
    int iLow; // response reads clamped to iLow..iHigh, where the three
    int iHigh; // neighbours read beyond the map are all 0
    const float* corrected;
    float e[kMaxExp];
    float B[kMaxExp];
    float c[kMaxExp]; // C_k(n - 1)
    float d[kMaxExp]; // derivative of B_k C_k by the rate at n - 1
    float g[kMaxExp]; // running shift derivative
    float* C[kMaxExp];
    float* D[kMaxExp];
    float* S;
};

// All exponentials advance together, channel by channel, so that their
// dependency chains overlap; each curve gets exactly the arithmetic of its
// own recursion.
template <int NExp, bool FitShift>
void recurse(Recursion& r)
{
    for (int n = r.first; n <= r.hi; ++n) {
        const int i = std::clamp(n + r.h - 1, r.iLow, r.iHigh);
        const float p0 = r.corrected[i];
        const float p1 = r.corrected[i + 1];
        const float p2 = r.corrected[i + 2];
        const float u = ((p1 - p0) * r.f + p0) / 2.0f; // half the shifted response at n - 1
        const float v = ((p2 - p1) * r.f + p1) / 2.0f; // and at n
        const float slopeBefore = (p1 - p0) / 2.0f;
        const float slopeAt = (p2 - p1) / 2.0f;
        float shiftSum = 0.0f;
        for (int k = 0; k < NExp; ++k) {
            const float carried = u + r.c[k];
            if (r.D[k]) {
                r.d[k] = (r.d[k] - carried * r.B[k]) * r.e[k];
                r.D[k][n] = r.d[k];
            }
            r.c[k] = carried * r.e[k] + v;
            r.C[k][n] = r.c[k];
            if constexpr (FitShift) {
                r.g[k] = slopeAt + (slopeBefore + r.g[k]) * r.e[k];
                shiftSum += r.B[k] * r.g[k];
            }
        }
        if constexpr (FitShift)
            r.S[n] = shiftSum;
    }
}

template <bool FitShift>
void recurseAll(Recursion& r, int noexp)
{
    switch (noexp) {
    case 1: recurse<1, FitShift>(r); break;
    case 2: recurse<2, FitShift>(r); break;
    case 3: recurse<3, FitShift>(r); break;
    default: recurse<4, FitShift>(r); break;
    }
}

} // namespace

void DecayModel::evaluate(const ModelParameters& m, const ModelCurves& curves) const
{
    Recursion r;
    r.first = convolve_ ? pFirst_ + 1 : lo_;
    r.hi = hi_;
    const ShiftSplit split = splitShift(m.shift);
    r.h = split.whole;
    r.f = split.fraction;
    // Outside the map the response is 0: below it from kResponsePad
    // channels before its first channel, above it from the channel after
    // its last.
    r.iLow = pFirst_ - kResponsePad;
    r.iHigh = pLast_ + 1;
    r.corrected = corrected_;
    r.S = curves.shiftDerivative;

    if (r.S)
        std::fill(r.S, r.S + kChannels, 0.0f);

    // The seed is the shifted response at the channel before the first,
    // and the shift derivative starts at its derivative by the fraction.
    const int i0 = std::clamp(r.first + r.h - 1, r.iLow, r.iHigh);
    const float slope0 = corrected_[i0 + 1] - corrected_[i0];
    const float seed = convolve_ ? slope0 * r.f + corrected_[i0] : Y_[seedChannel_];
    for (int k = 0; k < noexp_; ++k) {
        r.e[k] = float(mathExp(-double(m.rate[k])));
        r.B[k] = m.B[k];
        r.c[k] = seed;
        r.d[k] = 0.0f;
        r.g[k] = slope0; // the amplitude enters once, as B_k g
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

    std::fill(curves.F, curves.F + kChannels, 0.0f);
    for (int n = lo_; n <= hi_; ++n) {
        float sum = 0.0f;
        for (int k = 0; k < noexp_; ++k)
            sum += m.B[k] * curves.component[k][n];
        curves.F[n] = sum + m.A;
    }
}

} // namespace vexa::fit
