#pragma once
// The accessory controller library: monochromators, slits, polarisers,
// mirrors, sample holder, iris, lamps, cryostat, temperature sensors, timing
// units and the controller's busy lock.
//
// Every function returns a 32-bit result, 0 for success. This build
// simulates the controller: every function succeeds at once and moves,
// reads or writes nothing. Out-parameters keep what the caller put there,
// so a caller sets every out-value before the call. The single exception is
// ToskFLTGetReadback, which stores 50 in *ElectRead.
//
// hwnd is the caller's window handle (used by the controller protocol for
// its message boxes); the activity and busy-lock calls take none. Tag texts
// (str) are NUL-terminated 8-bit text naming the caller.

#include <stdint.h>

#if defined(VORB_BUILDING)
#define VORB_API __attribute__((visibility("default")))
#else
#define VORB_API
#endif

typedef void* VorbHwnd;

#pragma pack(push, 1)
// One calibration point of a micro-stepper device (one per grating).
typedef struct TCalibInfo {
    int32_t DatumOffset;
    float Linearisation;
    int32_t GrooveDensity;
} TCalibInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TCalibInfo) == 12, "TCalibInfo crosses the library boundary");
extern "C" {
#endif

/* Cryostat */
VORB_API int32_t VorbCryostatPresent(VorbHwnd hwnd);
VORB_API int32_t VorbCryostatLocal(VorbHwnd hwnd);
VORB_API int32_t VorbCryostatRemote(VorbHwnd hwnd);
VORB_API int32_t VorbInitialiseCryostat(VorbHwnd hwnd);
VORB_API int32_t VorbCryostatRead(VorbHwnd hwnd, float* Temperature);
VORB_API int32_t VorbCryostatSet(VorbHwnd hwnd, float SetPoint);
VORB_API int32_t VorbCryostatSetPIDAuto(VorbHwnd hwnd, int32_t AutoOn);
VORB_API int32_t VorbCryostatSetHeaterAuto(VorbHwnd hwnd, int32_t TurnOn);

/* Busy lock and activity: non-zero from VorbMonitorBusy, VorbWaitUntilFree
   and VorbActive(1, ...) means another activity holds the controller. */
VORB_API int32_t VorbSetBusy(const char* str);
VORB_API int32_t VorbClearBusy(const char* str);
VORB_API int32_t VorbMonitorBusy(const char* str);
VORB_API int32_t VorbWaitUntilFree(VorbHwnd hwnd, const char* str);
VORB_API int32_t VorbActive(int32_t Active, const char* str);

/* Controller and devices; positions are controller steps. */
VORB_API int32_t VorbInitialiseController(VorbHwnd hwnd);
VORB_API int32_t VorbInitialiseAll(VorbHwnd hwnd, int32_t Override, int32_t SetFlag);
VORB_API int32_t VorbSetDevice(VorbHwnd hwnd, int32_t Device, int32_t Position);
VORB_API int32_t VorbReadDevice(VorbHwnd hwnd, int32_t* Value, int32_t Device);
VORB_API int32_t VorbReadPolariser(VorbHwnd hwnd, int32_t* Position, int32_t Device);
VORB_API int32_t VorbSetPolariser(VorbHwnd hwnd, int32_t Device, int32_t Position, int32_t Angle);
VORB_API int32_t VorbInitDevice(VorbHwnd hwnd, int32_t Device);
VORB_API int32_t VorbReadDeviceCalib(VorbHwnd hwnd, int32_t* CalibValue, int32_t Device);
VORB_API int32_t VorbSetDeviceCalib(VorbHwnd hwnd, int32_t Device, int32_t Steps);
/* CalibInfoArray: one record per grating (three). */
VORB_API int32_t VorbReadMicroStepperDeviceCalib(VorbHwnd hwnd, TCalibInfo* CalibInfoArray, int32_t Device);
VORB_API int32_t VorbSetMicroStepperDeviceCalib(VorbHwnd hwnd, TCalibInfo* CalibInfoArray, int32_t Device);
VORB_API int32_t VorbStepDevice(VorbHwnd hwnd, int32_t Device, char Direction);
VORB_API int32_t VorbZeroDevice(VorbHwnd hwnd, int32_t Device);
VORB_API int32_t VorbCheckForController(VorbHwnd hwnd);

/* Lamps, signals, temperature and timing */
VORB_API int32_t VorbReadnFLamp(VorbHwnd hwnd, float* EHT, float* Pressure, float* Intensity);
VORB_API int32_t VorbSetnFEHT(VorbHwnd hwnd, float EHT);
VORB_API int32_t VorbSetnFFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t VorbSetuFLampFine(VorbHwnd hwnd, float Freq, float Delayms);
VORB_API int32_t VorbSetuFLamp(VorbHwnd hwnd, int32_t Freq, float Delayms);
VORB_API int32_t VorbSetuFLampLatency(VorbHwnd hwnd, int32_t Latency);
/* Counts over Ticks100ms x 100 ms on multiplexer channel MuxChan. */
VORB_API int32_t VorbReadSlowRateHUX(VorbHwnd hwnd, int32_t* Counts, int32_t MuxChan, int32_t Ticks100ms);
VORB_API int32_t VorbReadTemperature(VorbHwnd hwnd, float* Temperature);
VORB_API int32_t VorbSetTemperature(VorbHwnd hwnd, float Temperature);
VORB_API int32_t VorbSetDelay(VorbHwnd hwnd, int32_t StartPM, float Delay);
VORB_API int32_t VorbSetTACtimes(VorbHwnd hwnd, int32_t TACid);

/* Laser flash trigger */
VORB_API int32_t ToskLFTSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskLFTSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskLFTSetPolarity(VorbHwnd hwnd, int32_t Polarity);
VORB_API int32_t ToskLFTSetDelay(VorbHwnd hwnd, int32_t Delay);
VORB_API int32_t ToskLFTMove(VorbHwnd hwnd, int32_t MastEnabled, int32_t LFTEnabled);
/* Laser Q-switch trigger */
VORB_API int32_t ToskLQTSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskLQTSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskLQTSetPolarity(VorbHwnd hwnd, int32_t Polarity);
VORB_API int32_t ToskLQTSetDelay(VorbHwnd hwnd, int32_t Delay);
VORB_API int32_t ToskLQTSetWait(VorbHwnd hwnd, int32_t Wait);
VORB_API int32_t ToskLQTMove(VorbHwnd hwnd, int32_t Pulses, int32_t OneShot);
/* Laser shutter */
VORB_API int32_t ToskLSSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskLSSetPreDelay(VorbHwnd hwnd, int32_t Delay);
VORB_API int32_t ToskLSSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskLSSetMode(VorbHwnd hwnd, int32_t Enabled, int32_t Mode);
/* Probe shutter */
VORB_API int32_t ToskPSSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskPSSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskPSSetMode(VorbHwnd hwnd, int32_t Enabled, int32_t Mode);
/* Flash-lamp trigger */
VORB_API int32_t ToskFLTSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskFLTSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskFLTSetDelay(VorbHwnd hwnd, int32_t Delay);
VORB_API int32_t ToskFLTSetPulseHeight(VorbHwnd hwnd, int32_t PHeight);
VORB_API int32_t ToskFLTEnable(VorbHwnd hwnd, int32_t Enabled);
VORB_API int32_t ToskFLTGetReadback(VorbHwnd hwnd, int32_t ElectMeas, int32_t* ElectRead);
/* ICCD camera trigger */
VORB_API int32_t ToskICCDSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskICCDSetPolarity(VorbHwnd hwnd, int32_t Polarity);
VORB_API int32_t ToskICCDMove(VorbHwnd hwnd, int32_t Enabled);
/* Stopped-flow trigger */
VORB_API int32_t ToskSFTSetFreq(VorbHwnd hwnd, float Freq);
VORB_API int32_t ToskSFTSetPulseWidth(VorbHwnd hwnd, int32_t PWidth);
VORB_API int32_t ToskSFTSetPolarity(VorbHwnd hwnd, int32_t Polarity);
VORB_API int32_t ToskSFTSetDelay(VorbHwnd hwnd, int32_t Delay);
VORB_API int32_t ToskSFTMove(VorbHwnd hwnd, int32_t Enabled);
VORB_API int32_t ToskSFTSetWait(VorbHwnd hwnd, int32_t Wait);
/* Controller hardware configuration and firmware versions */
VORB_API int32_t FenkHwConfig(VorbHwnd hwnd, int32_t* ConfigRead);
VORB_API int32_t FenkGetFwVersion(VorbHwnd hwnd, int32_t* UprocVer, int32_t* FpgaVer);

#ifdef __cplusplus
}
#endif
