#pragma once
// Weights of a decay of counts by the fitted curve. Weights taken from the
// noisy counts themselves (1 / counts) favour the channels that fell low
// and pull the curve under the data wherever counts are few, biasing the
// lifetimes short and the background low. Weights from the model do not,
// and refitting with them until the parameters settle reaches the Poisson
// maximum-likelihood fit.

#include <algorithm>

namespace vexa {

// Counts the model expects, as a variance: below one count a channel is
// weighted as one count, as the Poisson weights of counts never exceed 1,
// so an empty channel or a curve at or below 0 is never divided by.
inline float modelVariance(float expected)
{
    return std::max(expected, 1.0f);
}

// Refits after the first, each weighted by the curve of the fit before it.
inline constexpr int kMaxWeightRefits = 3;
// The parameters have settled when none moved by more than this share of
// its deviation in the last refit.
inline constexpr double kSettledShare = 0.05;

} // namespace vexa
