#pragma once
// The program's way to the controller library: the 30 functions it uses,
// behind one object so that tests can put a scripted controller in place of
// the library (as they put a manual clock in place of the clock).
//
// Each method forwards to the library export of the same name and returns
// its answer unchanged (0 success, anything else a failure code). The
// library of this build writes no out-value, so callers set every out-value
// before the call.

#include "controllerlib/Vorb.h"

#include <cstdint>

namespace vexa {

class ControllerLibrary {
public:
    virtual ~ControllerLibrary() = default;

    virtual int32_t VorbCryostatPresent(VorbHwnd h) { return ::VorbCryostatPresent(h); }
    virtual int32_t VorbCryostatLocal(VorbHwnd h) { return ::VorbCryostatLocal(h); }
    virtual int32_t VorbCryostatRemote(VorbHwnd h) { return ::VorbCryostatRemote(h); }
    virtual int32_t VorbCryostatRead(VorbHwnd h, float* t) { return ::VorbCryostatRead(h, t); }
    virtual int32_t VorbCryostatSet(VorbHwnd h, float sp) { return ::VorbCryostatSet(h, sp); }
    virtual int32_t VorbCryostatSetPIDAuto(VorbHwnd h, int32_t on) { return ::VorbCryostatSetPIDAuto(h, on); }
    virtual int32_t VorbCryostatSetHeaterAuto(VorbHwnd h, int32_t on) { return ::VorbCryostatSetHeaterAuto(h, on); }

    virtual int32_t VorbSetBusy(const char* tag) { return ::VorbSetBusy(tag); }
    virtual int32_t VorbClearBusy(const char* tag) { return ::VorbClearBusy(tag); }
    virtual int32_t VorbMonitorBusy(const char* tag) { return ::VorbMonitorBusy(tag); }
    virtual int32_t VorbWaitUntilFree(VorbHwnd h, const char* tag) { return ::VorbWaitUntilFree(h, tag); }
    virtual int32_t VorbActive(int32_t active, const char* text) { return ::VorbActive(active, text); }

    virtual int32_t VorbInitialiseController(VorbHwnd h) { return ::VorbInitialiseController(h); }
    virtual int32_t VorbInitialiseAll(VorbHwnd h, int32_t ov, int32_t set) { return ::VorbInitialiseAll(h, ov, set); }
    virtual int32_t VorbSetDevice(VorbHwnd h, int32_t dev, int32_t pos) { return ::VorbSetDevice(h, dev, pos); }
    virtual int32_t VorbReadDevice(VorbHwnd h, int32_t* v, int32_t dev) { return ::VorbReadDevice(h, v, dev); }
    virtual int32_t VorbReadPolariser(VorbHwnd h, int32_t* p, int32_t dev) { return ::VorbReadPolariser(h, p, dev); }
    virtual int32_t VorbSetPolariser(VorbHwnd h, int32_t dev, int32_t pos, int32_t angle)
    {
        return ::VorbSetPolariser(h, dev, pos, angle);
    }
    virtual int32_t VorbInitDevice(VorbHwnd h, int32_t dev) { return ::VorbInitDevice(h, dev); }
    virtual int32_t VorbReadDeviceCalib(VorbHwnd h, int32_t* c, int32_t dev) { return ::VorbReadDeviceCalib(h, c, dev); }
    // calib: three records, one per grating
    virtual int32_t VorbReadMicroStepperDeviceCalib(VorbHwnd h, TCalibInfo* calib, int32_t dev)
    {
        return ::VorbReadMicroStepperDeviceCalib(h, calib, dev);
    }

    virtual int32_t VorbReadnFLamp(VorbHwnd h, float* eht, float* pressure, float* intensity)
    {
        return ::VorbReadnFLamp(h, eht, pressure, intensity);
    }
    virtual int32_t VorbSetnFEHT(VorbHwnd h, float eht) { return ::VorbSetnFEHT(h, eht); }
    virtual int32_t VorbSetnFFreq(VorbHwnd h, float f) { return ::VorbSetnFFreq(h, f); }
    virtual int32_t VorbSetuFLampFine(VorbHwnd h, float f, float delayMs) { return ::VorbSetuFLampFine(h, f, delayMs); }
    virtual int32_t VorbSetuFLamp(VorbHwnd h, int32_t f, float delayMs) { return ::VorbSetuFLamp(h, f, delayMs); }
    virtual int32_t VorbSetuFLampLatency(VorbHwnd h, int32_t latency) { return ::VorbSetuFLampLatency(h, latency); }
    virtual int32_t VorbReadSlowRateHUX(VorbHwnd h, int32_t* counts, int32_t chan, int32_t ticks100ms)
    {
        return ::VorbReadSlowRateHUX(h, counts, chan, ticks100ms);
    }
    virtual int32_t VorbReadTemperature(VorbHwnd h, float* t) { return ::VorbReadTemperature(h, t); }
    virtual int32_t VorbSetTemperature(VorbHwnd h, float t) { return ::VorbSetTemperature(h, t); }
};

// The installed controller (the library itself unless a test installed
// another).
ControllerLibrary& controller();

// Installs a controller in place of the library; nullptr restores it. The
// caller keeps ownership and uninstalls before destroying it.
void installController(ControllerLibrary* c);

// Installs a controller for the lifetime of a scope.
class ScopedController {
public:
    explicit ScopedController(ControllerLibrary& c) { installController(&c); }
    ~ScopedController() { installController(nullptr); }
    ScopedController(const ScopedController&) = delete;
    ScopedController& operator=(const ScopedController&) = delete;
};

} // namespace vexa
