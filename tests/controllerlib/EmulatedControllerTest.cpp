// The controller layer against the emulated controller over a
// pseudo-terminal, on a manual clock, with the shipped configuration:
// stepper downloads, moves that take their time and move the bench, the
// fault switches with their codes and reports; and the serial link against
// a far end the test plays itself.

#include "../common/ControllerSwitches.h"
#include "../common/ScriptedUi.h"
#include "../common/ScriptedWaitHost.h"
#include "controllerlib/ConnectedExports.h"
#include "controllerlib/SerialLink.h"
#include "controllerlib/VorbProtocol.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/Vorb.h"
#include "controllerlib/emulator/EmulatedController.h"
#include "controllerlib/emulator/EmulatedPorts.h"
#include "controllerlib/emulator/PtyEndpoint.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/InstrumentWait.h"
#include "platform/Registry.h"
#include "platform/RunScope.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace vexa::vorb;
namespace connected = vexa::vorb::connected;
using vexa::Hive;
using vexa::Registry;
using vexa::instrument::World;
using vexa::test::NoAnswerAdvice;
using vexa::test::OtherAnswerAdvice;
using vexa::test::setControllerSwitches;

const std::string ShippedConfiguration = std::string(VEXA_TEST_DATA_DIR) + "/../../data/Vexa.reg";

// Stepper devices of the shipped configuration: three monochromators, three
// polarisers, the iris, the sample holder and three slits.
constexpr int ShippedSteppers = 11;

class EmulatedControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped configuration names the emulated controller's port.
        Registry::instance().importRegFile(ShippedConfiguration);
        World::instance().reset();
        ui.setAutoAnswerMessages(true);
    }
    void TearDown() override
    {
        connected::reset();
        stopEmulatedPorts();
        World::instance().reset();
    }
    void bringOnline()
    {
        ASSERT_TRUE(controllerConfigured());
        ASSERT_EQ(connected::initialiseController(nullptr), 0);
        ASSERT_EQ(connected::initialiseAll(nullptr), 0);
    }
    EmulatedController& controller() { return *EmulatedController::running(); }
    std::string lastMessage() const
    {
        return ui.messages().empty() ? std::string() : ui.messages().back().text.toLatin1().toStdString();
    }

    vexa::ManualClock clock{1000, 0};
    vexa::ScopedClock scopedClock{clock};
    vexa::test::ScriptedUi ui;
};

TEST_F(EmulatedControllerTest, FirstInitialisationDownloadsAndTheSecondDoesNot)
{
    bringOnline();
    EXPECT_TRUE(World::instance().attached());
    EXPECT_EQ(vexa::vorbState().ControllerUse, 15);
    EXPECT_EQ(controller().downloads(), ShippedSteppers);
    EXPECT_EQ(connected::initialiseAll(nullptr), 0);
    EXPECT_EQ(controller().downloads(), ShippedSteppers);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(EmulatedControllerTest, MoveTakesItsStepTimeAndReadsBack)
{
    bringOnline();
    struct Case { int device; int32_t target; uint32_t ms; };
    // Monochromator: 0.05 nm a step at 620 steps/s; polariser 0.1° at
    // 200 steps/s; sample holder 10 positions/s; mirrors switch in 300 ms.
    const Case cases[] = {
        {1, 9000, 3226},  // 350 -> 450 nm: 2000 steps
        {1, 9000, 0},     // already there
        {9, 900, 4500},   // 0 -> 90 degrees
        {14, 3, 200},     // sample 1 -> 3
        {5, 1, 300},      // excitation mirror to port 1
        {38, 199, 164},   // slit: 99 -> 199 steps at 610 steps/s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const uint32_t before = clock.nowMs();
        EXPECT_EQ(connected::setDevice(nullptr, c.device, c.target), 0);
        EXPECT_EQ(clock.nowMs() - before, c.ms);
        int32_t value = -1;
        EXPECT_EQ(connected::readDevice(nullptr, &value, c.device), 0);
        EXPECT_EQ(value, c.target);
    }
    const auto bench = World::instance().bench();
    EXPECT_NEAR(bench.wavelengthNm[0], 450.0, 1e-9);
    EXPECT_NEAR(bench.polariserDeg[0], 90.0, 1e-9);
    EXPECT_EQ(bench.sample, 3);
    EXPECT_EQ(bench.facedPort[0], 1);
    // 200 slit steps (with the calibration offset of 1) at 16.2 nm x g/mm a
    // step through a 1200 g/mm grating.
    EXPECT_NEAR(bench.bandpassNm[0], 2.7, 1e-9);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(EmulatedControllerTest, StepAndZeroAnswerUnderTheirOwnLetter)
{
    bringOnline();
    // The excitation polariser: from 0 one step on, then back to its zero.
    EXPECT_EQ(connected::stepDevice(nullptr, 9, '+'), 0);
    EXPECT_EQ(controller().position(9), 1);
    EXPECT_EQ(connected::zeroDevice(nullptr, 9), 0);
    EXPECT_EQ(controller().position(9), 0);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(EmulatedControllerTest, MovesOutsideTheLimitsAreRefused)
{
    bringOnline();
    EXPECT_EQ(connected::setDevice(nullptr, 1, 18001), 10);
    EXPECT_EQ(lastMessage(), "Error: 10 \nDevice: Ex Monochromator (1)   \n\nCommand: Move  "
                             "\nParams: 18001  \nReturned: 'Illegal response M,1'   \n" + OtherAnswerAdvice);
    EXPECT_EQ(ui.messages().back().caption, "Vorb Controller Error");
    EXPECT_EQ(ui.messages().back().icon, vexa::MsgIcon::Error);
    EXPECT_EQ(controller().position(1), 7000);
    EXPECT_NEAR(World::instance().bench().wavelengthNm[0], 350.0, 1e-9);
}

TEST_F(EmulatedControllerTest, IllegalCalibrationIsStoredAndReportedWithItsDevice)
{
    bringOnline();
    EXPECT_EQ(connected::setDeviceCalib(nullptr, 2, 0), 0);
    EXPECT_EQ(connected::initDevice(nullptr, 2), 14);
    EXPECT_EQ(vexa::vorbState().DeviceCalib[2], 0);
    EXPECT_EQ(lastMessage(), "Error: 14 \nDevice: Em1 Monochromator (2)   \n\nCommand: ReadCal  "
                             "\nParams:   \nReturned: 'Illegal Calibration value (0)\n\n"
                             "Run VorbTest to calibrate devices.'   \n");
}

struct FaultCase {
    const char* name;
    ControllerSetting setting;
    double value;
    uint32_t stepPerReadMs; // the clock's own step, so that a wait for nothing ends
    int device;
    bool move;
    int code;
    std::string message; // empty: no report
};

class ControllerFaults : public EmulatedControllerTest,
                         public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ControllerFaults, GiveTheirCodeAndReport)
{
    const FaultCase& f = GetParam();
    bringOnline();
    controller().setSetting(f.setting, f.value);
    clock.setStepPerRead(f.stepPerReadMs);
    const int downloads = controller().downloads();
    int32_t value = 0;
    const auto code = f.move ? connected::setDevice(nullptr, f.device, 9000)
                             : f.setting == ControllerSetting::ChecksumError
                                   ? connected::initDevice(nullptr, f.device)
                                   : connected::readDevice(nullptr, &value, f.device);
    EXPECT_EQ(code, f.code);
    // "<steps>": the device's position, which the reply carried.
    std::string message = f.message;
    if (const size_t at = message.find("<steps>"); at != std::string::npos)
        message.replace(at, 7, std::to_string(controller().position(f.device)));
    EXPECT_EQ(lastMessage(), message);
    if (f.setting == ControllerSetting::ChecksumError) {
        EXPECT_EQ(controller().downloads(), downloads + 1);
    }
    clock.setStepPerRead(0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ControllerFaults,
    ::testing::Values(
        FaultCase{"NoReply", ControllerSetting::NoReply, 1, 100, 5, false, 0x4000,
                  "Error: 16384 \nDevice: Ex Mirror 1 (5)   \n\nCommand: Read  \nParams:   "
                  "\nReturned: 'Serial read  time out'   \n" + NoAnswerAdvice},
        FaultCase{"Garbled", ControllerSetting::GarbledReply, 1, 0, 1, false, 10,
                  "Error: 10 \nDevice: Ex Monochromator (1)   \n\nCommand: Read  \nParams:   "
                  "\nReturned: 'Illegal response R\\x7F1\\x7F<steps>'   \n" + OtherAnswerAdvice},
        FaultCase{"Checksum", ControllerSetting::ChecksumError, 1, 0, 1, false, 13, ""},
        FaultCase{"Busy", ControllerSetting::BusyMs, 5000, 0, 5, false, 0x4000,
                  "Error: 16384 \nDevice: Ex Mirror 1 (5)   \n\nCommand: Read  \nParams:   "
                  "\nReturned: 'Serial read  time out'   \n" + NoAnswerAdvice},
        FaultCase{"StuckDevice", ControllerSetting::StuckDevice, 1, 2000, 1, true, 0x4000,
                  "Error: 16384 \nDevice: Ex Monochromator (1)   \n\nCommand: Move  "
                  "\nParams: 9000  \nReturned: 'Serial read  time out'   \n" + NoAnswerAdvice}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatedControllerTest, AStuckDeviceLeavesTheOthersAnswering)
{
    bringOnline();
    controller().setSetting(ControllerSetting::StuckDevice, 1);
    clock.setStepPerRead(2000);
    EXPECT_EQ(connected::setDevice(nullptr, 1, 9000), 0x4000);
    clock.setStepPerRead(0);
    EXPECT_EQ(connected::setDevice(nullptr, 2, 9000), 0);
    EXPECT_EQ(controller().position(1), 7000);
}

TEST_F(EmulatedControllerTest, WaitForAStuckDeviceRunsTheWindowAndEndsOnAbort)
{
    bringOnline();
    controller().setSetting(ControllerSetting::StuckDevice, 1);
    clock.setStepPerRead(2000);
    vexa::test::ScriptedWaitHost host;
    // What the operator does in the window while the monochromator is moved.
    QTimer::singleShot(0, [&host] { host.abort = true; });
    const uint32_t before = clock.nowMs();
    EXPECT_EQ(connected::setDevice(nullptr, 1, 9000), CodeAborted);
    EXPECT_GT(host.turns, 0);
    EXPECT_LT(clock.nowMs() - before, 100000u); // not the move's time-out
    EXPECT_TRUE(ui.messages().empty());          // the operator knows why it ended
    clock.setStepPerRead(0);

    // The abort stays down while the aborted run winds up: those commands
    // are still answered.
    EXPECT_EQ(connected::setDevice(nullptr, 2, 9000), 0);
    EXPECT_EQ(controller().position(2), 9000);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(EmulatedControllerTest, SilentControllerAtStartUpIsSetUpAgainByTheNextCommand)
{
    Registry::instance().writeDWord(Hive::LocalMachine, ControllerSettingsKey, "NoReply", 1);
    clock.setStepPerRead(100);
    const std::string setUpFailed = "Error: 16384 \nDevice: FENK Config (55)   \n\nCommand: Read  "
                                    "\nParams:   \nReturned: 'Serial read  time out'   \n"
                                    + NoAnswerAdvice;
    EXPECT_EQ(connected::initialiseController(nullptr), 0x4000);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(lastMessage(), setUpFailed);
    // While it stays silent, each command tries the set-up again, after the
    // configuration read's short time-out rather than the command's own,
    // and says what the set-up met, what to check and which command was
    // not carried out.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "read");
        int32_t value = 0;
        const uint32_t before = clock.nowMs();
        EXPECT_EQ(move ? connected::setDevice(nullptr, 1, 9000) : connected::readDevice(nullptr, &value, 1),
                  0x4000);
        EXPECT_LT(clock.nowMs() - before, 1500u);
        EXPECT_EQ(lastMessage(), setUpFailed + "The controller was being set up for " + (move ? "Move" : "Read")
                                     + " of Ex Monochromator (1), which was not sent.\n");
    }
    EXPECT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(controller().downloads(), 0);

    // Once it answers, the next command sets it up, initialises its devices
    // as a start-up would have, and is carried out.
    controller().setSetting(ControllerSetting::NoReply, 0);
    clock.setStepPerRead(0);
    EXPECT_EQ(connected::setDevice(nullptr, 1, 9000), 0);
    EXPECT_EQ(controller().position(1), 9000);
    EXPECT_EQ(controller().downloads(), ShippedSteppers);
    EXPECT_EQ(ui.messages().size(), 3u);
    int32_t value = 0;
    EXPECT_EQ(connected::readDevice(nullptr, &value, 1), 0);
    EXPECT_EQ(value, 9000);
    EXPECT_EQ(controller().downloads(), ShippedSteppers);
}

TEST_F(EmulatedControllerTest, AnOperationMeetsAFailingControllerWithOneMessage)
{
    bringOnline();
    controller().setSetting(ControllerSetting::GarbledReply, 1);
    int32_t value = 0;
    auto failingReads = [&](int count) {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(connected::readDevice(nullptr, &value, 1), CodeIllegalReply);
    };
    {
        vexa::InstrumentFaultScope operation;
        failingReads(3);
        {
            vexa::InstrumentFaultScope part; // a step of the same operation
            failingReads(2);
        }
        EXPECT_EQ(ui.messages().size(), 1u);
    }
    {
        vexa::InstrumentFaultScope next; // the next operation is told again
        failingReads(2);
    }
    EXPECT_EQ(ui.messages().size(), 2u);
    failingReads(2); // outside an operation every failure is told
    ASSERT_EQ(ui.messages().size(), 4u);
    for (const auto& m : ui.messages())
        EXPECT_NE(m.text.indexOf("Returned: 'Illegal response R\\x7F1\\x7F"), -1) << m.text.toStdString();
    // Once it answers, nothing more is said.
    controller().setSetting(ControllerSetting::GarbledReply, 0);
    EXPECT_EQ(connected::readDevice(nullptr, &value, 1), 0);
    EXPECT_EQ(ui.messages().size(), 4u);
}

// The fault switches set and cleared while the program runs, as the
// operator does with tools/emulator: each acts from the controller's next
// command, and the command after the clearing is carried out (a silent
// controller set up again on the way).
TEST_F(EmulatedControllerTest, FaultSwitchesSetWhileItRunsActFromTheNextCommand)
{
    bringOnline();
    const struct {
        const char* set;
        const char* clear;
        int code;
    } cases[] = {
        {"NoReply=1", "NoReply=0", CodeTimeout},
        {"GarbledReply=1", "GarbledReply=0", CodeIllegalReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ui.clear();
        int32_t value = -1;
        setControllerSwitches({c.set});
        clock.setStepPerRead(100);
        EXPECT_EQ(connected::readDevice(nullptr, &value, 5), c.code); // a mirror: 1 s time-out
        EXPECT_EQ(ui.messages().size(), 1u);
        clock.setStepPerRead(0);
        setControllerSwitches({c.clear});
        ui.clear();
        EXPECT_EQ(connected::setDevice(nullptr, 1, 7200), 0);
        EXPECT_EQ(connected::readDevice(nullptr, &value, 1), 0);
        EXPECT_EQ(value, 7200);
        EXPECT_TRUE(ui.messages().empty()) << lastMessage();
        EXPECT_EQ(connected::setDevice(nullptr, 1, 7000), 0);
    }
    EXPECT_EQ(controller().downloads(), ShippedSteppers);
}

// A box opens while the program waits for the shutter's reply (the window's
// messages run in the wait: a notice, a question) and the operator reads it
// for three seconds, three times the reply's time-out. A reply that came
// meanwhile is the shutter's answer; a controller that said nothing has
// still timed out.
TEST_F(EmulatedControllerTest, AReplyThatCameWhileABoxWasOpenIsTaken)
{
    bringOnline();
    vexa::test::ScriptedWaitHost host;
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        setControllerSwitches({answers ? "NoReply=0" : "NoReply=1"});
        ui.clear();
        int boxes = 0;
        ui.whileMessageShown([&](const vexa::MessageBoxCall&) {
            ++boxes;
            // The operator reads it until the controller has answered.
            if (answers) {
                pollfd pfd{vexa::vorbState().ControllerComm.fd, POLLIN, 0};
                EXPECT_EQ(::poll(&pfd, 1, 10000), 1);
            }
            clock.advance(3000);
        });
        QTimer::singleShot(0, [] { vexa::messageBox("Stop the measurement before closing its window.", "Vexa"); });
        const int shutter = 26;
        const uint32_t sent = clock.nowMs();
        clock.setStepPerRead(100);
        // The box is up from the wait's first turn, however quickly the
        // controller answers, as it is in a run.
        vexa::RunScope::setEveryWaitPumps(true);
        EXPECT_EQ(connected::setDevice(nullptr, shutter, answers ? 1 : 0), answers ? 0 : CodeTimeout);
        vexa::RunScope::setEveryWaitPumps(false);
        clock.setStepPerRead(0);
        ui.whileMessageShown(nullptr);
        EXPECT_GE(clock.nowMs() - sent, 3000u); // the box was up in the wait
        EXPECT_EQ(boxes, answers ? 1 : 2);
        if (answers) {
            EXPECT_EQ(controller().position(shutter), 1);
            EXPECT_EQ(ui.messages().size(), 1u) << lastMessage();
        } else {
            EXPECT_EQ(lastMessage(), "Error: 16384 \nDevice: Xe Shutter (26)   \n\nCommand: Move  "
                                     "\nParams: 0  \nReturned: 'Serial read  time out'   \n" + NoAnswerAdvice);
        }
    }
    // Answering again: the next command is carried out (the silent case's
    // command, when the controller only takes it now, is answered late).
    setControllerSwitches({"NoReply=0"});
    EXPECT_EQ(connected::setDevice(nullptr, 26, 0), 0);
}

// One operation with a silent controller: it is told once and waited on
// once; the commands after that are not sent. The next operation tries
// again.
TEST_F(EmulatedControllerTest, AnOperationWaitsOnASilentControllerOnce)
{
    bringOnline();
    setControllerSwitches({"NoReply=1"});
    clock.setStepPerRead(100);
    int32_t value = 0;
    {
        vexa::InstrumentFaultScope operation;
        EXPECT_EQ(connected::readDevice(nullptr, &value, 1), CodeTimeout);
        const int sent = controller().commands();
        const uint32_t before = clock.nowMs();
        for (const int device : {2, 9, 26})
            EXPECT_EQ(connected::setDevice(nullptr, device, 1), CodeTimeout);
        EXPECT_EQ(controller().commands(), sent);
        EXPECT_LT(clock.nowMs() - before, 1000u);
        EXPECT_EQ(ui.messages().size(), 1u);
    }
    const int sent = controller().commands();
    EXPECT_EQ(connected::readDevice(nullptr, &value, 1), CodeTimeout);
    EXPECT_GT(controller().commands(), sent);
    EXPECT_EQ(ui.messages().size(), 2u);
    clock.setStepPerRead(0);
}

TEST_F(EmulatedControllerTest, CryostatAndTemperatureAnswerFromThePlants)
{
    bringOnline();
    float kelvin = 0;
    EXPECT_EQ(connected::cryostatRead(nullptr, &kelvin), 0);
    EXPECT_NEAR(kelvin, 293.15, 0.02);
    // The program's start-up turns the heater off: with no set point given
    // yet the fresh cryostat stays at room temperature.
    EXPECT_EQ(connected::cryostatCommand(nullptr, "A0"), 0);
    clock.advance(3600 * 1000);
    EXPECT_EQ(connected::cryostatRead(nullptr, &kelvin), 0);
    EXPECT_NEAR(kelvin, 293.15, 0.02);
    EXPECT_EQ(connected::cryostatCommand(nullptr, "T250.00"), 0);
    EXPECT_EQ(connected::cryostatCommand(nullptr, "A1"), 0);
    clock.advance(10000); // 2 K/s for 10 s
    EXPECT_EQ(connected::cryostatRead(nullptr, &kelvin), 0);
    EXPECT_NEAR(kelvin, 273.15, 0.05);
    EXPECT_EQ(connected::cryostatCommand(nullptr, "Q"), 1);
    EXPECT_EQ(ui.messages().back().caption, "Cryostat Error");
    EXPECT_EQ(lastMessage(), "?Q");

    float celsius = 0;
    EXPECT_EQ(connected::readTemperature(nullptr, &celsius), 0);
    EXPECT_NEAR(celsius, 20.0, 0.02);
}

TEST_F(EmulatedControllerTest, MicroStepperCalibrationRecordsRoundTrip)
{
    bringOnline();
    // A controller that was never calibrated keeps its factory records.
    TCalibInfo read[3]{};
    ASSERT_EQ(VorbReadMicroStepperDeviceCalib(nullptr, read, 48), 0);
    for (const TCalibInfo& c : read) {
        EXPECT_EQ(c.DatumOffset, 0);
        EXPECT_EQ(c.Linearisation, 1.0f);
        EXPECT_EQ(c.GrooveDensity, 1200);
    }
    TCalibInfo written[3] = {{-125, 1.0003125f, 1200}, {40, 0.99871f, 600}, {7, 1.25e-3f, 2400}};
    ASSERT_EQ(VorbSetMicroStepperDeviceCalib(nullptr, written, 48), 0);
    ASSERT_EQ(VorbReadMicroStepperDeviceCalib(nullptr, read, 48), 0);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(read[g].DatumOffset, written[g].DatumOffset);
        EXPECT_EQ(read[g].Linearisation, written[g].Linearisation); // bit for bit
        EXPECT_EQ(read[g].GrooveDensity, written[g].GrooveDensity);
    }
    // Another device keeps its own; the single-value calibration stays apart.
    ASSERT_EQ(VorbReadMicroStepperDeviceCalib(nullptr, read, 49), 0);
    EXPECT_EQ(read[0].DatumOffset, 0);
    int32_t single = 0;
    ASSERT_EQ(VorbReadDeviceCalib(nullptr, &single, 48), 0);
    EXPECT_EQ(single, 100);
}

TEST_F(EmulatedControllerTest, BusyLockAndActivityHoldAgainstOtherTags)
{
    bringOnline();
    struct Step {
        const char* call;
        const char* tag;
        int32_t answer;
    };
    const Step steps[] = {
        {"monitor", "ApplyBtn", 0},     {"set", "ApplyBtn", 0},      {"monitor", "ApplyBtn", 0},
        {"monitor", "RefreshTimer", 1}, {"wait", "RefreshTimer", 1}, {"set", "RefreshTimer", 1},
        {"clear", "RefreshTimer", 0},   {"wait", "WaveChange", 1},   {"clear", "ApplyBtn", 0},
        {"wait", "WaveChange", 0},      {"set", "WaveChange", 0},    {"clear", "WaveChange", 0},
        {"monitor", "ApplyBtn", 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.call) + " " + st.tag);
        const std::string call = st.call;
        const int32_t answer = call == "set"     ? VorbSetBusy(st.tag)
                               : call == "clear" ? VorbClearBusy(st.tag)
                               : call == "wait"  ? VorbWaitUntilFree(nullptr, st.tag)
                                                 : VorbMonitorBusy(st.tag);
        EXPECT_EQ(answer, st.answer);
    }
    EXPECT_EQ(VorbActive(1, "Entering EmSetup..."), 0);
    EXPECT_EQ(VorbActive(1, "Entering SignalRate..."), 1);
    EXPECT_EQ(VorbActive(0, "...Exited EmSetup"), 0);
    EXPECT_EQ(VorbActive(1, "Entering SignalRate..."), 0);
    EXPECT_EQ(VorbActive(0, "...Exited SignalRate"), 0);
    // A new initialisation starts with both free.
    EXPECT_EQ(VorbSetBusy("ApplyBtn"), 0);
    EXPECT_EQ(VorbActive(1, "Entering EmSetup..."), 0);
    EXPECT_EQ(VorbInitialiseController(nullptr), 0);
    EXPECT_EQ(VorbMonitorBusy("RefreshTimer"), 0);
    EXPECT_EQ(VorbActive(1, "Entering SignalRate..."), 0);
}

TEST_F(EmulatedControllerTest, FlashLampReadsItsVoltagePressureAndIntensity)
{
    // The lamp fires from the controller's frequency, not its own trigger.
    Registry::instance().writeDWord(Hive::LocalMachine, vexa::instrument::InstrumentKey,
                                    "NsLampExternalTrigger", 0);
    World::instance().reset();
    bringOnline();
    ASSERT_EQ(VorbSetnFEHT(nullptr, 6.5f), 0);
    ASSERT_EQ(VorbSetnFFreq(nullptr, 40.0f), 0);
    const struct {
        float kHz;
        float pressure;
        float intensity;
    } cases[] = {{40.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kHz);
        ASSERT_EQ(VorbSetnFFreq(nullptr, c.kHz), 0);
        float eht = -1, pressure = -1, intensity = -1;
        ASSERT_EQ(VorbReadnFLamp(nullptr, &eht, &pressure, &intensity), 0);
        EXPECT_FLOAT_EQ(eht, 6.5f);
        EXPECT_FLOAT_EQ(pressure, c.pressure);
        EXPECT_FLOAT_EQ(intensity, c.intensity);
    }
}

// The serial link against a far end played by the test.
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string path = ::ptsname(master);
        ASSERT_EQ(path.rfind("/dev/", 0), 0u);
        Registry::instance().writeString(Hive::LocalMachine, HardwareKey, "CommPortName", path.substr(5));
    }
    void TearDown() override { ::close(master); }
    void farEndSends(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int master = -1;
    vexa::ManualClock clock{0, 0};
    vexa::ScopedClock scopedClock{clock};
};

TEST_F(SerialLinkTest, OpensAtTheStoredSpeedOrAt4800)
{
    const std::pair<int32_t, speed_t> cases[] = {{9600, B9600}, {57600, B57600}, {38400, B4800}};
    for (auto [stored, speed] : cases) {
        SCOPED_TRACE(stored);
        Registry::instance().writeDWord(Hive::LocalMachine, HardwareKey, "CommBaudRate", uint32_t(stored));
        COMM link;
        std::string error;
        ASSERT_EQ(SerialInitInterface(link, "", error), 0) << error;
        termios t{};
        ASSERT_EQ(::tcgetattr(master, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), speed);
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    }
}

TEST_F(SerialLinkTest, MissingSettingsAndPortsAreNamed)
{
    COMM link;
    std::string error;
    EXPECT_EQ(SerialInitInterface(link, "", error), -1);
    EXPECT_EQ(error, "Vorb Registry: Cannot find port " + Registry::instance().readValue(
        Hive::LocalMachine, HardwareKey, "CommPortName")->data + " baud rate");
    Registry::instance().writeDWord(Hive::LocalMachine, HardwareKey, "CommBaudRate", 9600);
    Registry::instance().writeString(Hive::LocalMachine, HardwareKey, "CommPortName", "nothere0");
    EXPECT_EQ(SerialInitInterface(link, "", error), -1);
    EXPECT_EQ(error, "Cannot open port nothere0");
    EXPECT_EQ(SerialInitInterface(link, "\\sample\\Cryostat", error), -1);
    EXPECT_EQ(error, "Vorb Registry: Cannot find comm port name");
}

TEST_F(SerialLinkTest, RepliesEndAtTheirCharacterAndLongOnesFail)
{
    Registry::instance().writeDWord(Hive::LocalMachine, HardwareKey, "CommBaudRate", 9600);
    COMM link;
    std::string error, reply;
    ASSERT_EQ(SerialInitInterface(link, "", error), 0);
    farEndSends(std::string("M,1,1234\0R,2,", 13));
    EXPECT_EQ(SerialRead(link, reply, 11), 0);
    EXPECT_EQ(reply, "M,1,1234");
    farEndSends(std::string("77\0", 3));
    EXPECT_EQ(SerialRead(link, reply, 11), 0);
    EXPECT_EQ(reply, "R,2,77");
    farEndSends(std::string("\0", 1));
    EXPECT_EQ(SerialRead(link, reply, 11), 0x4000);
    farEndSends(std::string(79, 'x') + '\0');
    EXPECT_EQ(SerialRead(link, reply, 11), 0);
    farEndSends(std::string(80, 'x'));
    EXPECT_EQ(SerialRead(link, reply, 11), 0x8000);
    clock.setStepPerRead(50);
    EXPECT_EQ(SerialRead(link, reply, 11), 0x4000);
    EXPECT_GE(clock.nowMs(), 1000u);
}

// A controller (or cryostat) that answers each command with the reply the
// test chose for it (the hardware configuration word as a good controller
// would), on its own pseudo-terminal; lines end with the given character.
class ScriptedController : public PtyEndpoint {
public:
    explicit ScriptedController(char lineEnd = '\0') : lineEnd_(lineEnd) { start(); }
    ~ScriptedController() override { stop(); }
    void answerNextWith(const std::string& reply)
    {
        std::lock_guard lock(mutex_);
        next_ = reply;
    }
    // The hardware configuration read (the set-up) answered with `reply`.
    void answerSetUpWith(const std::string& reply)
    {
        std::lock_guard lock(mutex_);
        setUpReply_ = reply;
    }
    // Commands go unanswered until the next answerNextWith.
    void answerNothing()
    {
        std::lock_guard lock(mutex_);
        next_.reset();
    }
    // A reply sent now, answering nothing (one that comes too late).
    void sendLate(const std::string& reply) { send(reply + lineEnd_, 0, false); }
    // A reply to an earlier command, sent when the next command has come
    // in, before that command's own (a controller still busy with the
    // earlier one when the program gave up on it).
    void sendLateOnNextCommand(const std::string& reply)
    {
        std::lock_guard lock(mutex_);
        late_ = reply;
    }
    // Command lines taken so far.
    int commands()
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // Waits until the n-th command line has been taken (what to answer it
    // decided), so that what the test arms next is for the commands after
    // it; false after 10 s without it.
    bool hasTaken(int n)
    {
        std::unique_lock lock(mutex_);
        return taken_.wait_for(lock, std::chrono::seconds(10), [&] { return commands_ >= n; });
    }

private:
    void received(const char* bytes, size_t count) override
    {
        input_.append(bytes, count);
        for (size_t end; (end = input_.find(lineEnd_)) != std::string::npos;) {
            const std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            std::optional<std::string> reply;
            std::optional<std::string> late;
            {
                std::lock_guard lock(mutex_);
                reply = line == "R,55" ? std::optional<std::string>(setUpReply_) : next_;
                late.swap(late_);
                ++commands_;
            }
            taken_.notify_all();
            if (late)
                send(*late + lineEnd_, 0, false);
            if (reply)
                send(*reply + lineEnd_, end + 1, false);
        }
    }
    const char lineEnd_;
    std::mutex mutex_;
    std::optional<std::string> next_{""};
    std::optional<std::string> late_;
    std::string setUpReply_ = "R,55,15";
    int commands_ = 0;
    std::condition_variable taken_;
    std::string input_;
};

class ControllerReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(far.ok());
        for (auto [name, value] : {std::pair{"VorbInterface", 0u}, {"CommBaudRate", 9600u}, {"Debug", 0u}})
            Registry::instance().writeDWord(Hive::LocalMachine, HardwareKey, name, value);
        Registry::instance().writeString(Hive::LocalMachine, HardwareKey, "CommPortName",
                                         far.terminalPath().substr(5));
        ui.setAutoAnswerMessages(true);
        ASSERT_EQ(connected::initialiseController(nullptr), 0);
    }
    void TearDown() override
    {
        connected::reset();
        Registry::instance().deleteKey(Hive::LocalMachine, "\\Software");
    }

    // A cryostat answering as the test chooses, on the port the
    // configuration names.
    ScriptedController& scriptedCryostat()
    {
        cryostat_ = std::make_unique<ScriptedController>('\r');
        const std::string key = std::string(HardwareKey) + "\\sample\\Cryostat";
        Registry::instance().writeString(Hive::LocalMachine, key, "CommPortName",
                                         cryostat_->terminalPath().substr(5));
        Registry::instance().writeDWord(Hive::LocalMachine, key, "CommBaudRate", 9600);
        return *cryostat_;
    }

    ScriptedController far;
    std::unique_ptr<ScriptedController> cryostat_;
    vexa::ManualClock clock{1000, 0};
    vexa::ScopedClock scopedClock{clock};
    vexa::test::ScriptedUi ui;
};

TEST_F(ControllerReplies, OnlyAReplyThatFitsItsCommandIsData)
{
    enum Call { ReadDevice, Move, SlowRate, Temperature, Calibration, GratingRecord };
    struct Case { Call call; const char* reply; int code; int32_t value; };
    constexpr int32_t Untouched = -777;
    const Case cases[] = {
        {ReadDevice, "R,2,1234", 0, 1234},
        {ReadDevice, "R,2,-5", 0, -5},
        {ReadDevice, "R,2,2147483647", 0, 2147483647},
        {ReadDevice, "R,2,abc", 10, Untouched},
        {ReadDevice, "R,2,12x", 10, Untouched},
        {ReadDevice, "R,2, 5", 10, Untouched},
        {ReadDevice, "R,2,", 10, Untouched},
        {ReadDevice, "R,2,2147483648", 10, Untouched},
        {ReadDevice, "R,99,5", 10, Untouched},  // another device's answer
        {ReadDevice, "R,x,5", 10, Untouched},
        {ReadDevice, "M,2,5", 10, Untouched},   // another command's answer
        {ReadDevice, "RR,2,5", 10, Untouched},
        {Move, "M,2,9000", 0, 0},
        {Move, "M,2,abc", 10, Untouched},
        {Move, "M,3,9000", 10, Untouched},
        {SlowRate, "R,19,404890", 0, 404890},
        {SlowRate, "R,19,99999999999", 10, Untouched},
        {SlowRate, "R,19,abc", 10, Untouched},
        {Temperature, "R,18,2150", 0, 2150},
        {Temperature, "R,18,21.5", 10, Untouched},
        {Calibration, "G,2,120", 0, 120},
        {Calibration, "G,2,1e3", 10, Untouched},
        {GratingRecord, "G,48,-125,1.0003125,1200", 0, -125},
        {GratingRecord, "G,48,-125,nan,1200", 10, Untouched},
        {GratingRecord, "G,48,-125,1.0,1200x", 10, Untouched},
        {GratingRecord, "G,49,-125,1.0,1200", 10, Untouched},
        // Whole numbers beyond 32 bits, blanks, signs and missing fields.
        {GratingRecord, "G,48,2147483648,1.0,1200", 10, Untouched},
        {GratingRecord, "G,48,-2147483648,1.0,1200", 0, -2147483647 - 1},
        {GratingRecord, "G,48,-125,1.0,99999999999", 10, Untouched},
        {GratingRecord, "G,48,-125,1e39,1200", 10, Untouched},
        {GratingRecord, "G,48, -125,1.0,1200", 10, Untouched},
        {GratingRecord, "G,48,+125,1.0,1200", 10, Untouched},
        {GratingRecord, "G,48,-125,1.0, 1200", 10, Untouched},
        {GratingRecord, "G,48,-125,,1200", 10, Untouched},
        {GratingRecord, "G,48,-125,1.0", 10, Untouched},
        {GratingRecord, "G,48,-125,1.0,1200,7", 10, Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ui.clear();
        far.answerNextWith(c.reply);
        int32_t value = Untouched;
        float celsius = Untouched;
        TCalibInfo record[3]{};
        record[0].DatumOffset = Untouched;
        const auto code = c.call == ReadDevice    ? connected::readDevice(nullptr, &value, 2)
                          : c.call == Move        ? connected::setDevice(nullptr, 2, 9000)
                          : c.call == SlowRate    ? connected::readSlowRate(nullptr, &value, 0, 1)
                          : c.call == Temperature ? connected::readTemperature(nullptr, &celsius)
                          : c.call == Calibration ? connected::readDeviceCalib(nullptr, &value, 2)
                                                  : connected::readMicroStepperCalib(nullptr, record, 48);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        if (c.call == Temperature)
            value = celsius == float(Untouched) ? Untouched : int32_t(std::lround(celsius * 100));
        if (c.call == GratingRecord)
            value = record[0].DatumOffset;
        if (c.call != Move) {
            EXPECT_EQ(value, c.value);
        }
        if (c.code == 0) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            // Reported as every other failed command: one box naming the
            // command and showing the reply that came back.
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
            EXPECT_NE(ui.messages()[0].text.indexOf("Error: 10 \n"), -1);
            EXPECT_NE(ui.messages()[0].text.indexOf(QString("Returned: 'Illegal response %1'").arg(c.reply)), -1)
                << ui.messages()[0].text.toStdString();
        }
    }
}

// A controller set up again after a time-out answers the set-up's read
// for another device: the box shows the set-up's own command and what came
// back to it, what to check, and which command of the operator's was not
// sent.
TEST_F(ControllerReplies, AFailedSetUpShowsItsOwnCommandAndReply)
{
    far.answerNothing();
    clock.setStepPerRead(100);
    int32_t value = 0;
    EXPECT_EQ(connected::readDevice(nullptr, &value, 2), 0x4000);
    clock.setStepPerRead(0);
    far.answerSetUpWith("R,99,15");
    ui.clear();
    EXPECT_EQ(connected::setDevice(nullptr, 26, 0), 10);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "Error: 10 \nDevice: FENK Config (55)   \n\nCommand: Read  \nParams:   "
              "\nReturned: 'Illegal response R,99,15'   \n"
                  + OtherAnswerAdvice + "The controller was being set up for Move of Xe Shutter (26), which was not sent.\n");
}

// A reply with the right letter and device that comes after its command
// timed out (the voltage's, 1.00 kV) is left on the line, not taken for
// the next command's (6.80 kV).
TEST_F(ControllerReplies, ALateReplyIsNotTakenForTheNextCommand)
{
    far.answerNothing();
    clock.setStepPerRead(100);
    int32_t value = -1;
    EXPECT_EQ(connected::readDevice(nullptr, &value, 21), CodeTimeout);
    clock.setStepPerRead(0);
    far.sendLate("R,21,100");
    far.answerNextWith("R,21,680");
    EXPECT_EQ(connected::readDevice(nullptr, &value, 21), 0);
    EXPECT_EQ(value, 680);
    EXPECT_EQ(ui.messages().size(), 1u); // the time-out's
}

// The controller answers a command the program gave up on (the shutter's
// move, timed out or its wait aborted by the operator) only after the next
// command has been sent, past the line's clearing: that late answer is
// dropped, the command waiting meanwhile (the set-up's configuration read
// after a time-out, else the shutter's read) takes its own, and nothing
// more is reported.
TEST_F(ControllerReplies, ALateReplyThatComesAfterTheNextCommandIsDropped)
{
    constexpr int Shutter = 26;
    for (const bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted" : "timed out");
        ui.clear();
        far.answerNothing();
        vexa::test::ScriptedWaitHost host;
        if (aborted)
            QTimer::singleShot(0, [&host] { host.abort = true; });
        clock.setStepPerRead(100);
        const int sent = far.commands() + 1;
        EXPECT_EQ(connected::setDevice(nullptr, Shutter, 1), aborted ? CodeAborted : CodeTimeout);
        clock.setStepPerRead(0);
        host.abort = false;
        EXPECT_EQ(ui.messages().size(), aborted ? 0u : 1u); // the time-out's
        ASSERT_TRUE(far.hasTaken(sent));
        far.sendLateOnNextCommand("M,26,1");
        far.answerNextWith("R,26,1");
        int32_t value = -1;
        EXPECT_EQ(connected::readDevice(nullptr, &value, Shutter), 0);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(ui.messages().size(), aborted ? 0u : 1u);
        // The line is clear for the commands after it.
        far.answerNextWith("M,26,0");
        EXPECT_EQ(connected::setDevice(nullptr, Shutter, 0), 0);
    }
}

// One operation meets a confused controller and a confused cryostat: each
// is told once, the one's report not hiding the other's.
TEST_F(ControllerReplies, AnOperationTellsEachInstrumentsFaultOnce)
{
    ScriptedController& cryostat = scriptedCryostat();
    ASSERT_TRUE(cryostat.ok());
    far.answerNextWith("R,2,abc");
    cryostat.answerNextWith("Rabc");
    {
        vexa::InstrumentFaultScope operation;
        for (int i = 0; i < 2; ++i) {
            int32_t value = 0;
            float kelvin = 0;
            EXPECT_EQ(*connected::readDevice(nullptr, &value, 2), CodeIllegalReply);
            EXPECT_EQ(*connected::cryostatRead(nullptr, &kelvin), CodeIllegalReply);
        }
    }
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
    EXPECT_EQ(ui.messages()[1].text, "Cryostat read illegal response.");
}

TEST_F(ControllerReplies, OnlyATemperatureIsACryostatReading)
{
    ScriptedController& cryostat = scriptedCryostat();
    ASSERT_TRUE(cryostat.ok());
    const struct {
        const char* reply;
        int code;
        float kelvin;
    } cases[] = {
        {"R293.15", 0, 293.15f}, {"R77", 0, 77.0f}, {"R", 10, -1.0f}, {"Rabc", 10, -1.0f},
        {"R293.15x", 10, -1.0f}, {"R-5", 10, -1.0f}, {"Rnan", 10, -1.0f}, {"T293.15", 10, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ui.clear();
        cryostat.answerNextWith(c.reply);
        float kelvin = -1.0f;
        const auto code = connected::cryostatRead(nullptr, &kelvin);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_FLOAT_EQ(kelvin, c.kelvin);
        ASSERT_EQ(ui.messages().size(), c.code == 0 ? 0u : 1u);
        if (c.code != 0) {
            EXPECT_EQ(ui.messages()[0].text, "Cryostat read illegal response.");
            EXPECT_EQ(ui.messages()[0].caption, "Cryostat Comms Error");
        }
    }
}

} // namespace

// Through the library's exports, which keep their own connection: the
// library is put back to simulation (no controller port) at the end.
TEST_F(EmulatedControllerTest, PolariserReadsItsInFlagNotItsAngle)
{
    struct BackToSimulation {
        ~BackToSimulation()
        {
            Registry::instance().deleteKey(Hive::LocalMachine, "\\Software");
            VorbInitialiseController(nullptr);
        }
    } restore;
    ASSERT_EQ(VorbInitialiseController(nullptr), 0);
    ASSERT_EQ(VorbInitialiseAll(nullptr, 0, 1), 0);
    // The polariser starts at 0°: 0 steps, and still in the beam.
    for (const int32_t steps : {-1, 900, 450}) {
        SCOPED_TRACE(steps);
        if (steps >= 0) {
            ASSERT_EQ(VorbSetPolariser(nullptr, 9, 5, steps), 0);
        }
        int32_t state = -1;
        EXPECT_EQ(VorbReadPolariser(nullptr, &state, 9), 0);
        EXPECT_EQ(state, 5);
        int32_t angle = -1;
        EXPECT_EQ(VorbReadDevice(nullptr, &angle, 9), 0);
        EXPECT_EQ(angle, std::max(steps, 0));
    }
    EXPECT_NEAR(World::instance().bench().polariserDeg[0], 45.0, 1e-9);
}

namespace {

// A test's own emulated controller beside the one the program started: the
// world stays driven when the test's goes away (the program's scans read a
// flat spectrum after it did).
TEST(EmulatedControllers, OneGoingAwayLeavesTheWorldToTheOther)
{
    // The controller library's own emulator, started by a test before, may
    // drive the world as well: the count is taken against it.
    vexa::instrument::World& world = vexa::instrument::World::instance();
    const int before = world.attachments();
    {
        EmulatedController program{ControllerSettings{}};
        {
            EmulatedController tests{ControllerSettings{}};
            EXPECT_EQ(world.attachments(), before + 2);
        }
        EXPECT_EQ(world.attachments(), before + 1);
        EXPECT_TRUE(world.attached());
    }
    EXPECT_EQ(world.attachments(), before);
    EXPECT_EQ(world.attached(), before > 0);
}

} // namespace
