/*
 * Exchanges text commands with an instrument controller over GPIB or a serial port, and with a
 * cryostat in the same way. SendHuxMessage carries a controller command from write to checked
 * reply: it refuses overlapping calls, drops late answers, has ParseRetStr reduce the reply to its
 * value, and reports or traces faults. The initialise functions build on it, taking stepper data
 * from the registry and downloading it when the controller answers with a checksum mismatch.
 * Everything shares the one VorbState, so order matters: InitControllerInterface chooses the
 * transport, then CheckHwConfig fills ControllerUse, which selects registry keys for
 * InitialiseAllDevices.
 */
#include "controllerlib/VorbProtocol.h"

#include "controllerlib/GpibInterface.h"
#include "controllerlib/Pause.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/VorbTrace.h"
#include "platform/Clock.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace vexa {

// The state is built on the first call and lives until the program ends; all callers get a
// reference to the same object, so a change made through it is seen everywhere.
VorbState& vorbState()
{
    static VorbState state;
    return state;
}

} // namespace vexa

namespace vexa::vorb {

namespace {

// Indexed by device number, so an entry's position is its meaning and none may be inserted or
// removed in the middle. The micro sign is the single Latin-1 byte B5. In the two lamp names the
// literal is split after it, because a following F would be read as another hex digit of the
// escape.
constexpr const char* DeviceNames[DeviceCount] = {
    "Configuration", "Ex Monochromator", "Em1 Monochromator", "Em2 Monochromator",
    "Em3 Monochromator", "Ex Mirror 1", "Em1 Mirror 1", "Em2 Mirror 1", "Device 8",
    "Ex Polariser", "Em1 Polariser", "Em2 Polariser", "Device 12", "nF Iris", "SampleHolder",
    "FENK FwVersion", "TAC Scalar", "Delay", "Temp Sensor", "Signal Rate 1", "Signal Rate 2",
    "nF EHT", "nF Frequency", "nF Pressure", "\xB5""F Lamp", "\xB5""F Lamp", "Xe Shutter",
    "Device 27", "Device 28", "Ex Mirror 1", "Em1 Mirror 1", "Em2 Mirror 1", "Temp Sensor 1",
    "Temp Sensor 2", "High Voltage 1", "High Voltage 2", "12bit Temp", "Power level", "Ex Slit",
    "Em1 Slit", "Em2 Slit", "Laser Flash Trigger", "Laser Q Trigger", "Laser Shutter",
    "Probe Shutter", "Flashlamp Trigger", "ICCD Trigger", "Stopflow Trigger",
    "Ex Mono (\xB5stepper)", "Em1 Mono (\xB5stepper)", "Em2 Mono (\xB5stepper)",
    "Ex MonoB (\xB5stepper)", "Em1 MonoB (\xB5stepper)", "Em1 Filter", "Em2 Filter",
    "FENK Config", "Device 56"};

// Indexed by the result of stepperKeyIndex, except for the last two entries, which stepperKeyOf
// picks itself when ControllerUse is 14.
constexpr const char* StepperKeys[17] = {
    "\\Excitation\\Mono", "\\Emission1\\Mono", "\\Excitation\\Polariser",
    "\\Emission1\\Polariser", "\\Lamps\\Iris", "\\Sample\\Holder", "\\Timing\\TACRange",
    "\\Timing\\TACScalar", "\\Emission2\\Mono", "\\Emission3\\Mono", "\\Emission2\\Polariser",
    "\\Emission3\\Polariser", "\\Excitation\\Mono\\ControlledSlits",
    "\\Emission1\\Mono\\ControlledSlits", "\\Emission2\\Mono\\ControlledSlits", "\\Morq\\Mono",
    "\\Morq\\Mono\\ControlledSlits"};

// Turns a device number into a row of StepperKeys, or -1 for a device without stepper data. Two
// numbers can share a row: 1 and 48 both give 0, so they read the same registry key, and
// InitialiseAllDevices has to choose between them.
int stepperKeyIndex(int device)
{
    switch (device) {
    case 1: case 48: return 0;
    case 2: case 49: return 1;
    case 9: return 2;
    case 10: return 3;
    case 13: return 4;
    case 14: return 5;
    case 15: return 6;
    case 16: return 7;
    case 3: case 50: return 8;
    case 4: return 9;
    case 11: return 10;
    case 12: return 11;
    case 38: return 12;
    case 39: return 13;
    case 40: return 14;
    default: return -1;
    }
}

// Text beyond 511 characters is cut off, since snprintf keeps the last byte of the buffer for the
// terminator. Strings must be passed as C strings, not as std::string objects.
std::string format(const char* fmt, auto... args)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

bool tracing()
{
    return vorbState().ControllerDebug != 0;
}

// Zero selects the serial port, any other value GPIB. The cryostat functions follow the same
// setting, so it decides the transport for both instruments.
bool useGpib()
{
    return vorbState().ControllerInterface != 0;
}

// High byte first, whatever the byte order of the host: 0x1234 goes out as 12 34.
void putBig16(std::string& out, uint16_t v)
{
    out += char(v >> 8);
    out += char(v & 0xFF);
}

// A 32-bit field goes out as its two 16-bit halves swapped and each half
// byte-swapped: big-endian as a whole.
void putBig32(std::string& out, uint32_t v)
{
    // For 0x12345678 the swap gives 0x56781234; the low half 0x1234 is then put first and 0x5678
    // second, so the bytes leave as 12 34 56 78. The swap works on the local copy, not on the
    // caller's value.
    SwapWords(&v);
    putBig16(out, uint16_t(v & 0xFFFF));
    putBig16(out, uint16_t(v >> 16));
}

} // namespace

std::string nameOfDevice(int device)
{
    // An unknown number gives an empty name rather than a read outside the table; that includes
    // the -1 which partsOf leaves when a command has no readable device.
    if (device < 0 || device >= DeviceCount)
        return {};
    // The table's fields hold 20 characters; a name that long has no
    // terminator and still prints as exactly 20 characters.
    char field[20];
    // "Em1 MonoB (\xB5stepper)" is exactly 20 characters and leaves no terminator in the field,
    // which is why the length below is taken with a bound.
    std::strncpy(field, DeviceNames[device], sizeof field);
    return std::string(field, strnlen(field, sizeof field));
}

// Gives the registry key that holds a device's stepper data, or an empty string if it has none.
// With ControllerUse 14, devices 49 and 39 move to keys of their own, and this has to be tested
// before the general table, which would give them the Emission1 keys. Device 2 keeps its Emission1
// key in either case.
std::string stepperKeyOf(int device, int32_t controllerUse)
{
    if (controllerUse == 14 && device == 49)
        return StepperKeys[15];
    if (controllerUse == 14 && device == 39)
        return StepperKeys[16];
    const int k = stepperKeyIndex(device);
    return k < 0 ? std::string() : StepperKeys[k];
}

// Returns a time-out code for the reply to a device's command, to be handed on to the read
// functions. It is not a duration. Devices not named here, unknown numbers included, get 13.
int GetTimeOut(int device)
{
    if ((device >= 1 && device <= 4) || (device >= 9 && device <= 12) || device == 14
        || (device >= 48 && device <= 52))
        return 15;
    if ((device >= 5 && device <= 8) || device == 26)
        return 11;
    if (device == 13)
        return 14;
    return 13;
}

// Exchanges the upper and lower 16 bits in place; applying it twice restores the value.
void SwapWords(uint32_t* value)
{
    *value = (*value << 16) | (*value >> 16);
}

// Packs the stepper data into the 14 bytes sent after a P command: two single bytes, then six
// 16-bit fields, in an order that must stay fixed. StepChecksum is not part of the block. The
// result may hold zero bytes, so it has to be sent by its size and not as a C string.
std::string stepperBlock(const TStepperInfo& i)
{
    std::string b;
    b += char(i.StepMode);
    b += char(i.StepSeq);
    // The elements of the braced list must all have one type for the loop to compile, hence the
    // cast of StepMult.
    for (uint16_t v : {i.StepFreq, i.StepLo, i.StepHi, uint16_t(i.StepMult), i.StepZero, i.StepInit})
        putBig16(b, v);
    return b;
}

// The micro-stepper form of the block has the same field order as stepperBlock, but StepLo,
// StepHi, StepZero and StepInit take 32 bits each, which makes 22 bytes.
std::string microStepperBlock(const TMicroStepperInfo& i)
{
    std::string b;
    b += char(i.StepMode);
    b += char(i.StepSeq);
    putBig16(b, i.StepFreq);
    putBig32(b, i.StepLo);
    putBig32(b, i.StepHi);
    putBig16(b, uint16_t(i.StepMult));
    putBig32(b, i.StepZero);
    putBig32(b, i.StepInit);
    return b;
}

// Accepts a text only if the whole of it is one decimal number that fits 32 bits. "-25" passes;
// "25 ", "+5", an empty text and an overflowing number do not. On failure value keeps what it
// held.
bool parseReplyInteger(const std::string& text, int32_t& value)
{
    int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

// Makes a reply readable in a report: control bytes and 7F to 9F become hex escapes, so a carriage
// return shows as \x0D, while the printable Latin-1 characters stay. A backslash is doubled so
// that a real one cannot be mistaken for the start of an escape.
std::string escapedReply(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as B5 would compare as negative and fail the test
        // against 0xA0; the unsigned copy avoids that.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0)
            out += c;
        else
            out += format("\\x%02X", unsigned(byte));
    }
    return out;
}

// Checks that reply answers command and cuts it down to its value, in place. For the command
// "M,3,500" the reply "M,3,500" becomes "500" with CodeOk, while "M,4,500" is refused because the
// device differs. On a refusal reply holds a text for the report instead.
int ParseRetStr(std::string& reply, const std::string& command)
{
    // The report shows what came back, so that the operator can tell a
    // silent line from a noisy one or a confused controller.
    auto illegal = [&reply] {
        reply = "Illegal response " + escapedReply(reply);
        return CodeIllegalReply;
    };
    // A valid reply has at least two commas, letter, device and value; "M,3" has no value part and
    // is refused.
    const size_t first = reply.find(',');
    const size_t second = first == std::string::npos ? first : reply.find(',', first + 1);
    if (second == std::string::npos)
        return illegal();
    // The controller answers with the command's own letter and device: a
    // reply for anything else (a late answer, a line hit by noise) says
    // nothing about this command.
    const size_t commandFirst = command.find(',');
    // Both first commas must stand at index 1, which also proves that neither text is empty before
    // their first characters are compared.
    if (commandFirst != 1 || first != 1 || reply[0] != command[0])
        return illegal();
    const size_t commandSecond = command.find(',', commandFirst + 1);
    // The device is the text between the first two commas, or up to the end when the command has
    // no parameters: "G,2" and "I,2,100" both give 2. The comparison is by number, not by text.
    int32_t wanted = 0;
    int32_t got = 0;
    if (!parseReplyInteger(command.substr(2, commandSecond == std::string::npos ? std::string::npos
                                                                                 : commandSecond - 2),
                           wanted)
        || !parseReplyInteger(reply.substr(2, second - 2), got) || got != wanted)
        return illegal();
    std::string value = reply.substr(second + 1);
    // Only the controller's checksum answer itself: a value such as "-25" is
    // an ordinary value.
    if (value == "-2") {
        // This outcome asks for a download rather than reporting a fault: InitStandardDevice and
        // InitMicroStepperDevice react to CodeChecksum by sending the stepper data and trying
        // again.
        reply = "Initialise checksum ";
        return CodeChecksum;
    }
    const std::string params = commandSecond == std::string::npos ? std::string() : command.substr(commandSecond + 1);
    // A G command with parameters, or a C command with more than one, may be answered by text that
    // is not a single integer, so there it is enough that the value is not empty. "G,2" alone
    // still needs an integer, on which ReadDeviceCalib relies.
    const bool gratingRecord = (command[0] == 'G' && !params.empty())
                            || (command[0] == 'C' && params.find(',') != std::string::npos);
    int32_t number = 0;
    if (gratingRecord ? value.empty() : !parseReplyInteger(value, number))
        return illegal();
    reply = std::move(value);
    return CodeOk;
}

namespace {

// The command a letter names, as the reports call it.
std::string commandName(char letter)
{
    switch (letter) {
    case 'C': return "SetCal";
    case 'G': return "ReadCal";
    case 'I': return "Initialise";
    case 'M': return "Move";
    case 'P': return "Program";
    case 'R': return "Read";
    case 'S': return "Step";
    case 'Z': return "Zero";
    default: return std::string(1, letter);
    }
}

// The letter, device and parameters of a command line.
struct CommandParts {
    // These initial values remain for the parts that a short or malformed command does not supply.
    char letter = 0;
    int device = -1;
    char params[80] = "";
};

CommandParts partsOf(const std::string& command)
{
    CommandParts p;
    // The width 79 leaves room for the terminator in params. "I,2,100,1" gives letter I, device 2
    // and params "100,1"; params would end at the first white space.
    std::sscanf(command.c_str(), "%c,%d,%79s", &p.letter, &p.device, p.params);
    return p;
}

} // namespace

// Time-out and interface failure are tested as bits, so they are recognised in a combined code
// too, with the time-out first. The other codes are compared whole.
std::string faultAdvice(int code)
{
    if (code & CodeTimeout)
        return "The controller did not answer.\nCheck that it is switched on and connected, then try again.\n";
    if (code & CodeInterfaceFail)
        return "The controller's port could not be used.\nCheck the port named in the hardware configuration "
               "and its cable, then try again.\n";
    switch (code) {
    case CodeIllegalReply:
        return "The controller's answer was not an answer to this command.\nCheck that the controller alone is "
               "connected to its port, and the device's settings (VorbTest), then try again.\n";
    case CodeStepperDataMissing:
        return "Check the device's stepper data in the hardware configuration (VorbTest writes it).\n";
    default:
        // The report's own text says what to do (an illegal calibration).
        return {};
    }
}

// For "M,2,500" this gives "Move of Em1 Monochromator (2)".
std::string commandText(const std::string& command)
{
    const CommandParts p = partsOf(command);
    return commandName(p.letter) + " of " + nameOfDevice(p.device) + format(" (%d)", p.device);
}

std::string errorReport(int code, const std::string& command, const std::string& reply)
{
    const CommandParts p = partsOf(command);
    std::string text = format("Error: %d \nDevice: %s (%d)   \n\nCommand: ", code,
                              nameOfDevice(p.device).c_str(), p.device);
    text += commandName(p.letter) + "  ";
    // SendHuxMessage sets reply to the step that failed, such as "Serial read ", so the words
    // added here complete it to a time-out or an interface failure.
    std::string returned = reply;
    if (code & CodeTimeout)
        returned += " time out";
    else if (code & CodeInterfaceFail)
        returned += " interface fail";
    text += format("\nParams: %s  \nReturned: '%s'   \n", p.params, returned.c_str());
    return text;
}

void ProcessError(void*, int code, const std::string& command, const std::string& reply,
                  const std::string& advice)
{
    // The one report an operation gives says which operation met the fault.
    const std::string operation = InstrumentFaultScope::operation();
    // Advice from the caller takes precedence; the general text for the code is used when none was
    // given.
    const std::string check = advice.empty() ? faultAdvice(code) : advice;
    std::string text = errorReport(code, command, reply);
    if (!operation.empty()) {
        text += "Operation: " + operation + "\n";
        // A controller that did not answer is not waited on again in the
        // operation: the next step that needs it ends the operation, which
        // this box is the last word about.
        if (code & CodeTimeout)
            text += "The operation sends the controller nothing more: a step that needs it ends the operation.\n";
    }
    if (!check.empty())
        text += "\n" + check;
    // The trace gets the report even when no box is shown, so a fault suppressed below still
    // leaves a record.
    WriteTrace("\n----ERROR----");
    WriteTrace(text);
    // The text holds single-byte device names, so it is converted as Latin-1; the micro sign would
    // be lost if it were read as UTF-8.
    if (instrumentFaultToShow(FaultSource::Controller))
        messageBox(QString::fromLatin1(text.data(), qsizetype(text.size())),
               QStringLiteral("Vorb Controller Error"), MsgIcon::Error);
}

// The registry readers return 0 on success. A non-zero interface kind is enough by itself, while
// the serial kind, 0, also needs a port name.
bool controllerConfigured()
{
    int32_t kind = 0;
    if (RegReadInteger("", "VorbInterface", kind) != 0)
        return false;
    std::string port;
    return kind != 0 || RegReadString("", "CommPortName", port, 10) == 0;
}

// Either a port name or a GPIB address counts, whichever interface the controller uses.
bool cryostatConfigured()
{
    std::string port;
    int32_t address = 0;
    return RegReadString("\\sample\\Cryostat", "CommPortName", port, 10) == 0
        || RegReadInteger("\\sample\\Cryostat", "GPIBAddr", address) == 0;
}

// Opens the line to the controller and must succeed before SendHuxMessage is used. The old
// connection is marked closed first, so a failure on the way leaves controllerOpen false. Returns
// 0 on success; otherwise errorText is there to tell why.
int InitControllerInterface(std::string& errorText)
{
    VorbState& s = vorbState();
    s.controllerOpen = false;
    s.ControllerComm.close();
    int32_t debug = 1;
    // Without a Debug entry in the registry, tracing is on.
    s.ControllerDebug = RegReadInteger("", "Debug", debug) == 0 ? debug : 1;
    // This has to be read before useGpib is asked, both below and later in InitCryostatInterface.
    if (RegReadInteger("", "VorbInterface", s.ControllerInterface) != 0) {
        errorText = "Vorb Registry: cannot find controller interface type";
        return -1;
    }
    if (tracing())
        CreateTrace("");
    int r = 0;
    if (useGpib()) {
        // The interface is opened once here, before the device on it is set up; the second step is
        // skipped if the first fails, which keeps the first error.
        r = GPIBOpenInterface(errorText);
        if (r == 0)
            r = GPIBInitInterface(s.ControllerDescriptor, "", 0, errorText);
    } else {
        s.ControllerComm.StopBits = 0;
        s.ControllerComm.EvtChar = 0;
        r = SerialInitInterface(s.ControllerComm, "", errorText);
    }
    s.controllerOpen = r == 0;
    return r;
}

namespace {

// At most this many commands given up on are remembered: a controller that
// stays silent never answers them.
constexpr size_t MaxUnanswered = 16;

// "L,d", the letter and device a command is sent with and its reply comes
// back under; empty for a text without them.
std::string commandHead(const std::string& text)
{
    // "M,3,500" and "M,3" both give "M,3". A text such as "M,x" or "M,3x" gives an empty string,
    // as the device must be digits ended by a comma or by the end of the text.
    if (text.size() < 3 || text[1] != ',')
        return {};
    size_t end = 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == 2 || (end < text.size() && text[end] != ','))
        return {};
    return text.substr(0, end);
}

// What the operator is told a long wait for command's reply waits for.
std::string awaitedAnswer(const std::string& command)
{
    char letter = 0;
    int device = -1;
    std::sscanf(command.c_str(), "%c,%d", &letter, &device);
    return format("the controller's answer to %s (%d) %s", nameOfDevice(device).c_str(), device,
                  commandName(letter).c_str());
}

// Reads the controller's reply to command, sent at sentAt. The controller
// answers each command in turn, also one the program gave up on: that
// answer can come while a later command waits, after the line was cleared
// for it. A reply under the letter and device of a command given up on,
// other than this one's, is such a late answer and is dropped; this
// command's own reply is still awaited, until its own deadline. A command
// given up on here is remembered in turn.
int readOwnReply(VorbState& s, const std::string& command, std::string& reply, int timeoutCode,
                 uint32_t sentAt)
{
    const std::string own = commandHead(command);
    const std::string awaited = awaitedAnswer(command);
    auto& unanswered = s.UnansweredCommands;
    for (;;) {
        // The same sentAt is passed on each round, so dropping a late reply does not extend the
        // wait.
        const int code = SerialRead(s.ControllerComm, reply, timeoutCode, sentAt, awaited);
        if (code == CodeTimeout || code == CodeAborted) {
            if (!own.empty()) {
                // When the list is full the oldest entry makes room.
                if (unanswered.size() >= MaxUnanswered)
                    unanswered.erase(unanswered.begin());
                unanswered.push_back(own);
            }
            return code;
        }
        if (code != 0)
            return code;
        // Suppose "M,2" was given up on and "R,5" is now waiting: "M,2,0" is found in the list and
        // dropped, then "R,5,12" is returned. A reply with no head, or with an unexpected one not
        // in the list, is returned as well, and SendHuxMessage leaves it to ParseRetStr to refuse.
        const std::string head = commandHead(reply);
        const auto late = head.empty() || head == own ? unanswered.end()
                                                      : std::find(unanswered.begin(), unanswered.end(), head);
        if (late == unanswered.end())
            return code;
        // One entry goes for one late reply. The same head can be listed several times, once for
        // each command given up on.
        unanswered.erase(late);
        if (tracing())
            WriteTrace("\nLate reply dropped: " + reply);
    }
}

} // namespace

// Sends one command and waits for its reply. On 0, reply holds the bare value; otherwise it holds
// a text naming the failed step, or nothing when the call was refused. With report false a fault
// goes to the trace without a box, for callers that expect it may fail.
int SendHuxMessage(void* window, const std::string& command, int sendTimeout, std::string& reply,
                   int replyTimeout, bool report)
{
    VorbState& s = vorbState();
    // The window's messages run while a reply is awaited: a command they
    // start meanwhile would take the awaited reply for its own. It is
    // refused quietly, as the busy lock refuses a caller.
    if (s.ControllerComm.ReadWait == 1) {
        if (tracing())
            WriteTrace("\nRefused while a reply is awaited: " + command);
        reply.clear();
        return CodeInterfaceFail;
    }
    // Once the controller has been noted as silent, the command fails at once with the time-out
    // code. Returning here also skips ProcessError, so the same silence is not reported for each
    // further command.
    if (instrumentSilent(FaultSource::Controller)) {
        if (tracing())
            WriteTrace("\nNot sent, the controller did not answer: " + command);
        reply = "Serial read ";
        return CodeTimeout;
    }
    if (tracing())
        WriteTrace(command, true, true);
    int code = 0;
    if (useGpib()) {
        code = GPIBWrite(s.ControllerDescriptor, command, sendTimeout);
        if (code != 0)
            reply = "GPIB write ";
        else if ((code = GPIBRead(s.ControllerDescriptor, reply, replyTimeout)) != 0)
            reply = "GPIB read ";
    } else {
        // A reply that came after its command had timed out must not be
        // taken for this command's.
        SerialDiscardInput(s.ControllerComm);
        // Taken before the write, so the time spent sending counts towards the reply's deadline.
        const uint32_t sentAt = timeGetTime();
        // The extra byte is the string's terminating zero, which goes over the serial line as the
        // end of the command.
        code = SerialWrite(s.ControllerComm, command.c_str(), command.size() + 1);
        if (code != 0)
            reply = "Serial write ";
        else if ((code = readOwnReply(s, command, reply, replyTimeout, sentAt)) != 0)
            reply = "Serial read ";
    }
    if (code == 0) {
        if (tracing())
            WriteTrace(reply, false, true);
        // Only a reply that arrived is parsed. The code may now become CodeIllegalReply or
        // CodeChecksum although the transfer itself went well.
        code = ParseRetStr(reply, command);
    }
    // A controller that did not answer is set up again before it is sent
    // the next command, at the set-up's short time-out rather than that
    // command's own.
    if (code & CodeTimeout) {
        s.ControllerReady = 0;
        noteInstrumentSilent(FaultSource::Controller);
    }
    // The operator who aborted the wait knows why the command failed.
    if (code == CodeAborted) {
        if (tracing())
            WriteTrace("\nAborted: " + command);
    } else if (code != 0 && code != CodeChecksum) {
        // CodeChecksum never gets here, because the caller answers it with a download.
        if (report)
            ProcessError(window, code, command, reply);
        else
            WriteTrace("\n" + errorReport(code, command, reply));
    }
    return code;
}

// Sends a P command and then its data block, and leaves the answer for sendBlock to read. If the
// command cannot be written, the block is not sent.
int WriteInfo(void*, const std::string& command, const std::string& block, int timeoutCode)
{
    VorbState& s = vorbState();
    if (tracing())
        WriteTrace(command, true, true);
    // The comma operator clears old input before the serial write and yields the code of the
    // write.
    int code = useGpib() ? GPIBWrite(s.ControllerDescriptor, command, timeoutCode)
                         : (SerialDiscardInput(s.ControllerComm),
                            SerialWrite(s.ControllerComm, command.c_str(), command.size() + 1));
    if (code != 0)
        return code;
    WriteTrace("\nSending InfoStr...");
    if (useGpib())
        return GPIBWrite(s.ControllerDescriptor, block, timeoutCode);
    // The controller needs a moment to get ready for the block.
    pauseMs(100);
    // Unlike the command, the block goes without a terminating zero and by its exact size, since
    // zero bytes can be part of the data.
    return SerialWrite(s.ControllerComm, block.data(), block.size());
}

int Read(void*, std::string& reply, int timeoutCode)
{
    VorbState& s = vorbState();
    const int code = useGpib() ? GPIBRead(s.ControllerDescriptor, reply, timeoutCode)
                               : SerialRead(s.ControllerComm, reply, timeoutCode);
    if (tracing())
        WriteTrace(reply, false, true);
    return code;
}

// Asks the controller for its configuration number and keeps it as ControllerUse. It has to run
// before the initialise functions, because stepperKeyOf depends on that value. On failure the
// earlier value stays.
int CheckHwConfig(void* window, std::string& reply, bool report)
{
    const int code = SendHuxMessage(window, format("R,%d", HwConfigDevice), 9, reply, 11, report);
    if (code == 0)
        parseReplyInteger(reply, vorbState().ControllerUse);
    return code;
}

// Reads a device's calibration value and keeps a copy in DeviceCalib. If the command fails,
// neither value nor the copy changes.
int ReadDeviceCalib(void* window, int32_t& value, int device)
{
    std::string reply;
    const int code = SendHuxMessage(window, format("G,%d", device), 9, reply, GetTimeOut(device));
    if (code == 0) {
        parseReplyInteger(reply, value);
        if (device >= 0 && device < DeviceCount)
            vorbState().DeviceCalib[size_t(device)] = value;
    }
    return code;
}

int InitStandardDevice(void* window, int device)
{
    const std::string key = stepperKeyOf(device, vorbState().ControllerUse);
    int32_t calib = 0;
    int code = ReadDeviceCalib(window, calib, device);
    if (code != 0)
        return code;
    // Values from 1 to 5000 are accepted. SendHuxMessage has already reported a failed read, but a
    // value out of range is noticed only here and so is reported here.
    if (calib <= 0 || calib > 5000) {
        ProcessError(window, CodeIllegalCalibration, format("G,%d", device),
                     format("Illegal Calibration value (%d)\n\nRun VorbTest to calibrate devices.",
                            int(calib)));
        return CodeIllegalCalibration;
    }
    const int timeout = GetTimeOut(device);
    uint16_t checksum = 0;
    if (RegReadUWord(key, "StepChecksum", checksum) != 0) {
        ProcessError(window, CodeStepperDataMissing, format("I,%d", device),
                     "cannot find stepper checksum in registry");
        return CodeStepperDataMissing;
    }
    const std::string command = format("I,%d,%u", device, unsigned(checksum));
    std::string reply;
    code = SendHuxMessage(window, command, 9, reply, timeout);
    // There is one repeat, and its code is the result, whatever the download returned.
    if (code == CodeChecksum) {
        DownloadStepperInfo(window, device);
        code = SendHuxMessage(window, command, 9, reply, timeout);
    }
    return code;
}

// Differs from InitStandardDevice in that no calibration is read, the checksum has 32 bits, and
// the command ends in an additional ",1".
int InitMicroStepperDevice(void* window, int device)
{
    const std::string key = stepperKeyOf(device, vorbState().ControllerUse);
    const int timeout = GetTimeOut(device);
    int32_t checksum = 0;
    if (RegReadInteger(key, "StepChecksum", checksum) != 0) {
        ProcessError(window, CodeStepperDataMissing, format("I,%d,,", device),
                     "Cannot find stepper checksum in registry");
        return CodeStepperDataMissing;
    }
    // The registry reader gives a signed number; the cast sends its bits as unsigned, so a stored
    // -1 goes out as 4294967295.
    const std::string command = format("I,%d,%u,1", device, unsigned(uint32_t(checksum)));
    std::string reply;
    int code = SendHuxMessage(window, command, 9, reply, timeout);
    if (code == CodeChecksum) {
        DownloadMicroStepperInfo(window, device);
        code = SendHuxMessage(window, command, 9, reply, timeout);
    }
    return code;
}

namespace {

// Sends a download and waits for its acknowledgement. The answer is traced but not parsed, so 0
// means that the transfer worked and a reply came.
int sendBlock(void* window, const std::string& command, const std::string& block)
{
    // WriteInfo does not fill reply, so this text is what the report shows if the write fails.
    std::string reply = "Download stepper info write ";
    int code = WriteInfo(window, command, block, 12);
    if (code == 0 && useGpib()) {
        code = Read(window, reply, 11);
    } else if (code == 0) {
        // The clock starts after the block has gone out, so the pause inside WriteInfo does not
        // shorten the wait. Going through readOwnReply also drops late answers to earlier
        // commands.
        code = readOwnReply(vorbState(), command, reply, 11, timeGetTime());
        if (tracing())
            WriteTrace(reply, false, true);
    }
    if (code != 0 && code != CodeAborted)
        ProcessError(window, code, command, reply);
    return code;
}

} // namespace

int DownloadStepperInfo(void* window, int device)
{
    const std::string command = format("P,%d", device);
    const std::string key = stepperKeyOf(device, vorbState().ControllerUse);
    TStepperInfo i{};
    // The single | is deliberate in effect: unlike || it lets all the reads run, and one failure
    // makes the sum non-zero. StepChecksum is required here although stepperBlock does not send
    // it.
    const bool missing = (RegReadChar(key, "StepMode", i.StepMode) | RegReadChar(key, "StepSeq", i.StepSeq)
                          | RegReadUWord(key, "StepFreq", i.StepFreq) | RegReadUWord(key, "StepLo", i.StepLo)
                          | RegReadUWord(key, "StepHi", i.StepHi) | RegReadWord(key, "StepMult", i.StepMult)
                          | RegReadUWord(key, "StepZero", i.StepZero) | RegReadUWord(key, "StepInit", i.StepInit)
                          | RegReadUWord(key, "StepChecksum", i.StepChecksum)) != 0;
    // With any value missing nothing is sent, so the controller never receives a block partly
    // filled with zeros.
    if (missing) {
        ProcessError(window, CodeStepperDataMissing, command, "cannot find stepper info in registry");
        return CodeStepperDataMissing;
    }
    return sendBlock(window, command, stepperBlock(i));
}

int DownloadMicroStepperInfo(void* window, int device)
{
    const std::string command = format("P,%d", device);
    const std::string key = stepperKeyOf(device, vorbState().ControllerUse);
    TMicroStepperInfo i{};
    // The 32-bit values are read as signed integers, the type the registry reader works with, and
    // converted to unsigned below with their bits unchanged.
    int32_t lo = 0, hi = 0, zero = 0, init = 0, sum = 0;
    const bool missing = (RegReadChar(key, "StepMode", i.StepMode) | RegReadChar(key, "StepSeq", i.StepSeq)
                          | RegReadUWord(key, "StepFreq", i.StepFreq) | RegReadInteger(key, "StepLo", lo)
                          | RegReadInteger(key, "StepHi", hi) | RegReadWord(key, "StepMult", i.StepMult)
                          | RegReadInteger(key, "StepZero", zero) | RegReadInteger(key, "StepInit", init)
                          | RegReadInteger(key, "StepChecksum", sum)) != 0;
    if (missing) {
        ProcessError(window, CodeStepperDataMissing, command, "cannot find stepper info in registry");
        return CodeStepperDataMissing;
    }
    i.StepLo = uint32_t(lo);
    i.StepHi = uint32_t(hi);
    i.StepZero = uint32_t(zero);
    i.StepInit = uint32_t(init);
    i.StepChecksum = uint32_t(sum);
    return sendBlock(window, command, microStepperBlock(i));
}

// Goes through the devices in ascending order and initialises those whose key is present in the
// registry. The first failure ends the loop, and the later devices stay untouched. ControllerUse
// is read once at the start.
int InitialiseAllDevices(void* window)
{
    const int32_t use = vorbState().ControllerUse;
    for (int d = 0; d < DeviceCount; ++d) {
        const std::string key = stepperKeyOf(d, use);
        if (key.empty() || RegReadPresent(key) == 0)
            continue;
        // Devices 48-50 are the micro-stepper drives of monochromators 1-3:
        // one key, one drive.
        const bool micro = RegReadMicroStepper(key) != 0;
        const bool microNumber = d >= 48 && d <= 50;
        // Rows 0, 1 and 8 are the keys with two device numbers. If the Excitation Mono key is
        // marked as micro-stepper, device 1 is skipped and 48 is set up; if not, it is the other
        // way round. With ControllerUse 14, device 49 has its own key and is judged by the mark
        // there, so 2 and 49 can both be set up.
        const bool shared = stepperKeyIndex(d) == 0 || stepperKeyIndex(d) == 1 || stepperKeyIndex(d) == 8;
        if (shared && micro != microNumber)
            continue;
        // A micro-stepper mark on a key without a second number, such as that of device 4, has no
        // effect: the device takes the standard path.
        const int code = micro && microNumber ? InitMicroStepperDevice(window, d)
                                              : InitStandardDevice(window, d);
        if (code != 0)
            return code;
    }
    return CodeOk;
}

// Has to follow InitControllerInterface, which reads the interface kind that useGpib tests and
// opens the GPIB interface that is only used here.
int InitCryostatInterface(std::string& errorText)
{
    VorbState& s = vorbState();
    s.cryostatOpen = false;
    s.CryostatComm.close();
    int r = 0;
    if (useGpib()) {
        r = GPIBInitInterface(s.CryostatDescriptor, "\\sample\\Cryostat", 13, errorText);
    } else {
        s.CryostatComm.StopBits = 2;
        // 13 is the carriage return, the same character SendCryostatMessage puts at the end of its
        // serial commands.
        s.CryostatComm.EvtChar = 13;
        r = SerialInitInterface(s.CryostatComm, "\\sample\\Cryostat", errorText);
    }
    s.cryostatOpen = r == 0;
    return r;
}

// The cryostat's counterpart of SendHuxMessage. Its reply is handed back as it came, without a
// check against the command, and a lost connection is noted separately from the controller's.
int SendCryostatMessage(void*, const std::string& command, int sendTimeout, std::string& reply,
                        int replyTimeout)
{
    VorbState& s = vorbState();
    // Readings are polled often; only commands that change something go to
    // the trace.
    const bool traceIt = tracing() && !command.empty() && command[0] != 'R';
    if (traceIt)
        WriteTrace(command, true, true);
    if (s.CryostatComm.ReadWait == 1) {
        if (tracing())
            WriteTrace("\nRefused while a reply is awaited: " + command);
        return CodeInterfaceFail;
    }
    // It did not answer in this operation, which has been told.
    if (instrumentSilent(FaultSource::Cryostat))
        return CodeTimeout;
    std::string errorText;
    int code = 0;
    if (useGpib()) {
        // Set before each step, so that the message below names the step that failed.
        errorText = "Cryostat write ";
        code = GPIBWrite(s.CryostatDescriptor, command, sendTimeout);
        if (code == 0) {
            errorText = "Cryostat read ";
            code = GPIBRead(s.CryostatDescriptor, reply, replyTimeout);
        }
    } else {
        SerialDiscardInput(s.CryostatComm);
        const std::string line = command + '\r';
        const uint32_t sentAt = timeGetTime();
        SerialWrite(s.CryostatComm, line.data(), line.size());
        errorText = "Cryostat read ";
        code = SerialRead(s.CryostatComm, reply, replyTimeout, sentAt, "the cryostat's answer to " + command);
    }
    if (code == CodeAborted) {
        if (tracing())
            WriteTrace("\nAborted: " + command);
        return code;
    }
    if (code & CodeTimeout)
        noteInstrumentSilent(FaultSource::Cryostat);
    if (code != 0) {
        errorText += (code & CodeTimeout) ? "timeout." : "interface fail.";
        // A failed reading is traced by its command, which the polling rule above had kept out of
        // the trace; other commands are already there, so the error text is written.
        WriteTrace(!command.empty() && command[0] == 'R' ? command : errorText, true, false);
        if (instrumentFaultToShow(FaultSource::Cryostat))
            messageBox(QString::fromLatin1(errorText.c_str()), QStringLiteral("Cryostat Comms Error"),
                       MsgIcon::Error);
        return code;
    }
    if (traceIt)
        WriteTrace(reply, false, true);
    // A reply that starts with a question mark is treated as an error message from the cryostat:
    // it is shown, stays in reply, and the call returns 1 although the transfer succeeded. An
    // empty reply is not an error here.
    if (!reply.empty() && reply[0] == '?') {
        if (instrumentFaultToShow(FaultSource::Cryostat))
            messageBox(QString::fromLatin1(reply.c_str()), QStringLiteral("Cryostat Error"), MsgIcon::Error);
        return 1;
    }
    return code;
}

} // namespace vexa::vorb
