// Arms: the port mirrors, detector selection, the arm's settings and their
// record in a file, the count readout and the arm's start-up.

#include "hardware/ControllerDevices.h"
#include "DeviceTestSupport.h"
#include "hardware/DeviceTexts.h"
#include "hardware/TArmDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexa::test {
namespace {

// The native file's reader and writer as far as the arm record uses them.
struct ByteWriter {
    std::string bytes;
    // Values are appended as the raw bytes of the host's memory, with no padding between fields.
    // The byte order of a record is therefore that of the machine: 45.0f, 0x42340000, comes out as
    // 00 00 34 42 on a little-endian one.
    void put(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
    void writeByte(uint8_t v) { put(&v, 1); }
    void writeFloat(float v) { put(&v, 4); }
    void writeInt16(int16_t v) { put(&v, 2); }
    // Strings carry no length, just a closing NUL, so a name with a NUL inside would be read back
    // cut short and the fields after it would be misplaced.
    void writeNulString(const std::string& s) { bytes += s; bytes += '\0'; }
};
struct ByteReader {
    std::string bytes;
    size_t pos = 0;
    // The subtraction is unsigned and relies on pos <= bytes.size(). That holds because pos moves
    // only after the check here, and readNulString sets it at most one past the last byte.
    void get(void* p, size_t n)
    {
        if (bytes.size() - pos < n)
            throw std::runtime_error("Read beyond end of file");
        std::memcpy(p, bytes.data() + pos, n);
        pos += n;
    }
    uint8_t readByte() { uint8_t v; get(&v, 1); return v; }
    float readFloat() { float v; get(&v, 4); return v; }
    int16_t readInt16() { int16_t v; get(&v, 2); return v; }
    // The search starts at pos, so with nothing left to read it finds no NUL and throws, and pos
    // then stays where it was.
    std::string readNulString()
    {
        const size_t end = bytes.find('\0', pos);
        if (end == std::string::npos)
            throw std::runtime_error("Read beyond end of file");
        std::string s = bytes.substr(pos, end - pos);
        pos = end + 1;
        return s;
    }
};

// The helpers write registry keys that the devices read when they are built or load their
// parameters, so a test must call them before it creates the device.
class ArmTest : public DeviceTest {
protected:
    // Two mirrors of the first emission arm; mirror 2 pairs with MonoPort.
    void mirrorKeys(int32_t monoPort)
    {
        // A second call overwrites MonoPort and leaves the other keys as they were, so the table
        // tests can call this once per row.
        const std::string mono = monoKeyPath(ArmEmission1);
        setInt(mono + "\\Mirror1", "Present", 1);
        setInt(mono + "\\Mirror1", "DeviceNum", DevEm1Mirror1);
        setInt(mono + "\\Mirror2", "Present", 1);
        setInt(mono + "\\Mirror2", "DeviceNum", DevEm1Mirror2);
        setInt(mono + "\\Mirror2", "MonoPort", monoPort);
    }
    void detectorKey(int arm, int index, int32_t port, const std::string& name)
    {
        // The index is the detector's slot in the arm, independent of the port it sits on. A slot
        // without a key counts as not fitted.
        const std::string key = TArmDevice::KeysOf(arm).Detectors[static_cast<size_t>(index)];
        setInt(key, "Present", 1);
        setInt(key, "Port", port);
        setInt(key, "MuxChan", 11);
        setInt(key, "Kind", 0);
        setString(key, "Name", name);
    }
};

// Expected moves follow from MonoPort. Port 2 sends mirror 1 to MonoPort and mirror 2 to 0. Port 0
// or 1 sends mirror 1 to the port number, and mirror 2 to 1 only if that port equals MonoPort;
// otherwise mirror 2 can stay where it is, because its position does not matter. With MonoPort 1,
// port 2 gives 6 to 1 and 30 to 0, while port 0 gives just 6 to 0.
TEST_F(ArmTest, SelectPortMovesTheMirrorPairAndReadPortGivesItBack)
{
    struct Row { int32_t monoPort; int port; std::vector<std::string> moves; };
    const Row table[] = {
        {0, 0, {"SetDevice 6 0", "SetDevice 30 1"}},
        {1, 0, {"SetDevice 6 0"}},
        {0, 1, {"SetDevice 6 1"}},
        {1, 1, {"SetDevice 6 1", "SetDevice 30 1"}},
        {0, 2, {"SetDevice 6 0", "SetDevice 30 0"}},
        {1, 2, {"SetDevice 6 1", "SetDevice 30 0"}},
        {1, 3, {}}, // no such port: nothing moves
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.monoPort) + " " + std::to_string(row.port));
        mirrorKeys(row.monoPort);
        TDualMirrorDevice pair(monoKeyPath(ArmEmission1));
        pair.LoadParams();
        // Calls made before this point are dropped, so that the comparison sees the moves of
        // SelectPort alone.
        ctl.calls.clear();
        // A port beyond 2 is not reported as an error: the result is still 0, and the empty list
        // of moves is what shows that it was ignored.
        ASSERT_EQ(pair.SelectPort(row.port), 0);
        EXPECT_EQ(ctl.deviceCalls(), row.moves);
        if (row.port > 2)
            continue;
        // The controller reports the positions the mirrors were sent to.
        ctl.readSteps[DevEm1Mirror1] = static_cast<int32_t>(pair.Mirror1->Position);
        ctl.readSteps[DevEm1Mirror2] = static_cast<int32_t>(pair.Mirror2->Position);
        // Mirror 2 starts at 1 where it is not moved.
        if (row.moves.size() == 1)
            ctl.readSteps[DevEm1Mirror2] = 1;
        EXPECT_EQ(pair.ReadPort(), row.port);
    }
}

// Mirror 2 counts only while mirror 1 stands at MonoPort: position 0 then means port 2. Otherwise
// the port is mirror 1's position, and a position outside 0 and 1 reads as port 0. With MonoPort
// 1, positions 1,0 give port 2, positions 0,0 give port 0 and positions 2,0 give port 0.
TEST_F(ArmTest, ReadPortTableOfMirrorPositions)
{
    struct Row { int32_t monoPort; int32_t p1; int32_t p2; int port; };
    const Row table[] = {
        {0, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 2}, {0, 1, 0, 1},
        {1, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 2}, {1, 2, 0, 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.monoPort) + ": " + std::to_string(row.p1) + "," + std::to_string(row.p2));
        mirrorKeys(row.monoPort);
        TDualMirrorDevice pair(monoKeyPath(ArmEmission1));
        pair.LoadParams();
        ctl.readSteps = {{DevEm1Mirror1, row.p1}, {DevEm1Mirror2, row.p2}};
        EXPECT_EQ(pair.ReadPort(), row.port);
        // Reading also refreshes CurrentPort, which GetSettings uses to find the detector.
        EXPECT_EQ(pair.CurrentPort, row.port);
    }
}

TEST_F(ArmTest, SingleMirrorGoesToThePortNumber)
{
    mirrorKeys(0);
    TDualMirrorDevice pair(monoKeyPath(ArmEmission1));
    // The type is set before LoadParams. Mirror 2 is marked present in the registry, yet port 2
    // goes straight to mirror 1 as a position and mirror 2 gets no command.
    pair.SetMonoType(TDualMirrorDevice::SingleMirrorType);
    pair.LoadParams();
    ASSERT_EQ(pair.SelectPort(2), 0);
    EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 6 2"});
    // A refused move hands the controller's code back to the caller, and CurrentPort keeps the
    // last port that was reached.
    ctl.failDevice[DevEm1Mirror1] = 7;
    EXPECT_EQ(pair.SelectPort(1), 7);
    EXPECT_EQ(pair.CurrentPort, 2);
}

// Slots 0 and 2 are fitted and slot 1 is not. A result of 0 from DetectorOnPort is ambiguous: it
// means slot 0 for port 1, but no detector for port 2. GetSettings resolves this through the name,
// "None" in the second case.
TEST_F(ArmTest, DetectorOnPortAndSettingsNameTheDetectorOrNone)
{
    detectorKey(ArmEmission1, 0, 1, "Red PMT");
    detectorKey(ArmEmission1, 2, 0, "TCSPC PMT");
    TArmDevice arm(TArmDevice::KeysOf(ArmEmission1));
    EXPECT_EQ(arm.DetectorOnPort(0), 2);
    EXPECT_EQ(arm.DetectorOnPort(1), 0);
    EXPECT_EQ(arm.DetectorOnPort(2), 0);

    const struct { uint8_t port; uint16_t index; const char* name; } table[] = {
        {0, 2, "TCSPC PMT"}, {1, 0, "Red PMT"}, {2, 0, "None"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.port);
        // CurrentPort is set directly, so no mirror has to move for the settings to see another
        // port.
        arm.Mirrors->CurrentPort = row.port;
        TWaveArmSettings s;
        // A leftover name shows that GetSettings overwrites the field even when no detector is on
        // the port.
        s.DetName = "stale";
        arm.GetSettings(s);
        EXPECT_EQ(s.DetIndex, row.index);
        EXPECT_EQ(s.DetName, row.name);
    }
}

TEST_F(ArmTest, SettingsTakeTheDevicesPositions)
{
    const std::string mono = monoKeyPath(ArmExcitation);
    rangedKey(mono, DevExMono, 350.0, 200.0, 900.0, 0.05);
    setInt(mono + "\\MonoInfo", "MonoTypeNum", 2);
    rangedKey(armKeyPath(ArmExcitation) + "\\Polariser", DevExPolariser, 0.0, 0.0, 90.0, 0.1);
    detectorKey(ArmExcitation, 0, 0, "Reference");
    TArmDevice arm(TArmDevice::KeysOf(ArmExcitation));
    int32_t mode = 0;
    ASSERT_EQ(arm.Initialise(mode), 0);
    // This has to follow Initialise, which sends the polariser to its initial angle, 0 here. The
    // wavelength is left at its initial 350 so that both sources of a position are covered.
    ASSERT_EQ(arm.Polariser->SetPolariser(true, 45.0f), 0);
    TWaveArmSettings s;
    arm.GetSettings(s);
    EXPECT_FLOAT_EQ(s.Wavelength, 350.0f);
    EXPECT_EQ(s.PolIn, 1);
    EXPECT_FLOAT_EQ(s.PolAngle, 45.0f);
    EXPECT_EQ(s.DetName, "Reference");
}

// The monochromator is moved first: 350 in steps of 0.05 is the 7000 of the single expected call.
// Its failure code 6 becomes the result of Initialise, and mode, passed by reference, turns to -1,
// after which the polariser is set up without a controller command.
TEST_F(ArmTest, FailingDeviceTakesTheRestOfTheArmOffline)
{
    const std::string mono = monoKeyPath(ArmExcitation);
    rangedKey(mono, DevExMono, 350.0, 200.0, 900.0, 0.05);
    setInt(mono + "\\MonoInfo", "MonoTypeNum", 2);
    rangedKey(armKeyPath(ArmExcitation) + "\\Polariser", DevExPolariser, 10.0, 0.0, 90.0, 0.1);
    ctl.failDevice[DevExMono] = 6;
    TArmDevice arm(TArmDevice::KeysOf(ArmExcitation));
    int32_t mode = 0;
    EXPECT_EQ(arm.Initialise(mode), 6);
    EXPECT_EQ(mode, -1);
    // The polariser still took its initial angle, without the controller.
    EXPECT_FLOAT_EQ(arm.Polariser->Position, 10.0f);
    EXPECT_EQ(ctl.deviceCalls(), std::vector<std::string>{"SetDevice 1 7000"});
}

TEST_F(ArmTest, WaveArmSettingsRecordBytes)
{
    TWaveArmSettings s;
    s.PolIn = 1;
    s.PolAngle = 45.0f;   // 0x42340000
    s.Slit = 2.5f;        // 0x40200000
    s.DetIndex = 2;
    s.DetName = "PMT";
    s.Wavelength = 500.0f; // 0x43FA0000
    // The length is given explicitly because the record contains NULs, at the first of which a
    // plain C string would end. It adds up as 1 for PolIn, 4 for PolAngle, 4 for Slit, 2 for
    // DetIndex, 4 for "PMT" with its NUL and 4 for Wavelength, 19 in all.
    const std::string expected("\x01"
                               "\x00\x00\x34\x42"
                               "\x00\x00\x20\x40"
                               "\x02\x00"
                               "PMT\x00"
                               "\x00\x00\xFA\x43",
                               19);
    ByteWriter w;
    s.WriteToFile(w);
    EXPECT_EQ(w.bytes, expected);
    EXPECT_EQ(s.RecordSize(), 19);
    EXPECT_EQ(static_cast<const TArmSettings&>(s).RecordSize(), 19); // virtual

    ByteReader r{expected};
    TWaveArmSettings back;
    back.ReadFromFile(r);
    // Reading must consume the whole record, or whatever follows it in a file would be read from
    // the wrong place.
    EXPECT_EQ(r.pos, 19u);
    EXPECT_EQ(back.PolIn, 1);
    EXPECT_EQ(back.DetIndex, 2);
    EXPECT_EQ(back.DetName, "PMT");
    EXPECT_FLOAT_EQ(back.Wavelength, 500.0f);

    // The base record lacks the 4 bytes of the wavelength, hence 19 - 4 = 15. Assigning a wave
    // arm's settings to it copies the common fields and leaves its own record type unchanged.
    TArmSettings plain;
    plain.Assign(s);
    EXPECT_EQ(plain.RecordSize(), 15);
    TWaveArmSettings copy;
    copy.Assign(s);
    EXPECT_FLOAT_EQ(copy.Wavelength, 500.0f);

    // Twelve bytes are the 11 of the fixed fields and the "P", so the numeric reads succeed and it
    // is the name that throws.
    ByteReader cut{expected.substr(0, 12)}; // the name's NUL is missing
    EXPECT_THROW(back.ReadFromFile(cut), std::runtime_error);
}

TEST_F(ArmTest, CountReadoutTextsAndPanels)
{
    // Negative values are error codes, not counts. -30, -20 and -10 have texts of their own; the
    // other negative values tried share the general one, even one as large as -1e300.
    const struct { int decimals; double value; const char* text; } table[] = {
        {2, 2.5, "2.50"}, {0, 12345.0, "12345"}, {0, -30, "(Mux Err)"}, {0, -20, "(Wemb Err)"},
        {0, -10, "(Darvo Err)"}, {0, -5, "(Error)"}, {0, -1e300, "(Error)"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(countText(row.decimals, row.value), row.text);
    }
    TArmDevice arm(TArmDevice::KeysOf(ArmEmission2));
    arm.ShowCountPanel();
    EXPECT_TRUE(display.panelVisible("PanelEm2Count"));
    EXPECT_EQ(display.alignedWith("PanelEm2Count"), "PanelEm2");
    EXPECT_EQ(display.text("ValueEm2Count"), "0");
    arm.ShowCount(0, -20);
    EXPECT_EQ(display.text("ValueEm2Count"), "(Wemb Err)");
    arm.HideCountPanel();
    EXPECT_FALSE(display.panelVisible("PanelEm2Count"));
}

// Blanks around the number are accepted. The refused texts include forms that strtod would take,
// such as "nan", "inf" and "0x10", and 1e39, which fits a double but not a float. The literals
// with a NUL are split before a digit because "\0" followed by 5 would otherwise be read as one
// octal escape.
TEST(DeviceTexts, TypedNumberTakesOnlyAWholeDecimalText)
{
    using namespace std::string_literals;
    const struct { std::string text; double value; } good[] = {
        {"12", 12}, {" 12.5\t", 12.5}, {"-3e2", -300}, {"+0.25", 0.25},
    };
    for (const auto& row : good) {
        SCOPED_TRACE(row.text);
        double value = -1;
        EXPECT_TRUE(parseTypedNumber(row.text, value));
        EXPECT_EQ(value, row.value);
    }
    // A NUL is trailing garbage like any other: what follows it must not be
    // dropped unseen.
    for (const std::string& bad : {"12\0abc"s, "12\0"s, "\0"s "12"s, "1\0" "5"s, "12abc"s, "nan"s,
                                   "inf"s, "0x10"s, ""s, "1e39"s}) {
        // PrintToString shows a NUL as an escape, so texts that differ only after it can be told
        // apart in a failure message.
        SCOPED_TRACE(testing::PrintToString(bad));
        double value = -1;
        EXPECT_FALSE(parseTypedNumber(bad, value));
        // A refused text leaves the caller's value untouched.
        EXPECT_EQ(value, -1);
    }
}

} // namespace
} // namespace vexa::test
