/*
 * Converts times between ns and the five unit texts. A single time and a time range choose their
 * unit by different thresholds: ScaleNsToUnit has its own, while ChooseTimeRangeUnit and
 * TimeUnitToNs share the table of factors.
 */
#include "core/TimeUnits.h"

#include "core/NumberFormat.h"

#include <array>
#include <limits>

namespace {

struct Unit {
    const char* text;
    double factorNs;
    double rangeFromNs; // ChooseTimeRangeUnit: a stop from this value on
};

// The order matters: the range search takes the first row its stop reaches, so thresholds must
// fall from row to row. Minus infinity lets the last row take zero and negative stops.
constexpr std::array<Unit, 5> kUnits{{{"s", 1e9, 1e10},
                                      {"ms", 1e6, 1e7},
                                      {vexa::kMicroSeconds, 1e3, 1e4},
                                      {"ns", 1, 1},
                                      {"ps", 1e-3, -std::numeric_limits<double>::infinity()}}};

} // namespace

void ScaleNsToUnit(double ns, double& value, std::string& unit)
{
    // Each larger unit starts at a tenth of itself: 1e8 ns becomes 0.1 s.
    if (ns >= 1e8) {
        value = ns * 1e-9;
        unit = "s";
    } else if (ns >= 1e5) {
        value = ns * 1e-6;
        unit = "ms";
    } else if (ns >= 100) {
        value = ns * 1e-3;
        unit = vexa::kMicroSeconds;
    } else if (ns < 0.01) {
        // Zero and negative times also end here, so 0 is given in ps.
        value = ns * 1000;
        unit = "ps";
    } else {
        value = ns;
        unit = "ns";
    }
}

std::string FormatTime(double ns)
{
    double value = 0;
    std::string unit;
    ScaleNsToUnit(ns, value, unit);
    return FloatToStrFixed(value, 4, 1) + unit;
}

void ChooseTimeRangeUnit(double startNs, double stopNs, double& start, double& stop,
                         double& factor, std::string& unit)
{
    // A NaN stop passes no threshold and ends with the last unit.
    const Unit* chosen = &kUnits.back();
    for (const Unit& u : kUnits) {
        // A stop of 5e9 ns misses 1e10 but reaches 1e7, so it becomes 5000 ms.
        if (stopNs >= u.rangeFromNs) {
            chosen = &u;
            break;
        }
    }
    factor = chosen->factorNs;
    unit = chosen->text;
    start = startNs / factor;
    stop = stopNs / factor;
}

void TimeUnitToNs(double value, const std::string& unit, double& ns)
{
    double factor = 1;
    for (const Unit& u : kUnits) {
        if (unit == u.text)
            factor = u.factorNs;
    }
    ns = value * factor;
}
