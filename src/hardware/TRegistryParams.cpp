/*
 * Moves the fields of the hardware parameter records between memory and named registry values. The
 * base constructor opens the record's key, and the derived class's Load and Save then work through
 * that one RegIni. A value must keep the same name in both methods, or a saved setting is not
 * found again. Absent values fall back to fixed literals, except in the stepper record, which
 * falls back to its current fields.
 */
#include "hardware/TRegistryParams.h"

#include "hardware/HardwareKeys.h"

TRegistryParams::TRegistryParams(const std::string& keyPath)
    : RegIni(std::make_unique<TRegIniQAZ>(vexa::Hive::LocalMachine, keyPath))
{
}

TRegistryParams::~TRegistryParams() = default;

// ---- TMirrorParams

void TMirrorParams::Load()
{
    // The defaults are literals, not the current fields, so loading again resets a field whose
    // value is absent, even if it was changed in memory.
    DeviceNum = RegIni->ReadInteger("", "DeviceNum", 0);
    InitialPos = RegIni->ReadInteger("", "InitialPos", 0);
    MonoPort = RegIni->ReadInteger("", "MonoPort", 0);
    Present = RegIni->ReadBool("", "Present", false);
}

void TMirrorParams::Save()
{
    RegIni->WriteInteger("", "DeviceNum", DeviceNum);
    RegIni->WriteInteger("", "InitialPos", InitialPos);
    RegIni->WriteInteger("", "MonoPort", MonoPort);
    RegIni->WriteBool("", "Present", Present);
}

// ---- TGratingInfo

namespace {
const char* const kCaption = "Hardware configuration";
}

void TGratingInfo::Load()
{
    Present = RegIni->ReadBool("", "Present", false);
    RegIni->ReadString("", "ShortDescStr", ShortDescStr, "No Desc.");
    RegIni->ReadString("", "MemoDescStr", MemoDescStr, "");
    GrooveDensity = RegIni->ReadInteger("", "GrooveDensity", 1800);
    // Copied into the monochromator's controller block: a damaged one
    // would stop the configuration from loading, or drive to no wavelength.
    RangeLo = vexa::ReadCheckedFloat(*RegIni, "", "RangeLo", 200.0, kCaption);
    RangeHi = vexa::ReadCheckedFloat(*RegIni, "", "RangeHi", 900.0, kCaption);
    Resolution = vexa::ReadCheckedFloat(*RegIni, "", "Resolution", 0.05, kCaption);
    InitialPos = vexa::ReadCheckedFloat(*RegIni, "", "InitialPos", 200.0, kCaption);
}

void TGratingInfo::Save()
{
    RegIni->WriteBool("", "Present", Present);
    RegIni->WriteString("", "ShortDescStr", ShortDescStr);
    RegIni->WriteString("", "MemoDescStr", MemoDescStr);
    RegIni->WriteInteger("", "GrooveDensity", GrooveDensity);
    RegIni->WriteFloat("", "RangeLo", RangeLo);
    RegIni->WriteFloat("", "RangeHi", RangeHi);
    RegIni->WriteFloat("", "Resolution", Resolution);
    RegIni->WriteFloat("", "InitialPos", InitialPos);
}

// Changes memory only and leaves DriveB alone. Neither Load nor Save touches the calibration, so a
// newly created record starts from zero and needs the copy again.
void TGratingInfo::CopyDriveCalibration(const TCalibInfo& calib)
{
    DriveA.Linearisation = calib.Linearisation;
    DriveA.DatumOffset = calib.DatumOffset;
}

// ---- TStepperInfo

namespace {
// Load and Save share this constant so that both address the same value. The first character is a
// single Latin-1 byte; a UTF-8 spelling would take two bytes and so make another name.
const char* const MicroStepsName = "\xB5StepsPerFullStep"; // Latin-1 "µStepsPerFullStep"
}

TStepperInfo::TStepperInfo(const std::string& keyPath) : TRegistryParams(keyPath)
{
    // Replaces the zero member initialisers, so that a Load right after construction has type 0
    // values to fall back on.
    SetDefaults(0);
}

// Sets every field from the type number. Types 0 and 1 share one set: StepHiLimit 8500000,
// StepPeriod 4.0, StepMult 0. Type 2 gets StepZero 20000, StepHiLimit 0, StepPeriod 1.98 and
// StepMult 1; type 3 differs from type 2 by StepZero 0 and StepPeriod 4.0.
void TStepperInfo::SetDefaults(int stepperType)
{
    if (stepperType < 0 || stepperType > 3)
        return;
    UnitsPerRev = 10000000;
    DisplayedStepsPerRev = 500000;
    MicroStepsPerFullStep = 25;
    StepZero = stepperType == 2 ? 20000 : 0;
    StepLoLimit = 0;
    StepHiLimit = stepperType <= 1 ? 8500000 : 0;
    StepPeriod = stepperType == 2 ? 1.98 : 4.0;
    StepMult = stepperType <= 1 ? 0 : 1;
    StepMode = 0;
    StepSeq = 0;
}

void TStepperInfo::Load()
{
    // Each current field is its own fallback, so SetDefaults for the wanted type must run before
    // Load. On an empty key, SetDefaults(2) and then Load leaves StepZero at 20000.
    UnitsPerRev = RegIni->ReadInteger("", "UnitsPerRev", UnitsPerRev);
    DisplayedStepsPerRev = RegIni->ReadInteger("", "DisplayedStepsPerRev", DisplayedStepsPerRev);
    MicroStepsPerFullStep = RegIni->ReadInteger("", MicroStepsName, MicroStepsPerFullStep);
    StepZero = RegIni->ReadInteger("", "StepZero", StepZero);
    StepLoLimit = RegIni->ReadInteger("", "StepLoLimit", StepLoLimit);
    StepHiLimit = RegIni->ReadInteger("", "StepHiLimit", StepHiLimit);
    StepPeriod = RegIni->ReadFloat("", "StepPeriod", StepPeriod);
    StepMult = RegIni->ReadInteger("", "StepMult", StepMult);
    StepMode = RegIni->ReadInteger("", "StepMode", StepMode);
    StepSeq = RegIni->ReadInteger("", "StepSeq", StepSeq);
}

void TStepperInfo::Save()
{
    // Once all values are stored, a later Load finds each of them and the type defaults no longer
    // show through.
    RegIni->WriteInteger("", "UnitsPerRev", UnitsPerRev);
    RegIni->WriteInteger("", "DisplayedStepsPerRev", DisplayedStepsPerRev);
    RegIni->WriteInteger("", MicroStepsName, MicroStepsPerFullStep);
    RegIni->WriteInteger("", "StepZero", StepZero);
    RegIni->WriteInteger("", "StepLoLimit", StepLoLimit);
    RegIni->WriteInteger("", "StepHiLimit", StepHiLimit);
    RegIni->WriteFloat("", "StepPeriod", StepPeriod);
    RegIni->WriteInteger("", "StepMult", StepMult);
    RegIni->WriteInteger("", "StepMode", StepMode);
    RegIni->WriteInteger("", "StepSeq", StepSeq);
}

// ---- TSlitInfo

TSlitInfo::TSlitInfo(const std::string& keyPath, int armIndex)
    : TRegistryParams(keyPath), ArmIndex(armIndex)
{
}

void TSlitInfo::Load()
{
    InitialPos = RegIni->ReadFloat("", "InitialPos", 0.5);
    Present = RegIni->ReadBool("", "Present", false);
    RangeLo = RegIni->ReadFloat("", "RangeLo", 0.01);
    RangeHi = RegIni->ReadFloat("", "RangeHi", 15.0);
    // Steps per unit here, where a grating has nm per step: the default RangeHi of 15.0 times 200
    // gives 3000, the default StepHi.
    Resolution = RegIni->ReadFloat("", "Resolution", 200.0);
    StepChecksum = RegIni->ReadInteger("", "StepChecksum", 0);
    StepFreq = RegIni->ReadInteger("", "StepFreq", 61);
    StepHi = RegIni->ReadInteger("", "StepHi", 3000);
    StepInit = RegIni->ReadInteger("", "StepInit", 0);
    StepLo = RegIni->ReadInteger("", "StepLo", 1);
    StepMode = RegIni->ReadInteger("", "StepMode", 0);
    StepMult = RegIni->ReadInteger("", "StepMult", 1);
    StepSeq = RegIni->ReadInteger("", "StepSeq", 0);
    StepZero = RegIni->ReadInteger("", "StepZero", 1);
}

void TSlitInfo::Save()
{
    RegIni->WriteFloat("", "InitialPos", InitialPos);
    RegIni->WriteBool("", "Present", Present);
    RegIni->WriteFloat("", "RangeLo", RangeLo);
    RegIni->WriteFloat("", "RangeHi", RangeHi);
    RegIni->WriteFloat("", "Resolution", Resolution);
    RegIni->WriteInteger("", "StepChecksum", StepChecksum);
    RegIni->WriteInteger("", "StepFreq", StepFreq);
    RegIni->WriteInteger("", "StepHi", StepHi);
    RegIni->WriteInteger("", "StepInit", StepInit);
    RegIni->WriteInteger("", "StepLo", StepLo);
    RegIni->WriteInteger("", "StepMode", StepMode);
    RegIni->WriteInteger("", "StepMult", StepMult);
    RegIni->WriteInteger("", "StepSeq", StepSeq);
    RegIni->WriteInteger("", "StepZero", StepZero);
    // The slit's controller device: excitation 38, second emission arm 40,
    // the first emission arm and the controller's own arm 39.
    const int32_t device = ArmIndex == vexa::ArmExcitation ? 38
                           : ArmIndex == vexa::ArmEmission2 ? 40
                                                            : 39;
    // Worked out from ArmIndex on each Save and not read by Load, so a number edited in the
    // registry is overwritten.
    RegIni->WriteInteger("", "DeviceNum", device);
}

// ---- THUXParams

THUXParams::THUXParams(const std::string& keyPath) : TRegistryParams(keyPath) {}

void THUXParams::Load()
{
    VORBPresent = RegIni->ReadBool("", "VORBPresent", false);
    // A record that was never loaded says "Unknown"; after Load an absent version reads "V1".
    RegIni->ReadString("", "FpgaVersion", FpgaVersion, "V1");
    RegIni->ReadString("", "UprocVersion", UprocVersion, "V1");
}

void THUXParams::Save()
{
    RegIni->WriteBool("", "VORBPresent", VORBPresent);
    RegIni->WriteString("", "FpgaVersion", FpgaVersion);
    RegIni->WriteString("", "UprocVersion", UprocVersion);
}

// ---- TXrayMicroParams

TXrayMicroParams::TXrayMicroParams(const std::string& keyPath) : TRegistryParams(keyPath) {}

void TXrayMicroParams::Load()
{
    // With nothing stored, Load gives the same state as a new object: not present, file number 1.
    Present = RegIni->ReadBool("", "Present", false);
    FileNum = RegIni->ReadInteger("", "FileNum", 1);
}

void TXrayMicroParams::Save()
{
    RegIni->WriteBool("", "Present", Present);
    RegIni->WriteInteger("", "FileNum", FileNum);
}
