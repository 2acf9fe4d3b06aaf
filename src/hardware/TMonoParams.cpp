/*
 * Keeps the configuration of one arm's monochromator and derives from it the block of values the
 * controller works with. Load and Save pass through the main values and then the grating, mirror,
 * stepper and slit records, which sit on subkeys of the same key. MicroStepper and HasDriveB are
 * not stored as inputs but follow from MonoTypeNum, so both paths recompute them. Save ends with
 * the controller block, which depends on those flags, the selected grating and the stepper values.
 */
#include "hardware/TMonoParams.h"

#include "platform/Exceptions.h"
#include "hardware/HardwareKeys.h"
#include "hardware/StepRounding.h"

TMonoParams::TMonoParams(const std::string& keyPath) : TRegistryParams(keyPath)
{
    // The arm comes from the key path alone. A path of no arm is refused before the sub-records
    // are created, and the slit record and device numbers below rely on a non-negative index.
    ArmIndex = vexa::armOfMonoKey(keyPath);
    if (ArmIndex < 0)
        throw vexa::Exception("'" + keyPath + "' is not the monochromator key of an arm");
    for (size_t i = 0; i < Gratings.size(); ++i)
        Gratings[i] = std::make_unique<TGratingInfo>(keyPath + "\\Grating" + std::to_string(i + 1));
    Mirror1 = std::make_unique<TMirrorParams>(keyPath + "\\Mirror1");
    Mirror2 = std::make_unique<TMirrorParams>(keyPath + "\\Mirror2");
    Stepper = std::make_unique<TStepperInfo>(keyPath + "\\Stepper");
    Slits = std::make_unique<TSlitInfo>(keyPath + "\\ControlledSlits", ArmIndex);
}

TMonoParams::~TMonoParams() = default;

// Types 0 and 1 are micro-steppers and only type 1 has a second drive; other types are ordinary
// steppers. Run this after a change of MonoTypeNum, or the flags describe the former type.
void TMonoParams::setTypeFlags()
{
    MicroStepper = MonoTypeNum == 0 || MonoTypeNum == 1;
    HasDriveB = MonoTypeNum == 1;
}

TGratingInfo* TMonoParams::SelectedGratingInfo() const
{
    // A selection beyond the three gratings counts as none.
    if (SelectedGrating < 1 || SelectedGrating > static_cast<int32_t>(Gratings.size()))
        return nullptr;
    // SelectedGrating counts from 1, so selection 1 is Gratings[0]. The record keeps ownership;
    // the caller must not delete the pointer.
    return Gratings[static_cast<size_t>(SelectedGrating - 1)].get();
}

void TMonoParams::Load()
{
    MonoPresent = RegIni->ReadBool("MonoInfo", "MonoPresent", false);
    MonoTypeNum = RegIni->ReadInteger("MonoInfo", "MonoTypeNum", 0);
    RegIni->ReadString("MonoInfo", "TypeStr", TypeStr, "Ressa");
    SelectedGrating = RegIni->ReadInteger("MonoInfo", "SelectedGrating", 1);
    for (size_t i = 0; i < StepSizes.size(); ++i)
        StepSizes[i] = RegIni->ReadInteger("StepSizes", "Step" + std::to_string(i), 1);
    // Needs the MonoTypeNum read above.
    setTypeFlags();
    for (auto& g : Gratings)
        g->Load();
    Mirror1->Load();
    Mirror2->Load();
    Stepper->Load();
    Slits->Load();
}

void TMonoParams::Save()
{
    // A caller may have changed MonoTypeNum since Load; the controller block written at the end
    // must match the type saved here.
    setTypeFlags();
    RegIni->WriteBool("MonoInfo", "MonoPresent", MonoPresent);
    RegIni->WriteInteger("MonoInfo", "MonoTypeNum", MonoTypeNum);
    RegIni->WriteString("MonoInfo", "TypeStr", TypeStr);
    RegIni->WriteInteger("MonoInfo", "SelectedGrating", SelectedGrating);
    for (size_t i = 0; i < StepSizes.size(); ++i)
        RegIni->WriteInteger("StepSizes", "Step" + std::to_string(i), StepSizes[i]);
    for (auto& g : Gratings)
        g->Save();
    Mirror1->Save();
    Mirror2->Save();
    Stepper->Save();
    Slits->Save();
    saveControllerBlock();
}

void TMonoParams::saveControllerBlock()
{
    TStepperInfo& s = *Stepper;
    const TGratingInfo* g = SelectedGratingInfo();

    RegIni->WriteString("", "Description", TypeStr);
    RegIni->WriteBool("", "Present", MonoPresent);
    RegIni->WriteBool("", "MicroStepper", MicroStepper);
    // Arm 0 becomes device 48 as a micro-stepper and 1 as an ordinary stepper. ArmMorq is given 49
    // outright instead of following the 48 + ArmIndex rule.
    const int32_t device = MicroStepper ? (ArmIndex == vexa::ArmMorq ? 49 : 48 + ArmIndex)
                                        : ArmIndex + 1;
    RegIni->WriteInteger("", "DeviceNum", device);

    int32_t stepLo = 0;
    int32_t stepHi = 0;
    // With no grating selected, the range values already under the key stay as they are and both
    // step limits are 0.
    if (g) {
        RegIni->WriteFloat("", "RangeLo", g->RangeLo);
        RegIni->WriteFloat("", "RangeHi", g->RangeHi);
        RegIni->WriteFloat("", "InitialPos", g->InitialPos);
        RegIni->WriteFloat("", "Resolution", g->Resolution);
        if (MicroStepper) {
            stepLo = s.StepLoLimit;
            stepHi = s.StepHiLimit;
        } else {
            // An ordinary stepper counts in units of the resolution: a range of 200 to 800 nm at
            // 0.5 nm gives limits 400 and 1600. A micro-stepper takes its limits from the stepper
            // record, as its steps follow the grating angle and not the wavelength.
            stepLo = vexa::roundedQuotient(g->RangeLo, g->Resolution);
            stepHi = vexa::roundedQuotient(g->RangeHi, g->Resolution);
        }
    }
    // This changes the stepper record in memory, not just the value written below.
    if (MicroStepper)
        s.StepMult = s.MicroStepsPerFullStep;
    const int32_t stepMult = s.StepMult;
    const int32_t stepZero = s.StepZero;
    // Products of configured values are checked, not left to overflow.
    auto product = [](int32_t a, int32_t b) {
        // Widening to 64 bits first keeps the product exact: 100000 x 50000 is 5000000000, beyond
        // 32 bits, and reaches roundToInt32 intact.
        return vexa::roundToInt32(static_cast<double>(int64_t{a} * b));
    };
    // The start step is the low limit, or the high limit when the low one lies below StepZero.
    // With StepMult 8, limits 400 and 1600 and StepZero 500, it is 8 x 1600 = 12800; with StepZero
    // 0 it is 8 x 400 = 3200.
    const int32_t stepInit = MicroStepper ? 0 : product(stepMult, stepLo < stepZero ? stepHi : stepLo);
    const int32_t stepMode = product(s.StepMode, 4);
    const int32_t stepSeq = product(s.StepSeq, 2);
    // A micro-stepper takes its period as it stands; an ordinary stepper
    // counts it in ticks of 32 us.
    const int32_t stepFreq = MicroStepper ? vexa::roundToInt32(s.StepPeriod)
                                          : vexa::roundedQuotient(s.StepPeriod, 0.032);
    // The controller sums the values as 32-bit integers, wrapping.
    const uint32_t checksum = static_cast<uint32_t>(stepLo) + static_cast<uint32_t>(stepHi)
                              + static_cast<uint32_t>(stepInit) + static_cast<uint32_t>(stepZero)
                              + static_cast<uint32_t>(stepMult) + static_cast<uint32_t>(stepMode)
                              + static_cast<uint32_t>(stepSeq) + static_cast<uint32_t>(stepFreq);

    // These eight values are exactly the terms of the checksum, so a value added to or dropped
    // from one place must change in the other too.
    RegIni->WriteInteger("", "StepLo", stepLo);
    RegIni->WriteInteger("", "StepHi", stepHi);
    RegIni->WriteInteger("", "StepMult", stepMult);
    RegIni->WriteInteger("", "StepZero", stepZero);
    RegIni->WriteInteger("", "StepInit", stepInit);
    RegIni->WriteInteger("", "StepMode", stepMode);
    RegIni->WriteInteger("", "StepSeq", stepSeq);
    RegIni->WriteInteger("", "StepFreq", stepFreq);
    // The unsigned sum is stored as a signed value with the same bits: 4294967295 is written as
    // -1.
    RegIni->WriteInteger("", "StepChecksum", static_cast<int32_t>(checksum));
    // Mirror device numbers follow from the arm: arm 0 gets 5 and 29, ArmMorq the fixed pair 6 and
    // 30. They are written after the mirror records were saved, so these numbers are the ones that
    // remain under the mirror keys.
    RegIni->WriteInteger("Mirror1", "DeviceNum", ArmIndex == vexa::ArmMorq ? 6 : 5 + ArmIndex);
    RegIni->WriteInteger("Mirror2", "DeviceNum", ArmIndex == vexa::ArmMorq ? 30 : 29 + ArmIndex);
}
