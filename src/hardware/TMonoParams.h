#pragma once
// The monochromator record of one arm (key <Arm>\Mono below the hardware
// root) with its child records: three gratings, two port mirrors, the
// stepper drive and the controlled slits, each on a subkey of its own.
//
// Save also writes the controller block: the flat values in the Mono key
// that the device object and the controller protocol read, derived from the
// selected grating and the stepper record.

#include "hardware/TRegistryParams.h"

#include <array>
#include <memory>

class TMonoParams : public TRegistryParams {
public:
    // keyPath must be the Mono key of one of the four arms (Excitation,
    // Emission1, Emission2, Morq); any other path raises vexa::Exception.
    explicit TMonoParams(const std::string& keyPath);
    ~TMonoParams() override;

    void Load() override;
    // Raises EZeroDivide when an ordinary stepper's selected grating has
    // Resolution 0, EOverflow when a step count leaves 32 bits.
    void Save() override;

    // The selected grating (SelectedGrating 1 to 3), else nullptr.
    TGratingInfo* SelectedGratingInfo() const;

    int ArmIndex = 0;
    bool MonoPresent = false;
    int32_t MonoTypeNum = 0;
    std::string TypeStr = "Ressa";
    int32_t SelectedGrating = 1;   // 1 to 3; below 1: none selected
    std::array<int32_t, 7> StepSizes{1, 1, 1, 1, 1, 1, 1}; // "Step0" .. "Step6"
    // From MonoTypeNum: type 0 micro-stepper, type 1 micro-stepper with a
    // second drive (B), any other type an ordinary stepper.
    bool MicroStepper = true;
    bool HasDriveB = false;

    std::array<std::unique_ptr<TGratingInfo>, 3> Gratings;
    std::unique_ptr<TMirrorParams> Mirror1;
    std::unique_ptr<TMirrorParams> Mirror2;
    std::unique_ptr<TStepperInfo> Stepper;
    std::unique_ptr<TSlitInfo> Slits;

private:
    void setTypeFlags();
    void saveControllerBlock();
};
