// Start-up and shut-down of the device objects: an empty configuration, the
// shipped default configuration, a controller that refuses the activity or
// fails while positioning, and offline start.

#include "hardware/ControllerDevices.h"
#include "DeviceTestSupport.h"
#include "hardware/Devices.h"
#include "hardware/TMonoParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace vexa::test {
namespace {

// Two levels up from the test data directory lies the configuration file itself, not a copy, so
// editing a value there can break the literal numbers expected below.
const std::string ShippedConfiguration = std::string(VEXA_TEST_DATA_DIR) + "/../../data/Vexa.reg";

// A test that needs the shipped file imports it itself. The import and any scripted failure must
// come before CreateDevices, which already meets both while it builds the set.
class StartupTest : public DeviceTest {
protected:
    void TearDown() override
    {
        // The devices go first, while the controller and the display are still installed; the base
        // TearDown takes both away. Some tests have already freed the set or never built one, so
        // FreeDevices has to accept an empty set.
        FreeDevices();
        DeviceTest::TearDown();
    }
    // Every device object exists (no null reaches the callers).
    static void expectAllCreated()
    {
        // A failed ASSERT leaves only this helper, not the test that called it: the null is
        // reported and the caller goes on with its next line. Each arm is checked before anything
        // behind it is followed.
        const DeviceSet& d = devices();
        for (const auto& arm : d.Arms) {
            ASSERT_TRUE(arm);
            ASSERT_TRUE(arm->Mono && arm->Slit && arm->Mirrors && arm->Polariser);
            for (const auto& det : arm->Detectors)
                ASSERT_TRUE(det);
        }
        ASSERT_TRUE(d.SampleHolder && d.Iris && d.TempSensor && d.Cryostat);
        ASSERT_TRUE(d.usLamp && d.nsLamp && d.XeLamp && d.Ports);
        ASSERT_TRUE(d.ControllerParams && d.XrayMicroParams);
        EXPECT_TRUE(devicesCreated());
    }
    static std::vector<bool> presentFlags()
    {
        // No pointer is checked here, so call expectAllCreated first. Each arm adds four flags and
        // the second insert adds twelve more; the order does not matter to the callers, which only
        // test or count the values.
        const DeviceSet& d = devices();
        std::vector<bool> flags;
        for (const auto& arm : d.Arms) {
            flags.insert(flags.end(), {arm->Mono->Present, arm->Slit->Present, arm->Mirrors->HasTwoMirrors(),
                                       arm->Polariser->Present});
        }
        flags.insert(flags.end(), {d.Arms[0]->Detectors[0]->Present, d.Arms[1]->Detectors[0]->Present,
                                   d.Arms[2]->Detectors[0]->Present, d.SampleHolder->Present,
                                   d.Iris->Present, d.TempSensor->Present, d.Cryostat->Present,
                                   d.usLamp->Present, d.usLamp->HasShutter, d.nsLamp->Present,
                                   d.XeLamp->Present, d.XeLamp->Shutter->Present});
        return flags;
    }
};

TEST_F(StartupTest, EmptyConfigurationCreatesEverythingAbsentAndRunsOffline)
{
    // The two arguments are the results of VorbInitialiseController and VorbInitialiseAll, as the
    // test on the controller library passes them; 0 and 0 stand for a start without error.
    EXPECT_EQ(CreateDevices(0, 0), -1); // no detector on either emission arm
    expectAllCreated();
    for (bool present : presentFlags())
        EXPECT_FALSE(present);
    // The whole list is compared, so one command sent to an absent device would fail the test.
    EXPECT_EQ(ctl.calls, (std::vector<std::string>{"Active 1 Setting initial positions...",
                                                    "Active 0 ...set initial positions"}));
    const DeviceSet& d = devices();
    EXPECT_FALSE(d.TwoEmissionArms);
    EXPECT_EQ(d.Ports->LampCount, 1);
    EXPECT_TRUE(d.Ports->IsSpecial(0));
    EXPECT_TRUE(d.Ports->IsLampInstalled(0));
    EXPECT_FALSE(d.Ports->IsLampInstalled(1));
    // The defaults of an absent configuration.
    EXPECT_EQ(d.Arms[0]->Mono->Params->TypeStr, "Ressa");
    EXPECT_FLOAT_EQ(d.nsLamp->EHT, 6.8f);
    EXPECT_EQ(d.nsLamp->MuxChan, 10);
    EXPECT_FLOAT_EQ(d.usLamp->DelayMs, 0.1f);
    EXPECT_FLOAT_EQ(d.TempSensor->RangeHi, 50.0f);
    EXPECT_EQ(d.Arms[1]->Detectors[0]->MuxChan, -1);
}

TEST_F(StartupTest, ShippedConfigurationHasEveryDeviceButTheBathSensorPresentAndOnline)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    EXPECT_EQ(CreateDevices(0, 0), 0);
    expectAllCreated();
    const DeviceSet& d = devices();
    // The sample sits in the cryostat: without a water-bath sensor the
    // temperature scan steers the cryostat.
    EXPECT_FALSE(d.TempSensor->Present);
    EXPECT_TRUE(d.Cryostat->Present);
    const std::vector<bool> flags = presentFlags();
    // Together with the TempSensor check above, a count of exactly 1 proves that every other flag
    // is true.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), false), 1);
    EXPECT_TRUE(d.TwoEmissionArms);
    EXPECT_TRUE(d.usLamp->FineFrequency);
    EXPECT_EQ(d.Ports->LampCount, 3);
    // A decay is measured on the first emission arm's port 0 with the TCSPC
    // card: its photomultiplier counts on the card's stop channel.
    const TMuxDetector& tcspc = d.Ports->GetDetector(1, 0);
    EXPECT_EQ(tcspc.Kind, 0);
    EXPECT_GE(tcspc.MuxChan, 11);
    EXPECT_LE(tcspc.MuxChan, 19);
    EXPECT_TRUE(d.Ports->IsDetectorInstalled(2, 0));

    const std::vector<std::string> moves = ctl.deviceCalls();
    // Only the presence of each command is checked, not its order. The monochromator positions are
    // in steps: at 20 steps per nanometre the start-up wavelengths of 350 nm and 450 nm give 7000
    // and 9000.
    for (const char* call : {"SetDevice 1 7000", "SetDevice 2 9000", "SetDevice 3 9000", "SetDevice 38 99",
                             "SetDevice 5 0", "SetDevice 29 1", "SetPolariser 9 0 0", "SetDevice 14 1",
                             "SetDevice 13 20", "SetDevice 25 0", "SetDevice 26 0"}) {
        SCOPED_TRACE(call);
        EXPECT_NE(std::find(moves.begin(), moves.end(), call), moves.end());
    }
    for (int arm = 0; arm < 3; ++arm)
        EXPECT_EQ(d.Arms[static_cast<size_t>(arm)]->Mirrors->CurrentPort, 0);
    EXPECT_EQ(display.text("ValueExWave"), "350.00nm");
    EXPECT_EQ(display.text("LabelEm1"), "Emission 1  1200 g/mm 500nm blaze");
    EXPECT_EQ(display.text("ValueEM1Slit"), ",  1.35nm,");
}

TEST_F(StartupTest, ShippedConfigurationAgainstTheControllerLibraryItself)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    // Passing null takes the recording controller away again, so controller() reaches the library
    // and its own results are handed to CreateDevices. From here on ctl records nothing.
    installController(nullptr);
    EXPECT_EQ(CreateDevices(controller().VorbInitialiseController(nullptr),
                            controller().VorbInitialiseAll(nullptr, 0, 1)),
              0);
    expectAllCreated();
    EXPECT_TRUE(devices().Arms[0]->Mono->Present);
}

TEST_F(StartupTest, ShippedControllerBlocksAgreeWithTheirRecords)
{
    // Saving a loaded record rewrites the controller block from the child
    // records: the shipped values must come out unchanged.
    Registry::instance().importRegFile(ShippedConfiguration);
    for (int arm = 0; arm < 3; ++arm) {
        SCOPED_TRACE(arm);
        const std::string mono = monoKeyPath(arm);
        // Each entry pairs "key:name" with the stored value, so a value that Save adds, drops or
        // retypes shows up as well as a changed number. Only the arm's own key and the three
        // listed child keys are compared.
        auto snapshot = [&] {
            std::vector<std::pair<std::string, std::optional<RegValue>>> values;
            for (const std::string& key : {mono, mono + "\\Mirror1", mono + "\\Mirror2", mono + "\\ControlledSlits"})
                for (const std::string& name : reg().valueNames(Hive::LocalMachine, key))
                    values.emplace_back(key + ":" + name, reg().readValue(Hive::LocalMachine, key, name));
            return values;
        };
        // Taken before Load and Save, because Save writes to the same keys and would overwrite the
        // values to compare with.
        const auto before = snapshot();
        TMonoParams params(mono);
        params.Load();
        params.Save();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(StartupTest, RefusedActivityCreatesEverythingOffline)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    // A non-zero answer to the opening of the activity counts as a refusal, although both
    // initialisation results passed to CreateDevices are 0.
    ctl.activeAnswer = 1;
    EXPECT_EQ(CreateDevices(0, 0), -1);
    expectAllCreated();
    // deviceCalls leaves out the activity texts, so an empty list means that no device was moved
    // or read.
    EXPECT_TRUE(ctl.deviceCalls().empty());
    EXPECT_EQ(ctl.calls.front(), "Active 1 Setting initial positions...");
    const DeviceSet& d = devices();
    EXPECT_FLOAT_EQ(d.Arms[0]->Mono->Position, 350.0f); // initial positions, offline
    EXPECT_FLOAT_EQ(d.Iris->Position, 20.0f);
    EXPECT_EQ(d.Ports->GetLamp(0).Name, "nF Lamp");
}

TEST_F(StartupTest, FailureWhilePositioningTakesTheRestOffline)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    // The controller records a command before it answers. The failing move to this monochromator
    // is therefore itself in the list, and must be its last entry.
    ctl.failDevice[DevEm1Mono] = 2;
    EXPECT_EQ(CreateDevices(0, 0), -1);
    expectAllCreated();
    const std::vector<std::string> moves = ctl.deviceCalls();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), "SetDevice 2 9000"); // nothing moves after the failure
    // This arm still reports its initial 450 nm, although the last move sent was the failed one of
    // another arm.
    EXPECT_FLOAT_EQ(devices().Arms[2]->Mono->Position, 450.0f);
}

// The controller stops answering while the lamps are set up: the lamp that
// met the failure takes the devices after it offline, so nothing more is
// sent to a controller that would keep each of them waiting for its reply.
TEST_F(StartupTest, LampFailureTakesTheDevicesAfterItOffline)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    // One lamp failure: the name shown in the trace, the start of the recorded call that fails,
    // and the script that makes it fail. The script's key is the bare call name, such as
    // "SetnFFreq", while the recorded text carries the argument too, as in "SetnFFreq 0".
    struct Case {
        const char* lamp;
        const char* failingCall; // the call that meets the silent controller
        std::function<void(DeviceController&)> fail;
    };
    const Case cases[] = {
        {"us lamp", "SetuFLampFine", [](DeviceController& c) { c.answers["SetuFLampFine"] = 0x4000; }},
        {"ns lamp", "SetnFFreq 0", [](DeviceController& c) { c.answers["SetnFFreq"] = 0x4000; }},
        {"Xe shutter", "SetDevice 26 0", [](DeviceController& c) { c.failDevice[26] = 0x4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamp);
        // The old set is freed before the calls are cleared, so anything sent while freeing is not
        // taken for this case's traffic. Without clearing both maps, the failure of the previous
        // case would still be active and could strike first.
        FreeDevices();
        ctl.calls.clear();
        ctl.answers.clear();
        ctl.failDevice.clear();
        c.fail(ctl);
        EXPECT_EQ(CreateDevices(0, 0), -1);
        expectAllCreated();
        const auto failed = std::find_if(ctl.calls.begin(), ctl.calls.end(), [&](const std::string& call) {
            // rfind with position 0 matches only at the start of the text, so "SetuFLampFine"
            // finds the call whatever frequency and delay follow it.
            return call.rfind(c.failingCall, 0) == 0;
        });
        // This has to stop the test: with no match, failed + 1 below would step past the end of
        // the list.
        ASSERT_NE(failed, ctl.calls.end());
        // Only bookkeeping follows: the lamp's busy lock released, the
        // activity ended.
        std::vector<std::string> after;
        std::copy_if(failed + 1, ctl.calls.end(), std::back_inserter(after),
                     [](const std::string& call) { return call.rfind("ClearBusy", 0) != 0; });
        EXPECT_EQ(after, std::vector<std::string>{"Active 0 ...set initial positions"});
        EXPECT_FLOAT_EQ(devices().Iris->Position, 20.0f); // its initial position, not moved
    }
}

TEST_F(StartupTest, OfflineStartTouchesNoHardware)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    // A non-zero value in either argument is enough for an offline start; the two calls try each
    // one alone.
    EXPECT_EQ(StartupMode(0, 5), -1);
    EXPECT_EQ(StartupMode(1, 0), -1);
    EXPECT_EQ(CreateDevices(0, 5), -1);
    expectAllCreated();
    EXPECT_TRUE(ctl.deviceCalls().empty());
    // The total also covers lamp commands, which deviceCalls does not list, and the two
    // StartupMode calls above, which must send nothing.
    EXPECT_EQ(ctl.calls.size(), 2u); // the activity bracket only
}

TEST_F(StartupTest, MainWindowQueriesAndShutDownOfTheLamps)
{
    // Before any device exists these functions must still answer: no second arm, and a lamp stop
    // that succeeds without sending a command.
    EXPECT_FALSE(hasSecondEmissionArm());
    EXPECT_EQ(StopNanosecondLamp(), 0);
    EXPECT_TRUE(ctl.calls.empty());
    Registry::instance().importRegFile(ShippedConfiguration);
    CreateDevices(0, 0);
    EXPECT_TRUE(hasSecondEmissionArm());
    EXPECT_FALSE(temperatureSensorPresent()); // the sample sits in the cryostat
    EXPECT_TRUE(cryostatPresent());
    // Drops the start-up traffic, so the exact comparison below sees only what stopping the lamp
    // sends.
    ctl.calls.clear();
    EXPECT_EQ(StopNanosecondLamp(), 0);
    EXPECT_EQ(ctl.calls, std::vector<std::string>{"SetnFFreq 0"});
    // The lamp has to be on first, or the check that it is off afterwards would prove nothing.
    ASSERT_EQ(devices().usLamp->SwitchOn(), 0);
    EXPECT_EQ(SwitchOffMicrosecondLamp(), 0);
    EXPECT_FALSE(devices().usLamp->On);
}

TEST_F(StartupTest, FreeDevicesLeavesNothing)
{
    Registry::instance().importRegFile(ShippedConfiguration);
    CreateDevices(0, 0);
    FreeDevices();
    // The set itself outlives its devices: devices() can still be called after FreeDevices and
    // then holds null pointers and a cleared arm flag.
    const DeviceSet& d = devices();
    EXPECT_FALSE(devicesCreated());
    for (const auto& arm : d.Arms)
        EXPECT_FALSE(arm);
    EXPECT_FALSE(d.Ports || d.SampleHolder || d.Iris || d.TempSensor || d.Cryostat || d.usLamp || d.nsLamp
                 || d.XeLamp || d.ControllerParams || d.XrayMicroParams);
    EXPECT_FALSE(d.TwoEmissionArms);
}

TEST_F(StartupTest, DamagedValueIsToldOnceAndTheSetIsBuilt)
{
    ui.setAutoAnswerMessages(true);
    // Reals are stored as eight binary bytes, as setFloat writes them, so a text value under this
    // name has the wrong type even though "0.05" reads as a number.
    setString(monoKeyPath(ArmEmission1), "Resolution", "0.05"); // a real stored as text
    CreateDevices(0, 0);
    EXPECT_TRUE(devicesCreated());
    const QString named = QString::fromStdString("The stored setting \"Resolution\" below " +
                                                 monoKeyPath(ArmEmission1) + " could not be read.\n");
    // Each matching message adds 1, so telling the same damage twice gives 2 and fails. Only the
    // beginning is compared, which leaves the rest of the message free.
    int told = 0;
    for (const MessageBoxCall& m : ui.messages())
        told += m.text.startsWith(named);
    EXPECT_EQ(told, 1);
    // The text has been replaced by a value of the binary type used for reals, so the damage does
    // not stay in the registry.
    EXPECT_EQ(reg().readValue(Hive::LocalMachine, monoKeyPath(ArmEmission1), "Resolution")->type, RegType::Binary);
}

} // namespace
} // namespace vexa::test
