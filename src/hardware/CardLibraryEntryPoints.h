#pragma once
// Entry-point types of the TCSPC card libraries, as the binding calls them.
// Every entry point answers an 8-bit result code, 0 for success (codes:
// TLifetimeDLL::ResultText). The records are laid out by the card library;
// the binding passes them by pointer only.

#include <cstdint>

struct TLifetimeSetupParams; // 84 bytes, filled by GetSetupParams
struct TLifetimeAcqStatus;   // 37 bytes, filled by GetAcqStatus

extern "C" {
// window handle (ignored by the library), parameter-set count, live flag
using TInitialiseDLLProc = uint8_t (*)(void* hwnd, int32_t paramSetCount, uint8_t live);
using TSelectParamSetProc = uint8_t (*)(int32_t index);
// 0 histogram, 2 time-tagged (1 behaves like 0)
using TSetDefaultAcqModeProc = uint8_t (*)(int32_t mode);
// 0 emission arm 1, 1 emission arm 2, 2 both arms (two pages)
using TSetDefaultsForGeometryProc = uint8_t (*)(int32_t geometry);
using TCardCommandProc = uint8_t (*)(); // start, pause, stop, auto dialog, check acquiring
using TOpenManualDialogProc = uint8_t (*)(int32_t left, int32_t top);
using TGetAcqStatusProc = uint8_t (*)(TLifetimeAcqStatus* status);
// pages: 256 buffer pointers; entries 0 .. page count-1 are filled, null ones skipped
using TGetDataProc = uint8_t (*)(uint32_t** pages);
// bank 0 or 1; *wordCount receives the words read; buffer of at least 131073 words
using TGetTTDataProc = uint8_t (*)(int32_t bank, uint32_t* wordCount, uint32_t* buffer);
using TGetSetupParamsProc = uint8_t (*)(TLifetimeSetupParams* params);
// time-tag bank size in 32-bit words; 0: no time-tag memory
using TGetBufferSizeProc = uint8_t (*)(int32_t* words);
// counts per second of the start and stop channels
using TGetSignalRatesProc = uint8_t (*)(int32_t* startRate, int32_t* stopRate);
// lamp frequency in Hz
using TSetLampFrequencyProc = uint8_t (*)(float frequencyHz);
// how the last InitialiseDLL failed: 0 it did not, 1 without a message,
// CardInitialiseFaultShown (2) the library showed its own message
using TGetInitialiseFaultProc = uint8_t (*)(uint8_t* fault);
// The multichannel-scaling and counter-channel entry points of other card
// libraries; this system never calls them (their arguments are not known
// here), it only records whether they are bound.
using TOtherCardProc = uint8_t (*)();
}

// GetInitialiseFault's answer when the library has shown why it failed.
inline constexpr uint8_t CardInitialiseFaultShown = 2;
