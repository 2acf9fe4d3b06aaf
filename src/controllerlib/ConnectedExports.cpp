#include "controllerlib/ConnectedExports.h"

#include "controllerlib/VorbProtocol.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/VorbTrace.h"
#include "platform/InstrumentWait.h"
#include "platform/ProgramRecords.h"
#include "platform/UiService.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <string>

namespace vexa::vorb::connected {

namespace {

enum class Config { Unknown, Simulated, Connected };
Config g_config = Config::Unknown;
Config g_cryostat = Config::Unknown;
bool g_setUpTried = false;
std::string g_busyTag;
bool g_activity = false;

bool configured()
{
    if (g_config == Config::Unknown)
        g_config = controllerConfigured() ? Config::Connected : Config::Simulated;
    return g_config == Config::Connected;
}

std::string format(const char* fmt, auto... args)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Opens the interface and reads the hardware configuration: 0, the code of
// the failed read, or -1 when the port cannot be opened (reported). A
// failed read is reported too, unless failedReply takes what it returned.
int setUp(void* hwnd, std::string* failedReply = nullptr)
{
    VorbState& s = vorbState();
    std::string error;
    if (InitControllerInterface(error) != 0) {
        WriteTrace(error, true, false);
        if (instrumentFaultToShow(FaultSource::Controller))
            messageBox(QString::fromLatin1(error.c_str()), QStringLiteral("Vorb Controller Error"),
                       MsgIcon::Error);
        return -1;
    }
    std::string reply;
    const int code = CheckHwConfig(hwnd, reply, failedReply == nullptr);
    if (failedReply)
        *failedReply = reply;
    s.ControllerReady = code == 0 ? 1 : 0;
    s.ControllerActive = s.ControllerReady;
    return code;
}

// The report of a command that could not be sent because the controller's
// set-up failed: the set-up's own command and what came back to it, what
// to check, and the command of the operator's action that was not sent.
void reportSetUpFailed(void* hwnd, int code, const std::string& command, const std::string& reply)
{
    ProcessError(hwnd, code, format("R,%d", HwConfigDevice), reply,
                 faultAdvice(code) + "The controller was being set up for " + commandText(command)
                     + ", which was not sent.\n");
}

// A call before the controller's initialisation sets it up first. After a
// set-up that failed (a controller off or silent when the program started,
// or one that stopped answering a command) each call tries it again, so
// that the program works once the controller answers: the set-up then also
// initialises the devices, as the start-up would have. A set-up that fails
// again is reported as the failure of the call's command, which it refuses
// with the set-up's code.
Result ready(void* hwnd, const std::string& command)
{
    if (!configured())
        return std::nullopt;
    if (!g_setUpTried) {
        // A set-up that fails here has reported itself.
        initialiseController(hwnd);
        return vorbState().ControllerReady ? CodeOk : CodeInterfaceFail;
    }
    VorbState& s = vorbState();
    if (s.ControllerReady)
        return CodeOk;
    // A set-up already waits for its reply (the window's messages run
    // meanwhile): reopening the port under it would end that wait.
    if (s.ControllerComm.ReadWait == 1)
        return CodeInterfaceFail;
    // Not answering in this operation, which has been told.
    if (instrumentSilent(FaultSource::Controller))
        return CodeTimeout;
    std::string reply;
    const int code = setUp(hwnd, &reply);
    if (code < 0)
        return CodeInterfaceFail;
    if (code != 0) {
        if (code != CodeAborted)
            reportSetUpFailed(hwnd, code, command, reply);
        return code;
    }
    // A device that fails its initialisation has said so; the call goes on,
    // as the devices do after a start-up whose initialisation failed.
    if (!s.ControllerInitialised)
        s.ControllerInitialised = InitialiseAllDevices(hwnd) == 0 ? 1 : 0;
    return CodeOk;
}

// nullopt: simulated; 0x8000: configured but not set up; else the command's
// code with its value in reply.
Result send(void* hwnd, const std::string& command, int device, std::string& reply)
{
    if (const Result r = ready(hwnd, command); !r || *r != 0)
        return r;
    return SendHuxMessage(hwnd, command, 9, reply, GetTimeOut(device));
}

Result readValue(void* hwnd, const std::string& command, int device, int32_t& value)
{
    std::string reply;
    const Result r = send(hwnd, command, device, reply);
    // The reply's value was checked as a 32-bit integer when it was parsed.
    if (r && *r == 0)
        parseReplyInteger(reply, value);
    return r;
}

Result command(void* hwnd, const std::string& text, int device)
{
    std::string reply;
    return send(hwnd, text, device, reply);
}

} // namespace

void reset()
{
    g_config = Config::Unknown;
    g_cryostat = Config::Unknown;
    g_setUpTried = false;
    g_busyTag.clear();
    g_activity = false;
    VorbState& s = vorbState();
    s.ControllerBusy = 0;
    s.ControllerComm.close();
    s.CryostatComm.close();
    s.controllerOpen = s.cryostatOpen = false;
    s.ControllerReady = 0;
    s.ControllerInitialised = 0;
    s.UnansweredCommands.clear();
}

namespace {
// The configuration the library found and its links are records of the
// program's life: a process that starts the program afresh (a test case)
// starts from a library that has not looked yet.
[[maybe_unused]] const bool g_resettable = RegisterProgramRecord([] { reset(); });
} // namespace

Result initialiseController(void* hwnd)
{
    reset();
    if (!configured())
        return std::nullopt;
    g_setUpTried = true;
    return setUp(hwnd);
}

Result initialiseAll(void* hwnd)
{
    if (const Result r = ready(hwnd, format("I,%d", HwConfigDevice)); !r || *r != 0)
        return r;
    const int code = InitialiseAllDevices(hwnd);
    vorbState().ControllerInitialised = code == 0 ? 1 : 0;
    return code;
}

Result setDevice(void* hwnd, int32_t device, int32_t position)
{
    return command(hwnd, format("M,%d,%d", int(device), int(position)), device);
}

Result readDevice(void* hwnd, int32_t* value, int32_t device)
{
    int32_t v = 0;
    const Result r = readValue(hwnd, format("R,%d", int(device)), device, v);
    if (r && *r == 0 && value)
        *value = v;
    return r;
}

// The controller reports no in/out state of a polariser: one it drives is
// mounted in the beam. So a polariser that answers its read is in (5, the
// flag VorbSetPolariser takes for "in"); the angle is VorbReadDevice's.
Result readPolariser(void* hwnd, int32_t* state, int32_t device)
{
    int32_t steps = 0;
    const Result r = readValue(hwnd, format("R,%d", int(device)), device, steps);
    if (r && *r == 0 && state)
        *state = PolariserInBeam;
    return r;
}

Result initDevice(void* hwnd, int32_t device)
{
    if (const Result r = ready(hwnd, format("I,%d", int(device))); !r || *r != 0)
        return r;
    const std::string key = stepperKeyOf(device, vorbState().ControllerUse);
    if (key.empty())
        return command(hwnd, format("I,%d", int(device)), device);
    return RegReadMicroStepper(key) != 0 ? InitMicroStepperDevice(hwnd, device)
                                         : InitStandardDevice(hwnd, device);
}

Result readDeviceCalib(void* hwnd, int32_t* value, int32_t device)
{
    if (const Result r = ready(hwnd, format("G,%d", int(device))); !r || *r != 0)
        return r;
    int32_t v = 0;
    const int code = ReadDeviceCalib(hwnd, v, device);
    if (code == 0 && value)
        *value = v;
    return code;
}

Result setDeviceCalib(void* hwnd, int32_t device, int32_t steps)
{
    return command(hwnd, format("C,%d,%d", int(device), int(steps)), device);
}

Result stepDevice(void* hwnd, int32_t device, char direction)
{
    return command(hwnd, format("S,%d,%c", int(device), direction), device);
}

Result zeroDevice(void* hwnd, int32_t device)
{
    return command(hwnd, format("Z,%d", int(device)), device);
}

namespace {

// "datum,linearisation,grooves": two whole numbers a 32-bit field holds
// and a finite number, nothing before, between or after them (a scanf
// conversion would take blanks and signs, and overflow unseen).
bool parseGratingRecord(const std::string& reply, TCalibInfo& record)
{
    const size_t first = reply.find(',');
    const size_t second = first == std::string::npos ? first : reply.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    TCalibInfo got{};
    const std::string linearisation = reply.substr(first + 1, second - first - 1);
    const char* end = linearisation.data() + linearisation.size();
    const auto [ptr, ec] = std::from_chars(linearisation.data(), end, got.Linearisation);
    if (!parseReplyInteger(reply.substr(0, first), got.DatumOffset) || linearisation.empty() || ec != std::errc()
        || ptr != end || !std::isfinite(got.Linearisation) || !parseReplyInteger(reply.substr(second + 1), got.GrooveDensity))
        return false;
    record = got;
    return true;
}

} // namespace

Result readMicroStepperCalib(void* hwnd, TCalibInfo* calib, int32_t device)
{
    TCalibInfo read[3]{};
    for (int grating = 1; grating <= 3; ++grating) {
        std::string reply;
        const Result r = send(hwnd, format("G,%d,%d", int(device), grating), device, reply);
        if (!r || *r != 0)
            return r;
        if (!parseGratingRecord(reply, read[grating - 1])) {
            ProcessError(hwnd, CodeIllegalReply, format("G,%d,%d", int(device), grating),
                         "Illegal response " + escapedReply(format("G,%d,", int(device)) + reply));
            return CodeIllegalReply;
        }
    }
    if (calib)
        std::copy(std::begin(read), std::end(read), calib);
    return CodeOk;
}

Result setMicroStepperCalib(void* hwnd, const TCalibInfo* calib, int32_t device)
{
    if (const Result r = ready(hwnd, format("C,%d", int(device))); !r || *r != 0)
        return r;
    if (!calib)
        return CodeOk;
    for (int grating = 1; grating <= 3; ++grating) {
        const TCalibInfo& c = calib[grating - 1];
        const Result r = command(hwnd, format("C,%d,%d,%d,%.9g,%d", int(device), grating, int(c.DatumOffset),
                                              double(c.Linearisation), int(c.GrooveDensity)),
                                 device);
        if (!r || *r != 0)
            return r;
    }
    return CodeOk;
}

Result readnFLamp(void* hwnd, float* eht, float* pressure, float* intensity)
{
    int32_t e = 0, p = 0, light = 0;
    Result r = readValue(hwnd, "R,21", 21, e);
    if (!r || *r != 0)
        return r;
    r = readValue(hwnd, "R,23", 23, p);
    if (*r != 0)
        return r;
    r = readValue(hwnd, "R,21,1", 21, light);
    if (*r == 0) {
        if (eht)
            *eht = float(e / 100.0);
        if (pressure)
            *pressure = float(p / 10.0);
        if (intensity)
            *intensity = float(light / 100.0);
    }
    return r;
}

Result setBusy(const char* tag)
{
    if (!configured())
        return std::nullopt;
    const std::string t = tag ? tag : "";
    VorbState& s = vorbState();
    if (s.ControllerBusy && g_busyTag != t)
        return 1;
    s.ControllerBusy = 1;
    g_busyTag = t;
    return 0;
}

Result clearBusy(const char* tag)
{
    if (!configured())
        return std::nullopt;
    VorbState& s = vorbState();
    if (s.ControllerBusy && g_busyTag == (tag ? tag : "")) {
        s.ControllerBusy = 0;
        g_busyTag.clear();
    }
    return 0;
}

Result monitorBusy(const char* tag)
{
    if (!configured())
        return std::nullopt;
    return vorbState().ControllerBusy && g_busyTag != (tag ? tag : "") ? 1 : 0;
}

Result waitUntilFree(void*, const char* tag)
{
    return monitorBusy(tag);
}

Result active(int32_t on, const char*)
{
    if (!configured())
        return std::nullopt;
    if (on == 0) {
        g_activity = false;
        return 0;
    }
    if (g_activity)
        return 1;
    g_activity = true;
    return 0;
}

Result setnFEHT(void* hwnd, float eht)
{
    return command(hwnd, format("M,21,%ld", std::lround(double(eht) * 100.0)), 21);
}

Result setnFFreq(void* hwnd, float frequencyKHz)
{
    return command(hwnd, format("M,22,%ld", std::lround(double(frequencyKHz) * 1000.0)), 22);
}

Result setuFLamp(void* hwnd, float frequencyHz)
{
    return command(hwnd, format("M,24,%ld", std::lround(double(frequencyHz))), 24);
}

Result readSlowRate(void* hwnd, int32_t* counts, int32_t channel, int32_t readings)
{
    int32_t v = 0;
    const Result r = readValue(hwnd, format("R,19,%d,%d", int(channel), int(readings)), 19, v);
    if (r && *r == 0 && counts)
        *counts = v;
    return r;
}

Result readTemperature(void* hwnd, float* celsius)
{
    int32_t v = 0;
    const Result r = readValue(hwnd, "R,18", 18, v);
    if (r && *r == 0 && celsius)
        *celsius = float(v / 100.0);
    return r;
}

Result setTemperature(void* hwnd, float celsius)
{
    return command(hwnd, format("M,18,%ld", std::lround(double(celsius) * 100.0)), 18);
}

Result initialiseCryostat(void*)
{
    if (g_cryostat == Config::Unknown)
        g_cryostat = cryostatConfigured() ? Config::Connected : Config::Simulated;
    if (g_cryostat == Config::Simulated)
        return std::nullopt;
    if (vorbState().cryostatOpen)
        return 0;
    std::string error;
    if (InitCryostatInterface(error) != 0) {
        WriteTrace(error, true, false);
        return -1;
    }
    return 0;
}

Result cryostatCommand(void* hwnd, const char* text)
{
    const Result open = initialiseCryostat(hwnd);
    if (!open || *open != 0)
        return open;
    std::string reply;
    return SendCryostatMessage(hwnd, text, 9, reply, 11);
}

Result cryostatRead(void* hwnd, float* kelvin)
{
    const Result open = initialiseCryostat(hwnd);
    if (!open || *open != 0)
        return open;
    std::string reply;
    const int code = SendCryostatMessage(hwnd, "R1", 9, reply, 11);
    if (code != 0)
        return code;
    // "R" and the temperature in kelvin; anything else is no reading.
    double value = 0;
    const char* end = reply.data() + reply.size();
    const auto [ptr, ec] = reply.size() > 1 && reply[0] == 'R' ? std::from_chars(reply.data() + 1, end, value)
                                                              : std::from_chars_result{reply.data(), std::errc::invalid_argument};
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0 || value > 1e6) {
        const std::string text = "Cryostat read illegal response.";
        WriteTrace("R1", true, false);
        if (instrumentFaultToShow(FaultSource::Cryostat))
            messageBox(QString::fromLatin1(text.c_str()), QStringLiteral("Cryostat Comms Error"), MsgIcon::Error);
        return CodeIllegalReply;
    }
    if (kelvin)
        *kelvin = float(value);
    return code;
}

} // namespace vexa::vorb::connected
