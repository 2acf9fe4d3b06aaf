// Lamps and the port table.

#include "DeviceTestSupport.h"
#include "hardware/TArmDevice.h"
#include "hardware/TPorts.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

// Runs the lamps and the port table against a scripted controller. A case first writes registry
// keys, then builds the lamp or TPorts from them, because the objects take their set-up from those
// keys. Switching a lamp leaves a record in ctl.calls, which is compared as an exact list, so the
// order of commands counts. Refusals set in ctl.answers and ctl.failDevice stay in force until
// they are cleared. The lamps that steer the excitation mirrors get them through
// ExcitationMirrors, after LoadParams has run on the mirror device.
class LampTest : public DeviceTest {
protected:
    void lampKey(const std::string& lamp, int32_t port, const std::string& name = "")
    {
        setInt(hw("Lamps\\" + lamp), "Present", 1);
        setInt(hw("Lamps\\" + lamp), "Port", port);
        // Without a name no Name value is written at all, which is not the same as storing an
        // empty one.
        if (!name.empty())
            setString(hw("Lamps\\" + lamp), "Name", name);
    }
    HardwareKey lamp(const std::string& name) const { return HardwareKey(hw("Lamps\\" + name)); }
    // The excitation arm's two port mirrors (5 and 29), mirror 2 paired with 1.
    void excitationMirrors()
    {
        const std::string mono = monoKeyPath(ArmExcitation);
        // Both mirrors are needed to tell the ports apart. In the cases below, port 1 is device 5
        // at 1 with device 29 at 1, and port 2 is device 5 at 1 with device 29 at 0.
        for (auto [sub, dev] : {std::pair{"\\Mirror1", 5}, std::pair{"\\Mirror2", 29}}) {
            setInt(mono + sub, "Present", 1);
            setInt(mono + sub, "DeviceNum", dev);
        }
        setInt(mono + "\\Mirror2", "MonoPort", 1);
    }
};

TEST_F(LampTest, PortTableOfLamps)
{
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> present; // lamp key, port
        std::array<const char*, 3> names;                    // "" when no lamp is installed
        int32_t count;
    };
    // The count is not the number of names. Two lamps sharing port 1 give 2 although only ns is
    // listed, and a lamp on port 3 gives 1 although no port has a name.
    const Row table[] = {
        {"none: the external source on port 0", {}, {"Special", "", ""}, 1},
        {"all three", {{"us", 1}, {"ns", 0}, {"Xe", 2}}, {"ns", "us", "Xe"}, 3},
        {"ns replaces us on port 1", {{"us", 1}, {"ns", 1}}, {"", "ns", ""}, 2},
        {"a port beyond 2 is not entered", {{"Xe", 3}}, {"", "", ""}, 1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // The rows share one registry, so a lamp of the row before would still be present without
        // this.
        reg().deleteKey(Hive::LocalMachine, hw("Lamps"));
        for (const auto& [key, port] : row.present)
            lampKey(key, port, key);
        // All three lamps are built in every row. One whose key the row did not write must count
        // as not installed, so the table has to look beyond the pointer being set.
        TusLamp us(lamp("us"), nullptr);
        TnFLamp ns(lamp("ns"));
        TShutteredLamp xe(lamp("Xe"));
        TPorts ports(&us, &ns, &xe, nullptr, nullptr);
        EXPECT_EQ(ports.LampCount, row.count);
        for (int port = 0; port < 3; ++port) {
            SCOPED_TRACE(port);
            const std::string expected = row.names[static_cast<size_t>(port)];
            EXPECT_EQ(ports.IsLampInstalled(port), !expected.empty());
            // The marker shows that GetLampName leaves the caller's string alone on an empty port,
            // rather than clearing it.
            std::string name = "unchanged";
            ports.GetLampName(port, name);
            EXPECT_EQ(name, expected.empty() ? "unchanged" : expected);
            if (expected.empty()) {
                try {
                    ports.GetLamp(port);
                    // Reached only when GetLamp returns, so a missing exception fails the test
                    // instead of passing unnoticed.
                    ADD_FAILURE() << "no exception";
                } catch (const Exception& e) {
                    EXPECT_STREQ(e.what(), "No lamp installed on that port");
                }
            }
        }
        // Only a set-up with no lamp key at all makes port 0 the special source. The lamp on port
        // 3 enters no port, yet it is enough to turn the special source off.
        EXPECT_EQ(ports.IsSpecial(0), row.present.empty());
    }
}

TEST_F(LampTest, PortTableOfDetectors)
{
    // Detector1 and Detector3 share port 2 on purpose, Detector2 takes port 0, and port 1 stays
    // empty for the check of a free port.
    for (auto [key, port] : {std::pair{"Detector1", 2}, std::pair{"Detector3", 2}, std::pair{"Detector2", 0}}) {
        setInt(armKeyPath(ArmEmission1) + "\\" + key, "Present", 1);
        setInt(armKeyPath(ArmEmission1) + "\\" + key, "Port", port);
        setString(armKeyPath(ArmEmission1) + "\\" + key, "Name", key);
    }
    TArmDevice em1(TArmDevice::KeysOf(ArmEmission1));
    // No detector key is written for this arm, so the device exists but must report no detector.
    TArmDevice em2(TArmDevice::KeysOf(ArmEmission2));
    TPorts ports(nullptr, nullptr, nullptr, &em1, &em2);
    EXPECT_TRUE(ports.Arm1HasDetector);
    EXPECT_FALSE(ports.Arm2HasDetector);
    EXPECT_EQ(ports.GetDetector(1, 2).Name, "Detector3"); // the later one on port 2
    EXPECT_EQ(ports.GetDetector(1, 0).Name, "Detector2");
    EXPECT_FALSE(ports.IsDetectorInstalled(1, 1));
    try {
        ports.GetDetector(2, 1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Ports are numbered from 0 in the call but lettered from A in the message, so port 1
        // reads as Port B.
        EXPECT_STREQ(e.what(), "No detector installed on Arm 2, Port B");
    }
}

TEST_F(LampTest, NanosecondLampSwitching)
{
    lampKey("ns", 0);
    // A stored frequency of 0 leaves nothing to flash at: SwitchOn fails with 1 before it sends a
    // command.
    setFloat(hw("Lamps\\ns"), "Frequency", 0.0);
    {
        TnFLamp ns(lamp("ns"));
        EXPECT_EQ(ns.SwitchOn(), 1);
        EXPECT_TRUE(ctl.calls.empty());
    }
    setFloat(hw("Lamps\\ns"), "Frequency", 40.0);
    setFloat(hw("Lamps\\ns"), "EHT", 7.5);
    // Built anew after both values are stored, so that the lamp starts from them and not from the
    // 0 above.
    TnFLamp ns(lamp("ns"));
    ASSERT_EQ(ns.SwitchOn(), 0);
    // The EHT goes out before the frequency, so the lamp has its voltage set by the time it starts
    // to flash.
    EXPECT_EQ(ctl.calls, (std::vector<std::string>{"SetnFEHT 7.5", "SetnFFreq 40"}));
    EXPECT_TRUE(ns.IsOn());
    // A lamp that could not be stopped still flashes: it stays on.
    ctl.answers["SetnFFreq"] = 5;
    // The controller answers 5 but the caller gets 1: this lamp reports a failed switch with its
    // own code. The microsecond lamp below hands the controller's code through.
    EXPECT_EQ(ns.SwitchOff(), 1);
    EXPECT_TRUE(ns.IsOn());
    ctl.answers.clear();
    EXPECT_EQ(ns.SwitchOff(), 0);
    EXPECT_FALSE(ns.IsOn());
}

TEST_F(LampTest, NanosecondLampStatus)
{
    lampKey("ns", 0);
    setInt(hw("Lamps\\ns"), "MuxChan", 3);
    TnFLamp ns(lamp("ns"));
    ns.SetOn(true);
    ctl.slowRateCounts = 123;
    EXPECT_EQ(ns.ReadStatus(), 0);
    EXPECT_FLOAT_EQ(ns.Intensity, 5.0f);
    // The counter's reading is multiplied by ten, 123 counts giving 1230 flashes per second.
    EXPECT_FLOAT_EQ(ns.SignalRate, 1230.0f);
    ctl.answers["ReadnFLamp"] = 2;
    // Here the controller's own code is returned, and the rate is still filled in, from the
    // frequency set.
    EXPECT_EQ(ns.ReadStatus(), 2);
    EXPECT_FLOAT_EQ(ns.SignalRate, 10000.0f); // frequency x 1000 x 10 without a reading
}

TEST_F(LampTest, FineFrequencyByControllerVersions)
{
    // Both versions have to be high enough. V2 with V3 is the lowest pair that passes, lowering
    // either one turns the fine frequency off, and a version that cannot be read counts as too
    // low.
    const struct { const char* fpga; const char* uproc; bool fine; } table[] = {
        {"V2", "V3", true}, {"V3", "V4", true}, {"V1", "V3", false}, {"V2", "V2", false}, {"Unknown", "V3", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.fpga) + row.uproc);
        EXPECT_EQ(TusLamp::FineFrequencyFor(row.fpga, row.uproc), row.fine);
    }
}

TEST_F(LampTest, MicrosecondLampProgramsUnderTheBusyLockAndOpensItsShutter)
{
    excitationMirrors();
    lampKey("us", 1);
    setFloat(hw("Lamps\\us"), "FrequencyFine", 12.5);
    setInt(hw("Lamps\\us"), "Latency", 3);
    setInt(hw("Lamps\\us\\Shutter"), "Present", 1);
    setInt(hw("Lamps\\us\\Shutter"), "DeviceNum", 25);
    THUXParams versions(HardwareRootKey);
    // This pair allows the fine frequency, which is why SetuFLampFine with 12.5 is expected below
    // and not the whole-number command.
    versions.FpgaVersion = "V2";
    versions.UprocVersion = "V3";
    TDualMirrorDevice mirrors(monoKeyPath(ArmExcitation));
    mirrors.LoadParams();
    TusLamp us(lamp("us"), &versions);
    // The lamp only points at the mirrors. They are declared before it and so outlive it.
    us.ExcitationMirrors = &mirrors;
    ASSERT_TRUE(us.HasShutter);
    ASSERT_EQ(us.SwitchOn(), 0);
    // The light path comes first: both mirrors to port 1, then the shutter. Latency and frequency
    // are two separate programmings, each with its own wait, busy mark and release, so the lock is
    // never held across both.
    EXPECT_EQ(ctl.calls, (std::vector<std::string>{
                             "SetDevice 5 1", "SetDevice 29 1", "SetDevice 25 1",
                             "WaitUntilFree SetuFLamp", "SetBusy SetuFLamp", "SetuFLampLatency 3",
                             "ClearBusy SetuFLamp", "WaitUntilFree SetuFLamp", "SetBusy SetuFLamp",
                             "SetuFLampFine 12.5 -1", "ClearBusy SetuFLamp"}));
    EXPECT_TRUE(us.On);
    EXPECT_EQ(mirrors.CurrentPort, 1);

    // Refused programming leaves the lamp on; a busy controller gets nothing.
    ctl.calls.clear();
    ctl.answers["SetuFLampFine"] = 4;
    // The busy lock and the port were fine here; only the command was refused, and its code 4
    // comes back unchanged.
    EXPECT_EQ(us.SwitchOff(), 4);
    EXPECT_TRUE(us.On);
    ctl.answers.clear();
    ctl.calls.clear();
    // One failed wait is scripted. SwitchOff must stop right there, without marking the controller
    // busy, since it would then release a lock it never held.
    ctl.waitAnswers = {1};
    EXPECT_EQ(us.SwitchOff(), 1);
    EXPECT_EQ(ctl.calls, std::vector<std::string>{"WaitUntilFree SetuFLamp"});
    EXPECT_TRUE(us.On);
    ctl.calls.clear();
    EXPECT_EQ(us.SwitchOff(), 0);
    // The close is sent only now. A confirmed close is not sent twice, so its appearance here
    // shows that the two failed attempts left the shutter open. The mirrors are not moved for
    // switching off.
    EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 25 0"});
    EXPECT_FALSE(us.On);
}

TEST_F(LampTest, ShutteredLampFollowsItsShutter)
{
    excitationMirrors();
    lampKey("Xe", 2, "Xe Lamp");
    setInt(hw("Lamps\\Xe\\Shutter"), "Present", 1);
    setInt(hw("Lamps\\Xe\\Shutter"), "DeviceNum", 26);
    TDualMirrorDevice mirrors(monoKeyPath(ArmExcitation));
    mirrors.LoadParams();
    TShutteredLamp xe(lamp("Xe"));
    xe.ExcitationMirrors = &mirrors;
    // The shutter's device refuses, and since this lamp's state follows its shutter, the refusal
    // keeps it from counting as on.
    ctl.failDevice[26] = 8;
    EXPECT_EQ(xe.SwitchOn(), 8);
    EXPECT_FALSE(xe.On);
    ctl.failDevice.clear();
    ctl.calls.clear();
    ASSERT_EQ(xe.SwitchOn(), 0);
    // Port 2 differs from port 1 in the second mirror only, which goes to 0. The shutter opens
    // last, once the path is set.
    EXPECT_EQ(ctl.deviceCalls(), (std::vector<std::string>{"SetDevice 5 1", "SetDevice 29 0", "SetDevice 26 1"}));
    EXPECT_TRUE(xe.On);
    ASSERT_EQ(xe.SwitchOff(), 0);
    EXPECT_FALSE(xe.On);
}

// A shutter switch the controller did not answer (time-out, garbled reply)
// may have been carried out: the shutter's state is unknown, and the next
// switch is sent whatever the lamp believed. Only a switch the controller
// confirmed lets the same switch be left out. Both lamps with a shutter.
TEST_F(LampTest, AShutterSwitchGivenUpOnIsSentAgain)
{
    excitationMirrors();
    lampKey("Xe", 2, "Xe Lamp");
    setInt(hw("Lamps\\Xe\\Shutter"), "Present", 1);
    setInt(hw("Lamps\\Xe\\Shutter"), "DeviceNum", 26);
    lampKey("us", 1);
    setInt(hw("Lamps\\us\\Shutter"), "Present", 1);
    setInt(hw("Lamps\\us\\Shutter"), "DeviceNum", 25);
    TDualMirrorDevice mirrors(monoKeyPath(ArmExcitation));
    mirrors.LoadParams();
    TShutteredLamp xe(lamp("Xe"));
    TusLamp us(lamp("us"), nullptr);
    constexpr int32_t TimedOut = 0x4000;
    struct Case {
        // The base type lets one body run for both lamps, which must keep the same shutter rule.
        TControlledLamp* lamp;
        int32_t shutter;
    };
    for (const Case& c : {Case{&xe, 26}, Case{&us, 25}}) {
        SCOPED_TRACE(c.shutter);
        c.lamp->ExcitationMirrors = &mirrors;
        const std::string open = "SetDevice " + std::to_string(c.shutter) + " 1";
        const std::string close = "SetDevice " + std::to_string(c.shutter) + " 0";
        // Returns this lamp's shutter commands since the last call and empties the record, so each
        // check covers one step. Mirror moves and lamp programming are left out because they may
        // be repeated freely.
        auto shutterCalls = [&] {
            std::vector<std::string> out;
            for (const std::string& call : ctl.deviceCalls())
                if (call == open || call == close)
                    out.push_back(call);
            ctl.calls.clear();
            return out;
        };
        ASSERT_EQ(c.lamp->SwitchOn(), 0);
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{open});
        // Confirmed open: switching on again leaves the shutter alone.
        ASSERT_EQ(c.lamp->SwitchOn(), 0);
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{});
        // The close times out; the lamp still counts as on, but the next
        // switch-on opens the shutter again.
        ctl.failDevice[c.shutter] = TimedOut;
        EXPECT_EQ(c.lamp->SwitchOff(), TimedOut);
        EXPECT_TRUE(c.lamp->On);
        ctl.failDevice.clear();
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{close});
        ASSERT_EQ(c.lamp->SwitchOn(), 0);
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{open});
        // An open given up on: the next switch-off closes, though the lamp
        // never counted as on; a confirmed close is not sent twice.
        ASSERT_EQ(c.lamp->SwitchOff(), 0);
        // Drops the confirmed close just made, so that the next check sees the failed open alone.
        ctl.calls.clear();
        ctl.failDevice[c.shutter] = TimedOut;
        EXPECT_EQ(c.lamp->SwitchOn(), TimedOut);
        ctl.failDevice.clear();
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{open});
        ASSERT_EQ(c.lamp->SwitchOff(), 0);
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{close});
        EXPECT_FALSE(c.lamp->On);
        ASSERT_EQ(c.lamp->SwitchOff(), 0);
        EXPECT_EQ(shutterCalls(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace vexa::test
