#pragma once
// The exports' work when the configuration names a controller port: each
// sends its command and waits for the answer. Every function answers
// nullopt when no controller port is configured, and the export then
// behaves as the simulation build does (success, nothing read or written).
// An export called before the controller's set-up (VorbInitialiseController)
// sets it up first; once that has failed, exports fail with 0x8000 without
// any traffic until the next VorbInitialiseController.
//
// Commands beyond the protocol's own: "M,21,<EHT x 100>", "M,22,<Hz>",
// "R,21", "R,23" (pressure x 10) for the nanosecond lamp; "M,24,<Hz>" for
// the microsecond lamp; "R,19,<channel>,<readings>" counts a rate channel
// over readings x 100 ms; "R,18" / "M,18,<°C x 100>" the temperature
// sensor; "R,21,1" the nanosecond lamp's intensity (x 100, 100 at its
// nominal output while it flashes); "G,<device>,<grating>" and
// "C,<device>,<grating>,<datum offset>,<linearisation>,<grooves/mm>" a
// micro-stepper monochromator's calibration record of one grating (1..3).
// The busy lock and the activity flag are the library's own state: the
// controller knows nothing of them. The cryostat has a line of its own (controllerlib/emulator/EmulatedCryostat.h).

#include "controllerlib/Vorb.h"

#include <optional>

namespace vexa::vorb::connected {

using Result = std::optional<int32_t>;

Result initialiseController(void* hwnd);
Result initialiseAll(void* hwnd);
Result setDevice(void* hwnd, int32_t device, int32_t position);
Result readDevice(void* hwnd, int32_t* value, int32_t device);
// The polariser's in/out flag (5 in the beam, 0 out), not its angle.
constexpr int32_t PolariserInBeam = 5;
Result readPolariser(void* hwnd, int32_t* state, int32_t device);
Result initDevice(void* hwnd, int32_t device);
Result readDeviceCalib(void* hwnd, int32_t* value, int32_t device);
Result setDeviceCalib(void* hwnd, int32_t device, int32_t steps);
Result stepDevice(void* hwnd, int32_t device, char direction);
Result zeroDevice(void* hwnd, int32_t device);
Result readMicroStepperCalib(void* hwnd, TCalibInfo* calib, int32_t device);
Result setMicroStepperCalib(void* hwnd, const TCalibInfo* calib, int32_t device);
Result readnFLamp(void* hwnd, float* eht, float* pressure, float* intensity);
Result setnFEHT(void* hwnd, float eht);
Result setnFFreq(void* hwnd, float frequencyKHz);
Result setuFLamp(void* hwnd, float frequencyHz);
Result readSlowRate(void* hwnd, int32_t* counts, int32_t channel, int32_t readings);
Result readTemperature(void* hwnd, float* celsius);
Result setTemperature(void* hwnd, float celsius);

// The busy lock, held by one tag at a time: setting it while another tag
// holds it fails (1); clearing it needs the holder's tag; monitoring and
// waiting answer 1 while another tag holds it. Waiting does not block: the
// holder runs on the caller's own thread and could not let go meanwhile,
// so the caller's retries are the wait.
Result setBusy(const char* tag);
Result clearBusy(const char* tag);
Result monitorBusy(const char* tag);
Result waitUntilFree(void* hwnd, const char* tag);
// The activity flag: entering (1) while an activity runs is refused (1);
// leaving (0) always clears it.
Result active(int32_t on, const char* text);
// The cryostat: nullopt when its port is not configured.
Result initialiseCryostat(void* hwnd);
Result cryostatCommand(void* hwnd, const char* command);
Result cryostatRead(void* hwnd, float* kelvin);

// Forgets the configuration and closes both links (the next call looks
// again).
void reset();

} // namespace vexa::vorb::connected
