/* The card library's interface: the records and buffers that cross the
 * library boundary and its 16 exported functions (C linkage, exported by
 * name). Every export returns an 8-bit result code:
 *   0 success
 *   1 initialisation failed (no usable card); stays until unload
 *   2 not initialised yet, or invalid options read back from the card
 *   3 SelectParamSet: index out of range
 *   4 card error during a transfer or status read
 *   7 SetDefaultAcqMode: time-tagging needs firmware 46 or later
 * Header only, usable from C and C++; the program's model and bindings
 * include it for the record layouts. */
#ifndef VEXA_LIFETIMEQAZPCI_H
#define VEXA_LIFETIMEQAZPCI_H

#include <stdint.h>

#pragma pack(push, 1)

/* Written by GetSetupParams into the host's 84-byte buffer. */
struct TLifetimeSetupParams {
    uint32_t ChannelsPerPage;  /* 64 x 2^k, 64 .. 4096 */
    uint32_t PageCount;        /* 1 or 2 */
    uint32_t Reserved;         /* always 0 */
    float TimePerChannelNs;    /* calibration x 1024 / channels; 0 when none selected */
    float StopValue;           /* as shown in the setup form's stop-value field */
    char TACSetting[21];       /* "2.5ns" ... "50\xB5s", NUL-terminated */
    char DelayText[21];        /* selected delay entry, NUL-terminated */
    char StopCondition[22];    /* "Peak Counts", "Time (s)", "Manual" or "External" */
};

/* Written by GetAcqStatus; 37 bytes, no alignment. */
struct TLifetimeAcqStatus {
    char StopCondition[21];
    uint32_t PeakCounts;
    float StopValue;           /* of the current parameter set, as last applied */
    float ElapsedSeconds;
    float Counts;              /* always 0.0; the host writes its own count */
};

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TLifetimeSetupParams) == 84, "TLifetimeSetupParams is 84 bytes");
static_assert(sizeof(TLifetimeAcqStatus) == 37, "TLifetimeAcqStatus is 37 bytes");
#else
typedef struct TLifetimeSetupParams TLifetimeSetupParams;
typedef struct TLifetimeAcqStatus TLifetimeAcqStatus;
#endif

/* Histogram pages: an array of this many buffer pointers, each holding
 * channels x uint32 counts; entries past the page count are ignored. */
#define LIFETIME_PAGE_POINTERS 256
/* A time-tag bank buffer holds at least this many 32-bit words. */
#define LIFETIME_TT_BUFFER_WORDS 0x20001

#ifdef __cplusplus
extern "C" {
#endif

uint8_t InitialiseDLL(void* windowHandle, int32_t paramSetCount, uint8_t live);
uint8_t SelectParamSet(int32_t index);
uint8_t SetDefaultAcqMode(int32_t mode);
uint8_t SetDefaultsForGeometry(int32_t geometry);
uint8_t StartAcquisition(void);
uint8_t PauseAcquisition(void);
uint8_t StopAcquisition(void);
uint8_t OpenManualDialog(int32_t left, int32_t top);
uint8_t OpenAutoDialog(void);
uint8_t CheckAcquiring(void);
uint8_t GetSetupParams(struct TLifetimeSetupParams* params);
uint8_t GetAcqStatus(struct TLifetimeAcqStatus* status);
uint8_t GetData(uint32_t** pages);
uint8_t GetTTData(int32_t bank, uint32_t* wordCount, uint32_t* words);
uint8_t GetBufferSize(int32_t* bankWords);
uint8_t GetSignalRates(int32_t* startRate, int32_t* stopRate);

#ifdef __cplusplus
}
#endif

#endif
