#pragma once
// The noise of a decay's values, as its statistics byte describes it and
// the fits weigh it:
//   0 counts: each value is a Poisson count, its own variance;
//   1 constant noise: one variance for every value, which the fit
//     estimates from the scatter of the tail;
//   2 variances: one per value, in the scan's second array.
// Counts scaled, smoothed, combined or less a background are counts no
// longer: an operation that changes the values brings them to mode 2 and
// changes the variances with them (TScan::VariancesToChange), so that the
// fit of a processed decay weighs it as its noise demands.

#include "core/FloatArray.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vexa {

inline constexpr uint8_t kCountsNoise = 0;
inline constexpr uint8_t kConstantNoise = 1;
inline constexpr uint8_t kVariancesNoise = 2;

// The variance of a count: the count, but at least 1, as the fits weigh an
// empty channel (or a curve at or below 0) as one count.
float countVariance(float count);
// The one variance of constant noise, estimated as the fits estimate it:
// the mean square of each value's distance from the mean of its two
// neighbours, over the values after the largest. 1 (the fits' weight when
// they find none) when nothing follows the largest value or the scatter is
// 0.
float constantNoiseVariance(std::span<const float> values);
// The variance of each of the first `count` values in a mode (a mode 2
// array shorter than count leaves the rest 0; an unknown mode is taken as
// counts).
std::vector<float> noiseVariances(uint8_t mode, std::span<const float> values,
                                  std::span<const float> variances, size_t count);
// A variance as the second array stores it: beyond the largest float32 it
// is held at that (the value then weighs nothing in a fit) instead of
// overflowing.
float storeVariance(long double variance);

} // namespace vexa
