// Positioning devices: positions to controller steps (monochromators as
// steppers and micro-steppers, slits, polarisers, the sample holder), the
// range checks on typed values with their messages, the readout texts and
// the start-up modes.

#include "hardware/ControllerDevices.h"
#include "DeviceTestSupport.h"
#include "hardware/TMonoDevice.h"
#include "hardware/TMonoParams.h"
#include "hardware/TPolariserDevice.h"
#include "hardware/TSlitDevice.h"

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

// Writes the hardware keys and leaves building most devices to the tests. A key has to be complete
// before its device is constructed, because by the end of the constructor it is already settled
// whether the device is present.
class PositioningTest : public DeviceTest {
protected:
    // The excitation monochromator: a stepper (type 2) or a micro-stepper.
    void monoKey(int32_t device, int32_t type, double resolution = 0.5)
    {
        // The numbers passed on are the start position of 500 nm, the limits of 200 and 900 nm and
        // the nanometres per step. At the default 0.5 a move to 250 nm is 500 steps. A slit's
        // resolution works the other way round, as steps per unit.
        const std::string mono = monoKeyPath(ArmExcitation);
        rangedKey(mono, device, 500.0, 200.0, 900.0, resolution);
        setInt(mono + "\\MonoInfo", "MonoTypeNum", type);
        setInt(mono + "\\Grating1", "GrooveDensity", 1200);
        setString(mono + "\\Grating1", "ShortDescStr", "1200 g/mm");
    }
    static HardwareKey monoHwKey() { return HardwareKey(monoKeyPath(ArmExcitation)); }
    // The excitation slit (device 38, 200 steps per unit, 0.01 to 15)
    // behind a 1200 grooves/mm grating.
    std::unique_ptr<TSlitDevice> exSlitWithGrating()
    {
        monoKey(DevExMono, 2);
        const std::string key = monoKeyPath(ArmExcitation) + "\\ControlledSlits";
        rangedKey(key, DevExSlit, 0.5, 0.01, 15.0, 200.0);
        // The monochromator is needed only to hand its grating to the slit. It is destroyed when
        // this helper returns, so the slit the tests receive outlives it.
        TMonoDevice mono(monoHwKey());
        auto slit = std::make_unique<TSlitDevice>(HardwareKey(key));
        slit->SetGrooves(mono);
        return slit;
    }
};

TEST_F(PositioningTest, MonochromatorStepSizesAreTheOnesItsRecordStores)
{
    monoKey(DevExMono, 2);
    TMonoParams written(monoKeyPath(ArmExcitation));
    // Seven different values, so two swapped or shifted entries would fail the comparison. They
    // have to be saved before the device is built from the same key.
    written.StepSizes = {1, 2, 3, 4, 5, 6, 7};
    written.Save();
    TMonoDevice mono(monoHwKey());
    EXPECT_EQ(mono.StepSizes, written.StepSizes);
}

TEST_F(PositioningTest, StepperMonochromatorSendsWavelengthOverResolutionHalvesToEven)
{
    monoKey(DevExMono, 2);
    TMonoDevice mono(monoHwKey());
    // The quarter values are exact in a float, so the ties are real: 250.25 / 0.5 = 500.5 goes to
    // 500, 250.75 gives 501.5 and goes to 502, and 251.25 gives 502.5 and also goes to 502.
    const struct { float nm; int32_t steps; } table[] = {
        {250.0f, 500}, {250.25f, 500}, {250.75f, 502}, {251.25f, 502}, {900.0f, 1800},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.nm);
        ctl.calls.clear();
        ASSERT_EQ(mono.MoveTo(row.nm), 0);
        EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 1 " + std::to_string(row.steps)});
        // The position kept is the wavelength asked for, not the one the rounded steps stand for:
        // 250.25 stays 250.25 although 500 steps are 250.0 nm.
        EXPECT_EQ(mono.Position, row.nm);
    }
    // Still shows the last row of the table. The label below takes its grating text from the
    // ShortDescStr that monoKey wrote.
    EXPECT_EQ(display.text("ValueExWave"), "900.00nm");
    EXPECT_EQ(display.text("LabelEx"), "Excitation  1200 g/mm");
}

TEST_F(PositioningTest, MicroStepperStepsFromGratingAngleAndDriveCalibration)
{
    // Expected steps: 1000 + 1e7 x asin(nm x 1e-9 / (2 / grooves x 0.001 x
    // 0.9727)) / 2 pi, worked out apart from the program.
    const struct { float nm; int32_t grooves; int32_t steps; } table[] = {
        {500.0f, 1200, 500001}, {300.0f, 1200, 297227}, {800.0f, 1200, 822362}, {250.0f, 600, 123838},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.nm);
        monoKey(DevExMicroMono, 0);
        setInt(monoKeyPath(ArmExcitation) + "\\Grating1", "GrooveDensity", row.grooves);
        ctl.calls.clear();
        // The 1000 is the offset the expected steps start from. For 500 nm at 1200 grooves the
        // sine is 0.3084, the angle 0.0499 of a turn, which makes 499001 steps, and with the
        // offset 500001.
        ctl.microCalib[0] = {1000, 1.0f, row.grooves};
        TMonoDevice mono(monoHwKey());
        // Initialise takes the mode by reference and may change it, so it needs a variable and the
        // mode is set again before the second call.
        int32_t mode = -1; // offline: no move at start-up
        mono.Initialise(mode);
        mode = 0;
        ASSERT_EQ(mono.Initialise(mode), 0); // reads the calibration, moves to 500 nm
        ASSERT_EQ(mono.MoveTo(row.nm), 0);
        // Start-up has already sent a move to 500 nm, so only the last device call belongs to this
        // row. The front of the list shows that the calibration was read before any steps went
        // out.
        EXPECT_EQ(ctl.deviceCalls().back(), "SetDevice 48 " + std::to_string(row.steps));
        EXPECT_EQ(ctl.calls.front(), "ReadMicroStepperDeviceCalib 48");
    }
}

TEST_F(PositioningTest, MicroStepperWithSecondDriveMovesBothOnlyOnExcitationAndFirstEmissionArm)
{
    for (int arm : {ArmExcitation, ArmEmission2}) {
        SCOPED_TRACE(arm);
        const std::string mono = monoKeyPath(arm);
        rangedKey(mono, 48 + arm, 500.0, 200.0, 900.0, 0.05);
        setInt(mono + "\\MonoInfo", "MonoTypeNum", 1);
        ctl.calls.clear();
        TMonoDevice dev{HardwareKey(mono)};
        // Initialise is not called here, so the drive calibrations are set by hand. The offsets
        // differ, 1000 and 7, to tell the drives apart: both travel 765470 steps for 500 nm, sent
        // as 766470 and 765477.
        dev.Params->Gratings[0]->DriveA = {1.0f, 1000};
        dev.Params->Gratings[0]->DriveB = {1.0f, 7};
        ASSERT_EQ(dev.MoveTo(500.0f), 0);
        // Grating 1 of the default record has 1800 grooves per mm.
        std::vector<std::string> expected{"SetDevice " + std::to_string(48 + arm) + " 766470"};
        // Both arms get the same two drive calibrations, so a second move sent on the other arm
        // would show up as an extra entry in the list.
        if (arm == ArmExcitation)
            expected.push_back("SetDevice 51 765477");
        EXPECT_EQ(ctl.deviceCalls(), expected);
    }
}

TEST_F(PositioningTest, WavelengthBeyondTheGratingIsRefusedBeforeAnythingIsSent)
{
    monoKey(DevExMicroMono, 0);
    TMonoDevice mono(monoHwKey());
    // The answer has to be waiting before MoveTo puts up its message box. At 1700 nm the sine
    // would be about 1.05, for which there is no angle and so no step count.
    ui.answerMessage(MrOk);
    EXPECT_EQ(mono.MoveTo(1700.0f), -1); // 1200 grooves/mm reach 1621 nm at most
    EXPECT_TRUE(ctl.deviceCalls().empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Ex wavelength (1700.00) out of range 200.00nm to 900.00nm"));
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Error: Out of range"));
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
    // The key's start position of 500 nm is not taken over by constructing the device. Initialise
    // does that, so a refused first move leaves the position at zero.
    EXPECT_EQ(mono.Position, 0.0f);
}

TEST_F(PositioningTest, SlitStepsAreClampedPositionTimesResolutionLessZeroOffsetAtLeastTheOffset)
{
    const std::string key = monoKeyPath(ArmEmission1) + "\\ControlledSlits";
    // The first row is 0.5 x 200 - 1 = 99. In the second the steps are raised to the offset of 100
    // while the stored position stays 0.2. In the fourth the clamped 15.0 is stored, not the 20.0
    // asked for.
    const struct { double resolution; int32_t offset; float position; int32_t steps; float stored; } table[] = {
        {200.0, 1, 0.5f, 99, 0.5f},
        {200.0, 100, 0.2f, 100, 0.2f},  // 40 - 100 is below the offset
        {200.0, 1, 15.0f, 2999, 15.0f},
        {200.0, 1, 20.0f, 2999, 15.0f}, // clamped to RangeHi
        {2.0, 0, 1.25f, 2, 1.25f},      // 2.5 steps: to even
        {2.0, 0, 1.75f, 4, 1.75f},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.position);
        // The resolution changes from row to row, so the key is rewritten before a new slit is
        // built from it.
        rangedKey(key, DevEm1Slit, 0.5, 0.01, 15.0, row.resolution);
        TSlitDevice slit{HardwareKey(key)};
        // Set directly because this test skips Initialise, which would otherwise fetch the offset
        // from the controller.
        slit.ZeroOffset = row.offset;
        ctl.calls.clear();
        ASSERT_EQ(slit.MoveTo(row.position), 0);
        EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 39 " + std::to_string(row.steps)});
        EXPECT_FLOAT_EQ(slit.Position, row.stored);
    }
}

TEST_F(PositioningTest, SlitBandpassFollowsGratingAndReadoutShowsIt)
{
    auto slitPtr = exSlitWithGrating();
    TSlitDevice& slit = *slitPtr;
    ctl.answers["ZeroOffset"] = 1;
    int32_t mode = 0;
    ASSERT_EQ(slit.Initialise(mode), 0);
    // The order counts: the calibration read supplies the zero offset of 1, and only with it does
    // the first move come to 0.5 x 200 - 1 = 99 steps.
    EXPECT_EQ(ctl.calls, (std::vector<std::string>{"ReadDeviceCalib 38", "InitDevice 38", "SetDevice 38 99"}));
    EXPECT_FLOAT_EQ(slit.Bandpass, 1.35f); // 0.5 x 200 x 16.2 / 1200
    EXPECT_EQ(display.text("ValueExSlit"), ",  1.35nm,");
    ASSERT_EQ(slit.MoveTo(5.0f), 0);
    // Ten times the gap gives ten times the bandpass. Both readouts keep three significant digits,
    // 1.35 and 13.5, and so the same width.
    EXPECT_EQ(display.text("ValueExSlit"), ",  13.5nm,");

    // This 0.01 is a bandpass in nm, not the slit's lower gap limit of the same number. That gap
    // passes 0.01 x 200 x 16.2 / 1200 = 0.027 nm, so the value is raised to BandpassLo.
    float nm = 0.01f;
    slit.ClampBandpass(nm);
    EXPECT_FLOAT_EQ(nm, slit.BandpassLo);
}

TEST_F(PositioningTest, SlitErrorsTurnStartUpOffline)
{
    const std::string key = monoKeyPath(ArmExcitation) + "\\ControlledSlits";
    rangedKey(key, DevExSlit, 0.5, 0.01, 15.0, 200.0);
    const struct { const char* call; int32_t error; } table[] = {
        {"ReadDeviceCalib", TSlitDevice::ErrCalibRead}, {"InitDevice", TSlitDevice::ErrInitDevice},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.call);
        // Assigning the whole table drops the failure of the row before, so in the second row the
        // calibration read succeeds and start-up gets as far as InitDevice.
        ctl.answers = {{row.call, 5}};
        TSlitDevice slit{HardwareKey(key)};
        int32_t mode = 0;
        EXPECT_EQ(slit.Initialise(mode), row.error);
        EXPECT_EQ(mode, -1);
    }
    ctl.answers.clear();
    // The slit reports its own error code for a failed move, not the controller's 9. The
    // monochromator and the sample holder pass the controller's number on.
    ctl.failDevice[DevExSlit] = 9;
    TSlitDevice slit{HardwareKey(key)};
    EXPECT_EQ(slit.MoveTo(1.0f), TSlitDevice::ErrMove);
    EXPECT_EQ(slit.Position, 0.0f);
    EXPECT_EQ(slit.ReadGap(), TSlitDevice::ErrPositionRead);
}

TEST_F(PositioningTest, PolariserSendsInStateAndAngleOverResolution)
{
    const std::string key = armKeyPath(ArmExcitation) + "\\Polariser";
    rangedKey(key, DevExPolariser, 0.0, 0.0, 90.0, 0.5);
    TPolariserDevice pol{HardwareKey(key)};
    // The second number sent is 5 for in and 0 for out. 45.25 / 0.5 = 90.5 goes to 90 and 45.75 /
    // 0.5 = 91.5 to 92. The readout rounds its ties to even too, to 45.2 and 45.8. Moved out, the
    // polariser still gets its angle, but the readout is blank.
    const struct { bool in; float angle; const char* call; const char* readout; } table[] = {
        {true, 45.25f, "SetPolariser 9 5 90", " 45.2\xB0"},
        {true, 45.75f, "SetPolariser 9 5 92", " 45.8\xB0"},
        {false, 30.0f, "SetPolariser 9 0 60", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.call);
        ctl.calls.clear();
        ASSERT_EQ(pol.SetPolariser(row.in, row.angle), 0);
        EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{row.call});
        EXPECT_EQ(display.text("ValueExPol"), row.readout);
    }
}

TEST_F(PositioningTest, TypedValuesAreSnappedWrittenBackAndRangeCheckedWithTheirMessages)
{
    monoKey(DevExMono, 2, 0.05);
    TMonoDevice mono(monoHwKey());
    const std::string polKey = armKeyPath(ArmEmission1) + "\\Polariser";
    rangedKey(polKey, DevEm1Polariser, 0.0, 0.0, 90.0, 0.1);
    TPolariserDevice pol{HardwareKey(polKey)};

    // A check gets the typed text and the current value by reference. It may rewrite the text even
    // when it refuses, while the value changes only on success, so in the refused rows old and
    // value are equal.
    struct Row {
        const char* what;
        std::function<int32_t(std::string&, float&)> check;
        std::string typed;
        float old;
        int32_t result;
        std::string written;
        float value;
        const char* message; // "" none
        const char* caption;
    };
    // In the first row 450.03 / 0.05 = 9000.6 snaps to 9001 steps, which is 450.05. Text that is
    // no number is left as typed, whereas a number out of range is written back formatted. A step
    // of 0.02 snaps to 0 steps and so falls below the lower limit of one step, 0.05. The captions
    // are compared exactly, and the polariser's has a small "out".
    const Row table[] = {
        {"wavelength in range", [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Ex", v); },
         "450.03", 500.0f, 0, "450.05", 450.05f, "", ""},
        {"wavelength no number", [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Ex", v); },
         "abc", 500.0f, -1, "abc", 500.0f, "Ex wavelength: 'abc' is not a valid floating point value",
         "Fault in entering parameter"},
        {"wavelength in hexadecimal is no number",
         [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Ex", v); },
         "0x1p9", 500.0f, -1, "0x1p9", 500.0f, "Ex wavelength: '0x1p9' is not a valid floating point value",
         "Fault in entering parameter"},
        {"wavelength too long", [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Em1", v); },
         "950", 500.0f, -1, "950.00", 500.0f, "Em1 wavelength (950.00) out of range 200.00nm to 900.00nm",
         "Error: Out of range"},
        // Beyond 32-bit step counts: refused with the range message, not
        // left to an overflow in the snapping.
        {"wavelength of more steps than 32 bits",
         [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Ex", v); }, "5e9", 500.0f, -1,
         "5000000000.00", 500.0f, "Ex wavelength (5000000000.00) out of range 200.00nm to 900.00nm",
         "Error: Out of range"},
        {"wavelength beyond a float is no number",
         [&](std::string& t, float& v) { return mono.CheckWavelengthText(t, "Ex", v); }, "1e39", 500.0f, -1,
         "1e39", 500.0f, "Ex wavelength: '1e39' is not a valid floating point value", "Fault in entering parameter"},
        {"step no number", [&](std::string& t, float& v) { return mono.CheckStepText(t, v, 10.0f); }, "nan", 1.0f, -1,
         "nan", 1.0f, "Step wavelength: 'nan' is not a valid floating point value", "Fault in entering parameter"},
        {"angle no number", [&](std::string& t, float& v) { return pol.CheckAngleText(t, "Em1", v); }, "inf", 10.0f,
         -1, "inf", 10.0f, "Em1 polariser angle: 'inf' is not a valid floating point value",
         "Fault in entering parameter"},
        {"step of more steps than 32 bits", [&](std::string& t, float& v) { return mono.CheckStepText(t, v, 10.0f); },
         "5e9", 1.0f, -1, "5000000000.00", 1.0f, "Step wavelength out of range 0.05nm to 10.00nm",
         "Error: Out of range"},
        {"angle of more steps than 32 bits", [&](std::string& t, float& v) { return pol.CheckAngleText(t, "Em1", v); },
         "5e9", 10.0f, -1, "5000000000.0", 10.0f, "Em1 polariser angle out of range 0.0\xB0 to 90.00\xB0",
         "Error: out of range"},
        {"step snapped to nothing", [&](std::string& t, float& v) { return mono.CheckStepText(t, v, 10.0f); },
         "0.02", 1.0f, -1, "0.00", 1.0f, "Step wavelength out of range 0.05nm to 10.00nm", "Error: Out of range"},
        {"angle to tenths", [&](std::string& t, float& v) { return pol.CheckAngleText(t, "Em1", v); },
         "45.04", 0.0f, 0, "45.0", 45.0f, "", ""},
        {"angle out of range", [&](std::string& t, float& v) { return pol.CheckAngleText(t, "Em1", v); },
         "95", 10.0f, -1, "95.0", 10.0f, "Em1 polariser angle out of range 0.0\xB0 to 90.00\xB0",
         "Error: out of range"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        ui.clear();
        // An answer is queued only for rows that expect a message; the others must get by without
        // one.
        if (*row.message)
            ui.answerMessage(MrOk);
        std::string text = row.typed;
        float value = row.old;
        EXPECT_EQ(row.check(text, value), row.result);
        EXPECT_EQ(text, row.written);
        EXPECT_FLOAT_EQ(value, row.value);
        if (*row.message) {
            ASSERT_EQ(ui.messages().size(), 1u);
            // The expected texts hold the degree sign as the single byte B0, which is Latin-1 and
            // would not be valid UTF-8.
            EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1(row.message));
            EXPECT_EQ(ui.messages()[0].caption, QString::fromLatin1(row.caption));
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
    }
}

TEST_F(PositioningTest, SlitBandpassRefusalNamesTheBandpassLimits)
{
    auto slitPtr = exSlitWithGrating();
    TSlitDevice& slit = *slitPtr;
    // The limits are the gap limits turned into bandpass: 0.01 x 200 x 16.2 / 1200 = 0.027, shown
    // as 0.03, and 15 x 200 x 16.2 / 1200 = 40.5. So 20 passes and 41 is refused.
    EXPECT_EQ(slit.CheckBandpass("Ex", 20.0f), 0);
    ui.answerMessage(MrOk);
    EXPECT_EQ(slit.CheckBandpass("Ex", 41.0f), -1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Ex slit gap out of range 0.03 to 40.50 steps"));
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Error: out of range"));
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
}

TEST_F(PositioningTest, FarMoveShowsMovingTextUntilThePositionIsShown)
{
    monoKey(DevExMono, 2, 0.05);
    TMonoDevice mono(monoHwKey());
    ASSERT_EQ(mono.MoveTo(500.0f), 0);
    // The first move, from 0 to 500 nm, is itself a far one, so its texts are dropped. After that
    // a move of 4 nm shows no text and one of 5 nm does; the empty string at the end takes the
    // text away again.
    display.operationTexts.clear();
    ASSERT_EQ(mono.MoveTo(504.0f), 0);
    EXPECT_TRUE(display.operationTexts.empty());
    ASSERT_EQ(mono.MoveTo(509.0f), 0);
    EXPECT_EQ(display.operationTexts, (std::vector<std::string>{"Moving Ex Monochromator to 509.00 ...", ""}));
    EXPECT_FALSE(display.busyCursor());
    EXPECT_FALSE(display.isGrey("ValueExWave"));

    // A failed far move does not leave the readout grey and the cursor busy.
    ctl.failDevice[DevExMono] = 3;
    // The controller's 3 comes back unchanged, and the position and readout return to the last
    // wavelength reached, 509 nm.
    EXPECT_EQ(mono.MoveTo(600.0f), 3);
    EXPECT_EQ(mono.Position, 509.0f);
    EXPECT_FALSE(display.busyCursor());
    EXPECT_EQ(display.text("ValueExWave"), "509.00nm");
}

TEST_F(PositioningTest, StartUpModesOfARangedDevice)
{
    const std::string key = hw("Sample\\Holder");
    rangedKey(key, DevSampleHolder, 2.0, 1.0, 3.0, 1.0);
    {
        TRangeDevice holder{HardwareKey(key)};
        // Mode -1 takes the start position from the key and shows it without sending anything.
        // Mode 0 moves the device there, and mode 1 asks the controller where the device stands.
        int32_t mode = -1;
        EXPECT_EQ(holder.Initialise(mode), 0);
        EXPECT_EQ(holder.Position, 2.0f);
        EXPECT_TRUE(ctl.calls.empty());
        EXPECT_EQ(display.text("ValueSamPos"), "2");
    }
    {
        TRangeDevice holder{HardwareKey(key)};
        int32_t mode = 0;
        EXPECT_EQ(holder.Initialise(mode), 0);
        EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 14 2"});
        // Differs from the start position of 2, so the 3.0 below can only come from the reading.
        ctl.readSteps[DevSampleHolder] = 3;
        mode = 1;
        EXPECT_EQ(holder.Initialise(mode), 0);
        EXPECT_EQ(holder.Position, 3.0f);
        ctl.failDevice[DevSampleHolder] = 4;
        mode = 0;
        // A failed start-up move returns the controller's code and also switches the caller's mode
        // to offline.
        EXPECT_EQ(holder.Initialise(mode), 4);
        EXPECT_EQ(mode, -1);
    }
}

TEST_F(PositioningTest, DeviceWithoutResolutionIsNotPresentAndNamed)
{
    const std::string key = hw("Lamps\\Iris");
    rangedKey(key, 13, 20.0, 0.0, 100.0, 0.0);
    // The message comes from the constructor, so its answer is queued before the device is built.
    // A resolution of zero leaves no way to turn a position into steps.
    ui.answerMessage(MrOk);
    TRangeDevice iris{HardwareKey(key)};
    EXPECT_FALSE(iris.Present);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("nF Iris: ")));
    // A device that is not present reports success and sends nothing, so callers need no check of
    // their own before moving it.
    EXPECT_EQ(iris.MoveTo(50.0f), 0);
    EXPECT_TRUE(ctl.calls.empty());
}

TEST_F(PositioningTest, MissingKeyGivesDeviceNotPresentThatSendsNothing)
{
    // No key is written, and unlike the device without resolution no answer to a message is
    // queued.
    TRangeDevice holder{HardwareKey(hw("Sample\\Holder"))};
    EXPECT_FALSE(holder.Present);
    EXPECT_EQ(holder.DeviceNum, 0);
    EXPECT_EQ(holder.MoveTo(2.0f), 0);
    EXPECT_EQ(holder.ReadPosition(), 0);
    EXPECT_TRUE(ctl.calls.empty());
}

} // namespace
} // namespace vexa::test
