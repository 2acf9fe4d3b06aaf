#pragma once
// The arithmetic of the flash-lamp set-up dialogs, apart from their
// controls.

#include <array>
#include <string>

namespace vexa {

// The nanosecond lamp's frequency range in kHz.
inline constexpr double NsLampMinKHz = 0.005;
inline constexpr double NsLampMaxKHz = 100.0;

// A typed frequency (kHz) moved into the lamp's range.
double ClampNsLampFrequencyKHz(double frequencyKHz);

// The auto-start ramp towards targetKHz: five frequencies (kHz) from just
// above the 1 kHz start, (target - 1) x 0.05, 0.1, 0.25, 0.5, 1.0 + 1; the
// last is the target itself.
std::array<double, 5> NsLampRampKHz(double targetKHz);

// The frequency gauge of a measured flash rate (Hz): the smallest of 100,
// 1000, 10000 Hz that holds the rate, else 100000, with its label in kHz
// ("0.1", "1", "10", "100").
struct FlashRateScale {
    int maximumHz = 100;
    std::string label;
};
FlashRateScale FlashRateScaleFor(double rateHz);

} // namespace vexa
