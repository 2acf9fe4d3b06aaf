/*
 * Computes the limits, start-up ramp and gauge scale for the flash lamps.
 */
#include "hardware/LampSetupRules.h"

#include <algorithm>

namespace vexa {

double ClampNsLampFrequencyKHz(double frequencyKHz)
{
    return std::clamp(frequencyKHz, NsLampMinKHz, NsLampMaxKHz);
}

std::array<double, 5> NsLampRampKHz(double targetKHz)
{
    static constexpr std::array<double, 5> fractions{0.05, 0.1, 0.25, 0.5, 1.0};
    std::array<double, 5> ramp{};
    // A target of 41 gives 3, 5, 11, 21 and 41; a target below 1 gives a falling ramp.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (targetKHz - 1.0) * fractions[i] + 1.0;
    return ramp;
}

FlashRateScale FlashRateScaleFor(double rateHz)
{
    FlashRateScale s;
    s.maximumHz = 100000;
    // A rate of exactly 100 keeps the 100 scale, while 100.5 moves to 1000.
    for (int scale : {100, 1000, 10000}) {
        if (scale >= rateHz) {
            s.maximumHz = scale;
            break;
        }
    }
    s.label = s.maximumHz < 1000 ? "0.1" : std::to_string(s.maximumHz / 1000);
    return s;
}

} // namespace vexa
