#pragma once
// The instrument of the spectral benchmarks: moves take no time and the
// detector is the counter library's first channel, its dwell passing on
// the platform clock; a lamp with nothing to switch; and the stage they
// play on.

#include "BenchMainWindow.h"
#include "BenchRunWindow.h"
#include "core/ScanLoop.h"
#include "core/ScanRun.h"
#include "hardware/SignalRate.h"
#include "platform/Clock.h"
#include "plots/Plot2DWindowFactory.h"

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

// Installed for its lifetime (after the QApplication): the manual clock
// stepping one millisecond per read, so that dwells pass at once, the
// instrument above, a run window never aborted and the plot windows.
class SpectralBenchStage {
public:
    SpectralBenchStage()
    {
        vexa::installRunInstrument(&instrument_);
        vexa::installRunWindow(&runWindow_);
        vexa::installPlotWindowFactory(&factory_);
    }
    ~SpectralBenchStage()
    {
        vexa::installPlotWindowFactory(nullptr);
        vexa::installRunWindow(nullptr);
        vexa::installRunInstrument(nullptr);
    }
    SpectralBenchStage(const SpectralBenchStage&) = delete;
    SpectralBenchStage& operator=(const SpectralBenchStage&) = delete;

private:
    vexa::ManualClock clock_{0, 1};
    vexa::ScopedClock scopedClock_{clock_};
    BenchSpectralInstrument instrument_;
    BenchRunWindow runWindow_;
    BenchMainWindow main_{QSize(640, 480), true};
    vexa::Plot2DWindowFactory factory_{main_};
};

} // namespace vexa::bench
