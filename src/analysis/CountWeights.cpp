#include "analysis/CountWeights.h"

#include <cmath>

namespace vexa {

std::optional<CountLaw> countLawOf(std::span<const float> values, std::span<const float> variances)
{
    double n = 0, sy = 0, sv = 0, syy = 0, syv = 0;
    for (size_t i = 0; i < values.size() && i < variances.size(); ++i) {
        const double y = values[i], v = variances[i];
        if (!(y > 0) || !(v > 0) || !std::isfinite(y) || !std::isfinite(v))
            continue;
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
    return CountLaw{g, c / g};
}

} // namespace vexa
