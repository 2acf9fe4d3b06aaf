#pragma once
// Weights of a decay of counts by the fitted curve. Weights taken from the
// noisy counts themselves (1 / counts) favour the channels that fell low
// and pull the curve under the data wherever counts are few, biasing the
// lifetimes short and the background low. Weights from the model do not,
// and refitting with them until the parameters settle reaches the Poisson
// maximum-likelihood fit.

#include <algorithm>
#include <optional>
#include <span>

namespace vexa {

// Counts the model expects, as a variance: below one count a channel is
// weighted as one count, as the Poisson weights of counts never exceed 1,
// so an empty channel or a curve at or below 0 is never divided by.
inline float modelVariance(float expected)
{
    return std::max(expected, 1.0f);
}

// How the variances a processed decay carries follow its values. Values
// made from counts n by a factor g and an offset (scaled, normalised,
// added, a base line or a background subtracted) carry g^2 max(n, 1):
// g (y + b) with y = g n - g b wherever a count or more was seen. Such
// values are weighted by the fitted curve as their counts are; variances
// taken at their own noisy values favour the channels that fell low just
// as 1 / counts does.
struct CountLaw {
    double g = 1; // what one count is worth in the values
    double b = 0; // the offset, in values
};

// The law of the variances of the values channel by channel (the two
// spans aligned; the shorter one ends them), fitted to the channels of
// positive value whose variance lies above the least, where no floor acts;
// none when fewer than three such channels show a positive worth of a
// count, or when the law leaves more than a small share of their spread
// unexplained (the variances are not those of counts).
std::optional<CountLaw> countLawOf(std::span<const float> values, std::span<const float> variances);

// The variance of a channel where the fit expects the value `fitted`: the
// counts it stands for, at least one, at what a count is worth.
inline float modelVariance(float fitted, const CountLaw& law)
{
    return float(law.g * law.g * modelVariance(float((fitted + law.b) / law.g)));
}

// Refits after the first, each weighted by the curve of the fit before it.
inline constexpr int kMaxWeightRefits = 3;
// The parameters have settled when none moved by more than this share of
// its deviation in the last refit.
inline constexpr double kSettledShare = 0.05;

} // namespace vexa
