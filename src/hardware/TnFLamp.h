#pragma once
// The nanosecond flash lamp: EHT (kV), frequency (kHz) and the rate channel
// of its signal (MuxChan), from "Lamps\ns".

#include "hardware/TBaseLamp.h"

class TnFLamp : public TControlledLamp {
public:
    // Defaults EHT 6.8, frequency 1.0, MuxChan 10, gap 0, gas ""; then the
    // base values and Frequency, EHT, Gas, Gap, MuxChan when held.
    explicit TnFLamp(const vexa::HardwareKey& key);

    // Present and mode 0: switched off; else 0.
    int32_t Initialise(int32_t mode);
    int32_t SetEHT();
    // The frequency when on, else 0.
    int32_t ApplyFrequency();
    bool IsOn() const { return On; }
    void SetOn(bool on) { On = on; }
    // Reads EHT, pressure and intensity, then the signal rate of MuxChan;
    // answers the last controller or router answer.
    int32_t ReadStatus();

    // Answers 1 without sending anything when the frequency is 0; 1 when the
    // EHT or the frequency is refused.
    int32_t SwitchOn() override;
    // Frequency 0; answers 1 when refused (the lamp then still flashes and
    // stays on).
    int32_t SwitchOff() override;

    float EHT = 6.8f;
    float Frequency = 1.0f;
    int32_t MuxChan = 10;
    float Intensity = 0.0f;  // read back, x 10
    float Pressure = 0.0f;   // read back
    float Gap = 0.0f;
    std::string Gas;
    float SignalRate = 0.0f; // read back, x 10
    float EHTRead = 0.0f;    // read back
};
