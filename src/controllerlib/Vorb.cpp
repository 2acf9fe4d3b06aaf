// The controller library's exports. Without a controller port in the
// configuration every export succeeds at once without touching hardware,
// reading or writing its arguments, or changing the library state; only the
// flash-lamp trigger readback answers with a value (50). With one, the
// device, calibration, lamp, rate, temperature and cryostat exports talk to
// the controller, and the busy lock and the activity flag hold
// (controllerlib/ConnectedExports.h).

#include "controllerlib/Vorb.h"

#include "controllerlib/ConnectedExports.h"

#include <cstdio>

namespace {

namespace c = vexa::vorb::connected;

// Folds the connected layer's optional into the plain integer the exports return. An empty result
// becomes 0, while a result that is present passes through unchanged: 0x8000 stays 0x8000 and a
// busy 1 stays 1. A caller that gets 0 therefore cannot tell a completed command from a simulated
// one.
int32_t orSimulated(c::Result r)
{
    return r.value_or(0);
}

} // namespace

extern "C" {

// Only the result code comes back; any reply text stays inside the connected layer. The cryostat
// has its own port setting, so these exports can be simulated while the controller's are live, or
// the other way round.
int32_t VorbCryostatPresent(VorbHwnd h) { return orSimulated(c::cryostatCommand(h, "V")); }
int32_t VorbCryostatLocal(VorbHwnd h) { return orSimulated(c::cryostatCommand(h, "C0")); }
int32_t VorbCryostatRemote(VorbHwnd h) { return orSimulated(c::cryostatCommand(h, "C3")); }
int32_t VorbInitialiseCryostat(VorbHwnd h) { return orSimulated(c::initialiseCryostat(h)); }
// A 0 does not prove that a temperature was stored: with no cryostat port, *Temperature keeps the
// caller's value.
int32_t VorbCryostatRead(VorbHwnd h, float* Temperature) { return orSimulated(c::cryostatRead(h, Temperature)); }
int32_t VorbCryostatSet(VorbHwnd h, float SetPoint)
{
    // Room for 31 characters and the terminator: "T", up to 27 integer digits, the point and two
    // decimals. snprintf cuts off longer text instead of running past the end.
    char text[32];
    // Rounds the set point to hundredths, so 77.35 is sent as "T77.35" and 4.256 as "T4.26".
    std::snprintf(text, sizeof text, "T%.2f", double(SetPoint));
    return orSimulated(c::cryostatCommand(h, text));
}
// Any non-zero AutoOn counts as on, so 1 and -1 both send "L1"; only 0 sends "L0".
int32_t VorbCryostatSetPIDAuto(VorbHwnd h, int32_t AutoOn) { return orSimulated(c::cryostatCommand(h, AutoOn ? "L1" : "L0")); }
int32_t VorbCryostatSetHeaterAuto(VorbHwnd h, int32_t TurnOn) { return orSimulated(c::cryostatCommand(h, TurnOn ? "A1" : "A0")); }
// The lock exists only with a controller port. Without one all four lock calls return 0, so two
// different tags can both appear to hold it.
int32_t VorbSetBusy(const char* str) { return orSimulated(c::setBusy(str)); }
int32_t VorbClearBusy(const char* str) { return orSimulated(c::clearBusy(str)); }
int32_t VorbMonitorBusy(const char* str) { return orSimulated(c::monitorBusy(str)); }
int32_t VorbWaitUntilFree(VorbHwnd h, const char* str) { return orSimulated(c::waitUntilFree(h, str)); }
// A refusal (1) reaches the caller unchanged, and the activity must then not start. Without a
// controller port entering is never refused.
int32_t VorbActive(int32_t Active, const char* str) { return orSimulated(c::active(Active, str)); }
int32_t VorbInitialiseController(VorbHwnd h) { return orSimulated(c::initialiseController(h)); }
// The two unnamed flags are accepted for the interface's sake and have no effect on the set-up.
int32_t VorbInitialiseAll(VorbHwnd h, int32_t, int32_t) { return orSimulated(c::initialiseAll(h)); }
int32_t VorbSetDevice(VorbHwnd h, int32_t Device, int32_t Position) { return orSimulated(c::setDevice(h, Device, Position)); }
int32_t VorbReadDevice(VorbHwnd h, int32_t* Value, int32_t Device) { return orSimulated(c::readDevice(h, Value, Device)); }
int32_t VorbReadPolariser(VorbHwnd h, int32_t* Position, int32_t Device) { return orSimulated(c::readDevice(h, Position, Device)); }
// The polariser turns to Angle (steps); Position only says in or out of the
// beam, which the controller protocol does not move.
int32_t VorbSetPolariser(VorbHwnd h, int32_t Device, int32_t, int32_t Angle) { return orSimulated(c::setDevice(h, Device, Angle)); }
int32_t VorbInitDevice(VorbHwnd h, int32_t Device) { return orSimulated(c::initDevice(h, Device)); }
int32_t VorbReadDeviceCalib(VorbHwnd h, int32_t* CalibValue, int32_t Device) { return orSimulated(c::readDeviceCalib(h, CalibValue, Device)); }
int32_t VorbSetDeviceCalib(VorbHwnd h, int32_t Device, int32_t Steps) { return orSimulated(c::setDeviceCalib(h, Device, Steps)); }
int32_t VorbReadMicroStepperDeviceCalib(VorbHwnd h, TCalibInfo* CalibInfoArray, int32_t Device)
{
    // The pointer goes on as it is, so the caller must supply room for three packed records of 12
    // bytes, 36 bytes in all.
    return orSimulated(c::readMicroStepperCalib(h, CalibInfoArray, Device));
}
int32_t VorbSetMicroStepperDeviceCalib(VorbHwnd h, TCalibInfo* CalibInfoArray, int32_t Device)
{
    // The connected call takes the records as const, so they are input only here.
    return orSimulated(c::setMicroStepperCalib(h, CalibInfoArray, Device));
}
int32_t VorbStepDevice(VorbHwnd h, int32_t Device, char Direction) { return orSimulated(c::stepDevice(h, Device, Direction)); }
int32_t VorbZeroDevice(VorbHwnd h, int32_t Device) { return orSimulated(c::zeroDevice(h, Device)); }
int32_t VorbCheckForController(VorbHwnd) { return 0; }
int32_t VorbReadnFLamp(VorbHwnd h, float* EHT, float* Pressure, float* Intensity)
{
    return orSimulated(c::readnFLamp(h, EHT, Pressure, Intensity));
}
int32_t VorbSetnFEHT(VorbHwnd h, float EHT) { return orSimulated(c::setnFEHT(h, EHT)); }
// Freq passes through unconverted and the connected call takes kilohertz, unlike the microsecond
// lamp's hertz: 40 means 40 kHz here but 40 Hz in VorbSetuFLamp.
int32_t VorbSetnFFreq(VorbHwnd h, float Freq) { return orSimulated(c::setnFFreq(h, Freq)); }
int32_t VorbSetuFLampFine(VorbHwnd h, float Freq, float) { return orSimulated(c::setuFLamp(h, Freq)); }
// Ends in the same call as VorbSetuFLampFine, so 100 here equals 100.0 there; only the other can
// pass a fractional rate. Neither forwards its delay argument.
int32_t VorbSetuFLamp(VorbHwnd h, int32_t Freq, float) { return orSimulated(c::setuFLamp(h, float(Freq))); }
int32_t VorbSetuFLampLatency(VorbHwnd, int32_t) { return 0; }
// The window is given in tenths of a second: Ticks100ms = 10 counts for one second.
int32_t VorbReadSlowRateHUX(VorbHwnd h, int32_t* Counts, int32_t MuxChan, int32_t Ticks100ms) { return orSimulated(c::readSlowRate(h, Counts, MuxChan, Ticks100ms)); }
int32_t VorbReadTemperature(VorbHwnd h, float* Temperature) { return orSimulated(c::readTemperature(h, Temperature)); }
int32_t VorbSetTemperature(VorbHwnd h, float Temperature) { return orSimulated(c::setTemperature(h, Temperature)); }
// From here down no export reaches the connected layer: arguments are ignored and the result is 0
// even with a port configured. Nothing is remembered between calls, so their order does not
// matter.
int32_t VorbSetDelay(VorbHwnd, int32_t, float) { return 0; }
int32_t VorbSetTACtimes(VorbHwnd, int32_t) { return 0; }
int32_t ToskLFTSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskLFTSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskLFTSetPolarity(VorbHwnd, int32_t) { return 0; }
int32_t ToskLFTSetDelay(VorbHwnd, int32_t) { return 0; }
int32_t ToskLFTMove(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t ToskLQTSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskLQTSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskLQTSetPolarity(VorbHwnd, int32_t) { return 0; }
int32_t ToskLQTSetDelay(VorbHwnd, int32_t) { return 0; }
int32_t ToskLQTSetWait(VorbHwnd, int32_t) { return 0; }
int32_t ToskLQTMove(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t ToskLSSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskLSSetPreDelay(VorbHwnd, int32_t) { return 0; }
int32_t ToskLSSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskLSSetMode(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t ToskPSSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskPSSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskPSSetMode(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t ToskFLTSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskFLTSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskFLTSetDelay(VorbHwnd, int32_t) { return 0; }
int32_t ToskFLTSetPulseHeight(VorbHwnd, int32_t) { return 0; }
int32_t ToskFLTEnable(VorbHwnd, int32_t) { return 0; }
// The unnamed selector does not affect the value: each measurement reads back as 50.
int32_t ToskFLTGetReadback(VorbHwnd, int32_t, int32_t* ElectRead)
{
    // A null pointer is allowed; the store is skipped and the call still returns 0.
    if (ElectRead)
        *ElectRead = 50;
    return 0;
}

int32_t ToskICCDSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskICCDSetPolarity(VorbHwnd, int32_t) { return 0; }
int32_t ToskICCDMove(VorbHwnd, int32_t) { return 0; }
int32_t ToskSFTSetFreq(VorbHwnd, float) { return 0; }
int32_t ToskSFTSetPulseWidth(VorbHwnd, int32_t) { return 0; }
int32_t ToskSFTSetPolarity(VorbHwnd, int32_t) { return 0; }
int32_t ToskSFTSetDelay(VorbHwnd, int32_t) { return 0; }
int32_t ToskSFTMove(VorbHwnd, int32_t) { return 0; }
int32_t ToskSFTSetWait(VorbHwnd, int32_t) { return 0; }
int32_t FenkHwConfig(VorbHwnd, int32_t*) { return 0; }
// Neither version is written, so callers must initialise both variables before reading them.
int32_t FenkGetFwVersion(VorbHwnd, int32_t*, int32_t*) { return 0; }

} // extern "C"
