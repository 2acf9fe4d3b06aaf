#pragma once
// A polariser: a ranged device in degrees that is either in the beam or out
// of it. Its readout shows the angle while it is in, nothing while out.

#include "hardware/TBasicDevice.h"

class TPolariserDevice : public TRangeDevice {
public:
    explicit TPolariserDevice(const vexa::HardwareKey& key) : TRangeDevice(key) {}

    // Mode 0: reads the state, then sets it again at the initial angle;
    // mode 1: reads the state; otherwise out of the beam at the initial
    // angle. A non-zero answer turns mode to -1.
    int32_t Initialise(int32_t& mode) override;
    // VorbSetPolariser(device, 5 when in else 0, angle / Resolution rounded);
    // on success the angle and the in flag are stored.
    int32_t SetPolariser(bool in, float angle);
    // VorbReadPolariser for the in flag, then VorbReadDevice for the angle.
    int32_t ReadPolariser();
    void ShowPosition() override;

    // A typed angle: parsed (a text that is no number keeps the old value),
    // snapped to Resolution and then to 0.1 through "%.1f", written back;
    // accepted in RangeLo .. RangeHi, else the polariser message and -1.
    int32_t CheckAngleText(std::string& text, const std::string& armName, float& angle) const;

    bool InBeam = false;
};
