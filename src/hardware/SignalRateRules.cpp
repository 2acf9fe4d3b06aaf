/*
 * Stateless rules that turn rates, lamp ports and temperatures into what a display shows; the
 * caller's callback tells which ports have a lamp.
 */
#include "hardware/SignalRateRules.h"

#include <cstdio>

namespace vexa {

int32_t RateGaugeMaximum(double rateCps)
{
    // The comparison is strict, so 99.9 gives 100 but exactly 100 gives 1000.
    for (int32_t scale = 100; scale <= 1000000; scale *= 10)
        if (rateCps < scale)
            return scale;
    return 10000000;
}

std::optional<int32_t> SampleLampPort(int32_t storedPort, const std::function<bool(int32_t)>& installed)
{
    if (installed(storedPort))
        return storedPort;
    // Ports 0 and 1 stand in for each other, and port 2 falls back to 1.
    const int32_t alternative = (storedPort + 1) % 2;
    if (installed(alternative))
        return alternative;
    for (int32_t port = 0; port < 3; ++port)
        if (installed(port))
            return port;
    return std::nullopt;
}

std::vector<LampListItem> LampListItems(const std::function<bool(int32_t)>& installed,
                                        const std::function<std::string(int32_t)>& name)
{
    std::vector<LampListItem> items;
    for (int32_t port = 0; port < 3; ++port)
        if (installed(port))
            items.push_back({port, name(port)});
    return items;
}

int32_t LampListIndexOfPort(const std::vector<LampListItem>& items, int32_t port)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].port == port)
            return static_cast<int32_t>(i);
    return -1;
}

std::string TemperatureText(double value, TemperatureSource source)
{
    char text[64];
    // The degree literal is split because C is a hexadecimal digit and would otherwise be read as
    // part of the \xB0 escape.
    std::snprintf(text, sizeof text, source == TemperatureSource::Cryostat ? "%.2f K" : "%.2f \xB0" "C", value);
    return text;
}

} // namespace vexa
