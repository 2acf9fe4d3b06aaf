#pragma once
// The emulated counter library "Wemb": a ten-channel photon counter with a
// multichannel-scaling mode. Counter channel n counts the detector of
// count channel 20 + n of the instrument's configuration.
//
// Every function returns 0 for success; 1 when the library is not
// initialised or an argument is out of range; 2 when InitialiseDLL finds
// no counter (the InitFails setting).
//
// GetSignalRates counts for one sample time (SetSampleTime, microseconds,
// default 100000) on the platform clock: it returns when the clock has
// moved on by that time (sleeping, never spinning), with the counts seen.
// While the instrument's world is attached the counts follow its light;
// otherwise the counter's own CountRate setting holds on every channel.
// MCS mode counts channel 0 into successive bins of one sample time from
// StartMCSMeasurement; MCSStatus gives the bins completed so far (at most
// MaxBins), GetData copies the first `words` of them.

#include <stdint.h>

#if defined(WEMB_BUILDING)
#define WEMB_API __attribute__((visibility("default")))
#else
#define WEMB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

WEMB_API uint8_t InitialiseDLL(void* hwnd);
WEMB_API uint8_t SetSampleTime(int32_t microseconds);
WEMB_API uint8_t StartMCSMeasurement(void);
WEMB_API uint8_t StopMCSMeasurement(void);
WEMB_API uint8_t MCSStatus(int32_t* status);
WEMB_API uint8_t GetSignalRates(int32_t channel, int32_t* rate);
WEMB_API uint8_t GetData(uint32_t* buffer, int32_t words);
WEMB_API uint8_t GetVersion(char* text, int32_t size);

#ifdef __cplusplus
}
#endif
