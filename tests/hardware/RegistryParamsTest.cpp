// The hardware parameter records: defaults from an empty registry, loading
// an installed configuration, the controller block that Save derives, and
// save and reload.

#include "platform/Exceptions.h"
#include "RegistryTestSupport.h"
#include "hardware/TMonoParams.h"
#include "ScriptedUi.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using vexa::HardwareRootKey;
using vexa::monoKeyPath;

class RegistryParams : public vexa::test::RegistryTest {};

TEST_F(RegistryParams, EmptyRegistryGivesDefaultsAndGrowsTheKeySkeleton)
{
    TMonoParams mono(monoKeyPath(vexa::ArmExcitation));
    mono.Load();
    EXPECT_EQ(mono.ArmIndex, 0);
    EXPECT_FALSE(mono.MonoPresent);
    EXPECT_EQ(mono.MonoTypeNum, 0);
    EXPECT_TRUE(mono.MicroStepper);
    EXPECT_FALSE(mono.HasDriveB);
    EXPECT_EQ(mono.TypeStr, "Ressa");
    EXPECT_EQ(mono.SelectedGrating, 1);
    for (int32_t s : mono.StepSizes)
        EXPECT_EQ(s, 1);

    for (const auto& g : mono.Gratings) {
        EXPECT_FALSE(g->Present);
        EXPECT_EQ(g->ShortDescStr, "No Desc.");
        EXPECT_EQ(g->MemoDescStr, "");
        EXPECT_EQ(g->GrooveDensity, 1800);
        EXPECT_EQ(g->RangeLo, 200.0);
        EXPECT_EQ(g->RangeHi, 900.0);
        EXPECT_EQ(g->Resolution, 0.05);
        EXPECT_EQ(g->InitialPos, 200.0);
    }
    EXPECT_EQ(mono.Mirror1->DeviceNum, 0);
    EXPECT_FALSE(mono.Mirror2->Present);
    const TStepperInfo& s = *mono.Stepper;
    EXPECT_EQ(s.UnitsPerRev, 10000000);
    EXPECT_EQ(s.DisplayedStepsPerRev, 500000);
    EXPECT_EQ(s.MicroStepsPerFullStep, 25);
    EXPECT_EQ(s.StepHiLimit, 8500000);
    EXPECT_EQ(s.StepPeriod, 4.0);
    EXPECT_EQ(s.StepMult, 0);
    const TSlitInfo& slit = *mono.Slits;
    EXPECT_EQ(slit.InitialPos, 0.5);
    EXPECT_FALSE(slit.Present);
    EXPECT_EQ(slit.RangeLo, 0.01);
    EXPECT_EQ(slit.RangeHi, 15.0);
    EXPECT_EQ(slit.Resolution, 200.0);
    EXPECT_EQ(slit.StepFreq, 61);
    EXPECT_EQ(slit.StepHi, 3000);
    EXPECT_EQ(slit.StepLo, 1);
    EXPECT_EQ(slit.StepMult, 1);
    EXPECT_EQ(slit.StepZero, 1);

    // Opening the records created their keys; reading created no section.
    for (const char* child : {"Grating1", "Grating2", "Grating3", "Mirror1", "Mirror2", "Stepper",
                              "ControlledSlits"})
        EXPECT_TRUE(reg().keyExists(vexa::Hive::LocalMachine, monoKeyPath(0) + "\\" + child)) << child;
    EXPECT_FALSE(reg().keyExists(vexa::Hive::LocalMachine, monoKeyPath(0) + "\\MonoInfo"));

    THUXParams hux(HardwareRootKey);
    EXPECT_EQ(hux.FpgaVersion, "Unknown");
    hux.Load();
    EXPECT_FALSE(hux.VORBPresent);
    EXPECT_EQ(hux.FpgaVersion, "V1");
    EXPECT_EQ(hux.UprocVersion, "V1");
    TXrayMicroParams xray(vexa::XrayMicroKey);
    xray.Load();
    EXPECT_FALSE(xray.Present);
    EXPECT_EQ(xray.FileNum, 1);
}

TEST_F(RegistryParams, StepperDefaultsByType)
{
    const struct {
        int type;
        int32_t stepZero, hiLimit, mult;
        double period;
    } cases[] = {{0, 0, 8500000, 0, 4.0}, {1, 0, 8500000, 0, 4.0}, {2, 20000, 0, 1, 1.98},
                 {3, 0, 0, 1, 4.0}};
    TStepperInfo s(monoKeyPath(0) + "\\Stepper");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        s.SetDefaults(c.type);
        EXPECT_EQ(s.UnitsPerRev, 10000000);
        EXPECT_EQ(s.DisplayedStepsPerRev, 500000);
        EXPECT_EQ(s.MicroStepsPerFullStep, 25);
        EXPECT_EQ(s.StepZero, c.stepZero);
        EXPECT_EQ(s.StepLoLimit, 0);
        EXPECT_EQ(s.StepHiLimit, c.hiLimit);
        EXPECT_EQ(s.StepPeriod, c.period);
        EXPECT_EQ(s.StepMult, c.mult);
        EXPECT_EQ(s.StepMode, 0);
        EXPECT_EQ(s.StepSeq, 0);
    }
    s.StepZero = 777;
    s.SetDefaults(4);
    EXPECT_EQ(s.StepZero, 777);
    EXPECT_EQ(s.StepPeriod, 4.0);
}

TEST_F(RegistryParams, LoadsAnInstalledConfiguration)
{
    reg().importRegFile(vexa::test::fixturePath("hardware/Hardware.reg"));
    TMonoParams mono(monoKeyPath(vexa::ArmExcitation));
    mono.Load();
    EXPECT_TRUE(mono.MonoPresent);
    EXPECT_EQ(mono.MonoTypeNum, 2);
    EXPECT_FALSE(mono.MicroStepper);
    EXPECT_EQ(mono.TypeStr, "Ressa 300");
    EXPECT_EQ(mono.SelectedGrating, 2);
    EXPECT_EQ(mono.StepSizes, (std::array<int32_t, 7>{2, 1, 1, 5, 1, 1, 1}));
    const TGratingInfo* g = mono.SelectedGratingInfo();
    ASSERT_EQ(g, mono.Gratings[1].get());
    EXPECT_TRUE(g->Present);
    EXPECT_EQ(g->ShortDescStr, "1200 g/mm 500nm blaze");
    EXPECT_EQ(g->GrooveDensity, 1200);
    EXPECT_EQ(g->RangeLo, 250.0);
    EXPECT_EQ(g->RangeHi, 900.0);
    EXPECT_EQ(g->Resolution, 0.5);
    EXPECT_EQ(g->InitialPos, 450.0);
    EXPECT_TRUE(mono.Mirror1->Present);
    EXPECT_EQ(mono.Mirror1->DeviceNum, 5);
    EXPECT_EQ(mono.Mirror1->InitialPos, 1);
    EXPECT_EQ(mono.Stepper->StepPeriod, 2.5);
    EXPECT_EQ(mono.Stepper->StepMult, 2);
    // The stepper zero was stored as text: read as 500 and repaired.
    EXPECT_EQ(mono.Stepper->StepZero, 500);
    EXPECT_EQ(dword(monoKeyPath(0) + "\\Stepper", "StepZero"), 500);
    EXPECT_EQ(mono.Stepper->StepHiLimit, 8500000); // absent: type-0 default kept
    EXPECT_TRUE(mono.Slits->Present);
    EXPECT_EQ(mono.Slits->RangeHi, 10.0);
    EXPECT_EQ(mono.Slits->Resolution, 100.0);

    THUXParams hux(HardwareRootKey);
    hux.Load();
    EXPECT_TRUE(hux.VORBPresent);
    EXPECT_EQ(hux.FpgaVersion, "V2");
    EXPECT_EQ(hux.UprocVersion, "V3");

    // The controller block of this ordinary stepper: steps of 0.5 nm from
    // 250 nm (500) to 900 nm (1800); StepLo is not below StepZero, so the
    // initial step is 2 x 500; the period counts 2.5 / 0.032 = 78.125 ticks.
    mono.Save();
    const std::string key = monoKeyPath(0);
    EXPECT_EQ(dword(key, "DeviceNum"), 1);
    EXPECT_EQ(dword(key, "MicroStepper"), 0);
    EXPECT_EQ(dword(key, "Present"), 1);
    EXPECT_EQ(real(key, "RangeLo"), 250.0);
    EXPECT_EQ(real(key, "InitialPos"), 450.0);
    EXPECT_EQ(dword(key, "StepLo"), 500);
    EXPECT_EQ(dword(key, "StepHi"), 1800);
    EXPECT_EQ(dword(key, "StepInit"), 1000);
    EXPECT_EQ(dword(key, "StepFreq"), 78);
    EXPECT_EQ(dword(key, "StepChecksum"), 500 + 1800 + 1000 + 500 + 2 + 0 + 0 + 78);
}

namespace {

struct OrdinaryCase {
    int32_t stepZero;
    int32_t stepInit;
};

} // namespace

TEST_F(RegistryParams, OrdinaryStepperControllerBlock)
{
    for (const OrdinaryCase& c : {OrdinaryCase{500, 3600}, OrdinaryCase{100, 800}}) {
        SCOPED_TRACE(c.stepZero);
        TMonoParams mono(monoKeyPath(vexa::ArmEmission1));
        mono.MonoTypeNum = 2;
        mono.SelectedGrating = 3;
        TGratingInfo& g = *mono.Gratings[2];
        g.RangeLo = 200.0;
        g.RangeHi = 900.0;
        g.Resolution = 0.5;
        mono.Stepper->StepZero = c.stepZero;
        mono.Stepper->StepMult = 2;
        mono.Stepper->StepPeriod = 4.0;
        mono.Stepper->StepMode = 1;
        mono.Stepper->StepSeq = 3;
        mono.Save();
        const std::string key = monoKeyPath(1);
        EXPECT_EQ(dword(key, "DeviceNum"), 2);
        EXPECT_EQ(dword(key, "StepLo"), 400);
        EXPECT_EQ(dword(key, "StepHi"), 1800);
        EXPECT_EQ(dword(key, "StepMult"), 2);
        EXPECT_EQ(dword(key, "StepZero"), c.stepZero);
        EXPECT_EQ(dword(key, "StepInit"), c.stepInit);
        EXPECT_EQ(dword(key, "StepMode"), 4);
        EXPECT_EQ(dword(key, "StepSeq"), 6);
        EXPECT_EQ(dword(key, "StepFreq"), 125);
        EXPECT_EQ(dword(key, "StepChecksum"), 400 + 1800 + c.stepInit + c.stepZero + 2 + 4 + 6 + 125);
    }
}

TEST_F(RegistryParams, MicroStepperControllerBlockAndDeviceNumbers)
{
    const struct {
        int arm;
        int32_t mono, mirror1, mirror2, slit;
    } cases[] = {{0, 48, 5, 29, 38}, {1, 49, 6, 30, 39}, {2, 50, 7, 31, 40}, {3, 49, 6, 30, 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arm);
        TMonoParams mono(monoKeyPath(c.arm));
        EXPECT_EQ(mono.ArmIndex, c.arm);
        mono.MonoTypeNum = 1;
        mono.Stepper->StepLoLimit = 10;
        mono.Stepper->StepMode = 1;
        mono.Save();
        const std::string key = monoKeyPath(c.arm);
        EXPECT_EQ(dword(key, "DeviceNum"), c.mono);
        EXPECT_EQ(dword(key, "MicroStepper"), 1);
        EXPECT_EQ(dword(key + "\\Mirror1", "DeviceNum"), c.mirror1);
        EXPECT_EQ(dword(key + "\\Mirror2", "DeviceNum"), c.mirror2);
        EXPECT_EQ(dword(key + "\\ControlledSlits", "DeviceNum"), c.slit);
        EXPECT_EQ(dword(key, "StepLo"), 10);
        EXPECT_EQ(dword(key, "StepHi"), 8500000);
        // Micro-steps per full step become the step multiplier.
        EXPECT_EQ(dword(key, "StepMult"), 25);
        EXPECT_EQ(mono.Stepper->StepMult, 25);
        EXPECT_EQ(dword(key, "StepInit"), 0);
        EXPECT_EQ(dword(key, "StepFreq"), 4);
        EXPECT_EQ(dword(key, "StepChecksum"), 10 + 8500000 + 0 + 0 + 25 + 4 + 0 + 4);
        EXPECT_EQ(real(key, "Resolution"), 0.05);
    }
}

TEST_F(RegistryParams, NoSelectedGratingWritesNoRanges)
{
    for (int32_t selected : {0, 4}) {
        SCOPED_TRACE(selected);
        reg().deleteKey(vexa::Hive::LocalMachine, HardwareRootKey);
        TMonoParams mono(monoKeyPath(vexa::ArmEmission2));
        mono.MonoTypeNum = 2;
        mono.SelectedGrating = selected;
        mono.Stepper->StepZero = 5;
        mono.Stepper->StepMult = 3;
        mono.Save();
        const std::string key = monoKeyPath(2);
        EXPECT_FALSE(real(key, "RangeLo"));
        EXPECT_FALSE(real(key, "RangeHi"));
        EXPECT_FALSE(real(key, "InitialPos"));
        EXPECT_FALSE(real(key, "Resolution"));
        EXPECT_EQ(dword(key, "StepLo"), 0);
        EXPECT_EQ(dword(key, "StepHi"), 0);
        EXPECT_EQ(dword(key, "StepInit"), 0);
        EXPECT_EQ(dword(key, "DeviceNum"), 3);
    }
}

// A grating's reals damaged in the registry (another type or size, not a
// number, infinite): each loads as its default, which is stored in its
// place, and the operator is told once which value under which key.
TEST_F(RegistryParams, DamagedGratingRealsFallBackToTheirDefaultsOnce)
{
    vexa::test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const std::string grating = monoKeyPath(0) + "\\Grating2";
    auto realBytes = [](double v) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &v, 8);
        return vexa::RegValue::fromBinary(bytes);
    };
    const struct {
        const char* name;
        vexa::RegValue stored;
        double def;
    } cases[] = {
        {"RangeLo", vexa::RegValue::fromDWord(250), 200.0},
        {"RangeHi", realBytes(std::numeric_limits<double>::infinity()), 900.0},
        {"Resolution", realBytes(std::nan("")), 0.05},
        {"InitialPos", vexa::RegValue::fromBinary(std::string("\x00\x00\xe1\x43", 4)), 200.0},
    };
    for (const auto& c : cases)
        reg().writeValue(vexa::Hive::LocalMachine, grating, c.name, c.stored);
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        TMonoParams mono(monoKeyPath(0));
        ASSERT_NO_THROW(mono.Load());
        const TGratingInfo& g = *mono.Gratings[1];
        EXPECT_EQ(g.RangeLo, 200.0);
        EXPECT_EQ(g.RangeHi, 900.0);
        EXPECT_EQ(g.Resolution, 0.05);
        EXPECT_EQ(g.InitialPos, 200.0);
    }
    ASSERT_EQ(ui.messages().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui.messages()[i].text.toStdString(),
                  std::string("The stored setting \"") + cases[i].name + "\" below " + grating
                      + " could not be read.\nIts default, " + QString::number(cases[i].def).toStdString()
                      + ", is used and stored in its place.");
        EXPECT_EQ(real(grating, cases[i].name), cases[i].def) << cases[i].name;
    }
}

TEST_F(RegistryParams, ZeroResolutionOfAnOrdinaryStepperIsRefused)
{
    TMonoParams mono(monoKeyPath(0));
    mono.MonoTypeNum = 2;
    mono.Gratings[0]->Resolution = 0.0;
    EXPECT_THROW(mono.Save(), vexa::EZeroDivide);
}

TEST_F(RegistryParams, UnknownMonochromatorKeyIsRefused)
{
    EXPECT_THROW(TMonoParams(std::string(HardwareRootKey) + "\\Sample\\Mono"), vexa::Exception);
}

TEST_F(RegistryParams, SaveAndReload)
{
    {
        TMonoParams mono(monoKeyPath(vexa::ArmEmission1));
        mono.MonoPresent = true;
        mono.MonoTypeNum = 1;
        mono.TypeStr = "Ressa \xB5";
        mono.SelectedGrating = 2;
        mono.StepSizes = {1, 2, 3, 4, 5, 6, 7};
        mono.Gratings[1]->Present = true;
        mono.Gratings[1]->MemoDescStr = "blazed at 750 nm";
        mono.Gratings[1]->GrooveDensity = 600;
        mono.Gratings[1]->Resolution = 0.1;
        mono.Mirror2->MonoPort = 1;
        mono.Mirror2->Present = true;
        mono.Stepper->MicroStepsPerFullStep = 50;
        mono.Stepper->StepPeriod = 1.98;
        mono.Slits->Present = true;
        mono.Slits->InitialPos = 2.25;
        mono.Slits->StepChecksum = 99;
        mono.Save();
        THUXParams hux(HardwareRootKey);
        hux.VORBPresent = true;
        hux.FpgaVersion = "V2";
        hux.Save();
        TXrayMicroParams xray(vexa::XrayMicroKey);
        xray.Present = true;
        xray.FileNum = 7;
        xray.Save();
    }
    // The micro-step count is stored under its Latin-1 name.
    EXPECT_EQ(dword(monoKeyPath(1) + "\\Stepper", "\xB5StepsPerFullStep"), 50);

    TMonoParams mono(monoKeyPath(vexa::ArmEmission1));
    mono.Load();
    EXPECT_TRUE(mono.MonoPresent);
    EXPECT_TRUE(mono.HasDriveB);
    EXPECT_EQ(mono.TypeStr, "Ressa \xB5");
    EXPECT_EQ(mono.SelectedGrating, 2);
    EXPECT_EQ(mono.StepSizes, (std::array<int32_t, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(mono.Gratings[1]->Present);
    EXPECT_EQ(mono.Gratings[1]->MemoDescStr, "blazed at 750 nm");
    EXPECT_EQ(mono.Gratings[1]->GrooveDensity, 600);
    EXPECT_EQ(mono.Gratings[1]->Resolution, 0.1);
    EXPECT_FALSE(mono.Gratings[0]->Present);
    EXPECT_EQ(mono.Mirror2->MonoPort, 1);
    EXPECT_TRUE(mono.Mirror2->Present);
    EXPECT_EQ(mono.Mirror2->DeviceNum, 30); // from the controller block
    EXPECT_EQ(mono.Stepper->MicroStepsPerFullStep, 50);
    EXPECT_EQ(mono.Stepper->StepPeriod, 1.98);
    EXPECT_TRUE(mono.Slits->Present);
    EXPECT_EQ(mono.Slits->InitialPos, 2.25);
    EXPECT_EQ(mono.Slits->StepChecksum, 99);

    THUXParams hux(HardwareRootKey);
    hux.Load();
    EXPECT_TRUE(hux.VORBPresent);
    EXPECT_EQ(hux.FpgaVersion, "V2");
    EXPECT_EQ(hux.UprocVersion, "Unknown");
    TXrayMicroParams xray(vexa::XrayMicroKey);
    xray.Load();
    EXPECT_TRUE(xray.Present);
    EXPECT_EQ(xray.FileNum, 7);
}

TEST_F(RegistryParams, CalibrationFromTheControllerFillsDriveA)
{
    TGratingInfo g(monoKeyPath(0) + "\\Grating1");
    g.CopyDriveCalibration(TCalibInfo{1000, 1.25f, 1200});
    EXPECT_EQ(g.DriveA.DatumOffset, 1000);
    EXPECT_EQ(g.DriveA.Linearisation, 1.25f);
    EXPECT_EQ(g.DriveB.DatumOffset, 0);
    EXPECT_EQ(g.DriveB.Linearisation, 0.0f);
}
