#pragma once
// The microsecond flash lamp, from "Lamps\us": frequency (Hz; fine-grained
// on controllers with FPGA "V2" and processor "V3" or later), delay (ms),
// latency, and an optional shutter used when the lamp sits on port 1.

#include "hardware/TBaseLamp.h"

class THUXParams;

class TusLamp : public TControlledLamp {
public:
    // Busy tag of the lamp's controller transactions.
    static constexpr const char* BusyTag = "SetuFLamp";
    // The delay sent when only the frequency or the on state changes.
    static constexpr float KeepDelay = -1.0f;

    // controllerParams: the controller's versions (null: no fine frequency).
    TusLamp(const vexa::HardwareKey& key, const THUXParams* controllerParams);

    // Present and mode 0: programmed off (frequency 0, the stored delay),
    // then the shutter's initialisation when the lamp has it. Else 0.
    int32_t Initialise(int32_t mode);
    // Latency, then frequency and delay, each inside the busy lock once the
    // controller is free. Answers the first failure: the controller still
    // busy, the latency refused, or the frequency's answer.
    int32_t Program(float frequency, float delayMs);
    float GetFrequency() const { return Frequency; }
    // Stores the frequency; when on, programs it.
    int32_t SetFrequency(float frequency);

    // Mirrors to the lamp's port, its shutter open (unless known to be
    // open), then its frequency.
    int32_t SwitchOn() override;
    // Frequency 0, then the shutter closed (unless known to be closed).
    int32_t SwitchOff() override;

    // Whether FPGA and processor versions allow fine frequency control.
    static bool FineFrequencyFor(const std::string& fpgaVersion, const std::string& uprocVersion);

    bool FineFrequency = false;
    float Frequency = 0.0f;
    float DelayMs = 0.1f;
    int32_t Latency = 0;
    std::unique_ptr<TBasicDevice> Shutter;
    bool HasShutter = false;
};
