#pragma once
// The signal-rate monitor's rules apart from its controls: the gauge scale
// of a rate, the lamp a sample position uses, the source list's items and
// the temperature readout.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// The gauge maximum of a rate (counts per second): the next power of ten
// above it, at least 100; 1000000 and above give 10000000.
int32_t RateGaugeMaximum(double rateCps);

// The port of a sample position's lamp: the stored port when a lamp is
// installed there, else the alternative port (stored + 1) mod 2, else the
// first port (0 to 2) that has a lamp; none when no port has one.
std::optional<int32_t> SampleLampPort(int32_t storedPort, const std::function<bool(int32_t)>& installed);

// The source list: one item per port that has a lamp, in port order, each
// carrying its port (a port without a lamp leaves no gap in the list).
struct LampListItem {
    int32_t port = 0;
    std::string name;
};
std::vector<LampListItem> LampListItems(const std::function<bool(int32_t)>& installed,
                                        const std::function<std::string(int32_t)>& name);
// The list index of a port's item, -1 when the port has none.
int32_t LampListIndexOfPort(const std::vector<LampListItem>& items, int32_t port);

// The temperature readout, Latin-1: "%.2f °C" for the temperature sensor,
// "%.2f K" for the cryostat, by the device that was read.
enum class TemperatureSource { Sensor, Cryostat };
std::string TemperatureText(double value, TemperatureSource source);

} // namespace vexa
