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
    : P_(P), Y_(Y), pFirst_(pIdm[IDM_FIRST]), pLast_(pIdm[IDM_LAST]), convolve_(ctrl.convolve != 0),
      noexp_(ctrl.noexp), lo_(ctrl.lo), hi_(ctrl.hi), corrected_(scratch)
{
    seedChannel_ = (lo_ == yIdm[IDM_FIRST] || lo_ == 0) ? lo_ : lo_ - 1;
    for (int i = 0; i < kChannels; ++i) {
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
    int pFirst;
    int pLast;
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
        const int i = std::clamp(n + r.h - 1, r.pFirst, r.pLast);
        const float p0 = r.corrected[i];
        const float p1 = r.corrected[std::min(i + 1, kChannels - 1)];
        const float p2 = r.corrected[std::min(i + 2, kChannels - 1)];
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
    r.pFirst = pFirst_;
    r.pLast = pLast_;
    r.corrected = corrected_;
    r.S = curves.shiftDerivative;

    if (r.S)
        std::fill(r.S, r.S + kChannels, 0.0f);

    // Reads of the response stay inside its channels and never go beyond
    // the array's end.
    const int i0 = std::min(std::max(r.first + r.h - 1, pFirst_), kChannels - 2);
    const float rawSlope0 = P_[i0 + 1] - P_[i0];
    const float seed = convolve_ ? rawSlope0 * r.f + correctedResponse(i0) : Y_[seedChannel_];
    for (int k = 0; k < noexp_; ++k) {
        r.e[k] = float(mathExp(-double(m.rate[k])));
        r.B[k] = m.B[k];
        r.c[k] = seed;
        r.d[k] = 0.0f;
        r.g[k] = rawSlope0 * m.B[k];
        r.C[k] = curves.component[k];
        r.D[k] = curves.rateDerivative[k];
        if (r.first - 1 >= 0) {
            r.C[k][r.first - 1] = seed;
            if (r.D[k])
                r.D[k][r.first - 1] = 0.0f;
        }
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
