#pragma once
// The decay model of the fit and its derivatives: A + sum of B_k C_k(n),
// where C_k is the convolution of the shifted, background-corrected
// response with exp(-n rate_k) as a card measures it (a continuous response
// convolved, then binned), or for a tail fit an exponential seeded from the
// data. The convolution is a trapezoidal recursion, one pass per
// exponential, no convolution sum, plus a local correction where the
// response is: the trapezoid rule's error on a smooth response, exact in
// the rate.

#include "fitlib/Fitvane.h"

namespace vexa::fit {

inline constexpr int kChannels = FIT_CURVE_CHANNELS;
inline constexpr int kMaxExp = 4;

// A shift of x channels as a whole part (truncated towards zero, less one
// for a negative x) and a fraction 0 <= f < 1 (f = 1 for a negative whole
// number): -2.0 is -3 and 1.0, -2.5 is -3 and 0.5, 2.5 is 2 and 0.5.
struct ShiftSplit {
    int whole;
    float fraction;
};
ShiftSplit splitShift(float x);

// Parameter values of one evaluation.
struct ModelParameters {
    float A = 0.0f;
    float B[kMaxExp] = {};
    float rate[kMaxExp] = {}; // 1 / tau, per channel
    float shift = 0.0f;       // channels
};

// Curves the model writes: F and, per exponential, the component C_k; the
// derivative of B_k C_k by the rate when that rate is fitted, and the
// derivative of F by the shift when the shift is fitted (null otherwise).
struct ModelCurves {
    float* F = nullptr;
    float* component[kMaxExp] = {};
    float* rateDerivative[kMaxExp] = {};
    float* shiftDerivative = nullptr;
};

// The correction of the trapezoidal convolution for exp(-n rate) on a
// smooth response R: the sum over j = 0..3 of term[j] R^(j)(n), R^(j) its
// j-th derivative; rateDerivative[j] is the derivative of term[j] by the
// rate. term(rate + i w) = 1 / (rate + i w) - coth((rate + i w) / 2) / 2
// is the exact convolution less the trapezoid's, for R = exp(i w n).
struct EndCorrection {
    double term[4];
    double rateDerivative[4];
};
EndCorrection endCorrection(double rate);

// A running value of the recursion below this fraction of the largest value
// the curves start from is 0: 2^-48, far below a float's resolution, and
// high enough that products of two such values stay normal floats.
inline constexpr float kNegligibleFraction = 0x1p-48f;

// Zero channels kept on each side of the background-corrected response, so
// that the shifted response, a cubic through four channels, reads its
// neighbours without a test per channel.
inline constexpr int kResponsePad = 4;
// Floats of the scratch a DecayModel needs: the background-corrected
// response, then two curves of one channel more that each evaluation fills
// with the halved shifted response and its halved slopes, then two of four
// channels more for the shifted response and its slopes where the
// correction reads them.
inline constexpr int kResponseScratch =
    kChannels + 2 * kResponsePad + 2 * (kChannels + 1) + 2 * (kChannels + 4);

// The trapezoid rule's error over from..to (empty when from > to): near
// (and nearSlope) hold the shifted response (and its slope) from
// channel from - 2, two channels beyond either end; the terms weight
// its derivatives 0..3.
struct CorrectionSetUp {
    int from;
    int to;
    const float* near;
    const float* nearSlope;
    float term[kMaxExp][4];     // per exponential
    float rateTerm[kMaxExp][4]; // their derivatives by the rate, times B_k
    float shiftTerm[4];         // sum over k of B_k term[k]
};

class DecayModel {
public:
    // P, Y and the maps must outlive the model; pIdm and yIdm hold valid
    // channel ranges. scratch: kResponseScratch floats owned by the caller,
    // for the background-corrected response.
    //
    // The response is its own channels pIdm[6]..pIdm[7] and nothing else:
    // outside them it counts as 0, so that a map ending (or starting) inside
    // the range the shifted response is read from feeds nothing into the
    // recursion there.
    DecayModel(const float* P, const int32_t* pIdm, const float* Y, const int32_t* yIdm,
               const FIT_CONTROL& ctrl, float* scratch);

    // Zeroes F outside lo..hi and the shift derivative outside the channels
    // evaluate writes (firstWritten()..hi). evaluate writes only inside
    // them, so a caller that keeps its curves clears them once.
    void clearOutside(const ModelCurves& curves) const;

    // Evaluates the model for noexp exponentials into the curves: F over
    // lo..hi, the other curves over firstWritten()..hi.
    void evaluate(const ModelParameters& parameters, const ModelCurves& curves) const;

    // First channel the model writes below lo..hi: the seed's channel before
    // the recursion's first (or that first channel, at channel 0). The
    // component and derivative curves below it stay as the caller left them.
    int firstWritten() const;

    // Channel whose count seeds a tail fit: the one before lo, or lo itself
    // when lo is the decay's first channel or channel 0.
    int seedChannel() const { return seedChannel_; }

private:
    const float* Y_;
    int pFirst_;
    int pLast_;
    bool convolve_;
    int noexp_;
    int lo_;
    int hi_;
    int seedChannel_;
    float responsePeak_ = 0.0f; // largest of corrected_
    float* corrected_; // max(P - pbkgnd, 0) inside the map, 0 outside; valid from -kResponsePad
    float* half_;      // per evaluation: the halved shifted response, by channel
    float* halfSlope_; // per evaluation, for a fitted shift: its halved slopes
    float* near_;      // per evaluation: the shifted response where the correction reads it
    float* nearSlope_; // and its slopes

    void prepareCorrection(const ModelParameters& m, int h, float f, bool slopes,
                           CorrectionSetUp& out) const;
};

} // namespace vexa::fit
