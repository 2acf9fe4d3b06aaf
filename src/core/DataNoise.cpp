/*
 * Turns a decay's noise mode into one variance per value: given variances are copied, constant
 * noise is estimated from the tail, and anything else is taken as counts.
 */
#include "core/DataNoise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vexa {

float countVariance(float count)
{
    return std::max(count, 1.0f);
}

float constantNoiseVariance(std::span<const float> values)
{
    if (values.empty())
        return 1.0f;
    const size_t last = values.size() - 1;
    const size_t peak = static_cast<size_t>(std::max_element(values.begin(), values.end()) - values.begin());
    // A peak on the last value leaves no tail, and the division by last - peak below would be by
    // 0.
    if (peak >= last)
        return 1.0f;
    double scatter = 0;
    for (size_t n = peak + 1; n + 1 <= last; ++n) {
        // A straight slope gives 0, so mostly scatter counts: neighbours 10 and 6 around a 9 give
        // 8 - 9 = -1.
        const double d = (double(values[n - 1]) + values[n + 1]) / 2 - values[n];
        scatter += d * d;
    }
    scatter /= double(last - peak);
    return scatter > 0 ? storeVariance(scatter) : 1.0f;
}

std::vector<float> noiseVariances(uint8_t mode, std::span<const float> values,
                                  std::span<const float> variances, size_t count)
{
    std::vector<float> v(count, 0.0f);
    const size_t n = std::min(count, values.size());
    switch (mode) {
    case kVariancesNoise:
        std::copy_n(variances.begin(), std::min(count, variances.size()), v.begin());
        break;
    case kConstantNoise:
        std::fill(v.begin(), v.end(), constantNoiseVariance(values.first(n)));
        break;
    default:
        for (size_t i = 0; i < n; ++i)
            v[i] = countVariance(values[i]);
        break;
    }
    return v;
}

float storeVariance(long double variance)
{
    // Compared before narrowing, because converting a value beyond float's range is undefined.
    return variance > FLT_MAX ? FLT_MAX : static_cast<float>(variance);
}

} // namespace vexa
