#pragma once
// Weights before a fit and the statistics after it. Arguments are checked
// by the exported entry points; these routines expect valid channel ranges
// (0 <= lo <= hi <= 9999) and curves of 10000 floats.

#include "fitlib/Fitvane.h"

namespace vexa::fit {

// Weights of Y over first..last by the weighting mode (see calc_weighting).
void weighting(const float* Y, int mode, int first, int last, float* w);

// Weighted residuals over lo..hi and the percentages within 1, 2, 3 and at
// 3 or beyond.
void weightedResiduals(int lo, int hi, float* per, const float* Y, const float* F, float* WRD,
                       const float* W);

// Durbin-Watson statistic; 0 when the residuals lo..hi-1 are all 0.
float durbinWatson(int lo, int hi, const float* WRD);

// Autocorrelation of WRD over lo..hi into CRD[0..N/2]; all 0 when every
// residual is 0.
void autocorrelation(int lo, int hi, const float* WRD, float* CRD);

// Background of a response before its rise (see get_bkgnd).
float responseBackground(const float* data, int lo, int hi);

// Impulse response rebuilt from fitted parameters (see calc_delta_impulse).
// noexp 1..4, last 0..9999. Returns 0 when the scale is an arithmetic fault.
float deltaImpulse(int noexp, const EQUATION& eqn, const EQN_STATS& stats, int first, int last,
                   const float* Y, float* D, float* Dw);

// Channel of the first largest value over first..last.
int peakChannel(const float* data, int first, int last);

} // namespace vexa::fit
