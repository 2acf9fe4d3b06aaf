#pragma once
// The controller protocol: one-line commands "%c,%d,%s" (letter, device,
// parameters) answered by "letter,device,value"; stepper parameters
// downloaded as big-endian blocks; failures reported in a message box
// "Vorb Controller Error" and the trace file.
//
// Letters: C SetCal, G ReadCal, I Initialise, M Move, P Program, R Read,
// S Step, Z Zero. Codes: see controllerlib/SerialLink.h.

#include "controllerlib/VorbState.h"

#include <array>
#include <cstdint>
#include <string>

namespace vexa::vorb {

inline constexpr int DeviceCount = 57;
inline constexpr int HwConfigDevice = 55;

#pragma pack(push, 1)
struct TStepperInfo {
    uint8_t StepMode;
    uint8_t StepSeq;
    uint16_t StepFreq;
    uint16_t StepLo;
    uint16_t StepHi;
    int16_t StepMult;
    uint16_t StepZero;
    uint16_t StepInit;
    uint16_t StepChecksum;
};
struct TMicroStepperInfo {
    uint8_t StepMode;
    uint8_t StepSeq;
    uint16_t StepFreq;
    uint32_t StepLo;
    uint32_t StepHi;
    int16_t StepMult;
    uint32_t StepZero;
    uint32_t StepInit;
    uint32_t StepChecksum;
};
#pragma pack(pop)
static_assert(sizeof(TStepperInfo) == 16);
static_assert(sizeof(TMicroStepperInfo) == 26);

inline constexpr size_t StepperBlockSize = 14;
inline constexpr size_t MicroStepperBlockSize = 22;

// The layer's device names, each a field of 20 characters (a name of 20
// characters has no terminator); nameOfDevice gives at most 20 characters,
// empty outside 0..56.
std::string nameOfDevice(int device);
// Stepper key subkey of a device ("\Excitation\Mono"), empty when the
// device has none; with ControllerUse 14 devices 39 and 49 use the Morq keys.
std::string stepperKeyOf(int device, int32_t controllerUse);
// Reply time-out code of a device.
int GetTimeOut(int device);
// Swaps the two 16-bit halves.
void SwapWords(uint32_t* value);

// The blocks as sent: the record without its checksum, big-endian.
std::string stepperBlock(const TStepperInfo& info);
std::string microStepperBlock(const TMicroStepperInfo& info);

// Reply parsing against the command it answers: 0 with the value text, 10
// "Illegal response " followed by the reply as it came (escapedReply), 13
// "Initialise checksum " (a value of exactly "-2").
// A reply answers its command only when it carries the command's letter and
// device number and a value of the command's kind: a decimal integer within
// 32 bits, except the calibration record of one grating ("G,d,g" and
// "C,d,g,..."), whose value is the record's text. Anything else, a reply
// meant for another command included, is an illegal reply.
int ParseRetStr(std::string& reply, const std::string& command);
// A reply as text for a report: bytes that do not print (controls, DEL,
// 0x80-0x9F) as "\xHH", a backslash doubled; Latin-1 letters kept.
std::string escapedReply(const std::string& text);
// The whole text as a decimal integer within 32 bits (an optional minus,
// digits, nothing else); false leaves value alone.
bool parseReplyInteger(const std::string& text, int32_t& value);
// The report text of a failed command (without showing it).
std::string errorReport(int code, const std::string& command, const std::string& reply);
// What the operator can check after a failure of this code, in lines;
// empty where the report's own text says it.
std::string faultAdvice(int code);
// A command line as the reports name it: "Move of Xe Shutter (26)".
std::string commandText(const std::string& command);
// Reports a failure: trace, and a message box unless one operation has
// shown its fault report already (platform/InstrumentWait.h). Every report
// reads the same way: which device, which command, what came back, inside
// an operation that is named a line "Operation: <name>", then after a
// blank line what to check (the advice, by default faultAdvice).
void ProcessError(void* window, int code, const std::string& command, const std::string& reply,
                  const std::string& advice = {});

// Opens the controller's interface from the registry; 0 or -1 with text.
int InitControllerInterface(std::string& errorText);
// Sends a command and parses its reply; a failure is reported (unless
// report is false) and traced. A reply's time-out leaves the controller to
// be set up again by the next command (see ConnectedExports.h), and within
// one operation (platform/InstrumentWait.h) a controller that did not
// answer is not sent anything more: those commands fail at once with
// 0x4000, quietly.
int SendHuxMessage(void* window, const std::string& command, int sendTimeout, std::string& reply,
                   int replyTimeout, bool report = true);
int WriteInfo(void* window, const std::string& command, const std::string& block, int timeoutCode);
int Read(void* window, std::string& reply, int timeoutCode);
// Reads the hardware configuration word; reply holds what the failed read
// returned.
int CheckHwConfig(void* window, std::string& reply, bool report = true);
// Sends "G,<device>"; the value read is stored (state and out) before
// anyone checks it.
int ReadDeviceCalib(void* window, int32_t& value, int device);
int InitStandardDevice(void* window, int device);
int InitMicroStepperDevice(void* window, int device);
int DownloadStepperInfo(void* window, int device);
int DownloadMicroStepperInfo(void* window, int device);
// Initialises every present stepper device of the configuration; the first
// failure's code.
int InitialiseAllDevices(void* window);

// Cryostat link: "\sample\Cryostat", two stop bits, replies ending in CR.
int InitCryostatInterface(std::string& errorText);
int SendCryostatMessage(void* window, const std::string& command, int sendTimeout,
                        std::string& reply, int replyTimeout);

// The configuration names a controller port (serial with a CommPortName,
// or GPIB); the cryostat's own port likewise.
bool controllerConfigured();
bool cryostatConfigured();

} // namespace vexa::vorb
