#pragma once
// A controlled slit: a ranged device in slit units whose Resolution is
// controller steps per slit unit. Its bandpass (nm) follows from the
// position and the grooves per mm G of its arm's selected grating:
// bandpass = position x Resolution x 16.2 / G.
//
// Errors are kept in LastError and answered: -3011 a controller call raised
// an exception, -3561 calibration read failed, -3562 position read failed,
// -3564 device initialisation failed, -3566 move failed.

#include "hardware/TBasicDevice.h"

class TMonoDevice;

class TSlitDevice : public TRangeDevice {
public:
    enum : int32_t {
        ErrException = -3011, ErrCalibRead = -3561, ErrPositionRead = -3562,
        ErrInitDevice = -3564, ErrMove = -3566,
    };

    // Zero offset 1, grooves 1.0, the values of key; position 0.
    explicit TSlitDevice(const vexa::HardwareKey& key);

    void LoadFromRegistry(const vexa::HardwareKey& key) override;
    // Grooves := GrooveDensity of the monochromator's selected grating (when
    // one is selected). A present slit whose grating has no groove density
    // cannot give a bandpass: it is treated as not present, with a message.
    void SetGrooves(const TMonoDevice& mono);
    void UpdateBandpass();
    // MoveTo the position of a bandpass (nm).
    int32_t SetBandpass(float nm);
    // 0 when the position of that bandpass lies in range; else the message
    // "<arm> slit gap out of range ..." and -1.
    int32_t CheckBandpass(const std::string& armName, float nm) const;
    void ClampBandpass(float& nm) const;

    int32_t Initialise(int32_t& mode) override;
    int32_t MoveTo(float position) override;
    int32_t ReadGap();
    void ShowPosition() override;

    // The position of a bandpass (nm).
    float PositionForBandpass(float nm) const;

    float Bandpass = 0.0f;        // nm
    float BandpassPerStep = 0.0f; // nm
    float BandpassLo = 0.0f;      // nm
    float BandpassHi = 0.0f;      // nm
    int32_t ZeroOffset = 1;       // steps
    float Grooves = 1.0f;         // grooves per mm
    int32_t LastError = 0;

protected:
    std::string ReadoutText() const override;

private:
    bool isControlledSlit() const { return DeviceNum >= 38 && DeviceNum <= 40; }
    int32_t moveSteps(float position);
};
