#pragma once
// The instrument of the spectral benchmarks: moves take no time and the
// detector is the counter library's first channel, its dwell passing on
// the platform clock; a lamp with nothing to switch.

#include "core/ScanLoop.h"
#include "core/ScanRun.h"
#include "hardware/SignalRate.h"

namespace vexa::bench {

constexpr int kCounterChannel = 20;

class BenchSpectralInstrument : public vexa::RunInstrument {
public:
    int MoveSampleHolder(float) override { return 0; }
    int MoveMonochromator(int, float) override { return 0; }
    int SetPolariser(int, bool, float) override { return 0; }
    int SetSlit(int, float) override { return 0; }
    int SelectDetector(int, int) override { return 0; }
    void ShowCountPanel(int) override {}
    void HideCountPanel(int) override {}
    bool TemperatureSourcePresent() const override { return false; }
    int ReadSampleTemperature(float& value, std::string& unit) override
    {
        value = 0;
        unit.clear();
        return 0;
    }
    int WaitControllerFree(const std::string&) override { return 0; }
    vexa::NanosecondLampReading NanosecondLamp() const override { return {}; }
    vexa::MicrosecondLampReading MicrosecondLamp() const override { return {}; }
    int DetectorChannel(int, int) const override { return kCounterChannel; }
    int ReadDetector(int, int, float, float& value) override
    {
        int32_t rate = 0;
        const int32_t r = vexa::ReadSignalRate(nullptr, rate, kCounterChannel, 1);
        value = static_cast<float>(rate);
        return r;
    }
};

class NoLamp : public vexa::SwitchableLamp {
public:
    int SwitchOn() override { return 0; }
    int SwitchOff() override { return 0; }
};

} // namespace vexa::bench
