// The controller protocol layer's own rules, against values written out by
// hand: reply parsing, time-outs, stepper blocks byte by byte, the error
// report, device names and stepper keys, registry reads and the trace file.

#include "controllerlib/SerialLink.h"
#include "controllerlib/VorbProtocol.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/VorbTrace.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace vexa::vorb;
using vexa::Hive;
using vexa::Registry;

// ParseRetStr works in place: the reply goes in by reference and comes out as the bare value (code
// 0) or as the message text (code 10 or 13). On success the echoed command letter and device
// number are cut off, so "M,1,1234" leaves "1234" and "R,19,0" leaves "0".
TEST(ControllerProtocol, ParsesRepliesIntoValueOrCode)
{
    struct Case { const char* command; const char* reply; int code; const char* text; };
    // The same C reply is accepted for one command and refused for the other, so the outcome
    // depends on the command sent as well as on the reply. String literals with hex escapes are
    // split, as in "\x7F" "1", because an escape takes in every hex digit that follows it. Byte
    // 0xB5 is shown as it is, while 0x85 comes out escaped.
    const Case cases[] = {
        {"M,1,1234", "M,1,1234", 0, "1234"},
        {"M,1,1234", "M,1", 10, "Illegal response M,1"},
        {"M,1,1234", "M1234", 10, "Illegal response M1234"},
        {"I,48,77,1", "I,48,-2", 13, "Initialise checksum "},
        {"I,48,77,1", "I,49,-2", 10, "Illegal response I,49,-2"}, // another device's mismatch
        {"R,1", "R,1,-25", 0, "-25"},     // only exactly "-2" is the checksum answer
        {"R,1", "R,1,-2x", 10, "Illegal response R,1,-2x"},
        {"R,1", "R,1,", 10, "Illegal response R,1,"},
        {"R,55", "R,55,15", 0, "15"},
        {"R,19,0,10", "R,19,0", 0, "0"},
        {"C,48,2,-1,0.5,600", "C,48,-1,0.5,600", 0, "-1,0.5,600"},
        {"C,48,-1", "C,48,-1,0.5,600", 10, "Illegal response C,48,-1,0.5,600"},
        // What came back is shown as it came, bytes that do not print
        // escaped: line noise, a garbled separator, a stray backslash.
        {"R,1", "R\x7F" "1\x7F" "5", 10, "Illegal response R\\x7F1\\x7F5"},
        {"R,1", "R,1,\x01\t7", 10, "Illegal response R,1,\\x01\\x097"},
        {"R,1", "R,1,\\5", 10, "Illegal response R,1,\\\\5"},
        {"R,1", "R,1,5\xB5\x85", 10, "Illegal response R,1,5\xB5\\x85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The call overwrites its argument, so each row works on its own copy of the table's text.
        std::string reply = c.reply;
        EXPECT_EQ(ParseRetStr(reply, c.command), c.code);
        EXPECT_EQ(reply, c.text);
    }
}

// The two functions chain: GetTimeOut turns a device number into a code and ConvertTimeout turns a
// code into milliseconds. Device 1 gives code 15 and so 100000 ms; device 5 gives code 11 and so
// 1000 ms.
TEST(ControllerProtocol, TimeOutsOfCodesAndDevices)
{
    // Code 0 and the codes on either side of the table, -1 and 18, give 0 rather than the nearest
    // entry.
    const std::pair<int, uint32_t> codes[] = {{0, 0}, {1, 1}, {5, 1}, {6, 3}, {7, 10}, {9, 100},
                                              {11, 1000}, {13, 10000}, {15, 100000},
                                              {17, 1000000}, {18, 0}, {-1, 0}};
    for (auto [code, ms] : codes)
        EXPECT_EQ(ConvertTimeout(code), ms) << code;
    // Devices without a code of their own get 13, as 0 and 55 show.
    const std::pair<int, int> devices[] = {{1, 15}, {4, 15}, {9, 15}, {12, 15}, {14, 15}, {48, 15},
                                           {52, 15}, {5, 11}, {8, 11}, {26, 11}, {13, 14},
                                           {30, 13}, {0, 13}, {38, 13}, {55, 13}};
    for (auto [device, code] : devices)
        EXPECT_EQ(GetTimeOut(device), code) << device;
}

TEST(ControllerProtocol, LineSpeedOfStoredBaudRates)
{
    // 9600, 19200 and 57600 pass through unchanged. Other stored rates fall back to 4800, even
    // 38400 and the 0 of an unset value.
    const std::pair<int32_t, int32_t> cases[] = {{9600, 9600}, {19200, 19200}, {57600, 57600},
                                                 {38400, 4800}, {4800, 4800}, {0, 4800}};
    for (auto [stored, line] : cases)
        EXPECT_EQ(lineBaud(stored), line) << stored;
}

TEST(ControllerProtocol, StepperBlocksAreBigEndianWithoutChecksum)
{
    // Two single bytes are followed by six 16-bit words, high byte first, 14 bytes in all. -2 goes
    // out as FF FE, and the last field, 0xEA9F, is not part of the block.
    const TStepperInfo s{1, 2, 0x003E, 0x0FA0, 0x4650, -2, 0x4E20, 0x4650, 0xEA9F};
    const unsigned char expected[] = {0x01, 0x02, 0x00, 0x3E, 0x0F, 0xA0, 0x46, 0x50,
                                      0xFF, 0xFE, 0x4E, 0x20, 0x46, 0x50};
    // The length is passed explicitly because the block holds zero bytes; built from the pointer
    // alone, the string would end after two bytes.
    EXPECT_EQ(stepperBlock(s), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    // The micro-stepper block mixes widths: two bytes, a 16-bit word, two 32-bit words, a 16-bit
    // word and two more 32-bit words, 22 bytes together. The closing 0x99 is left out here too.
    const TMicroStepperInfo m{3, 4, 0x1234, 0x00010203, 0x0A0B0C0D, 7, 0x11223344, 0x55667788, 0x99};
    const unsigned char micro[] = {0x03, 0x04, 0x12, 0x34, 0x00, 0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C,
                                   0x0D, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(microStepperBlock(m), std::string(reinterpret_cast<const char*>(micro), sizeof micro));

    uint32_t v = 0x11223344;
    // Only the 16-bit halves change places; the bytes inside each half keep their order.
    SwapWords(&v);
    EXPECT_EQ(v, 0x33441122u);
}

TEST(ControllerProtocol, DeviceNamesAndStepperKeys)
{
    EXPECT_EQ(nameOfDevice(0), "Configuration");
    EXPECT_EQ(nameOfDevice(48), "Ex Mono (\xB5stepper)");
    EXPECT_EQ(nameOfDevice(50), "Em2 Mono (\xB5stepper)");
    // The one name that fills its 20-character field prints whole.
    EXPECT_EQ(nameOfDevice(52), "Em1 MonoB (\xB5stepper)");
    EXPECT_EQ(nameOfDevice(52).size(), 20u);
    // An unknown device number gives an empty name, not an error.
    EXPECT_EQ(nameOfDevice(57), "");

    // The key depends on both arguments: device 49 leads to Emission1 with 15 but to Morq with 14.
    // A pair without a key, such as 5 with 15, gives an empty string.
    EXPECT_EQ(stepperKeyOf(1, 15), "\\Excitation\\Mono");
    EXPECT_EQ(stepperKeyOf(48, 15), "\\Excitation\\Mono");
    EXPECT_EQ(stepperKeyOf(49, 15), "\\Emission1\\Mono");
    EXPECT_EQ(stepperKeyOf(49, 14), "\\Morq\\Mono");
    EXPECT_EQ(stepperKeyOf(39, 14), "\\Morq\\Mono\\ControlledSlits");
    EXPECT_EQ(stepperKeyOf(14, 15), "\\Sample\\Holder");
    EXPECT_EQ(stepperKeyOf(5, 15), "");
}

// The report splits the command at its commas: the letter becomes a word, the second field the
// device name and number, and the rest the parameters. Code 0x4000 adds " time out" to the
// returned text and 0x8000 adds " interface fail", while 10 adds nothing. An unknown letter such
// as X is printed as it is.
TEST(ControllerProtocol, ErrorReportNamesCommandDeviceAndReply)
{
    EXPECT_EQ(errorReport(0x4000, "M,1,4000", "Serial read "),
              "Error: 16384 \nDevice: Ex Monochromator (1)   \n\nCommand: Move  "
              "\nParams: 4000  \nReturned: 'Serial read  time out'   \n");
    EXPECT_EQ(errorReport(0x8000, "R,55", "Serial write "),
              "Error: 32768 \nDevice: FENK Config (55)   \n\nCommand: Read  "
              "\nParams:   \nReturned: 'Serial write  interface fail'   \n");
    EXPECT_EQ(errorReport(10, "X,52,1", "Illegal response "),
              "Error: 10 \nDevice: Em1 MonoB (\xB5stepper) (52)   \n\nCommand: X  "
              "\nParams: 1  \nReturned: 'Illegal response '   \n");
}

// Each test gets a new fixture object, but reg refers to the one shared Registry instance, so
// values written through it outlive the fixture.
class ControllerRegistry : public ::testing::Test {
protected:
    Registry& reg = Registry::instance();
    const std::string hw = HardwareKey;
    const std::string own = OwnKey;
};

TEST_F(ControllerRegistry, ReadsBelowTheHardwareKeyWithTheOwnKeyAsFallback)
{
    // The port name stands under both keys, so reading COM2 shows that the hardware key wins. The
    // baud rate stands only under the own key and proves the fallback.
    reg.writeString(Hive::LocalMachine, hw, "CommPortName", "COM2");
    reg.writeString(Hive::LocalMachine, own, "CommPortName", "COM9");
    reg.writeDWord(Hive::LocalMachine, own, "CommBaudRate", 19200);
    std::string port;
    int32_t baud = 0;
    EXPECT_EQ(RegReadString("", "CommPortName", port, 10), 0);
    EXPECT_EQ(port, "COM2");
    EXPECT_EQ(RegReadInteger("", "CommBaudRate", baud), 0);
    EXPECT_EQ(baud, 19200);
    // -2 means that the value was not found although the key exists; -1 below means that the key
    // itself is absent, and the output string is then emptied.
    EXPECT_EQ(RegReadInteger("", "GPIBIndex", baud), -2);
    EXPECT_EQ(RegReadString("\\Nowhere", "CommPortName", port), -1);
    EXPECT_EQ(port, "");
    // A number read as a string also answers -2, so that code covers a wrong type as well as a
    // missing value.
    reg.writeDWord(Hive::LocalMachine, hw, "Number", 5);
    EXPECT_EQ(RegReadString("", "Number", port), -2);
}

TEST_F(ControllerRegistry, NarrowReadsAndMissingValues)
{
    const std::string key = hw + "\\Sample\\Holder";
    // Registry numbers are 32 bits wide and the narrow reads keep the low part: 0xFFFE becomes -2
    // as int16_t, and 0x1003E loses its upper half and becomes 0x3E.
    reg.writeDWord(Hive::LocalMachine, key, "StepMult", 0xFFFE);
    reg.writeDWord(Hive::LocalMachine, key, "StepFreq", 0x1003E);
    reg.writeDWord(Hive::LocalMachine, key, "Present", 1);
    int16_t mult = 0;
    // The outputs start nonzero, so the zeros checked below must have been written by the calls.
    uint16_t freq = 0, missing = 7;
    uint8_t mode = 9;
    EXPECT_EQ(RegReadWord("\\Sample\\Holder", "StepMult", mult), 0);
    EXPECT_EQ(mult, -2);
    EXPECT_EQ(RegReadUWord("\\Sample\\Holder", "StepFreq", freq), 0);
    EXPECT_EQ(freq, 0x3E);
    // The readers report a missing value differently: RegReadUWord answers 1 and RegReadChar
    // answers -1, though both set the output to 0.
    EXPECT_EQ(RegReadUWord("\\Sample\\Holder", "StepInit", missing), 1);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(RegReadChar("\\Sample\\Holder", "StepMode", mode), -1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(RegReadPresent("\\Sample\\Holder"), 1);
    EXPECT_EQ(RegReadMicroStepper("\\Sample\\Holder"), 0);
}

TEST_F(ControllerRegistry, TraceGoesToRootDirButNeverToTheFileSystemRoot)
{
    // Without the test main's trace folder, as the program runs.
    const std::string testFolder = std::getenv("VEXA_TRACE_DIR");
    // The value was copied into a std::string first, because removing the variable can invalidate
    // the pointer from getenv. The variable must be set when the test starts, since a string
    // cannot be built from a null pointer.
    unsetenv("VEXA_TRACE_DIR");
    // The process id keeps test programs running at the same time out of each other's folder.
    const QString folder = QDir::tempPath() + "/vorbtrace" + QString::number(qint64(getpid()));
    QDir().mkpath(folder);
    reg.writeString(Hive::LocalMachine, hw, "RootDir", folder.toStdString());
    EXPECT_EQ(tracePath(), folder.toStdString() + "/Vorb.TXT");
    CreateTrace("start");
    // The first flag starts a new line before the text; the second pads the text to 13 characters
    // and adds a tab. With neither flag the text is written as it stands, so the error line brings
    // its own line break.
    WriteTrace("M,1,4000", true, true);
    WriteTrace("M,1,4000", false, true);
    WriteTrace("\n----ERROR----");
    WriteTrace("R,1", true, false);
    std::ifstream in(tracePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "start\nM,1,4000     \tM,1,4000     \t\n----ERROR----\nR,1");
    QDir(folder).removeRecursively();

    // A RootDir of "/" is passed over for the temporary folder, just as a missing RootDir is.
    reg.writeString(Hive::LocalMachine, hw, "RootDir", "/");
    EXPECT_EQ(tracePath(), QDir::tempPath().toStdString() + "/Vorb.TXT");
    reg.deleteValue(Hive::LocalMachine, hw, "RootDir");
    EXPECT_EQ(tracePath(), QDir::tempPath().toStdString() + "/Vorb.TXT");

    // The environment's folder goes before RootDir.
    reg.writeString(Hive::LocalMachine, hw, "RootDir", folder.toStdString());
    // This also restores the setting for the tests that run later. The checks above are EXPECTs,
    // so a failed one does not stop the test before this line.
    setenv("VEXA_TRACE_DIR", testFolder.c_str(), 1);
    EXPECT_EQ(tracePath(), testFolder + "/Vorb.TXT");
}

} // namespace
