// Simulation build of the controller library: every export succeeds at
// once without touching hardware, reading or writing its arguments, or
// changing the library state. Only the flash-lamp trigger readback answers
// with a value (50).

#include "controllerlib/Vorb.h"
#include "controllerlib/VorbState.h"

namespace vexa {

VorbState& vorbState()
{
    static VorbState state;
    return state;
}

} // namespace vexa

extern "C" {

int32_t VorbCryostatPresent(VorbHwnd) { return 0; }
int32_t VorbCryostatLocal(VorbHwnd) { return 0; }
int32_t VorbCryostatRemote(VorbHwnd) { return 0; }
int32_t VorbInitialiseCryostat(VorbHwnd) { return 0; }
int32_t VorbCryostatRead(VorbHwnd, float*) { return 0; }
int32_t VorbCryostatSet(VorbHwnd, float) { return 0; }
int32_t VorbCryostatSetPIDAuto(VorbHwnd, int32_t) { return 0; }
int32_t VorbCryostatSetHeaterAuto(VorbHwnd, int32_t) { return 0; }
int32_t VorbSetBusy(const char*) { return 0; }
int32_t VorbClearBusy(const char*) { return 0; }
int32_t VorbMonitorBusy(const char*) { return 0; }
int32_t VorbWaitUntilFree(VorbHwnd, const char*) { return 0; }
int32_t VorbActive(int32_t, const char*) { return 0; }
int32_t VorbInitialiseController(VorbHwnd) { return 0; }
int32_t VorbInitialiseAll(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t VorbSetDevice(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t VorbReadDevice(VorbHwnd, int32_t*, int32_t) { return 0; }
int32_t VorbReadPolariser(VorbHwnd, int32_t*, int32_t) { return 0; }
int32_t VorbSetPolariser(VorbHwnd, int32_t, int32_t, int32_t) { return 0; }
int32_t VorbInitDevice(VorbHwnd, int32_t) { return 0; }
int32_t VorbReadDeviceCalib(VorbHwnd, int32_t*, int32_t) { return 0; }
int32_t VorbSetDeviceCalib(VorbHwnd, int32_t, int32_t) { return 0; }
int32_t VorbReadMicroStepperDeviceCalib(VorbHwnd, TCalibInfo*, int32_t) { return 0; }
int32_t VorbSetMicroStepperDeviceCalib(VorbHwnd, TCalibInfo*, int32_t) { return 0; }
int32_t VorbStepDevice(VorbHwnd, int32_t, char) { return 0; }
int32_t VorbZeroDevice(VorbHwnd, int32_t) { return 0; }
int32_t VorbCheckForController(VorbHwnd) { return 0; }
int32_t VorbReadnFLamp(VorbHwnd, float*, float*, float*) { return 0; }
int32_t VorbSetnFEHT(VorbHwnd, float) { return 0; }
int32_t VorbSetnFFreq(VorbHwnd, float) { return 0; }
int32_t VorbSetuFLampFine(VorbHwnd, float, float) { return 0; }
int32_t VorbSetuFLamp(VorbHwnd, int32_t, float) { return 0; }
int32_t VorbSetuFLampLatency(VorbHwnd, int32_t) { return 0; }
int32_t VorbReadSlowRateHUX(VorbHwnd, int32_t*, int32_t, int32_t) { return 0; }
int32_t VorbReadTemperature(VorbHwnd, float*) { return 0; }
int32_t VorbSetTemperature(VorbHwnd, float) { return 0; }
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
int32_t ToskFLTGetReadback(VorbHwnd, int32_t, int32_t* ElectRead)
{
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
int32_t FenkGetFwVersion(VorbHwnd, int32_t*, int32_t*) { return 0; }

} // extern "C"
