#include "analysis/CountWeights.h"

#include <cmath>
#include <limits>

namespace vexa {

namespace {

bool usable(double y, double v)
{
    return y > 0 && v > 0 && std::isfinite(y) && std::isfinite(v);
}

// Variances of counts lie on their law but for the floors of channels
// below one count in a sum of decays; those of anything else (a ratio of
// counts such as an anisotropy) scatter about any line. The share of their
// spread that the law leaves unexplained tells the two apart.
constexpr double kUnexplainedShare = 0.01;
// Variances within this share of the least are taken as the least.
constexpr double kLeastShare = 1e-3;

} // namespace

std::optional<CountLaw> countLawOf(std::span<const float> values, std::span<const float> variances)
{
    const size_t count = std::min(values.size(), variances.size());
    // The least variance is that of one count, and also that of the floor
    // of channels below one (an empty channel weighs as one count), which
    // lie off the law after an offset: the law is fitted and checked on the
    // channels above it.
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < count; ++i)
        if (usable(values[i], variances[i]))
            least = std::min(least, double(variances[i]));
    const auto above = [&](size_t i) {
        return usable(values[i], variances[i]) && variances[i] > least * (1 + kLeastShare);
    };
    double n = 0, sy = 0, sv = 0, syy = 0, syv = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!above(i))
            continue;
        const double y = values[i], v = variances[i];
        n += 1;
        sy += y;
        sv += v;
        syy += y * y;
        syv += y * v;
    }
    const double spread = n * syy - sy * sy;
    if (n < 3 || !(spread > 0))
        return std::nullopt;
    const double g = (n * syv - sy * sv) / spread;
    const double c = (sv - g * sy) / n;
    if (!(g > 0) || !std::isfinite(g) || !std::isfinite(c))
        return std::nullopt;
    // Variances that follow no law of counts: the values keep their own.
    const double mean = sv / n;
    double unexplained = 0, spreadOfVariances = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!above(i))
            continue;
        const double off = variances[i] - (g * values[i] + c), fromMean = variances[i] - mean;
        unexplained += off * off;
        spreadOfVariances += fromMean * fromMean;
    }
    if (!(unexplained <= kUnexplainedShare * spreadOfVariances))
        return std::nullopt;
    return CountLaw{g, c / g};
}

} // namespace vexa
