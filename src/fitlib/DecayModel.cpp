/*
 * Computes a sum of exponentials plus a constant, either convolved with a shifted response or
 * started from the measured data, and fills the derivative curves the caller supplies. The
 * constructor prepares the background-corrected response once; evaluate() then interpolates it for
 * the shift, runs one recursion per exponential and adds up the results. Although evaluate() is
 * const, it overwrites the scratch memory, so evaluations sharing one scratch must not run at the
 * same time.
 */
#include "DecayModel.h"

#include "MathRule.h"

#include <algorithm>
#include <cmath>

namespace vexa::fit {

// Rounds down so that the fraction is not negative: 2.25 gives 2 and 0.25, -0.25 gives -1 and
// 0.75. A negative whole number gives the fraction 1, as -2 becomes -3 and 1, which interpolates
// to the same point.
ShiftSplit splitShift(float x)
{
    int whole = int(std::trunc(x));
    if (x < 0.0f)
        whole -= 1;
    return {whole, x - float(whole)};
}

// The scratch must hold five curves of kChannels floats. It stays the caller's and, like P and Y,
// must outlive this object.
DecayModel::DecayModel(const float* P, const int32_t* pIdm, const float* Y, const int32_t* yIdm,
                       const FIT_CONTROL& ctrl, float* scratch)
    : P_(P), Y_(Y), pFirst_(pIdm[IDM_FIRST]), pLast_(pIdm[IDM_LAST]), convolve_(ctrl.convolve != 0),
      noexp_(ctrl.noexp), lo_(ctrl.lo), hi_(ctrl.hi), corrected_(scratch),
      halfBefore_(scratch + kChannels), halfAt_(scratch + 2 * kChannels),
      slopeBefore_(scratch + 3 * kChannels), slopeAt_(scratch + 4 * kChannels)
{
    // Without convolution the recursion starts from the measured value one channel before lo, or
    // at lo itself when no earlier channel belongs to the data.
    seedChannel_ = (lo_ == yIdm[IDM_FIRST] || lo_ == 0) ? lo_ : lo_ - 1;
    for (int i = 0; i < kChannels; ++i) {
        const float v = P[i] - ctrl.pbkgnd;
        corrected_[i] = v < 0.0f ? 0.0f : v;
    }
}

namespace {

// One exponential's recursion over first..hi; the flags select which
// derivative curves are written, so the loop carries no branches.
template <bool FitRate, bool FitShift>
void recurse(int first, int hi, float e, float B, float seed, float slope0, const float* halfBefore,
             const float* halfAt, const float* slopeBefore, const float* slopeAt, float* C,
             float* rateDerivative, float* shiftDerivative)
{
    float c = seed;
    float d = 0.0f;
    float g = slope0;
    // The seed belongs to the channel before the first; when first is 0 there is no such channel
    // to write.
    if (first - 1 >= 0) {
        C[first - 1] = seed;
        if constexpr (FitRate)
            rateDerivative[first - 1] = 0.0f;
    }
    for (int n = first; n <= hi; ++n) {
        // Trapezoid rule: half the response at the previous channel decays along with the curve so
        // far, and half the response at this channel is added undecayed.
        const float carried = halfBefore[n] + c;
        if constexpr (FitRate) {
            // Derivative of B times the curve by the rate: differentiating the decay factor brings
            // down the term -carried * B.
            d = (d - carried * B) * e;
            rateDerivative[n] = d;
        }
        c = carried * e + halfAt[n];
        C[n] = c;
        if constexpr (FitShift) {
            g = slopeAt[n] + (slopeBefore[n] + g) * e;
            shiftDerivative[n] += B * g;
        }
    }
}

} // namespace

void DecayModel::evaluate(const ModelParameters& m, const ModelCurves& curves) const
{
    const int first = convolve_ ? pFirst_ + 1 : lo_;
    const ShiftSplit split = splitShift(m.shift);
    const int h = split.whole;
    const float f = split.fraction;

    if (curves.shiftDerivative)
        std::fill(curves.shiftDerivative, curves.shiftDerivative + kChannels, 0.0f);

    // The shifted response terms are the same for every exponential. Reads
    // stay inside the response's channels, and never beyond the array.
    for (int n = first; n <= hi_; ++n) {
        // For n = 10 and a shift of 2.25, i is 11, and halfBefore_ is half the response a quarter
        // of the way from channel 11 to 12.
        const int i = std::clamp(n + h - 1, pFirst_, pLast_);
        const float p0 = correctedResponse(i);
        const float p1 = correctedResponse(std::min(i + 1, kChannels - 1));
        const float p2 = correctedResponse(std::min(i + 2, kChannels - 1));
        halfBefore_[n] = ((p1 - p0) * f + p0) / 2.0f;
        halfAt_[n] = ((p2 - p1) * f + p1) / 2.0f;
        slopeBefore_[n] = (p1 - p0) / 2.0f;
        slopeAt_[n] = (p2 - p1) / 2.0f;
    }

    // Stops at kChannels - 2 because the slope also reads channel i0 + 1.
    const int i0 = std::min(std::max(first + h - 1, pFirst_), kChannels - 2);
    const float rawSlope0 = P_[i0 + 1] - P_[i0];
    for (int k = 0; k < noexp_; ++k) {
        const float e = float(mathExp(-double(m.rate[k])));
        const float seed = convolve_ ? rawSlope0 * f + correctedResponse(i0) : Y_[seedChannel_];
        const float slope0 = rawSlope0 * m.B[k];
        float* D = curves.rateDerivative[k];
        float* S = curves.shiftDerivative;
        float* C = curves.component[k];
        if (D && S)
            recurse<true, true>(first, hi_, e, m.B[k], seed, slope0, halfBefore_, halfAt_,
                                slopeBefore_, slopeAt_, C, D, S);
        else if (D)
            recurse<true, false>(first, hi_, e, m.B[k], seed, slope0, halfBefore_, halfAt_,
                                 slopeBefore_, slopeAt_, C, D, S);
        else if (S)
            recurse<false, true>(first, hi_, e, m.B[k], seed, slope0, halfBefore_, halfAt_,
                                 slopeBefore_, slopeAt_, C, D, S);
        else
            recurse<false, false>(first, hi_, e, m.B[k], seed, slope0, halfBefore_, halfAt_,
                                  slopeBefore_, slopeAt_, C, D, S);
    }

    // Channels outside lo..hi read 0 in the model curve, without even the constant A.
    std::fill(curves.F, curves.F + kChannels, 0.0f);
    for (int n = lo_; n <= hi_; ++n) {
        float sum = 0.0f;
        for (int k = 0; k < noexp_; ++k)
            sum += m.B[k] * curves.component[k][n];
        curves.F[n] = sum + m.A;
    }
}

} // namespace vexa::fit
