#pragma once
// Binding of the multichannel-scaling counter library "Wemb.DLL". The
// library is not part of this system: only GetSignalRates (channel index,
// out rate) and SetSampleTime (microseconds) are relied on; the arguments
// of its other entry points are this binding's own choice.
//
// All eight entry points are required (EDLLGetProcException when one is
// missing). The constructor calls InitialiseDLL(window handle) and keeps its
// answer; Usable when it was 0. Destroying the binding unloads the library.

#include "hardware/TDynamicDLL.h"

extern "C" {
using TWembInitialiseProc = uint8_t (*)(void* hwnd);
using TWembSetSampleTimeProc = uint8_t (*)(int32_t microseconds);
using TWembCommandProc = uint8_t (*)();
using TWembStatusProc = uint8_t (*)(int32_t* status);
// channel index 0 to 9; *rate receives the count rate
using TWembGetSignalRatesProc = uint8_t (*)(int32_t channel, int32_t* rate);
using TWembGetDataProc = uint8_t (*)(uint32_t* buffer, int32_t words);
using TWembGetVersionProc = uint8_t (*)(char* text, int32_t size);
}

class TWembDLL : public TDynamicDLL {
public:
    static constexpr const char* LibraryFileName = "Wemb.DLL";

    explicit TWembDLL(void* hwnd);
    // A counter library by file name.
    TWembDLL(void* hwnd, const std::string& fileName);

    // The current (global) binding, nullptr when none exists.
    static TWembDLL*& Current();

    bool Usable = false;
    uint8_t InitResult = 2; // InitialiseDLL's answer; 2 while none

    TWembInitialiseProc InitialiseDLL = nullptr;
    TWembSetSampleTimeProc SetSampleTime = nullptr;
    TWembCommandProc StartMCSMeasurement = nullptr;
    TWembCommandProc StopMCSMeasurement = nullptr;
    TWembStatusProc MCSStatus = nullptr;
    TWembGetSignalRatesProc GetSignalRates = nullptr;
    TWembGetDataProc GetData = nullptr;
    TWembGetVersionProc GetVersion = nullptr;

protected:
    void BindEntryPoints() override;
};
