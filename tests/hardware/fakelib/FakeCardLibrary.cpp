// A stand-in TCSPC card library with the card library's entry points, for
// the binding tests. Compile definitions make its variants:
//   FAKE_NO_SETUP_PARAMS   lacks the required GetSetupParams
//   FAKE_INIT_FAILS        InitialiseDLL answers 1 (no card)
//   FAKE_INIT_FAULT=<code> exports GetInitialiseFault answering that code
//   FAKE_OTHER_OPTIONALS   exports MCSCheckEndOfSweep without MCSLoadOffset,
//                          SetLampFrequency, and GetTTData without
//                          GetBufferSize; no GetSignalRates

#include "FakeLibraryControl.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeCardControl g_control;
}

FAKE_EXPORT FakeCardControl* FakeCard_Control()
{
    return &g_control;
}

FAKE_EXPORT uint8_t InitialiseDLL(void* hwnd, int32_t setCount, uint8_t live)
{
    ++g_control.initCalls;
    g_control.initHwnd = hwnd;
    g_control.initSetCount = setCount;
    g_control.initLive = live;
#ifdef FAKE_INIT_FAILS
    return 1;
#else
    return 0;
#endif
}

FAKE_EXPORT uint8_t SelectParamSet(int32_t index) { return index >= 0 && index < 3 ? 0 : 3; }
FAKE_EXPORT uint8_t SetDefaultAcqMode(int32_t) { return 0; }
FAKE_EXPORT uint8_t SetDefaultsForGeometry(int32_t) { return 0; }
FAKE_EXPORT uint8_t StartAcquisition() { return 0; }
FAKE_EXPORT uint8_t PauseAcquisition() { return 0; }
FAKE_EXPORT uint8_t StopAcquisition() { return 0; }
FAKE_EXPORT uint8_t OpenManualDialog(int32_t, int32_t) { return 0; }
FAKE_EXPORT uint8_t OpenAutoDialog() { return 0; }
FAKE_EXPORT uint8_t CheckAcquiring() { return 0; }
FAKE_EXPORT uint8_t GetAcqStatus(void*) { return 0; }
FAKE_EXPORT uint8_t GetData(uint32_t**) { return 0; }
FAKE_EXPORT uint8_t GetTTData(int32_t, uint32_t* words, uint32_t*)
{
    *words = 0;
    return 0;
}
#ifndef FAKE_NO_SETUP_PARAMS
FAKE_EXPORT uint8_t GetSetupParams(void*) { return 0; }
#endif
#ifdef FAKE_INIT_FAULT
FAKE_EXPORT uint8_t GetInitialiseFault(uint8_t* fault)
{
    *fault = FAKE_INIT_FAULT;
    return 0;
}
#endif

#ifdef FAKE_OTHER_OPTIONALS
FAKE_EXPORT uint8_t MCSCheckEndOfSweep() { return 0; }
FAKE_EXPORT uint8_t SetLampFrequency(float) { return 0; }
#else
FAKE_EXPORT uint8_t GetBufferSize(int32_t* words)
{
#ifdef FAKE_INIT_FAILS
    // Like the card library: nothing but InitialiseDLL works uninitialised.
    (void)words;
    return 1;
#else
    *words = g_control.bankSizeWords;
    return 0;
#endif
}

FAKE_EXPORT uint8_t GetSignalRates(int32_t* start, int32_t* stop)
{
    const int i = g_control.rateCalls < g_control.rateCount ? g_control.rateCalls
                                                            : g_control.rateCount - 1;
    ++g_control.rateCalls;
    *start = g_control.startRates[i];
    *stop = g_control.stopRates[i];
    return g_control.rateResult;
}
#endif
