// A stand-in for the counter library "Wemb.DLL" with its eight entry
// points, for the binding tests. Variants:
//   FAKE_INIT_FAILS   InitialiseDLL answers 1
//   FAKE_NO_VERSION   lacks GetVersion

#include "FakeLibraryControl.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeCounterControl g_control;
}

FAKE_EXPORT FakeCounterControl* FakeCounter_Control()
{
    return &g_control;
}

FAKE_EXPORT uint8_t InitialiseDLL(void* hwnd)
{
    g_control.initHwnd = hwnd;
#ifdef FAKE_INIT_FAILS
    return 1;
#else
    return 0;
#endif
}

FAKE_EXPORT uint8_t SetSampleTime(int32_t us)
{
    g_control.sampleTimeUs = us;
    return 0;
}

FAKE_EXPORT uint8_t StartMCSMeasurement() { return 0; }
FAKE_EXPORT uint8_t StopMCSMeasurement() { return 0; }
FAKE_EXPORT uint8_t MCSStatus(int32_t* status)
{
    *status = 0;
    return 0;
}

FAKE_EXPORT uint8_t GetSignalRates(int32_t channel, int32_t* rate)
{
    ++g_control.rateCalls;
    g_control.lastChannel = channel;
    *rate = g_control.rate;
    return g_control.rateResult;
}

FAKE_EXPORT uint8_t GetData(uint32_t*, int32_t) { return 0; }
#ifndef FAKE_NO_VERSION
FAKE_EXPORT uint8_t GetVersion(char* text, int32_t size)
{
    if (size > 0)
        text[0] = '\0';
    return 0;
}
#endif
