/*
 * Loads detectors from their keys and reads a count rate through the detector's multiplexer
 * channel.
 */
#include "hardware/TDetector.h"

#include "hardware/SignalRate.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "hardware/TMirrorDevice.h"

#include <algorithm>

TDetector::TDetector(const vexa::HardwareKey& key) : Present(key.readBool("Present", false)) {}

TMuxDetector::TMuxDetector(const vexa::HardwareKey& key) : TDetector(key)
{
    Port = key.readInteger("Port", 0);
    MuxChan = key.readInteger("MuxChan", -1);
    Kind = key.readInteger("Kind", -1);
    Name = key.readString("Name", "");
    if (Name.size() > MaxNameLength)
        Name.resize(MaxNameLength);
}

int32_t TMuxDetector::ReadCountRate(float& rate, float dwellSeconds, bool pumpMessages) const
{
    // Other kinds, including the default -1, report rate 0 as a success without a reading.
    if (Kind != 0) {
        rate = 0.0f;
        return 0;
    }
    // One reading per 0.1 s, at least one: 1.0 s gives 10, and 0.02 s rounds to 0 and is raised to
    // 1.
    const int32_t readings = std::max(1, vexa::roundedQuotient(dwellSeconds, 0.1));
    int32_t value = 0;
    const int32_t r = vexa::ReadSignalRate(vexa::applicationHandle(), value, MuxChan, readings, pumpMessages);
    // Written even when r reports a failure, so callers must check the answer first.
    rate = static_cast<float>(value);
    return r;
}

int32_t TMuxDetector::SelectPort(TDualMirrorDevice& mirrors) const
{
    return mirrors.SelectPort(Port);
}
