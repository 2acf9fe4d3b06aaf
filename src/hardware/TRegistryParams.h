#pragma once
// Hardware parameter records: each loads itself from, and saves itself to,
// one key below HKEY_LOCAL_MACHINE (the key is created when missing).
// Load gives the documented default for every absent value; Save writes
// every value. Registry errors are those of TRegIniQAZ.

#include "platform/TRegIniQAZ.h"
#include "controllerlib/Vorb.h"

#include <cstdint>
#include <memory>
#include <string>

class TRegistryParams {
public:
    explicit TRegistryParams(const std::string& keyPath);
    virtual ~TRegistryParams();
    TRegistryParams(const TRegistryParams&) = delete;
    TRegistryParams& operator=(const TRegistryParams&) = delete;

    virtual void Load() = 0;
    virtual void Save() = 0;

    const std::string& KeyPath() const { return RegIni->KeyPath(); }

protected:
    std::unique_ptr<TRegIniQAZ> RegIni; // on HKEY_LOCAL_MACHINE, owned
};

// A port mirror of a monochromator (key <Arm>\Mono\Mirror1 or Mirror2).
class TMirrorParams : public TRegistryParams {
public:
    using TRegistryParams::TRegistryParams;
    void Load() override;
    void Save() override;

    int32_t DeviceNum = 0;  // controller device number
    int32_t InitialPos = 0; // position taken at start-up (0 or 1)
    int32_t MonoPort = 0;   // mirror 2: the mirror-1 position it pairs with
    bool Present = false;
};

// One drive's calibration of a grating: not kept in the registry.
struct TDriveCalibration {
    float Linearisation = 0.0f;
    int32_t DatumOffset = 0;
};

// One grating of a monochromator (key <Arm>\Mono\Grating1 .. Grating3).
class TGratingInfo : public TRegistryParams {
public:
    using TRegistryParams::TRegistryParams;
    void Load() override;
    void Save() override;

    // Drive A's calibration from the controller's calibration point.
    void CopyDriveCalibration(const TCalibInfo& calib);

    bool Present = false;
    std::string ShortDescStr = "No Desc.";
    std::string MemoDescStr;
    int32_t GrooveDensity = 1800; // grooves per mm
    double RangeLo = 200.0;       // nm
    double RangeHi = 900.0;       // nm
    double Resolution = 0.05;     // nm per step
    double InitialPos = 200.0;    // nm
    TDriveCalibration DriveA;     // micro-stepper drive A
    TDriveCalibration DriveB;     // micro-stepper drive B
};

// The stepper drive of a monochromator (key <Arm>\Mono\Stepper). Created
// with the defaults of stepper type 0; Load keeps the current fields for
// absent values.
class TStepperInfo : public TRegistryParams {
public:
    explicit TStepperInfo(const std::string& keyPath);
    void Load() override;
    void Save() override;

    // The defaults of a stepper type (0 to 3); any other type changes nothing.
    void SetDefaults(int stepperType);

    int32_t UnitsPerRev = 0;
    int32_t DisplayedStepsPerRev = 0;
    int32_t MicroStepsPerFullStep = 0; // registry name "µStepsPerFullStep"
    int32_t StepZero = 0;
    int32_t StepLoLimit = 0;
    int32_t StepHiLimit = 0;
    double StepPeriod = 0.0;
    int32_t StepMult = 0;
    int32_t StepMode = 0;
    int32_t StepSeq = 0;
};

// The controlled slits of a monochromator (key <Arm>\Mono\ControlledSlits).
class TSlitInfo : public TRegistryParams {
public:
    TSlitInfo(const std::string& keyPath, int armIndex);
    void Load() override;
    void Save() override; // also writes DeviceNum: 38, 39 or 40 by arm

    int ArmIndex;
    double InitialPos = 0.5;
    bool Present = false;
    double RangeLo = 0.01;
    double RangeHi = 15.0;
    double Resolution = 200.0; // steps per slit unit
    int32_t StepChecksum = 0;
    int32_t StepFreq = 61;
    int32_t StepHi = 3000;
    int32_t StepInit = 0;
    int32_t StepLo = 1;
    int32_t StepMode = 0;
    int32_t StepMult = 1;
    int32_t StepSeq = 0;
    int32_t StepZero = 1;
};

// The controller's presence and firmware versions (the hardware root key).
class THUXParams : public TRegistryParams {
public:
    explicit THUXParams(const std::string& keyPath);
    void Load() override;
    void Save() override;

    bool VORBPresent = false;
    std::string FpgaVersion = "Unknown";
    std::string UprocVersion = "Unknown";
};

// The X-ray micro accessory (key "\Software\QAZ\XrayMicro").
class TXrayMicroParams : public TRegistryParams {
public:
    explicit TXrayMicroParams(const std::string& keyPath);
    void Load() override;
    void Save() override;

    bool Present = false;
    int32_t FileNum = 1;
};
