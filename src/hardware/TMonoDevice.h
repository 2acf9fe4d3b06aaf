#pragma once
// A monochromator: a ranged device in nm, driven either as an ordinary
// stepper (device numbers 1 to 3: steps = wavelength / Resolution) or as a
// micro-stepper (48 to 52: steps from the grating angle and the drive's
// calibration). It keeps its parameter record (gratings, stepper, mirrors)
// for its whole life and captions its arm with the selected grating.

#include "hardware/TBasicDevice.h"
#include "hardware/TMonoParams.h"

#include <array>
#include <memory>

class TMonoDevice : public TRangeDevice {
public:
    // key: the arm's Mono key. The parameter record is created on it (which
    // creates its key skeleton) and loaded; step sizes 1 to 7 are read from
    // "Step0" .. "Step6" below its "StepSizes" subkey when present.
    explicit TMonoDevice(const vexa::HardwareKey& key);

    void LoadFromRegistry(const vexa::HardwareKey& key) override;
    // A micro-stepper first reads the drive-A calibration of its three
    // gratings from the controller (mode 0 or more); a failed read turns
    // mode to -1 and is answered. Then as TRangeDevice.
    int32_t Initialise(int32_t& mode) override;
    // Moves to a wavelength (nm). A micro-stepper refuses a wavelength its
    // grating cannot reach (no grating angle) with the out-of-range message,
    // sending nothing, and answers -1.
    int32_t MoveTo(float wavelength) override;
    void ShowPosition() override;

    // wavelength := Resolution x (wavelength / Resolution rounded), when present.
    void SnapToResolution(float& wavelength) const;

    // A typed wavelength: parsed (a text that is no number keeps the old
    // value), snapped, written back as "%.2f"; accepted when the device is
    // not present or the value lies in RangeLo .. RangeHi; else the message
    // "<arm> wavelength (<text>) out of range ..." and -1, wavelength unchanged.
    int32_t CheckWavelengthText(std::string& text, const std::string& armName, float& wavelength) const;
    // A typed step: snapped, written back as "%.2f", accepted when
    // Resolution <= value <= maximum; else the step message and -1.
    int32_t CheckStepText(std::string& text, float& step, float maximum) const;

    // The grating angle (radians) of a wavelength (nm) for a grating with
    // the given grooves per mm; NaN when the grating cannot reach it.
    static double GratingAngle(double groovesPerMm, double wavelengthNm);
    // Drive steps of an angle: datum offset + (linearisation x angle x
    // units per revolution / 2 pi) rounded.
    static int32_t AngleToSteps(const TDriveCalibration& calib, int32_t unitsPerRev, double angle);

    bool IsMicroStepper() const { return DeviceNum >= 48 && DeviceNum <= 52; }
    int ArmIndex() const { return Params->ArmIndex; }

    std::unique_ptr<TMonoParams> Params;
    std::array<int32_t, 7> StepSizes{};

private:
    void refuseWavelength(float wavelength) const;
};
