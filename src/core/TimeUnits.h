#pragma once
// Time units of the decay windows, property dialogs and fit results. All
// times are in ns. Unit texts are exactly "s", "ms", "\xB5s" (Latin-1 micro
// sign), "ns" and "ps".

#include <string>

namespace vexa {
inline constexpr const char* kMicroSeconds = "\xB5s";
}

// A time in the unit that suits it: from 1e8 ns seconds, from 1e5 ns
// milliseconds, from 100 ns microseconds, below 0.01 ns picoseconds, else ns.
void ScaleNsToUnit(double ns, double& value, std::string& unit);

// ScaleNsToUnit, the value fixed-point with precision 4 and 1 decimal, the
// unit directly after it: 2500 gives "2.5\xB5s".
std::string FormatTime(double ns);

// The unit of a time range, chosen by its stop: from 1e10 ns "s" (factor
// 1e9), from 1e7 "ms" (1e6), from 1e4 "\xB5s" (1000), from 1 "ns" (1), else
// "ps" (0.001); start and stop divided by the factor.
void ChooseTimeRangeUnit(double startNs, double stopNs, double& start, double& stop,
                         double& factor, std::string& unit);

// value times the unit's factor in ns; an unknown unit text counts as ns.
void TimeUnitToNs(double value, const std::string& unit, double& ns);
